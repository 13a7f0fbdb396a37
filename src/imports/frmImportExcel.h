#pragma once
// "导入Excel数据": the user picks a workbook and one of its sheets, may edit cells and delete rows in the
// grid, and "执行导入" hands the whole sheet to the list window that opened it. Shown modally; exec()
// gives Accepted once the list window took the sheet.
#include <QDialog>
#include <memory>
#include <string>

#include "core/DataSet.h"
#include "imports/ExcelSheetSource.h"
#include "imports/ImportData.h"

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class TDumoGrid;

class TfrmImportExcel : public QDialog {
    Q_OBJECT
public:
    // The importer must outlive the window (it is the window's owner in every use). The class id names
    // the kind of import for the caller's caption map; the window itself does not use it.
    TfrmImportExcel(QWidget* owner, const std::string& classId, IImportData* importer);
    ~TfrmImportExcel() override;

    const std::string& ClassId() const { return classId_; }
    const std::string& FileName() const { return source_->FileName(); }

    // "选择Excel文件": the open dialog, then LoadFile with the chosen name.
    void OpenFile();
    // Shows the file name and fills the sheet list; when the workbook has sheets the first is loaded.
    void LoadFile(const std::string& fileName);
    void LoadSheet(const std::string& sheetName);
    // "删除一行": the current sheet row, when there is one.
    void DeleteRow();
    // "执行导入": the sheet to the importer; closes with Accepted when it returned.
    void ExecuteImport();

    TDataSet Sheet;
    QAction* acOpenFile = nullptr;
    QAction* acExecute = nullptr;
    QAction* acClose = nullptr;
    QAction* acDeleteRow = nullptr;
    QAction* acHelp = nullptr;
    QLineEdit* edtFileName = nullptr;
    QComboBox* cbSheets = nullptr;
    TDumoGrid* grid = nullptr;
    QLabel* lblPosition = nullptr;   // status bar panel 1

private:
    void ShowPosition();
    std::string classId_;
    IImportData* importer_;
    std::unique_ptr<TExcelSheetSource> source_;
};
