#pragma once
// The lists whose rows are edited in an editor dialog and imported by column caption: stores, suppliers,
// customers, salespersons. The list's rows are the editor's rows; a new row takes the list's defaults; the
// import merges the sheet into every row the server has and sends the changed rows in one call.
#include <functional>

#include "masterdata/CaptionImport.h"
#include "masterdata/ListWindow.h"
#include "masterdata/RecordForm.h"

// A grid column that stores the choices' values and shows their texts.
void SetChoiceColumn(TDumoGrid& grid, const char* field, const std::vector<std::pair<std::string, std::string>>& choices);

class TRecordListWindow : public TListWindow {
    Q_OBJECT
public:
    TRecordListWindow(TListMember list, TRecordShape editor, QWidget* parent = nullptr);
    TRecordForm* Editor() const { return editor_; }
    void AddRow() override;
    void EditRow() override;
    TImportReport ImportData(const TDataPacket& sheet) override;

    // The values of a new row besides its id, code and stopped flag (also of rows an import appends).
    std::function<void(TDataSet&)> NewRowDefaults;
    // The field a new row's code goes into, the service's next free code. Rows an import appends take the
    // sheet's key instead, so the service is not asked for them.
    std::string NewCodeField;
    TCaptionImport CaptionImport;
    // Every row of the table, stopped ones too, for the import to match against.
    std::function<TDataPacket()> AllRows;

private:
    TRecordForm* editor_;
};
