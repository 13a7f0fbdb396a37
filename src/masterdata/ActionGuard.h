#pragma once
// The action boundary of the windows: a refused step throws EAbort after telling the user (or silently);
// actions run through RunGuarded, which shows every other error once in the error box.
#include "ui/DumoApplication.h"
#include "core/Errors.h"

[[noreturn]] void Abort();
