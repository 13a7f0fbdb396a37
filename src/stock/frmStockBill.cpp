#include "frmStockBill.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDate>
#include <QGridLayout>
#include <QMessageBox>
#include <QStatusBar>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>
#include <cmath>

#include "ActionGuard.h"
#include "AmountWords.h"
#include "BarcodeRule.h"
#include "documents/BillActions.h"
#include "CDSHelper.h"
#include "DalBillHelper.h"
#include "DalFrxReport.h"
#include "DalGlobals.h"
#include "DalOption.h"
#include "DalReportMenu.h"
#include "DMGridPopupMenu.h"
#include "DalWeb.h"
#include "DataHelper.h"
#include "FuncDb.h"
#include "GridHelpers.h"
#include "GridPrinter.h"
#include "MdiForms.h"
#include "NetRequest.h"
#include "Messages.h"
#include "RefdictDal.h"
#include "documents/RequiredFields.h"
#include "SimpleValue.h"
#include "TextUtil.h"
#include "UserInfo.h"
#include "Utils.h"
#include "WebHelper.h"
#include "frmInventoryEdit.h"
#include "frmPurchaseList.h"
#include "frmImportExcelToBill.h"
#include "frmSelInventory.h"
#include "frmSelPurchaseOrder.h"
#include "frmSizeColorInput.h"

namespace {

constexpr const char* kUnsavedMessage = "当前单据未保存，请“保存”或“放弃”当前修改后再操作！";

QDate ToQDate(TDateTime dt)
{
    const std::string text = DateToStr(dt);
    return QDate::fromString(QString::fromStdString(text), "yyyy-MM-dd");
}

TDateTime FromQDate(const QDate& d) { return EncodeDate(d.year(), d.month(), d.day()); }

void FillCombo(QComboBox* combo, const TStringList& items)
{
    combo->clear();
    for (int i = 0; i < items.Count(); ++i) combo->addItem(QString::fromStdString(items.Strings(i)));
}

// Scanning for the length of a scan or an import, and as it was afterwards (an import run holds it on for all
// its lines), also when the step fails.
class TScanningOn {
public:
    explicit TScanningOn(bool& flag) : flag_(flag), was_(flag) { flag_ = true; }
    ~TScanningOn() { flag_ = was_; }
    TScanningOn(const TScanningOn&) = delete;
    TScanningOn& operator=(const TScanningOn&) = delete;

private:
    bool& flag_;
    bool was_;
};

bool IsSizeField(const std::string& name) { return name.size() > 2 && name[0] == 'S' && name[1] == '_'; }

std::string Text(const TDataSet& ds, const char* field)
{
    TField* f = const_cast<TDataSet&>(ds).FindField(field);
    return f ? f->AsString() : std::string();
}

}  // namespace

TfrmStockBill::TfrmStockBill(const TDocKind& kind, QWidget* parent) : TDumoForm(parent), kind_(kind)
{
    setObjectName(QString::fromStdString(kind_.LayoutSection));
    setWindowTitle(QString::fromStdString(kind_.Caption));
    setMinimumSize(620, 420);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    BuildToolbar();
    layout->addWidget(findChild<QToolBar*>("ToolBar1"));
    BuildHeader();
    layout->addWidget(findChild<QWidget*>("pnlHeader"));
    DBGridEh1 = new TDumoGrid(this);
    layout->addWidget(DBGridEh1, 1);
    auto* status = new QStatusBar(this);
    lblPosition = new QLabel(this);
    lblPosition->setMinimumWidth(150);
    status->addWidget(lblPosition);
    layout->addWidget(status);

    TDataPacket ids;
    TDataHelper::GetRecentBillIds(kind_.Table, kind_.KeyField, ids);
    IdList.SetData(ids);
    if (IdList.Active()) IdList.First();

    adsMain.BeforePost = [this](TDataSet& ds) { HeaderBeforePost(ds); };
    adsMain.OnNewRecord = [this](TDataSet& ds) { HeaderNewRecord(ds); };
    InitDetailGrid();
    quickInput_ = std::make_unique<TfrmSizeColorInput>(this, &cdsDetail, "");
    popupMenu_ = std::make_unique<TDMGridPopupMenu>(&cdsDetail, DBGridEh1, quickInput_.get());
    picker_ = std::make_unique<TfrmPurchaseList>(this);
    picker_->setWindowFlag(Qt::Window);
    Scanning = false;
    BuildPrintMenu();
    SetEditState(1);
    DBGridEh1->RestoreLayout(kind_.LayoutSection);
}

TfrmStockBill::~TfrmStockBill()
{
    DBGridEh1->SetDataSet(nullptr);
}

// ---------------------------------------------------------------- construction

void TfrmStockBill::BuildToolbar()
{
    auto* bar = new QToolBar(this);
    bar->setObjectName("ToolBar1");
    auto action = [&](const char* caption, const char* shortcut, auto run) {
        QAction* a = bar->addAction(caption);
        if (shortcut) a->setShortcut(QKeySequence(shortcut));
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(a);
        connect(a, &QAction::triggered, this, [this, run] { RunGuarded([this, run] { (this->*run)(); }); });
        return a;
    };
    acPre = action("前单", nullptr, &TfrmStockBill::acPreExecute);
    acNext = action("后单", nullptr, &TfrmStockBill::acNextExecute);
    acOpen = action("打开", "Ctrl+O", &TfrmStockBill::acOpenExecute);
    bar->addSeparator();
    acAdd = action("新单", "Ctrl+N", &TfrmStockBill::acAddExecute);
    acEdit = action("修改", "Ctrl+E", &TfrmStockBill::acEditExecute);
    acDelete = action("删除", "Ctrl+D", &TfrmStockBill::acDeleteExecute);
    acSave = action("保存", "Ctrl+S", &TfrmStockBill::acSaveExecute);
    acCancel = action("放弃", nullptr, &TfrmStockBill::acCancelExecute);
    bar->addSeparator();
    acCheck = action("审核", nullptr, &TfrmStockBill::acCheckExecute);
    acUnCheck = action("弃审", nullptr, &TfrmStockBill::acUnCheckExecute);
    bar->addSeparator();
    acImport = action("导入", nullptr, &TfrmStockBill::acImportExecute);
    btnPrint = new QToolButton(this);
    btnPrint->setText("打印");
    btnPrint->setPopupMode(QToolButton::MenuButtonPopup);
    bar->addWidget(btnPrint);
    acPrint = new QAction("默认格式打印", this);
    acPrint->setShortcut(QKeySequence("Ctrl+P"));
    acPrint->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(acPrint);
    connect(acPrint, &QAction::triggered, this, [this] { RunGuarded([this] { acPrintExecute(); }); });
    connect(btnPrint, &QToolButton::clicked, this, [this] { RunGuarded([this] { acPrintExecute(); }); });
    bar->addSeparator();
    acExit = bar->addAction("关闭");
    connect(acExit, &QAction::triggered, this, &QWidget::close);
}

void TfrmStockBill::BuildHeader()
{
    auto* panel = new QWidget(this);
    panel->setObjectName("pnlHeader");
    panel->setAutoFillBackground(true);
    auto* g = new QGridLayout(panel);
    auto* title = new QLabel(QString::fromStdString(kind_.Caption), panel);
    QFont f = title->font();
    f.setPointSize(f.pointSize() + 6);
    f.setBold(true);
    title->setFont(f);
    g->addWidget(title, 0, 0, 1, 6, Qt::AlignHCenter);
    imgCheck = new QLabel("已审核", panel);
    imgCheck->setStyleSheet("color: red; font-weight: bold; border: 2px solid red; padding: 2px;");
    imgCheck->hide();
    g->addWidget(imgCheck, 0, 6);
    auto label = [&](const std::string& text, int row, int col) { g->addWidget(new QLabel(QString::fromStdString(text), panel), row, col); };

    dbcmbVendor = new QComboBox(panel);
    dbcmbVendor->setMaxVisibleItems(20);
    cbcmbStore = new QComboBox(panel);
    cbcmbStore->setMaxVisibleItems(20);
    dbedtCCode = new QLineEdit(panel);
    dbcmbPay = new QComboBox(panel);
    dtpDDate = new QDateEdit(panel);
    dtpDDate->setDisplayFormat("yyyy.MM.dd");
    dtpDDate->setCalendarPopup(true);
    dbedtCUserName = new QLineEdit(panel);
    dbedtCUserName->setEnabled(false);
    dbcmbBillTypeId = new QComboBox(panel);
    dbedtOrderCode = new QLineEdit(panel);
    btnOpenOrder = new QPushButton("...", panel);
    btnOpenOrder->setMaximumWidth(28);
    dbedtCMemo = new QLineEdit(panel);
    edtBarcode = new QLineEdit(panel);
    ComboBox1 = new QComboBox(panel);
    label(kind_.PartyCaption, 1, 0);
    g->addWidget(dbcmbVendor, 1, 1);
    label(kind_.StoreCaption, 1, 2);
    g->addWidget(cbcmbStore, 1, 3);
    label("单号", 1, 4);
    g->addWidget(dbedtCCode, 1, 5);
    label("付款", 2, 0);
    g->addWidget(dbcmbPay, 2, 1);
    label("日期", 2, 2);
    g->addWidget(dtpDDate, 2, 3);
    label("操作员", 2, 4);
    g->addWidget(dbedtCUserName, 2, 5);
    label("入库类型", 3, 0);
    g->addWidget(dbcmbBillTypeId, 3, 1);
    label("订单编号", 3, 2);
    auto* order = new QHBoxLayout;
    order->addWidget(dbedtOrderCode);
    order->addWidget(btnOpenOrder);
    g->addLayout(order, 3, 3);
    label("备注", 3, 4);
    g->addWidget(dbedtCMemo, 3, 5);
    label("扫描处", 4, 0);
    g->addWidget(edtBarcode, 4, 1);
    label("条码规则", 4, 2);
    g->addWidget(ComboBox1, 4, 3);

    TStringList items;
    if (DalVendor) DalVendor->GetKeyItems(vendorKeys_, items);
    FillCombo(dbcmbVendor, items);
    items.Clear();
    if (DalStore) DalStore->GetKeyItems(storeKeys_, items);
    FillCombo(cbcmbStore, items);
    std::vector<std::string> payItems, payKeys;
    FillPayModeList(payItems, payKeys);
    for (size_t i = 0; i < payItems.size(); ++i) {
        dbcmbPay->addItem(QString::fromStdString(payItems[i]));
        payKeys_.Add(payKeys[i]);
    }
    items.Clear();
    TRefdictDal().GetPurchaseBillTypes(billTypeKeys_, items);
    FillCombo(dbcmbBillTypeId, items);
    GetBarcodeRuleNames(ruleItems_);
    FillCombo(ComboBox1, ruleItems_);
    const int remembered = ComboBox1->findText(QString::fromStdString(GetLocalSetting("BarcodeRule")));
    ComboBox1->setCurrentIndex(remembered >= 0 ? remembered : (ComboBox1->count() > 0 ? 0 : -1));
    if (ComboBox1->currentIndex() >= 0) LoadBarcodeRule(ComboBox1->currentText().toStdString());
    connect(ComboBox1, &QComboBox::currentIndexChanged, this, [this](int) {
        LoadBarcodeRule(ComboBox1->currentText().toStdString());
        SetLocalSetting("BarcodeRule", ComboBox1->currentText().toStdString());
    });

    auto keyed = [this](QComboBox* combo, TStringList* keys, const char* field) {
        connect(combo, &QComboBox::currentIndexChanged, this, [this, combo, keys, field](int i) {
            if (i >= 0) RunGuarded([&] { WriteHeaderField(field, Value(std::stoi(keys->Strings(i)))); });
            (void)combo;
        });
    };
    keyed(dbcmbVendor, &vendorKeys_, "VendorID");
    keyed(cbcmbStore, &storeKeys_, "StoreID");
    keyed(dbcmbPay, &payKeys_, "iPay");
    keyed(dbcmbBillTypeId, &billTypeKeys_, "BillTypeId");
    auto texted = [this](QLineEdit* edit, const char* field) {
        connect(edit, &QLineEdit::textEdited, this,
                [this, edit, field] { RunGuarded([&] { WriteHeaderField(field, Value(edit->text().toStdString())); }); });
    };
    texted(dbedtCCode, "cCode");
    texted(dbedtOrderCode, "OrderCCode");
    texted(dbedtCMemo, "CMemo");
    connect(dtpDDate, &QDateEdit::dateChanged, this, [this](const QDate& d) {
        if (showingHeader_ || restoring_) return;
        if (!RunGuarded([&] {
                const TDateTime date = FromQDate(d);
                if (!ValidateBillDate(date)) Abort();
                WriteHeaderField("dDate", Value(date));
                shownDate_ = d;
            })) {
            restoring_ = true;
            dtpDDate->setDate(shownDate_);
            restoring_ = false;
        }
    });
    connect(btnOpenOrder, &QPushButton::clicked, this, [this] { RunGuarded([this] { btnOpenOrderClick(); }); });
    connect(edtBarcode, &QLineEdit::returnPressed, this, [this] {
        RunGuarded([this] { ScanBarcode(edtBarcode->text().toStdString()); });
        edtBarcode->clear();
    });
}

void TfrmStockBill::InitDetailGrid()
{
    TDataHelper::BuildDictDataSet(kind_.Dictionary, cdsDetail, true);
    DBGridEh1->SetDataSet(&cdsDetail);
    MarkDictReadOnlyColumns(*DBGridEh1, kind_.Dictionary);
    DBGridEh1->SetFooterRowCount(2);
    std::vector<std::string> sums;
    for (int c = 0; c < DBGridEh1->ColumnCount(); ++c) {
        const std::string name = DBGridEh1->FieldNameOf(c);
        TField* f = cdsDetail.FindField(name);
        if (c > 0 && f && IsNumericSumField(f->DataType()) && !EqualsNoCase(name, "ColorID") &&
            !EqualsNoCase(name, "iPrice"))
            sums.push_back(name);
    }
    DBGridEh1->SetFooterText(0, 0, "合  计", true);
    DBGridEh1->SetFooterText(0, 1, "库  存", true);
    totals_.Attach(cdsDetail, sums);
    if (const int c = DBGridEh1->ColumnOfField("CInvCode"); c >= 0)
        SetupGoodsCodeColumn(*DBGridEh1, c, [this](TDumoGrid&, int) { RunGuarded([this] { GoodsCodeButtonClick(); }); });
    for (const char* ro : {"cInvName", "iNum", "iMoney"})
        if (const int c = DBGridEh1->ColumnOfField(ro); c >= 0) {
            DBGridEh1->ColumnInfo(c).ReadOnly = true;
            DBGridEh1->ColumnInfo(c).Color = kInfoColor;
        }
    cdsDetail.BeforePost = [this](TDataSet& ds) { DetailBeforePost(ds); };
    cdsDetail.AfterPost = [this](TDataSet&) {
        totals_.RowPosted();
        UpdateSumFooter();
    };
    cdsDetail.BeforeDelete = [this](TDataSet&) { totals_.RowRemoved(); };
    cdsDetail.AfterDelete = [this](TDataSet&) { UpdateSumFooter(); };
    cdsDetail.AfterCancel = [this](TDataSet&) {
        totals_.RowCancelled();
        UpdateSumFooter();
    };
    cdsDetail.OnNewRecord = [this](TDataSet&) {
        DBGridEh1->View()->setFocus();
        const bool hasHeader = adsMain.Active() && (adsMain.State() == DataSetState::Insert || !adsMain.IsEmpty());
        if (!hasHeader || adsMain.FieldByName("StoreID").AsInteger() == 0) throw EDumoError("请先选择输入“收货仓”名称！");
    };
    connect(DBGridEh1->Model(), &TDataSetModel::currentRowChanged, this, [this] { ShowPosition(); });
    connect(DBGridEh1->View(), &QTableView::clicked, this, [this](const QModelIndex& index) {
        if (!cdsDetail.Active() || cdsDetail.IsEmpty()) return;
        const std::string field = DBGridEh1->FieldNameOf(index.column());
        if (EqualsNoCase(field, "cInvName")) RunGuarded([this] { ShowStockFooter(); });
        if (EqualsNoCase(field, "ColorName") && DalColorGroup) {
            TStringList colors;
            DalColorGroup->GetItemColors(cdsDetail.FieldByName("CInvCode").AsString(), colors);
            QStringList pick;
            for (int i = 0; i < colors.Count(); ++i) pick << QString::fromStdString(colors.Strings(i));
            DBGridEh1->ColumnInfo(index.column()).PickList = pick;
            DBGridEh1->Column(index.column()).DropDownRows = 30;
        }
    });
    AttachDetailHandlers(true);
    cdsDetail.ReadOnly = true;
}

void TfrmStockBill::BuildPrintMenu()
{
    PrintMenu = new QMenu(this);
    TDalReportMenu menu(kind_.ReportClass, 0);
    RunGuarded([&] {
        menu.Build(PrintMenu, true);
        menu.AssignHandlers(
            PrintMenu, [this](QAction* item) { RunGuarded([&] { PrintMenuItemClick(item); }); },
            [this](QAction*) { RunGuarded([this] { acPrintExecute(); }); });
        if (PrintMenu->actions().size() > 1) PrintMenu->insertSeparator(PrintMenu->actions().at(1));
    });
    btnPrint->setMenu(PrintMenu);
}

// ---------------------------------------------------------------- loading and states

void TfrmStockBill::LoadBill(int id)
{
    const auto packets = TWebHelper::GetByIdArray("DALURL_" + kind_.BillName + "_GetById", id);
    if (packets.size() < 3) throw EDumoError(kNetReplyError);
    adsMain.SetData(packets[0]);
    setUpdatesEnabled(false);
    struct Redraw {
        QWidget* w;
        ~Redraw() { w->setUpdatesEnabled(true); }
    } redraw{this};
    LoadDetail(packets[1], packets[2]);
    if (id > 0 && IdList.Active()) IdList.Locate("id", Value(id));
    ShowHeader();
}

void TfrmStockBill::AttachDetailHandlers(bool attach)
{
    const auto recalc = [this](TField&) { RecalcRow(); };
    for (int i = 0; i < cdsDetail.FieldCount(); ++i) {
        TField& f = cdsDetail.Fields(i);
        if (IsSizeField(f.FieldName()) || EqualsNoCase(f.FieldName(), "iPrice"))
            f.OnChange = attach ? std::function<void(TField&)>(recalc) : nullptr;
    }
    if (TField* code = cdsDetail.FindField("CInvCode")) {
        code->OnValidate = attach ? std::function<void(TField&)>([this](TField& f) { GoodsCodeValidate(f); }) : nullptr;
        code->OnChange = attach ? std::function<void(TField&)>([this](TField& f) { GoodsCodeChange(f); }) : nullptr;
    }
    if (TField* color = cdsDetail.FindField("ColorName"))
        color->OnValidate = attach ? std::function<void(TField&)>([this](TField& f) { ColorNameValidate(f); }) : nullptr;
}

void TfrmStockBill::LoadDetail(const TDataPacket& lines, const TDataPacket& sizes)
{
    AttachDetailHandlers(false);
    auto beforePost = std::move(cdsDetail.BeforePost);
    cdsDetail.BeforePost = nullptr;
    cdsDetail.ReadOnly = false;
    cdsDetail.DisableControls();
    struct Restore {
        TfrmStockBill* w;
        std::function<void(TDataSet&)> beforePost;
        ~Restore()
        {
            w->cdsDetail.EnableControls();
            w->cdsDetail.BeforePost = std::move(beforePost);
            w->AttachDetailHandlers(true);
            w->cdsDetail.ReadOnly = w->EditState != 0;
        }
    } restore{this, std::move(beforePost)};
    TDalBillHelper::LoadSizeMatrix(cdsDetail, lines, sizes);
    totals_.Recalc();
    UpdateSumFooter();
}

void TfrmStockBill::SetEditState(int state)
{
    if (state == 0 || state == 1) {
        TBillRights rights{CurrentUser.HasRight(kind_.RightAdd), CurrentUser.HasRight(kind_.RightEdit),
                           CurrentUser.HasRight(kind_.RightDelete), CurrentUser.HasRight(kind_.RightAudit)};
        const TBillState bill = TDataHelper::ReadBillState(adsMain);
        const TBillActions a =
            BillActionsFor(state, bill, ClosedMonth, TDataHelper::IsOptionOn(11), rights);
        acOpen->setEnabled(a.Open);
        acAdd->setEnabled(a.Add);
        acEdit->setEnabled(a.Edit);
        acDelete->setEnabled(a.Delete);
        acSave->setEnabled(a.Save);
        acCancel->setEnabled(a.Cancel);
        acCheck->setEnabled(a.Check);
        acUnCheck->setEnabled(a.UnCheck);
        SetHeaderReadOnly(a.HeaderReadOnly);
    }
    EditState = state;
    UpdateAuditMark();
}

void TfrmStockBill::SetHeaderReadOnly(bool readOnly)
{
    for (QWidget* w : std::initializer_list<QWidget*>{dbcmbVendor, cbcmbStore, dbcmbPay, dbcmbBillTypeId,
                                                      dbedtOrderCode, dtpDDate, dbedtCCode, dbedtCMemo, edtBarcode,
                                                      btnOpenOrder})
        w->setEnabled(!readOnly);
    dbedtCUserName->setEnabled(false);
    cdsDetail.ReadOnly = readOnly;
}

void TfrmStockBill::UpdateAuditMark()
{
    const bool audited = adsMain.Active() && !adsMain.IsEmpty() && adsMain.FieldByName("iAuditing").AsInteger() == 1;
    imgCheck->setVisible(audited);
}

void TfrmStockBill::ShowHeader()
{
    showingHeader_ = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{showingHeader_};
    const bool has = adsMain.Active() && (adsMain.State() == DataSetState::Insert || !adsMain.IsEmpty());
    auto keyed = [&](QComboBox* combo, const TStringList& keys, const char* field) {
        combo->setCurrentIndex(has ? keys.IndexOf(Text(adsMain, field)) : -1);
    };
    keyed(dbcmbVendor, vendorKeys_, "VendorID");
    keyed(cbcmbStore, storeKeys_, "StoreID");
    keyed(dbcmbPay, payKeys_, "iPay");
    keyed(dbcmbBillTypeId, billTypeKeys_, "BillTypeId");
    dbedtCCode->setText(has ? QString::fromStdString(Text(adsMain, "cCode")) : QString());
    dbedtCUserName->setText(has ? QString::fromStdString(Text(adsMain, "cUserName")) : QString());
    dbedtOrderCode->setText(has ? QString::fromStdString(Text(adsMain, "OrderCCode")) : QString());
    dbedtCMemo->setText(has ? QString::fromStdString(Text(adsMain, "CMemo")) : QString());
    shownDate_ = has && !adsMain.FieldByName("dDate").IsNull() ? ToQDate(adsMain.FieldByName("dDate").AsDateTime())
                                                                : QDate::currentDate();
    dtpDDate->setDate(shownDate_);
    UpdateAuditMark();
    ShowPosition();
}

void TfrmStockBill::WriteHeaderField(const char* field, const Value& value)
{
    if (showingHeader_ || EditState != 0 || !adsMain.Active()) return;
    if (adsMain.State() == DataSetState::Browse) {
        if (adsMain.IsEmpty()) return;
        adsMain.Edit();
    }
    adsMain.FieldByName(field).SetValue(value);
}

void TfrmStockBill::ShowPosition()
{
    std::string text;
    if (cdsDetail.Active()) GetRecordPosText(cdsDetail, text);
    lblPosition->setText(QString::fromStdString(text));
}

bool TfrmStockBill::CheckSaved()
{
    if (!adsMain.Active()) return true;
    const bool headerEditing = adsMain.State() == DataSetState::Edit || adsMain.State() == DataSetState::Insert;
    const bool detailPending = cdsDetail.Active() && (cdsDetail.ChangeCount() > 0 || cdsDetail.State() != DataSetState::Browse);
    if (headerEditing || detailPending) {
        MsgInfo(kUnsavedMessage);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- detail entry

void TfrmStockBill::RecalcRow()
{
    if (!Scanning) RunGuarded([this] { ShowStockFooter(); });
    TField& num = cdsDetail.FieldByName("iNum");
    const double n = TDataHelper::SumSizeFields(cdsDetail);
    num.SetAsFloat(n);
    cdsDetail.FieldByName("iMoney").SetAsFloat(cdsDetail.FieldByName("iPrice").AsFloat() * n);
    totals_.RowChanged();
    UpdateSumFooter();
}

void TfrmStockBill::UpdateSumFooter()
{
    for (size_t i = 0; i < totals_.Fields().size(); ++i) {
        const int c = DBGridEh1->ColumnOfField(totals_.Fields()[i]);
        if (c < 0) continue;
        TFooterItem& item = DBGridEh1->Footer(c, 0);
        item.Kind = TFooterKind::Static;
        const double v = totals_.Total(i);
        item.Text = EqualsNoCase(totals_.Fields()[i], "iMoney") ? QString::number(v, 'f', 2)
                                                                : QString::number(std::round(v * 1000) / 1000);
    }
    DBGridEh1->UpdateFooters();
}

void TfrmStockBill::ShowStockFooter()
{
    if (!cdsDetail.Active() || (cdsDetail.IsEmpty() && cdsDetail.State() != DataSetState::Insert)) return;
    const std::string code = cdsDetail.FieldByName("CInvCode").AsString();
    const int color = static_cast<int>(cdsDetail.FieldByName("ColorID").AsInteger());
    if (code.empty() || (EqualsNoCase(code, stockShownCode_) && color == stockShownColor_)) return;
    const int store = adsMain.Active() && !adsMain.IsEmpty() ? static_cast<int>(adsMain.FieldByName("StoreID").AsInteger()) : 0;
    ShowStockInFooter(*DBGridEh1, code, color, store);
    stockShownCode_ = code;
    stockShownColor_ = color;
}

void TfrmStockBill::GoodsCodeValidate(TField& field)
{
    const std::string code = field.AsString();
    if (code.empty()) return;
    bool known = DalInventory && DalInventory->Exists(code);
    if (!known && MessageDlg("“货品资料”中无此货号，需要现在添加此货号吗？", TMsgDlgType::Warning, mbYes | mbNo) == mbYes) {
        std::unique_ptr<TfrmInventoryEdit> editor(TfrmInventoryEdit::CreateForCode(this, code));
        detail::ExecModal(editor.get());
        known = TDalInventory::ExistsOnServer(code);
    }
    if (!known) Abort();   // the cell keeps what it held
    const TVariantArray values = DalInventory->SelectFieldValues(code, {"cinvname", "iInvIprice"});
    if (values) {
        cdsDetail.FieldByName("cInvName").SetValue((*values)[0]);
        cdsDetail.FieldByName("iPrice").SetValue((*values)[1]);
    }
    if (!Scanning && DalColorGroup) {
        TStringList colors;
        DalColorGroup->GetItemColors(code, colors);
        if (const int c = DBGridEh1->ColumnOfField("ColorName"); c >= 0) {
            QStringList pick;
            for (int i = 0; i < colors.Count(); ++i) pick << QString::fromStdString(colors.Strings(i));
            DBGridEh1->ColumnInfo(c).PickList = pick;
            DBGridEh1->Column(c).DropDownRows = 30;
        }
        if (colors.Count() > 0) cdsDetail.FieldByName("ColorName").SetAsString(colors.Strings(0));
    }
}

void TfrmStockBill::GoodsCodeChange(TField& field)
{
    if (cdsDetail.State() != DataSetState::Insert || field.AsString().empty()) return;
    TDataPacket data;
    TDataHelper::GetColorGroup(field.AsString(), data);
    TDataSet group;
    group.SetData(data);
    const int colors = group.Active() ? group.RecordCount() : 0;
    if (colors == 1) {
        group.First();
        cdsDetail.FieldByName("ColorID").SetAsInteger(group.FieldByName("colorid").AsInteger());
    } else if (colors > 1 && TDataHelper::IsOptionOn(12)) {
        quickInput_->ShowQuickInput();
    }
}

void TfrmStockBill::ColorNameValidate(TField& field)
{
    if (field.AsString().empty() || !DalColor) return;
    const int id = DalColor->GetIdByName(field.AsString());
    if (id == 0) throw EDumoError("无此颜色！");
    cdsDetail.FieldByName("ColorID").SetAsInteger(id);
}

namespace {
void CheckRequired(TDataSet& ds, const std::vector<TRequiredField>& table)
{
    const std::string message = MissingRequiredField(ds, table);
    if (message.empty()) return;
    MsgInfo(message);
    Abort();
}
}  // namespace

void TfrmStockBill::DetailBeforePost(TDataSet& ds)
{
    CheckRequired(ds, kind_.DetailRequired);
}

void TfrmStockBill::HeaderBeforePost(TDataSet& ds)
{
    CheckRequired(ds, kind_.HeaderRequired);
}

void TfrmStockBill::HeaderNewRecord(TDataSet& ds)
{
    ds.FieldByName(kind_.KeyField).SetAsInteger(0);
    ds.FieldByName("dDate").SetAsDateTime(Today());
    if (TField* f = ds.FindField("DPrintTime")) f->SetAsDateTime(TDataHelper::GetServerDate());
    ds.FieldByName("cCode").SetAsString(TDataHelper::NewBillNo(kind_.Prefix));
    ds.FieldByName("cUserName").SetAsString(CurrentUser.UserName);
    ds.FieldByName("iFlag").SetAsInteger(0);
    for (const char* money : {"iMoney", "iCashMoney", "iTotalMoney"})
        if (TField* f = ds.FindField(money)) f->SetAsFloat(0);
    if (TField* f = ds.FindField("iPay")) f->SetAsInteger(1);
    if (TField* f = ds.FindField("BillTypeId")) f->SetAsInteger(kind_.DefaultBillType);
    ds.FieldByName("iAuditing").SetAsInteger(0);
}

void TfrmStockBill::ScanBarcode(const std::string& barcode)
{
    if (EditState != 0) return;
    const TScanningOn scanning(Scanning);
    int ruleIndex = ComboBox1->currentIndex();
    ScanBarcodeIntoBill(cdsDetail, barcode, "", 0, ruleItems_, ruleIndex);
    if (ruleIndex != ComboBox1->currentIndex()) ComboBox1->setCurrentIndex(ruleIndex);
}

// ---------------------------------------------------------------- actions

int TfrmStockBill::CurrentId() const
{
    if (!adsMain.Active() || (adsMain.IsEmpty() && adsMain.State() != DataSetState::Insert)) return 0;
    return static_cast<int>(const_cast<TDataSet&>(adsMain).FieldByName(kind_.KeyField).AsInteger());
}

void TfrmStockBill::acAddExecute()
{
    TDalBillHelper::CheckBaseData(kind_.BillName);   // raises when a purchase has no supplier or store to go to
    if (!CheckSaved()) return;
    LoadBill(-1);
    adsMain.Append();
    SetEditState(0);
    ShowHeader();
}

void TfrmStockBill::acEditExecute()
{
    SetEditState(0);
}

int TfrmStockBill::SaveBill()
{
    TDataSet lines, sizes;
    lines.SetData(DalGetTableStruct(kind_.LineTable));
    sizes.SetData(DalGetTableStruct(kind_.SizeTable));
    TDalBillHelper::SaveSizeMatrix(cdsDetail, lines, sizes);
    if (adsMain.State() == DataSetState::Browse) adsMain.Edit();
    adsMain.FieldByName("iNum").SetAsFloat(TCDSHelper::SumField("inum", lines));
    adsMain.FieldByName("iMoney").SetAsFloat(TCDSHelper::SumField("imoney", lines));
    adsMain.Post();
    const std::vector<TDataPacket> packets{adsMain.Data(), lines.Data(), sizes.Data()};
    const int id = TWebHelper::PostDataArray("DALURL_" + kind_.BillName + "_InsertOrUpdate", &packets);
    adsMain.Edit();
    adsMain.FieldByName(kind_.KeyField).SetAsInteger(id);
    adsMain.Post();
    return id;
}

void TfrmStockBill::acSaveExecute()
{
    const int id = SaveBill();
    cdsDetail.MergeChangeLog();
    adsMain.MergeChangeLog();
    bool audited = true;
    if (TDataHelper::IsOptionOn(18))
        audited = RunGuarded([this] { TDalBillHelper::CheckBill(kind_.BillName, adsMain); });
    SetEditState(1);
    if (!audited) return;
    if (IdList.Active()) {
        IdList.Append();
        IdList.FieldByName("id").SetAsInteger(id);
        IdList.Post();
    }
}

void TfrmStockBill::acCancelExecute()
{
    SetEditState(1);
    if (adsMain.Active()) {
        if (adsMain.State() != DataSetState::Browse) adsMain.Cancel();
        adsMain.CancelUpdates();
    }
    if (cdsDetail.Active()) {
        if (cdsDetail.State() != DataSetState::Browse) cdsDetail.Cancel();
        cdsDetail.CancelUpdates();
    }
    totals_.Recalc();
    UpdateSumFooter();
    ShowHeader();
    SetEditState(1);
}

void TfrmStockBill::acDeleteExecute()
{
    if (!MsgConfirm("单据删除后不能恢复，您确实要删除当前单据吗？")) return;
    const int id = CurrentId();
    // Only bills that are not audited reach here, so a failed delete leaves the bill unaudited as it was: the
    // window never audits it again.
    TDalBillHelper::UnCheckBill(kind_.BillName, adsMain);
    TDataHelper::RecalcCostAfterDelete(kind_.LineTable, id);
    TWebHelper::DeleteById("DALURL_" + kind_.BillName + "_DeleteById", id);
    if (IdList.Active() && IdList.Locate("id", Value(id))) IdList.Delete();
    LoadBill(-1);
    SetEditState(1);
}

void TfrmStockBill::acCheckExecute()
{
    struct State {
        TfrmStockBill* w;
        ~State() { w->SetEditState(1); }
    } state{this};
    TDalBillHelper::CheckBill(kind_.BillName, adsMain);
}

void TfrmStockBill::acUnCheckExecute()
{
    struct State {
        TfrmStockBill* w;
        ~State() { w->SetEditState(1); }
    } state{this};
    TDalBillHelper::UnCheckBill(kind_.BillName, adsMain);
}

void TfrmStockBill::StepTo(int delta)
{
    if (!CheckSaved() || !IdList.Active() || IdList.IsEmpty()) return;
    if (delta < 0 && IdList.Bof()) return;
    if (delta < 0) IdList.Prior();
    if (delta > 0) {
        IdList.Next();
        if (IdList.Eof()) return;
    }
    LoadBill(static_cast<int>(IdList.FieldByName("id").AsInteger()));
    SetEditState(1);
}

void TfrmStockBill::btnOpenOrderClick()
{
    std::string code;
    if (EditState != 0 || !PickPurchaseOrder(code)) return;
    WriteHeaderField("OrderCCode", Value(code));
    dbedtOrderCode->setText(QString::fromStdString(code));
}

void TfrmStockBill::GoodsCodeButtonClick()
{
    if (EditState != 0) return;
    std::string code;
    if (!PickGoods(code, "")) return;
    if (cdsDetail.State() == DataSetState::Browse) {
        if (cdsDetail.IsEmpty())
            cdsDetail.Append();
        else
            cdsDetail.Edit();
    }
    cdsDetail.FieldByName("CInvCode").SetAsString(code);
}

void TfrmStockBill::acImportExecute()
{
    if (cdsDetail.ReadOnly) throw EDumoError("请先点新单，建立新单据，并填写表头数据后才能导入明细数据！");
    DBGridEh1->View()->setFocus();
    const TScanningOn scanning(Scanning);
    TfrmImportExcelToBill window(this, this);
    detail::ExecModal(&window);
}

void TfrmStockBill::acPreExecute() { StepTo(-1); }
void TfrmStockBill::acNextExecute() { StepTo(1); }

void TfrmStockBill::acOpenExecute()
{
    if (!CheckSaved()) return;
    if (detail::ExecModal(picker_.get()) != QDialog::Accepted) return;
    int id = 0;
    if (!picker_->GetSelected(id)) return;
    LoadBill(id);
    SetEditState(1);
}

void TfrmStockBill::AddLine(const TImportLine& line)
{
    const TScanningOn scanning(Scanning);
    const std::string sizeField = "S_" + std::to_string(line.SizeId);
    TField* cell = cdsDetail.FindField(sizeField);
    LocateOptions noCase;
    noCase.CaseInsensitive = true;
    cdsDetail.CheckBrowseMode();
    if (cdsDetail.Locate("cinvcode;colorid", {Value(line.CInvCode), Value(line.ColorId)}, noCase)) {
        cdsDetail.Edit();
        if (cell && line.Num != 0) cell->SetAsFloat((cell->IsNull() ? 0.0 : cell->AsFloat()) + line.Num);
    } else {
        cdsDetail.Append();
        cdsDetail.FieldByName("CInvCode").SetAsString(line.CInvCode);
        std::string colorName;
        if (DalColor) DalColor->GetNameById(line.ColorId, colorName);
        cdsDetail.FieldByName("ColorName").SetAsString(colorName);
        if (line.IPrice != 0) cdsDetail.FieldByName("iPrice").SetAsFloat(line.IPrice);
        if (cell && line.Num != 0) cell->SetAsFloat(line.Num);
    }
    if (line.Money != -1) {
        cdsDetail.FieldByName("iMoney").SetAsFloat(line.Money);
        totals_.RowChanged();
    }
    cdsDetail.Post();
    QApplication::processEvents();
}

std::string TfrmStockBill::PrintVariables() const
{
    TDataSet& h = const_cast<TDataSet&>(adsMain);
    const std::string money = h.FieldByName("iMoney").AsString();
    std::string store;
    if (DalStore) DalStore->GetNameById(static_cast<int>(h.FieldByName("StoreID").AsInteger()), store);
    return "大写金额=" + MoneyToChineseWords(money) + "\r\n小写金额=" + money + "\r\n单号=" +
           h.FieldByName("cCode").AsString() + "\r\n收货仓库=" + store + "\r\n供应商=" +
           dbcmbVendor->currentText().toStdString() + "\r\n操作员=" + h.FieldByName("cUserName").AsString() +
           "\r\n备注=" + h.FieldByName("CMemo").AsString();
}

void TfrmStockBill::PrintMenuItemClick(QAction* item)
{
    const int tag = TDalReportMenu::Tag(item);
    if (tag == 0) return;
    if (CurrentId() == 0) throw EDumoError("无打开单据，无法打印！");
    if (EditState != 1) throw EDumoError("单据未保存，请保存后再打印！");
    const int reportId = std::abs(tag);
    auto job = TDalFrxReport::Create(reportId);
    job->AddVariables(PrintVariables());
    TDataSet header;
    header.SetData(DalSelectSql(
        "select a.*,  b.cvenname,  b.cvenshortname,  b.cvenphone,  b.cvenbp as cvenmobile,  c.refcaption as "
        "purchasebilltype,  e.cstoname,  e.cstophone  from purchase a  inner join vendor b on a.vendorid = "
        "b.vendorid  left join refdict c on a.billtypeid = c.refcode and c.classid = 'purchasebilltype' inner join "
        "store e on a.storeid=e.storeid  where purchaseid = @purchaseid ",
        {{"@purchaseid", std::to_string(CurrentId())}}));
    std::string aliases;
    TDalFrxReport::GetFieldAliases(header, false, aliases);
    job->AddData(header.Data(), "M", "", "", aliases);
    TDalFrxReport::GetFieldAliases(cdsDetail, true, aliases);
    job->AddData(cdsDetail.Data(false), "M1", "", "", aliases);
    job->Run(tag);
}

void TfrmStockBill::acPrintExecute()
{
    if (EditState == 0) {
        MsgInfo("数据未存盘,请存盘后再打印!");
        return;
    }
    int width = 0;
    try {
        width = std::stoi(GetSimpleValue("PageWidth"));
    } catch (const std::exception&) {
        width = 0;
    }
    const std::string header = JoinSpread(width, {kind_.PartyCaption + "：" + dbcmbVendor->currentText().toStdString(),
                                                  kind_.StoreCaption + "：" + cbcmbStore->currentText().toStdString(),
                                                  "单号：" + dbedtCCode->text().toStdString(),
                                                  "日期：" + dtpDDate->text().toStdString()});
    TGridPrinter printer;
    DBGridEh1->SetFooterRowCount(1);
    struct Footers {
        TfrmStockBill* w;
        ~Footers()
        {
            w->DBGridEh1->SetFooterRowCount(2);
            w->DBGridEh1->SetFooterText(0, 1, "库  存", true);
        }
    } footers{this};
    PreviewGridPrint(printer, *DBGridEh1, kind_.PrintTitle, header, GetSimpleValue("BtCenter"),
                     adsMain.Active() && !adsMain.IsEmpty() ? adsMain.FieldByName("CMemo").AsString() : std::string());
}

void TfrmStockBill::closeEvent(QCloseEvent* event)
{
    if (!CheckSaved()) {
        event->ignore();
        return;
    }
    DBGridEh1->SaveLayout(kind_.LayoutSection);
    TDumoForm::closeEvent(event);
}
