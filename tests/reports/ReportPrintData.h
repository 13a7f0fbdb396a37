#pragma once
// Documents the report print tests print, posted straight to the service of the till's tests.
#include "core/DateTime.h"

// Goods D000001 to D000009 in black bought into store 2 on the day, in sizes S, M and L by the hundred, audited:
// once per test program, whichever test asks first.
void PostPurchasesOnce(TDateTime day);
