#pragma once
// The writes of the three tables behind the bill-line import: the user's import formats (ImportOption), the
// code-to-name dictionary (importdict, keyed by ClassId and RefCode) and the size-name mapping
// (ImportSizeSet, keyed by SizeName). They are shop settings: every write needs right 11 (system settings);
// the size mapping may also be kept by whoever keeps the sizes (right 100).
//
// ImportDict_InsertOrUpdate and ImportSizeSet_InsertOrUpdate take the edited rows in "ds0". A row may carry
// the key it was loaded with ("OldClassId"/"OldRefCode", "OldSizeName"): present and not empty, the row of
// that key is changed (its key too); present and empty, the row is new and an existing key is refused;
// absent, the row is stored under its key, new or not. ImportDict_DeleteById takes "classid" and "refcode",
// ImportSizeSet_DeleteById "sizename" (or "id" holding the name).
#include "server/http/Service.h"

namespace svc { class HttpService; }

namespace entities {

void RegisterImportFormatRoutes(svc::HttpService& service);


}  // namespace entities
