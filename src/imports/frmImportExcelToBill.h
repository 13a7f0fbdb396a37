#pragma once
// "导入Excel文件作为单据明细": a workbook sheet, edited in a grid if need be, turned into the lines of the bill
// that opened the window, by one of the built-in layouts or a user import format. Shown modally; exec() gives
// Accepted after a complete run. A failed run shows its error and leaves the window open with the sheet as it was.
#include <QDialog>
#include <memory>
#include <string>

#include "core/DataSet.h"
#include "domain/ImportBill.h"

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TDumoGrid;
class TExcelSheetSource;
class IImportLookups;

class TfrmImportExcelToBill : public QDialog {
    Q_OBJECT
public:
    // Positions of the built-in entries of the format list; user formats follow them.
    enum { fmtSizesAcross = 0, fmtTerminalBarcodes = 1, fmtTerminalQuantities = 2, fmtSizesDown = 3, fmtFirstUser = 4 };

    // The bill must outlive the window (the bill window opens it modally).
    TfrmImportExcelToBill(QWidget* owner, IImportBill* bill);
    ~TfrmImportExcelToBill() override;

    // "打开Excel文件": the open dialog, then LoadFile with the chosen name.
    void OpenFile();
    // Shows the name, fills the sheet list and loads the first sheet; a workbook without sheets is refused.
    void LoadFile(const std::string& fileName);
    void LoadSheet(const std::string& sheetName);
    // The user formats, after the four built-in entries; position 0 selected.
    void LoadFormats();
    // "删除一行"
    void DeleteRow();
    // "导入格式定义": the format list window, then the formats read again.
    void EditFormats();
    // "导入说明"
    void ShowHelp();
    // "执行导入": the run by the selected format, with the server's master data; raises what stops it.
    void Run();
    // The same with the master data answered by lookups.
    void Run(IImportLookups& lookups);
    // The button: Run, its error shown; Accepted after a complete run.
    void ExecuteImport();

    TDataSet Sheet;
    QPushButton* btnOpenFile = nullptr;
    QLineEdit* edtFileName = nullptr;
    QComboBox* cbSheets = nullptr;
    QComboBox* cbFormats = nullptr;      // item data: the user format's Id
    QPushButton* btnExecute = nullptr;
    TDumoGrid* grid = nullptr;
    QAction* acDeleteRow = nullptr;
    QAction* acFormats = nullptr;
    QAction* acHelp = nullptr;
    QLabel* lblPosition = nullptr;       // "第 N 行，共 M 行"
    QLabel* lblColumn = nullptr;         // "列：" and the current column number

private:
    void ShowPosition();
    IImportBill* bill_;
    std::unique_ptr<TExcelSheetSource> source_;
};
