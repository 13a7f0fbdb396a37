#pragma once
// The import merge of the simple lists: sheet rows matched to the list's rows by name without regard to case;
// a match is updated and re-opened, any other name appended as a new row. Qt-free so that it is tested alone.
#include <string>
#include <vector>

#include "core/DataPacket.h"
#include "imports/ImportData.h"

class TDataSet;

struct TImportMergeSpec {
    std::string IdField;          // set to 0 on appended rows
    std::string NameField;        // sheet column 0
    std::string SecondField;      // sheet column 1 when not empty (the colour barcode)
    std::string ClosedField;      // set false on every merged row when not empty
    std::string EmptyNameMessage; // raised at the first sheet row without a name
};

// The sheet's cells are trimmed. Raises EImportRowError with EmptyNameMessage at a row whose name is empty;
// rows before it stay merged in the list (nothing is sent from here). Returns the rows added and changed.
TImportReport MergeImportRows(TDataSet& list, const TImportMergeSpec& shape, const std::vector<std::vector<std::string>>& sheet);
// The list's inserted and modified rows, as one packet of the list's structure.
TDataPacket ChangedRowsPacket(TDataSet& list);
// temp takes source's structure and exactly one row: the current row of source, field by field (the one-row
// packet a save sends).
TDataPacket CurrentRowPacket(TDataSet& source, TDataSet& temp);
// The cells of a sheet packet by column position, row by row.
std::vector<std::vector<std::string>> SheetCells(const TDataPacket& sheet);
