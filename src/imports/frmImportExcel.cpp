/*
 * Shows an Excel sheet in an editable grid and hands its rows to an importer. A TExcelSheetSource
 * ties together the file name box, the sheet list, the grid and the Sheet dataset. The dialog's
 * file, sheet and delete methods only forward to it, and it also maps dataset indexes back to
 * workbook rows. ExecuteImport posts any pending cell edit, passes the sheet data to the importer,
 * shows the report and closes with Accepted. Any failure along the way is shown and leaves the
 * dialog open.
 */
#include "imports/frmImportExcel.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStatusBar>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

#include "ui/DumoApplication.h"
#include "ui/DumoGrid.h"
#include "dal/FuncDb.h"
#include "imports/ImportRows.h"
#include "ui/Messages.h"
#include "ui/MdiForms.h"
#include "ui/UiUtils.h"

TfrmImportExcel::TfrmImportExcel(QWidget* owner, const std::string& classId, IImportData* importer)
    : QDialog(owner), classId_(classId), importer_(importer)
{
    setObjectName("TfrmImportExcel");
    setWindowTitle(QStringLiteral("导入Excel数据"));
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QToolBar(this);
    acOpenFile = bar->addAction(QStringLiteral("选择Excel文件"));
    edtFileName = new QLineEdit(this);
    bar->addWidget(edtFileName);
    cbSheets = new QComboBox(this);
    cbSheets->setMinimumContentsLength(12);
    bar->addWidget(cbSheets);
    acExecute = bar->addAction(QStringLiteral("执行导入"));
    acClose = bar->addAction(QStringLiteral("关闭"));
    layout->addWidget(bar);

    grid = new TDumoGrid(this);
    grid->setToolTip(QStringLiteral("可以编辑表格中的数据后再导入，右健删除记录"));
    acDeleteRow = new QAction(QStringLiteral("删除一行"), this);
    acHelp = new QAction(QStringLiteral("导入说明"), this);
    acHelp->setEnabled(false);
    grid->View()->setContextMenuPolicy(Qt::ActionsContextMenu);
    grid->View()->addActions({acDeleteRow, acHelp});
    layout->addWidget(grid, 1);

    auto* status = new QStatusBar(this);
    lblPosition = AddStatusPanels(status, {200, 200})[1];
    layout->addWidget(status);
    resize(800, 560);

    connect(acOpenFile, &QAction::triggered, this, [this] { RunGuarded([this] { OpenFile(); }); });
    connect(acExecute, &QAction::triggered, this, [this] { ExecuteImport(); });
    connect(acClose, &QAction::triggered, this, &QDialog::reject);
    connect(acDeleteRow, &QAction::triggered, this, [this] { RunGuarded([this] { DeleteRow(); }); });
    connect(grid, &TDumoGrid::statusTextChanged, this, [this] { ShowPosition(); });
    grid->SetDataSet(&Sheet);
    // Created last, once the widgets and the grid's dataset it is given exist.
    source_ = std::make_unique<TExcelSheetSource>(edtFileName, cbSheets, grid, Sheet);
}

TfrmImportExcel::~TfrmImportExcel() = default;

void TfrmImportExcel::OpenFile()
{
    source_->ChooseFile();
}

void TfrmImportExcel::LoadFile(const std::string& fileName)
{
    source_->LoadFile(fileName);
}

void TfrmImportExcel::LoadSheet(const std::string& sheetName)
{
    source_->LoadSheet(sheetName);
}

void TfrmImportExcel::DeleteRow()
{
    source_->DeleteCurrentRow();
}

void TfrmImportExcel::ExecuteImport()
{
    TImportReport report;
    try {
        detail::WaitCursor wait;
        // An unposted cell edit is posted before the data is read; an inactive sheet, with no file
        // loaded, is passed on as it is.
        if (Sheet.Active()) Sheet.CheckBrowseMode();
        // The rows as they stand: edits in, deleted rows gone.
        try {
            report = importer_->ImportData(Sheet.Data(false));
        } catch (const EImportRowError& e) {   // told with its row in the file
            // e.Row() is an index into the data handed to the importer; FileRow turns it into the
            // workbook row number that the message names.
            throw EDumoError("第 " + std::to_string(source_->FileRow(e.Row())) + " 行：" + e.what());
        }
    } catch (...) {
        // Any error, including the rethrown row error, is shown here; the dialog then stays open
        // and no report is shown.
        ShowCurrentException();
        return;
    }
    // The report is skipped only when the refusals were already told and nothing was taken. With 0
    // rows taken and refusals told there is no message; with 0 taken and refusals not told, the
    // report still appears.
    if (!(report.RefusalsTold && report.Taken() == 0))
        MsgInfo(ImportReportText(report, [this](int index) { return source_->FileRow(index); }));
    // The dialog accepts even when the report lists refused rows.
    accept();
}

void TfrmImportExcel::ShowPosition()
{
    std::string text;
    GetRecordPosText(Sheet, text);
    lblPosition->setText(QString::fromStdString(text));
}

#include "moc_frmImportExcel.cpp"
