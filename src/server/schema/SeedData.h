#pragma once
// Rows every new account needs before the client can work: options, settings, coded lists, the field
// dictionaries that grids are built from, and the system values.
#include "server/db/Database.h"

namespace schema {

void SeedDictionaries(db::Connection& c);

}  // namespace schema
