#include "ActionGuard.h"

void Abort() { throw EAbort(); }
