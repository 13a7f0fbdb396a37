#pragma once
// The import of the lists whose sheet columns are found by caption (customers, suppliers, stores,
// salespersons, goods, price-list lines): each sheet row is matched to a list row by its trimmed key without
// regard to case; a match is edited without rewriting its key, any other key appended with the list's new-row
// defaults. Qt-free so that it is tested alone; nothing is sent from here.
#include <functional>
#include <map>
#include <string>

#include "core/DataPacket.h"
#include "core/Value.h"
#include "imports/ImportData.h"

class TDataSet;

struct TCaptionImport {
    std::string ClassId;       // the caption map of this import class
    std::string KeyField;      // the list's key field; its caption must be in the sheet
    // A field whose sheet text is turned into the stored value first (a type's name into its id).
    std::map<std::string, std::function<Value(const std::string&)>> Converters;
    // Runs on every appended row after the list's own new-row defaults, before the cells are assigned.
    std::function<void(TDataSet&)> OnAppend;
};

// Returns the rows added and changed, and the rows left out for a blank key. A cell that the field refuses
// raises EImportRowError "在列 %s 中有非法数据！" with the column's caption, and a row that the list refuses
// when it is posted EImportRowError with the list's reason; the row is left unposted, rows before it stay
// merged. A sheet without the key's caption raises "Excel文件中没有“%s”列！".
TImportReport MergeCaptionRows(TDataSet& list, const TCaptionImport& import, const TDataPacket& sheet);
