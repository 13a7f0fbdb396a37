#pragma once
// The action boundary of the windows: a refused step throws EAbort after telling the user (or silently), and
// every other error is shown once in the error box.
#include <functional>

#include "Errors.h"

[[noreturn]] void Abort();
// Runs an action; false when it was aborted (silently) or failed (the failure shown in the error box).
bool RunAction(const std::function<void()>& action);
