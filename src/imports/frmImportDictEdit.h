#pragma once
// "代码名称对照表": the dictionary with which the import turns a name code cut out of a goods code into the goods
// name, per import format ("类别" is the format's name). Each row is stored as it is saved.
#include <string>

#include "imports/ImportGridWindow.h"
#include "domain/ImportKeyedTable.h"

class TfrmImportDictEdit : public TImportGridWindow {
    Q_OBJECT
public:
    explicit TfrmImportDictEdit(QWidget* parent = nullptr);
    ~TfrmImportDictEdit() override;

    TDataSet& cdsMain() { return table_.Data; }
    QAction* acAppend = nullptr;   // "增行"
    QAction* acDelete = nullptr;   // "删行", while there are rows
    QAction* acSave = nullptr;     // "保存"
    QAction* acExit = nullptr;     // "退出"

    // The class of the row saved last, given to each new row.
    const std::string& LastClassId() const { return lastClassId_; }

private:
    void UpdateActions();
    TImportKeyedTable table_;
    std::string lastClassId_;
};
