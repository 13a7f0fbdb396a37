/*
 * Runs the action. ESaleAbort gives false silently; any other error is shown first, then false.
 */
#include "SaleAbort.h"

#include "DumoApplication.h"

bool RunSaleAction(const std::function<void()>& action) {
    try {
        action();
        return true;
    } catch (const ESaleAbort&) {
    } catch (...) {
        ShowCurrentException();
    }
    return false;
}
