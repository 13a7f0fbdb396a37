#pragma once
// What the Excel import window hands to a master-data list: the sheet as shown, the user's edits and
// deletions applied, one packet whose field names are the sheet's header captions.
#include "core/DataPacket.h"

class IImportData {
public:
    virtual ~IImportData() = default;
    // Called once per "执行导入"; an error it raises is shown and the window stays open.
    virtual void ImportData(const TDataPacket& data) = 0;
};
