#pragma once
// A table of the import kept row by row from an editable grid: the code-to-name dictionary and the size-name
// mapping. Their keys are texts the user types (a class and a code, a size name), so each row goes to the
// server with the key it was loaded with; a changed key moves the stored row instead of adding another. A
// row reaches the server before it is posted or deleted here, so a refusal leaves it as it was.
#include <functional>
#include <string>
#include <vector>

#include "core/DataPacket.h"
#include "core/DataSet.h"

class TImportKeyedTable {
public:
    // kind: the routes' name ("ImportDict" -> DALURL_ImportDict_GetAll ...); fields: the columns sent;
    // keyFields: the key, also the parameters of DeleteById (in lower case).
    TImportKeyedTable(std::string kind, std::vector<std::string> fields, std::vector<std::string> keyFields);

    TDataSet Data;
    // Runs before a row goes to the server; raises to refuse it.
    std::function<void(TDataSet&)> CheckRow;
    // Runs after a row is stored (the row is current).
    std::function<void(TDataSet&)> AfterSave;
    // Runs after every load (the window sets its columns up again).
    std::function<void()> AfterLoad;

    // Every row again, in the server's order, the current row kept where its key still is.
    void Load();
    // The row being edited or inserted saved; nothing when none is.
    void PostPending();
    void CancelPending();
    // The current row deleted on the server and here; a row being inserted is only dropped.
    void DeleteCurrent();

private:
    const std::string kind_;
    const std::vector<std::string> fields_, keyFields_;
};

// The current row as the server keeps it: the fields given, and for each key field "Old" + its name with the
// key the row was loaded with (empty while the row is inserted).
TDataPacket KeyedRowPacket(TDataSet& row, const std::vector<std::string>& fields,
                           const std::vector<std::string>& keyFields);
