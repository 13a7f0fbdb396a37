/*
 * Edits the barcodes of one goods code in a modal dialog. The constructor loads the code's rows
 * into Data and binds the grid with colour and size pick lists. A key filter on the scan box turns
 * Enter into ScanBarcode, which appends a row only after checking both the server and the list.
 * Save refuses a row lacking colour or size, sends the whole list with the code in one request and
 * merges the change log before closing with OK. The count label is refreshed after each add or
 * delete.
 */
#include "masterdata/frmIBarcode.h"

#include <QAction>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QTableView>
#include <QVBoxLayout>

#include "masterdata/ActionGuard.h"
#include "masterdata/GridColumns.h"
#include "dal/DalColor.h"
#include "dal/DalIBarcode.h"
#include "dal/DalSize.h"
#include "ui/GridHelpers.h"
#include "ui/MdiForms.h"
#include "gateway/NetRequest.h"
#include "core/BarcodeRow.h"
#include "core/TextUtil.h"

namespace {

// The filter is parented to the dialog, so it lives as long as the scan box it watches.
class ScanKeys : public QObject {
public:
    ScanKeys(TfrmIBarcode* w) : QObject(w), w_(w) {}
    bool eventFilter(QObject*, QEvent* e) override
    {
        // Only key presses are looked at; every other event passes on to the line edit untouched.
        if (e->type() != QEvent::KeyPress) return false;
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key != Qt::Key_Return && key != Qt::Key_Enter) return false;
        RunGuarded([this] { w_->ScanBarcode(w_->edtScan->text().toStdString()); });
        // Returning true consumes the key whether or not the scan succeeded, so the line edit and
        // the dialog never handle this Enter.
        return true;
    }

private:
    TfrmIBarcode* w_;
};

}  // namespace

TfrmIBarcode::TfrmIBarcode(const std::string& code, const std::string& name, QWidget* parent)
    : QDialog(parent), code_(code)
{
    setWindowTitle("国际条码录入");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QString::fromStdString("款号：" + code + "      名称：" + name), this));
    auto* scanRow = new QHBoxLayout;
    scanRow->addWidget(new QLabel("扫描处", this));
    edtScan = new QLineEdit(this);
    edtScan->installEventFilter(new ScanKeys(this));
    scanRow->addWidget(edtScan, 1);
    scanRow->addWidget(new QLabel("扫描后能自动添加条码记录", this));
    layout->addLayout(scanRow);
    grid = new TDumoGrid(this);
    grid->setToolTip("必需指定条码对应的颜色和尺码");
    layout->addWidget(grid, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(new QLabel("右键菜单可删除一行，扫描处也可手工录入", this));
    lblCount = new QLabel(this);
    bottom->addWidget(lblCount);
    bottom->addStretch();
    btnSave = new QPushButton("保存", this);
    auto* btnExit = new QPushButton("退出", this);
    // Neither button becomes the dialog's default, so Enter pressed elsewhere in the dialog
    // neither saves nor closes it.
    btnSave->setAutoDefault(false);
    btnExit->setAutoDefault(false);
    bottom->addWidget(btnSave);
    bottom->addWidget(btnExit);
    layout->addLayout(bottom);
    connect(btnSave, &QPushButton::clicked, this, [this] { RunGuarded([this] { Save(); }); });
    connect(btnExit, &QPushButton::clicked, this, &QDialog::reject);
    // The delete action belongs to the grid's view and, with ActionsContextMenu, is its only
    // context-menu entry.
    auto* del = new QAction("删除当前行", grid->View());
    grid->View()->addAction(del);
    grid->View()->setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(del, &QAction::triggered, this, [this] { RunGuarded([this] { DeleteCurrentRow(); }); });

    TDalIBarcode dal;
    TDataPacket rows;
    dal.GetByCode(code_, rows);
    Data.SetData(rows);
    // Every row appended later, by a scan or in the grid, starts with this window's code and with
    // colour and size 0 until they are picked.
    Data.OnNewRecord = [this](TDataSet& ds) {
        ds.FieldByName("CInvCode").SetAsString(code_);
        ds.FieldByName("ColorId").SetAsInteger(0);
        ds.FieldByName("SizeId").SetAsInteger(0);
    };
    grid->SetDataSet(&Data);
    ShowOnlyColumns(*grid, BarcodeColumns());
    // The code column is shown but locked and coloured, since every row must belong to this code.
    if (const int c = grid->ColumnOfField("CInvCode"); c >= 0) {
        grid->ColumnInfo(c).ReadOnly = true;
        grid->ColumnInfo(c).Color = kInfoColor;
    }
    TStringList keys, items;
    TDalColor::LoadKeyItems(keys, items);
    SetKeyPickList(*grid, "ColorId", keys, items, 20);
    TStringList sizeKeys, sizeItems;
    TDalSize::LoadKeyItems(sizeKeys, sizeItems);
    SetKeyPickList(*grid, "SizeId", sizeKeys, sizeItems, 20);
    ShowCount();
    resize(560, 420);
}

TfrmIBarcode::~TfrmIBarcode() = default;

void TfrmIBarcode::ShowCount()
{
    lblCount->setText(QString("共 %1 条").arg(Data.RecordCount()));
}

void TfrmIBarcode::ScanBarcode(const std::string& text)
{
    // The trimmed text is the key looked up on the server and in the list; blank input does
    // nothing.
    const std::string barcode(TrimBlanks(text));
    if (barcode.empty()) return;
    TDalIBarcode dal;
    std::string owner;
    int color = 0, size = 0;
    // A barcode already stored on the server under any code is refused, and that code is named.
    if (dal.FindBarcode(barcode, owner, color, size)) throw EDumoError("该条码已存在，款号：" + owner);
    LocateOptions noCase;
    noCase.CaseInsensitive = true;
    // Any pending grid edit is closed before the search, so Locate and Append start from browse
    // mode.
    Data.CheckBrowseMode();
    // The match ignores case, so "ab12" and "AB12" count as the same barcode.
    if (Data.Locate("CBarcode", Value(barcode), noCase))
        throw EDumoError("该条码已存在，款号：");
    Data.Append();
    Data.FieldByName("CBarcode").SetAsString(text);
    Data.Post();
    // The box is cleared only after the row is posted; a refused barcode stays in it to be
    // corrected.
    edtScan->clear();
    ShowCount();
}

void TfrmIBarcode::DeleteCurrentRow()
{
    // The count is refreshed only when DeleteCurrentRecord reports that a row was removed.
    if (DeleteCurrentRecord(Data)) ShowCount();
}

void TfrmIBarcode::Save()
{
    Data.CheckBrowseMode();
    // A barcode saved without its colour or size would be found by a scan and then fail on the goods' cell;
    // the first such row is shown and named.
    int row = 1;
    // Rows are numbered from 1 in dataset order. The first faulty row stops the save before
    // anything is sent.
    for (Data.First(); !Data.Eof(); Data.Next(), ++row) {
        const std::string fault = BarcodeRowFault(Data.FieldByName("ColorId").AsInteger(), Data.FieldByName("SizeId").AsInteger());
        if (!fault.empty()) throw EDumoError(BarcodeRowRefusal(row, Data.FieldByName("CBarcode").AsString(), fault));
    }
    // The code and the whole list go in one request. If Execute throws, the merge and accept below
    // are skipped, and the dialog stays open with its edits.
    TNetRequest request;
    request.AddParam("cinvcode", code_);
    request.AddPacketParam("ds0", Data.Data());
    request.Execute("DALURL_IBarcode_SaveForCode");
    Data.MergeChangeLog();
    accept();
}

std::vector<TShownColumn> BarcodeColumns()
{
    return {{"CBarcode", "条码"}, {"CInvCode", "款号"}, {"ColorId", "颜色"}, {"SizeId", "尺码"}};
}

bool ShowGoodsBarcodes(QWidget* owner, const std::string& code, const std::string& name)
{
    // The dialog lives on the stack for the modal run; the result is true only when Save reached
    // accept.
    TfrmIBarcode w(code, name, owner);
    return detail::ExecModal(&w) == QDialog::Accepted;
}

#include "moc_frmIBarcode.cpp"
