#include "ActionGuard.h"

#include <exception>

#include "Messages.h"

void Abort() { throw EAbort(); }

bool RunAction(const std::function<void()>& action)
{
    try {
        action();
        return true;
    } catch (const EAbort&) {
        return false;
    } catch (const std::exception& e) {
        ShowErrorBox(e.what());
        return false;
    }
}
