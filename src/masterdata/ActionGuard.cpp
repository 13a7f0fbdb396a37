/*
 * Abort ends a refused step by throwing EAbort and never returns.
 */
#include "masterdata/ActionGuard.h"

void Abort() { throw EAbort(); }
