#pragma once
// The action boundary of the till's windows: a step that was refused after telling the user (or silently)
// throws ESaleAbort; any other error is shown in the error box. Errors never run into the event loop.
#include <functional>
#include <string>

#include "Errors.h"

class ESaleAbort : public EDumoError {
public:
    ESaleAbort() : EDumoError("") {}
};

// Runs an action; false when it was refused or failed.
bool RunSaleAction(const std::function<void()>& action);
