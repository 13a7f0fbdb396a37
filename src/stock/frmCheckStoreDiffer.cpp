/*
 * Implements the comparison window: a toolbar of actions, a filter panel (store, brand, category,
 * cut-off date, count sheet) and a read-only grid over cdsDetail built from the Core_CheckStoreD
 * dictionary. The chosen sheet lives in choice_. It is set from the picker dialog or from outside
 * through SetCheckStore, and choosing another store clears it. Query sends the filters to
 * TDalCheckStore::SelectDiffer and pivots the reply into cdsDetail. The Excel, DAT and print
 * actions read that result.
 */
#include "stock/frmCheckStoreDiffer.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QPointer>
#include <QDate>
#include <QGridLayout>
#include <QPushButton>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

#include "dal/CDSHelper.h"
#include "dal/DalCheckStore.h"
#include "dal/DalGlobals.h"
#include "dal/DalInventoryC.h"
#include "dal/DataHelper.h"
#include "dal/FuncDb.h"
#include "masterdata/ActionGuard.h"
#include "stock/frmStockBillList.h"
#include "ui/DumoGrid.h"
#include "ui/GridExport.h"
#include "ui/GridHelpers.h"
#include "ui/GridPrinter.h"
#include "ui/MdiForms.h"
#include "ui/Messages.h"

namespace {

// Splits the TDateTime into year, month and day for the date editor; any time part is dropped.
QDate ToQDate(TDateTime d)
{
    const DateParts p = DecodeDate(d);
    return QDate(p.year, p.month, p.day);
}

void AddItems(QComboBox* combo, const TStringList& items)
{
    // Each item's Objects value becomes the combo's item data, which is read back later as the id
    // through currentData().toInt().
    for (int i = 0; i < items.Count(); ++i) combo->addItem(QString::fromStdString(items.Strings(i)), items.Objects(i));
}

}  // namespace

TfrmCheckStoreDiffer::TfrmCheckStoreDiffer(QWidget* parent) : TDumoForm(parent)
{
    setObjectName("CheckStoreDiffer");
    setWindowTitle("盘点单与库存对比");
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    ToolBar = new QToolBar(this);
    ToolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Each action's body runs through RunGuarded instead of directly in the Qt slot, so
    // acQueryExecute's throw for a missing sheet is handed to RunGuarded.
    auto action = [this](const char* name, const char* caption, std::function<void()> run) {
        auto* a = new QAction(QString::fromUtf8(caption), this);
        a->setObjectName(name);
        connect(a, &QAction::triggered, this, [run = std::move(run)] { RunGuarded(run); });
        ToolBar->addAction(a);
        return a;
    };
    acQuery = action("acQuery", "执行与库存对比", [this] { acQueryExecute(); });
    acQuery->setToolTip("对比结果说明：负数说明实物少了，正数说明实物多了！");
    ToolBar->addSeparator();
    acExport = action("acExport", "导出为Excel", [this] { ExportGridToExcel(*DBGridEh1); });
    acExportDat = action("acExportDat", "导出为Dat格式", [this] { ExportDataSetToDat(cdsDetail, windowTitle().toStdString()); });
    acExportDat->setToolTip("导出为DAT格式后能够直接导入到损溢单中，来调整库存！");
    ToolBar->addSeparator();
    acPrint = action("acPrint", "打印", [this] {
        TGridPrinter printer;
        PreviewGridPrint(printer, *DBGridEh1, "库存与盘点单对比表", "", "", "");
    });
    ToolBar->addSeparator();
    acClose = action("acClose", "退出", [this] {
        // Closes the enclosing QMdiSubWindow when there is one, otherwise the widget itself.
        if (auto* frame = qobject_cast<QWidget*>(parentWidget()); frame && frame->inherits("QMdiSubWindow")) frame->close();
        else close();
    });
    layout->addWidget(ToolBar);

    auto* panel = new QWidget(this);
    auto* grid = new QGridLayout(panel);
    cmbStore = new QComboBox(panel);
    cmbStore->setMaxVisibleItems(20);
    TStringList items;
    // The store list gets no "all" entry, so a store is selected from the start. Without DalStore
    // the combo stays empty and currentData().toInt() gives 0.
    if (DalStore) DalStore->GetItems(items);
    AddItems(cmbStore, items);
    cmbBrand = new QComboBox(panel);
    cmbBrand->setMaxVisibleItems(20);
    // Item data 0 heads the list; the query sends the current item data as the brand id, so this
    // entry sends 0.
    cmbBrand->addItem("所有品牌", 0);
    items.Clear();
    if (DalBrand) DalBrand->GetItems(items);
    AddItems(cmbBrand, items);
    cmbInvC = new QComboBox(panel);
    cmbInvC->setMaxVisibleItems(30);
    cmbInvC->addItem("所有类别", 0);
    items.Clear();
    TDalInventoryC::LoadItems(items);
    AddItems(cmbInvC, items);
    edtInvC = new QLineEdit(panel);
    edtInvC->setReadOnly(true);
    edtInvC->setFrame(false);
    // edtInvC shows the category name without its surrounding spaces. It is filled once by hand
    // below, because the signal only reports later changes.
    connect(cmbInvC, &QComboBox::currentTextChanged, edtInvC,
            [this](const QString& text) { edtInvC->setText(text.trimmed()); });
    edtInvC->setText(cmbInvC->currentText().trimmed());
    dtpEnd = new QDateEdit(QDate::currentDate(), panel);
    dtpEnd->setCalendarPopup(true);
    dtpEnd->setDisplayFormat("yyyy-MM-dd");
    edtCCode = new QLineEdit(panel);
    // The sheet number is read-only: it only comes from the picker or from SetCheckStore.
    edtCCode->setReadOnly(true);
    btnOpenCheckStore = new QPushButton("...", panel);
    btnOpenCheckStore->setMaximumWidth(28);
    cbOnlyThisBill = new QCheckBox("仅对比盘点单中包含的款号", panel);
    grid->addWidget(new QLabel("仓库", panel), 0, 0);
    grid->addWidget(cmbStore, 0, 1);
    grid->addWidget(new QLabel("品牌", panel), 0, 2);
    grid->addWidget(cmbBrand, 0, 3);
    grid->addWidget(new QLabel("类别", panel), 0, 4);
    grid->addWidget(cmbInvC, 0, 5);
    grid->addWidget(edtInvC, 0, 6);
    grid->addWidget(new QLabel("库存截止日期", panel), 1, 0);
    grid->addWidget(dtpEnd, 1, 1);
    grid->addWidget(new QLabel("盘点单号", panel), 1, 2);
    auto* sheet = new QHBoxLayout;
    sheet->addWidget(edtCCode);
    sheet->addWidget(btnOpenCheckStore);
    grid->addLayout(sheet, 1, 3);
    grid->addWidget(cbOnlyThisBill, 1, 4, 1, 3);
    layout->addWidget(panel);

    DBGridEh1 = new TDumoGrid(this);
    layout->addWidget(DBGridEh1, 1);
    StatusPanel = new QLabel(this);
    layout->addWidget(StatusPanel);

    TDataHelper::BuildDictDataSet("Core_CheckStoreD", cdsDetail, true);
    // The set shows computed differences only, so it is never edited.
    cdsDetail.ReadOnly = true;
    DBGridEh1->SetDataSet(&cdsDetail);
    DBGridEh1->View()->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGridEh1->View()->setEditTriggers(QAbstractItemView::NoEditTriggers);
    SetupGridFooter(*DBGridEh1, {"ColorID", "iPrice"});
    DBGridEh1->SetFooterColor(Qt::yellow);
    DBGridEh1->SetFrozenColumns(3);
    SetStripedRows(*DBGridEh1, QColor(0xDA, 0xDE, 0xEB));
    DBGridEh1->RestoreLayout("CheckStoreDiffer");
    connect(DBGridEh1->Model(), &TDataSetModel::currentRowChanged, this, [this] { ShowPosition(); });

    // The picker is made once with the count-sheet list kind and reused on every "..." click.
    // Qt::Window makes it a separate top-level window while it keeps this window as parent.
    picker_ = std::make_unique<TfrmStockBillList>(CheckStoreListKind(), this);
    picker_->setWindowFlag(Qt::Window);
    connect(btnOpenCheckStore, &QPushButton::clicked, this, [this] { RunGuarded([this] { btnOpenCheckStoreClick(); }); });
    // Another store forgets the chosen sheet, which belongs to the store it was counted in.
    connect(cmbStore, &QComboBox::currentIndexChanged, this, [this] {
        // edtCCode is refreshed from choice_ rather than cleared directly, so it shows whatever
        // sheet choice_ still holds for the store.
        choice_.ChooseStore(cmbStore->currentData().toInt());
        edtCCode->setText(QString::fromStdString(choice_.Code()));
    });
    // The store items were added before the connect above, so their index change was never seen by
    // the slot. This call gives choice_ the first store.
    choice_.ChooseStore(cmbStore->currentData().toInt());
    resize(820, 520);
}

// Saves under the same key that RestoreLayout read in the constructor.
TfrmCheckStoreDiffer::~TfrmCheckStoreDiffer() { DBGridEh1->SaveLayout("CheckStoreDiffer"); }

void TfrmCheckStoreDiffer::SelectStore(int storeId)
{
    // With signals blocked, the ChooseStore slot does not run, so it cannot clear the sheet that
    // SetCheckStore records right after.
    const QSignalBlocker block(cmbStore);
    // An id missing from the combo makes findData return -1, which leaves no store shown.
    cmbStore->setCurrentIndex(cmbStore->findData(storeId));
}

void TfrmCheckStoreDiffer::SetCheckStore(int storeId, int checkStoreId, TDateTime endDate, const std::string& code)
{
    dtpEnd->setDate(ToQDate(endDate));
    SelectStore(storeId);
    choice_.ChooseSheet(storeId, checkStoreId, code);
    edtCCode->setText(QString::fromStdString(code));
}

void TfrmCheckStoreDiffer::btnOpenCheckStoreClick()
{
    // Cancelling keeps the current sheet. If GetSelected reports nothing, nothing changes either.
    if (detail::ExecModal(picker_.get()) != QDialog::Accepted) return;
    int id = 0, store = 0;
    std::string code;
    TDateTime date = 0;
    // The sheet's own date becomes the cut-off date.
    if (picker_->GetSelected(id, store, code, date)) SetCheckStore(store, id, date, code);
}

void TfrmCheckStoreDiffer::acQueryExecute()
{
    // choice_ holds 0 until a sheet is chosen.
    if (choice_.Sheet() == 0) throw EDumoError("请选择要对比的盘点单！");
    TDataSet reply;
    // If SelectDiffer or the pivot throws, this guard's destructor pivots an empty set into
    // cdsDetail and refreshes the footers, so the previous result does not stay beside a failed
    // query. done is set only after success.
    struct Emptied {
        TfrmCheckStoreDiffer* w;
        bool done = false;
        ~Emptied()
        {
            if (done) return;
            TDataSet none;
            PivotCountDifferences(none, w->cdsDetail);
            w->DBGridEh1->UpdateFooters();
        }
    } emptied{this};
    TDataPacket data;
    const QDate end = dtpEnd->date();
    // The cut-off date is rebuilt from the editor's day, the checkbox goes as 1 or 0, and the
    // category id goes as text.
    TDalCheckStore::SelectDiffer(choice_.Store(), choice_.Sheet(), EncodeDate(end.year(), end.month(), end.day()),
                                 cmbBrand->currentData().toInt(), cbOnlyThisBill->isChecked() ? 1 : 0,
                                 std::to_string(cmbInvC->currentData().toInt()), data);
    reply.SetData(data);
    // reply lives only for this call; the pivot writes the lasting result into cdsDetail.
    PivotCountDifferences(reply, cdsDetail);
    emptied.done = true;
    DBGridEh1->UpdateFooters();
    ShowPosition();
}

// Writes cdsDetail as it stands, whether it holds the last query's result or the emptied one after
// a failure.
void TfrmCheckStoreDiffer::acExportDatExecute(const std::string& fileName) { cdsDetail.SaveToFile(fileName); }

void TfrmCheckStoreDiffer::ShowPosition()
{
    std::string text;
    // Shows empty text while cdsDetail is not active.
    if (cdsDetail.Active()) GetRecordPosText(cdsDetail, text);
    StatusPanel->setText(QString::fromStdString(text));
}

TfrmCheckStoreDiffer* ShowCheckStoreDiffer()
{
    // The window deletes itself on close (WA_DeleteOnClose), which turns this QPointer null.
    static QPointer<TfrmCheckStoreDiffer> frmCheckStoreDiffer;
    return ShowMdiChild<TfrmCheckStoreDiffer>(frmCheckStoreDiffer);
}

#include "moc_frmCheckStoreDiffer.cpp"
