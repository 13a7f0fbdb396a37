#include "SaleAbort.h"

#include <exception>

#include "Messages.h"

bool RunGuarded(const std::function<void()>& action) {
    try {
        action();
        return true;
    } catch (const ESaleAbort&) {
    } catch (const std::exception& e) {
        ShowErrorBox(e.what());
    }
    return false;
}
