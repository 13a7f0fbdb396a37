#pragma once
// A grid column that stores ids and shows their names through its pick list.
#include "DumoGrid.h"
#include "StringList.h"

void SetKeyPickList(TDumoGrid& grid, const char* field, const TStringList& keys, const TStringList& items,
                    int dropDownRows = 0);
