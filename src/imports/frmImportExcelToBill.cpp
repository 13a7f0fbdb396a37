/*
 * Turns an Excel sheet into the detail lines of a bill. A TExcelSheetSource keeps the file box,
 * the sheet list, the grid and the Sheet dataset in step. The format list holds four built-in
 * layouts at the fixed positions of the fmt enum, followed by the user formats read through
 * TDalImportOption. Run reads the sheet with TImportBillRows into a TLineBuffer and throws a
 * summary if any row was refused. Only after that are the buffered lines passed to the bill,
 * between ImportStarting and ImportFinished. ExecuteImport shows whatever Run throws and accepts
 * the dialog only after a run completes.
 */
#include "imports/frmImportExcelToBill.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

#include "imports/ImportRows.h"
#include "core/Errors.h"
#include "dal/DalImportOption.h"
#include "ui/DumoApplication.h"
#include "ui/DumoGrid.h"
#include "imports/ExcelSheetSource.h"
#include "dal/FuncDb.h"
#include "ui/GridHelpers.h"
#include "domain/ImportBillRows.h"
#include "imports/ImportServerLookups.h"
#include "ui/Messages.h"
#include "ui/MdiForms.h"
#include "ui/UiUtils.h"
#include "imports/frmImportOption.h"

namespace {

const QColor kStripeColor(0xDA, 0xDE, 0xEB);

const char* const kHelpText =
    "导入格式说明：\n"
    "1. Dumo软件导出的尺码横排Excel文件：第1列款号，第2列名称，第3列颜色，从第4列起每个尺码一列（按尺码表顺序）；"
    "进货类单据取尺码后第2列为采购价，调拨、盘盈亏和订货单取为吊牌价。\n"
    "2. 盘点机数据(只有一列条码)：每行一个条码，数量为1。\n"
    "3. 盘点机数据(第一列条码，第二列数量)：第1列条码，第2列数量。\n"
    "4. 尺码竖排Excel文件：第1列款号，第2列名称，第3列颜色，第4列尺码，第5列数量。\n"
    "5. 自定义格式：在“导入格式定义”中说明各项数据所在的列（从1开始）；尺码名称可在“尺码对照表”中对应到系统尺码。\n"
    "表格的第一行是标题行，不导入。导入前可以修改表格中的数据，右键可删除一行。";

// The lines of a run are kept here until every row of the sheet has passed: a bill takes a sheet whole or not
// at all, so that importing it again after a correction cannot count its good rows twice.
class TLineBuffer : public IImportBill {
public:
    explicit TLineBuffer(IImportBill& bill) : bill_(bill) {}
    // Lines are only collected here; nothing reaches the bill until HandOver.
    void AddLine(const TImportLine& line) override { lines_.push_back(line); }
    // Passed through, so the row reader asking the buffer gets the real bill's kind.
    int BillKind() const override { return bill_.BillKind(); }
    void HandOver()
    {
        bill_.ImportStarting();
        // The local struct's destructor calls ImportFinished, so it still runs if AddLine throws
        // part way through; once ImportStarting has returned, it is always paired with
        // ImportFinished.
        struct Finish {
            IImportBill& bill;
            ~Finish() { bill.ImportFinished(); }
        } finish{bill_};
        for (const TImportLine& line : lines_) bill_.AddLine(line);
    }

private:
    IImportBill& bill_;
    std::vector<TImportLine> lines_;
};

// Converts the refusals into the report's type so the shared RowLines formatter can list them. The
// count is of refusals: three refusals give "有 3 行不能导入…".
std::string RefusalText(const std::vector<TImportBillRows::TRowRefusal>& refused)
{
    std::vector<TImportReport::TRefusal> rows;
    for (const TImportBillRows::TRowRefusal& r : refused) rows.push_back({r.Row, r.Text});
    return "有 " + std::to_string(refused.size()) +
           " 行不能导入，整张表格都没有导入单据。请修改或删除这些行后再导入（行号是Excel文件中的行号）：" + RowLines(rows);
}

}  // namespace

TfrmImportExcelToBill::TfrmImportExcelToBill(QWidget* owner, IImportBill* bill) : QDialog(owner), bill_(bill)
{
    setObjectName("TfrmImportExcelToBill");
    setWindowTitle(QStringLiteral("导入Excel文件作为单据明细"));
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    btnOpenFile = new QPushButton(QStringLiteral("打开Excel文件"), this);
    edtFileName = new QLineEdit(this);
    edtFileName->setReadOnly(true);
    cbSheets = new QComboBox(this);
    cbSheets->setMinimumContentsLength(12);
    top->addWidget(btnOpenFile);
    top->addWidget(edtFileName, 1);
    top->addWidget(new QLabel(QStringLiteral("工作表"), this));
    top->addWidget(cbSheets);
    layout->addLayout(top);

    grid = new TDumoGrid(this);
    SetStripedRows(*grid, kStripeColor);
    acDeleteRow = new QAction(QStringLiteral("删除一行"), this);
    acFormats = new QAction(QStringLiteral("导入格式定义"), this);
    acHelp = new QAction(QStringLiteral("导入说明"), this);
    grid->View()->setContextMenuPolicy(Qt::ActionsContextMenu);
    grid->View()->addActions({acDeleteRow, acFormats, acHelp});
    layout->addWidget(grid, 1);

    auto* bottom = new QHBoxLayout;
    cbFormats = new QComboBox(this);
    cbFormats->setMinimumContentsLength(30);
    btnExecute = new QPushButton(QStringLiteral("执行导入"), this);
    bottom->addWidget(new QLabel(QStringLiteral("导入格式"), this));
    bottom->addWidget(cbFormats, 1);
    bottom->addWidget(btnExecute);
    layout->addLayout(bottom);

    auto* status = new QStatusBar(this);
    const std::vector<QLabel*> panels = AddStatusPanels(status, {200, 120});
    lblPosition = panels[0];
    lblColumn = panels[1];
    layout->addWidget(status);
    resize(860, 560);

    source_ = std::make_unique<TExcelSheetSource>(edtFileName, cbSheets, grid, Sheet);
    connect(btnOpenFile, &QPushButton::clicked, this, [this] { RunGuarded([this] { OpenFile(); }); });
    connect(btnExecute, &QPushButton::clicked, this, [this] { ExecuteImport(); });
    connect(acDeleteRow, &QAction::triggered, this, [this] { RunGuarded([this] { DeleteRow(); }); });
    connect(acFormats, &QAction::triggered, this, [this] { RunGuarded([this] { EditFormats(); }); });
    connect(acHelp, &QAction::triggered, this, [this] { ShowHelp(); });
    connect(grid, &TDumoGrid::statusTextChanged, this, [this] { ShowPosition(); });
    grid->SetDataSet(&Sheet);
    // Also runs on current-cell changes, so the column panel updates when only the column moves.
    connect(grid->View()->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { ShowPosition(); });
    ShowPosition();
    // Read last, when cbFormats already exists.
    LoadFormats();
}

TfrmImportExcelToBill::~TfrmImportExcelToBill() = default;

void TfrmImportExcelToBill::OpenFile()
{
    std::string name;
    if (OpenExcelFileDialog(name)) LoadFile(name);
}

void TfrmImportExcelToBill::LoadFile(const std::string& fileName)
{
    // LoadFile returns the sheet count; a workbook with zero sheets stops here with the advice to
    // save it again from Excel.
    if (source_->LoadFile(fileName) == 0)
        throw EDumoError("Excel格式不正确，没有工作表定义!\r\n如果是通过软件导出的Excel文件，请使用Excel打开此文件，"
                         "然后执行一次另存为操作，就可以产生工作表定义！");
    ShowPosition();
}

void TfrmImportExcelToBill::LoadSheet(const std::string& sheetName)
{
    source_->LoadSheet(sheetName);
    ShowPosition();
}

void TfrmImportExcelToBill::LoadFormats()
{
    TStringList formats;
    TDalImportOption::GetFormatList(formats);
    cbFormats->clear();
    // The built-in entries carry data 0 and only user formats carry their Id, which Run reads from
    // fmtFirstUser on. Their order must match the fmt enum.
    cbFormats->addItem(QStringLiteral("Dumo软件导出的尺码横排Excel文件"), 0);
    cbFormats->addItem(QStringLiteral("盘点机数据(只有一列条码)"), 0);
    cbFormats->addItem(QStringLiteral("盘点机数据(第一列条码，第二列数量)"), 0);
    cbFormats->addItem(QStringLiteral("尺码竖排Excel文件"), 0);
    for (int i = 0; i < formats.Count(); ++i)
        cbFormats->addItem(QString::fromStdString(formats.Strings(i)), formats.Objects(i));
    cbFormats->setCurrentIndex(fmtSizesAcross);
}

void TfrmImportExcelToBill::DeleteRow()
{
    source_->DeleteCurrentRow();
}

void TfrmImportExcelToBill::EditFormats()
{
    ShowImportOptionWindow(this);
    // Read again so that added, renamed or deleted formats show; the selection goes back to
    // position 0.
    LoadFormats();
}

void TfrmImportExcelToBill::ShowHelp()
{
    MsgInfo(kHelpText);
}

void TfrmImportExcelToBill::Run()
{
    TImportServerLookups lookups;
    Run(lookups);
}

void TfrmImportExcelToBill::Run(IImportLookups& lookups)
{
    // A null bill stops the run before anything is read.
    if (!bill_) throw EDumoError("请关闭本窗口，然后重新打开才能导入！");
    // A pending grid edit is posted, so the run reads the sheet as shown.
    if (Sheet.Active()) Sheet.CheckBrowseMode();
    TLineBuffer buffer(*bill_);
    TImportBillRows rows(lookups, buffer);
    rows.CollectRefusals = true;
    // Refusals name workbook rows rather than dataset indexes.
    rows.RowNumber = [this](int index) { return source_->FileRow(index); };
    // With an empty list the index is -1, which matches no branch below. The format then stays
    // default-constructed and goes to rows.Run.
    const int position = cbFormats->currentIndex();
    TImportFormat format;
    // This layout depends on the number of sizes known to the lookups and on the bill kind; per
    // the help text, the kind decides whether the price column is read as the purchase or the tag
    // price.
    if (position == fmtSizesAcross)
        format = TImportBillRows::DefaultExcelH(lookups.SizeCount(), bill_->BillKind());
    else if (position == fmtSizesDown)
        format = TImportBillRows::DefaultExcelV();
    else if (position >= fmtFirstUser)
        TDalImportOption::GetFormat(std::to_string(cbFormats->currentData().toInt()), format);
    // The grid is told once, at the end, whatever the run did.
    Sheet.DisableControls();
    // The destructor re-enables the controls even when the run throws.
    struct Enable {
        TDataSet& ds;
        ~Enable() { ds.EnableControls(); }
    } enable{Sheet};
    // The terminal layouts do not use format; the flag says whether the second column holds
    // quantities.
    if (position == fmtTerminalBarcodes || position == fmtTerminalQuantities)
        rows.RunTerminal(Sheet, position == fmtTerminalQuantities, source_->HeaderRow());
    else
        rows.Run(Sheet, format);
    // Any refusal aborts before HandOver, so the bill gets no lines at all; the buffered lines are
    // dropped with the local buffer.
    if (!rows.Refusals().empty()) throw EDumoError(RefusalText(rows.Refusals()));
    buffer.HandOver();
}

void TfrmImportExcelToBill::ExecuteImport()
{
    try {
        detail::WaitCursor wait;
        Run();
    } catch (...) {
        ShowCurrentException();
        return;
    }
    // Reached only when Run returned without throwing.
    accept();
}

void TfrmImportExcelToBill::ShowPosition()
{
    std::string text;
    GetRecordPosText(Sheet, text);
    lblPosition->setText(QString::fromStdString(text));
    const QModelIndex current = grid->View()->currentIndex();
    // Columns are shown counted from 1, like the positions in the import formats: the view's
    // column 2 shows "列：3". With no current cell the number stays empty.
    lblColumn->setText(QStringLiteral("列：") + (current.isValid() ? QString::number(current.column() + 1) : QString()));
}

#include "moc_frmImportExcelToBill.cpp"
