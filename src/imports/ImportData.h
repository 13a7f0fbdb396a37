#pragma once
// What the Excel import window hands to a master-data list: the sheet as shown, the user's edits and
// deletions applied, one packet whose field names are the sheet's header captions; and what the list tells
// back about the rows it took and the rows it refused.
#include <string>
#include <vector>

#include "core/DataPacket.h"
#include "core/Errors.h"

// Rows count over the packet's rows, from 0; the window turns them into the rows of the workbook.
struct TImportReport {
    int Added = 0;     // rows that became new records
    int Changed = 0;   // rows that updated a record of the list
    struct TRefusal {
        int Row = 0;
        std::string Reason;
    };
    std::vector<TRefusal> Refused;   // rows left out, in sheet order
    // The list told the user about its refusals itself.
    bool RefusalsTold = false;
    int Taken() const { return Added + Changed; }
};

// A sheet row that ends the whole import: nothing of the sheet is kept, and the window names the row.
class EImportRowError : public EDumoError {
public:
    EImportRowError(int row, const std::string& reason) : EDumoError(reason), row_(row) {}
    int Row() const { return row_; }

private:
    int row_;
};

class IImportData {
public:
    virtual ~IImportData() = default;
    // Called once per "执行导入"; an error it raises is shown and the window stays open.
    virtual TImportReport ImportData(const TDataPacket& data) = 0;
};
