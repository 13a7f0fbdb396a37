#include "sales/frmRcSell.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMetaProperty>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <cstdio>

#include "domain/AmountWords.h"
#include "dal/BarcodeRule.h"
#include "dal/CDSHelper.h"
#include "dal/DalBillHelper.h"
#include "dal/DalGlobals.h"
#include "dal/DalOnHand.h"
#include "dal/DalSell.h"
#include "dal/DalVip.h"
#include "dal/DalWeb.h"
#include "dal/DataHelper.h"
#include "ui/DumoGrid.h"
#include "ui/FlaggedCellDelegate.h"
#include "dal/FuncDb.h"
#include "ui/GridHelpers.h"
#include "ui/Messages.h"
#include "sales/ModalSeam.h"
#include "ui/DumoApplication.h"
#include "domain/SaleMath.h"
#include "gateway/TextConfig.h"
#include "core/TextUtil.h"
#include "gateway/UserInfo.h"
#include "domain/Utils.h"
#include "sales/VipLookup.h"
#include "gateway/WebHelper.h"
#include "sales/frmRecieveSell.h"
#include "sales/frmSellList.h"
#include "sales/frmVipCardId.h"
#include "sales/frmVipInfoQuery.h"
#include "billgrid/DMGridPopupMenu.h"
#include "masterdata/frmSelCustomer.h"
#include "billgrid/frmSelInventory.h"
#include "billgrid/frmSizeColorInput.h"
#include "imports/frmImportExcelToBill.h"

#include "printclient/DalFrxReport.h"
#include "printclient/DalReportMenu.h"

std::string RememberedVipCardId;
double RememberedVipDiscount = 0;
QPointer<TfrmRcSell> frmRcSell;

namespace {

const char* const kUnsaved = "当前单据未保存，请“保存”或“放弃”当前修改后再操作！";

std::string Trimmed(const std::string& s) { return std::string(TrimBlanks(s)); }

QDate ToQDate(TDateTime d) {
    const auto p = DecodeDate(d);
    return QDate(p.year, p.month, p.day);
}

bool IsSizeField(const TField& f) { return StartsWithNoCase(f.FieldName(), "S_"); }

int SizeIdOf(const TField& f) { return std::atoi(f.FieldName().c_str() + 2); }

double Num(TDataSet& ds, const char* field) {
    const TField* f = ds.FindField(field);
    return !f || f->IsNull() ? 0 : f->AsFloat();
}

int IntOf(TDataSet& ds, const char* field) {
    const TField* f = ds.FindField(field);
    return !f || f->IsNull() ? 0 : static_cast<int>(f->AsInteger());
}

bool Editing(const TDataSet& ds) { return ds.State() == DataSetState::Edit || ds.State() == DataSetState::Insert; }

// The store price list's entry of a goods: [discount, price, content] when listed.
bool LookupPrice(int priceListId, const std::string& code, double& discount, double& price, std::string& content) {
    TDataSet ds;
    ds.SetData(DalSelectSql("select idiscount,iprice,content from pricelistd where pricelistid=@p1 and cinvcode=@p2",
                            {{"@p1", std::to_string(priceListId)}, {"@p2", code}}));
    if (!ds.Active() || ds.IsEmpty()) return false;
    ds.First();
    discount = ds.Fields(0).IsNull() ? 1 : ds.Fields(0).AsFloat();
    price = ds.Fields(1).IsNull() ? 0 : ds.Fields(1).AsFloat();
    content = ds.Fields(2).AsString();
    return true;
}

// Grid edits go through the window, so a refused value never reaches the line and errors never reach
// the event loop.
class TSellCellDelegate : public QStyledItemDelegate {
public:
    TSellCellDelegate(TfrmRcSell* form, TDumoGrid* grid) : QStyledItemDelegate(grid), form_(form), grid_(grid) {}
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
        const QByteArray property = editor->metaObject()->userProperty().name();
        const QString text = editor->property(property.isEmpty() ? "text" : property.constData()).toString();
        (void)model;
        form_->SetCellText(index.row(), grid_->FieldNameOf(index.column()), text);
    }

private:
    TfrmRcSell* form_;
    TDumoGrid* grid_;
};

}  // namespace

TfrmRcSell::TfrmRcSell(QWidget* parent) : TDumoForm(parent) {
    setObjectName("frmRcSell");
    setAttribute(Qt::WA_DeleteOnClose);
    resize(1000, 600);
    Setup();
}

TfrmRcSell::~TfrmRcSell() {
    delete GridPopupMenu;
    delete QuickInput;
    InstallDetailHandlers(false);
    DBGridEh1->SetDataSet(nullptr);
    adsMain.Close();
    cdsDetail.Close();
    delete SellListDialog;
}

QAction* TfrmRcSell::AddAction(const char* caption, const char* shortcut, void (TfrmRcSell::*run)()) {
    auto* a = new QAction(caption, this);
    if (shortcut) a->setShortcut(QKeySequence(shortcut));
    a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(a);
    ToolBar->addAction(a);
    connect(a, &QAction::triggered, this, [this, run] { RunGuarded([this, run] { (this->*run)(); }); });
    return a;
}

void TfrmRcSell::Setup() {
    setWindowTitle("销售单");
    // actions
    ToolBar = new QToolBar(this);
    ToolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    acOpen = AddAction("打开", "Ctrl+O", &TfrmRcSell::acOpenExecute);
    acAdd = AddAction("新单", "Ctrl+N", &TfrmRcSell::acAddExecute);
    acEdit = AddAction("修改", "Ctrl+E", &TfrmRcSell::acEditExecute);
    acDelete = AddAction("删除", "Ctrl+D", &TfrmRcSell::acDeleteExecute);
    acSave = AddAction("保存", "Ctrl+S", &TfrmRcSell::acSaveExecute);
    acCancel = AddAction("放弃", nullptr, &TfrmRcSell::acCancelExecute);
    ToolBar->addSeparator();
    acPre = AddAction("前单", nullptr, &TfrmRcSell::acPreExecute);
    acNext = AddAction("后单", nullptr, &TfrmRcSell::acNextExecute);
    ToolBar->addSeparator();
    acCheck = AddAction("审核", nullptr, &TfrmRcSell::acCheckExecute);
    acUnCheck = AddAction("弃审", nullptr, &TfrmRcSell::acUnCheckExecute);
    acImport = AddAction("导入", nullptr, &TfrmRcSell::acImportExecute);
    acImport->setToolTip("导入Excel");
    acRecieve = AddAction("收款", nullptr, &TfrmRcSell::acRecieveExecute);
    acVIPCardID = AddAction("会员卡", "Ctrl+W", &TfrmRcSell::acVIPCardIDExecute);
    acVIPCardID->setToolTip("输入会员卡号");
    acQueryVipPile = AddAction("查询积分", nullptr, &TfrmRcSell::acQueryVipPileExecute);
    btnPrint = new QToolButton(this);
    btnPrint->setText("打印");
    btnPrint->setPopupMode(QToolButton::MenuButtonPopup);
    ToolBar->addWidget(btnPrint);
    acExit = new QAction("关闭", this);
    ToolBar->addAction(acExit);
    connect(acExit, &QAction::triggered, this, &QWidget::close);

    // header
    dbcmbCustomer = new QComboBox(this);
    btnOpenCustomer = new QPushButton("...", this);
    btnOpenCustomer->setFixedWidth(24);
    btnOpenCustomer->setToolTip("选择客户");
    auto* customerBox = new QWidget(this);
    auto* customerRow = new QHBoxLayout(customerBox);
    customerRow->setContentsMargins(0, 0, 0, 0);
    customerRow->setSpacing(2);
    customerRow->addWidget(dbcmbCustomer, 1);
    customerRow->addWidget(btnOpenCustomer);
    dbcmbStore = new QComboBox(this);
    dbcmbEmployName = new QComboBox(this);
    dbcmbEmployName->setEditable(true);
    dbcmbCUserName = new QComboBox(this);
    dbcmbCUserName->setEnabled(false);
    dtpDDate = new QDateEdit(this);
    dtpDDate->setDisplayFormat("yyyy.MM.dd");
    dtpDDate->setCalendarPopup(true);
    dbedtCCode = new QLineEdit(this);
    edtCMemo = new QLineEdit(this);
    edtVipcardid = new QLineEdit(this);
    lbVipName = new QLabel(this);
    lbVipName->setStyleSheet("color: red; font-weight: bold;");
    edtBarcode = new QLineEdit(this);
    cmbBarcodeRule = new QComboBox(this);
    imgCheck = new QLabel("已审核", this);
    imgCheck->setStyleSheet("color: red; font-weight: bold; font-size: 16pt; border: 2px solid red; padding: 2px;");
    imgCheck->setVisible(false);
    auto* head = new QGridLayout;
    auto put = [&](int row, int col, const char* caption, QWidget* w, int span = 1) {
        head->addWidget(new QLabel(caption, this), row, col * 2);
        head->addWidget(w, row, col * 2 + 1, 1, span);
    };
    put(0, 0, "客户", customerBox);
    put(0, 1, "商场/仓库", dbcmbStore);
    put(0, 2, "日期", dtpDDate);
    put(0, 3, "单号", dbedtCCode);
    put(1, 0, "营业员", dbcmbEmployName);
    put(1, 1, "操作员", dbcmbCUserName);
    put(1, 2, "会员卡号", edtVipcardid);
    put(1, 3, "备注", edtCMemo);
    put(2, 0, "条码", edtBarcode);
    put(2, 1, "条码规则", cmbBarcodeRule);
    head->addWidget(lbVipName, 2, 4, 1, 4);
    head->addWidget(imgCheck, 0, 8, 2, 1);
    DBGridEh1 = new TDumoGrid(this);
    StatusPanel = new QLabel(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(ToolBar);
    layout->addLayout(head);
    layout->addWidget(DBGridEh1, 1);
    layout->addWidget(StatusPanel);

    // 1. the recent sales
    LoadRecentIds();
    // 2. the lists
    TStringList keys, names;
    DalCustomer->GetKeyItems(keys, names);
    for (int i = 0; i < names.Count(); ++i)
        dbcmbCustomer->addItem(QString::fromStdString(names.Strings(i)), std::atoi(keys.Strings(i).c_str()));
    keys.Clear();
    names.Clear();
    DalStore->GetKeyItems(keys, names);
    for (int i = 0; i < names.Count(); ++i)
        dbcmbStore->addItem(QString::fromStdString(names.Strings(i)), std::atoi(keys.Strings(i).c_str()));
    TStringList items;
    DalOperator->GetItems(items);
    for (int i = 0; i < items.Count(); ++i) dbcmbCUserName->addItem(QString::fromStdString(items.Strings(i)));
    items.Clear();
    DalEmploy->GetItems(items);
    for (int i = 0; i < items.Count(); ++i) dbcmbEmployName->addItem(QString::fromStdString(items.Strings(i)));
    GetBarcodeRuleNames(ruleItems_);
    for (int i = 0; i < ruleItems_.Count(); ++i) cmbBarcodeRule->addItem(QString::fromStdString(ruleItems_.Strings(i)));
    if (ruleItems_.Count() > 0) LoadBarcodeRule(ruleItems_.Strings(0));
    // 3. the lines
    SetupDetailGrid();
    // 5. the open-bill dialog, the print menu
    SellListDialog = new TfrmSellList();
    PrintMenu = new QMenu(this);
    btnPrint->setMenu(PrintMenu);
    BuildPrintMenu();
    // 6.
    lbVipName->clear();

    // the header controls write into the header while it is being edited
    auto comboId = [this](QComboBox* combo, const char* field) {
        connect(combo, &QComboBox::currentIndexChanged, this, [this, combo, field] {
            if (!showingHeader_) RunGuarded([&] { WriteHeader(field, Value(combo->currentData().toInt())); });
        });
    };
    comboId(dbcmbCustomer, "CustomerID");
    comboId(dbcmbStore, "StoreID");
    connect(dbcmbEmployName, &QComboBox::currentTextChanged, this, [this](const QString& t) {
        if (!showingHeader_) RunGuarded([&] { WriteHeader("EmployName", Value(t.toStdString())); });
    });
    connect(dtpDDate, &QDateEdit::dateChanged, this, [this](const QDate& d) {
        if (showingHeader_) return;
        const TDateTime date = EncodeDate(d.year(), d.month(), d.day());
        if (!ValidateBillDate(date)) {
            ShowHeader();
            return;
        }
        RunGuarded([&] { WriteHeader("dDate", Value::FromDateTime(date)); });
    });
    connect(dbedtCCode, &QLineEdit::textEdited, this,
            [this](const QString& t) { RunGuarded([&] { WriteHeader("cCode", Value(t.toStdString())); }); });
    connect(edtCMemo, &QLineEdit::textEdited, this,
            [this](const QString& t) { RunGuarded([&] { WriteHeader("cmemo", Value(t.toStdString())); }); });
    connect(edtVipcardid, &QLineEdit::editingFinished, this, [this] {
        if (edtVipcardid->isModified()) SetVipCardText(edtVipcardid->text());
        edtVipcardid->setModified(false);
    });
    connect(edtVipcardid, &QLineEdit::returnPressed, this, [this] { focusNextChild(); });
    connect(edtBarcode, &QLineEdit::returnPressed, this, [this] { edtBarcodeKeyPress(); });
    connect(btnOpenCustomer, &QPushButton::clicked, this, [this] { RunGuarded([this] { btnOpenCustomerClick(); }); });
    connect(cmbBarcodeRule, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (i >= 0 && i < ruleItems_.Count()) LoadBarcodeRule(ruleItems_.Strings(i));
    });
    connect(DBGridEh1, &TDumoGrid::statusTextChanged, StatusPanel, &QLabel::setText);
    connect(DBGridEh1->View(), &QAbstractItemView::clicked, this,
            [this](const QModelIndex& index) { RunGuarded([&] { DBGridEh1CellClick(index.column()); }); });
    adsMain.OnNewRecord = [this](TDataSet&) { adsMainNewRecord(); };
    adsMain.BeforePost = [this](TDataSet&) { adsMainBeforePost(); };
    SetEditState(1);
}

void TfrmRcSell::SetupDetailGrid() {
    TDataHelper::BuildDictDataSet("Core_Sell", cdsDetail, true);
    DBGridEh1->SetDataSet(&cdsDetail);
    MarkDictReadOnlyColumns(*DBGridEh1, "Core_Sell");
    SetupBillGridFooter(*DBGridEh1, {"ColorID", "iPrice", "iDiscount", "ISPrice"});
    if (TDataHelper::IsOptionOn(22)) {
        const int c = DBGridEh1->ColumnOfField("iPrice");
        if (c >= 0) {
            DBGridEh1->ColumnInfo(c).ReadOnly = true;
            DBGridEh1->ColumnInfo(c).Color = kInfoColor;
        }
    }
    if (const int c = DBGridEh1->ColumnOfField("CInvCode"); c >= 0)
        SetupGoodsCodeColumn(*DBGridEh1, c, [this](TDumoGrid&, int) { RunGuarded([this] { GoodsPickerClick(); }); });
    SetColumnsReadOnly(*DBGridEh1, {"VipCardId", "IsNotPile"}, true);
    // The colour shows by its name.
    if (const int c = DBGridEh1->ColumnOfField("ColorID"); c >= 0) DBGridEh1->SetColumnVisible(c, false);
    DBGridEh1->View()->setItemDelegate(new TSellCellDelegate(this, DBGridEh1));
    DBGridEh1->View()->installEventFilter(this);
    // Flagged size cells stand out while the lines are edited.
    TFlaggedCellDelegate::Install(
        *DBGridEh1, [this](const std::string& code, int colorId, int sizeId) { return FlagList.Contains(code, colorId, sizeId); },
        [this] { return EditState == 0 || Editing(cdsDetail); });
    cdsDetail.OnNewRecord = [this](TDataSet&) { cdsDetailNewRecord(); };
    cdsDetail.BeforeEdit = [this](TDataSet&) { cdsDetailBeforeEdit(); };
    InstallDetailHandlers(true);
    // 4. the quick entry on the lines, the grid's popup menu with it
    QuickInput = new TfrmSizeColorInput(nullptr, &cdsDetail, "");
    GridPopupMenu = new TDMGridPopupMenu(&cdsDetail, DBGridEh1, QuickInput);
    Scanning = false;
}

void TfrmRcSell::InstallDetailHandlers(bool install) {
    if (!cdsDetail.Active() && cdsDetail.FieldCount() == 0) return;
    for (int i = 0; i < cdsDetail.FieldCount(); ++i) {
        TField& f = cdsDetail.Fields(i);
        const std::string& n = f.FieldName();
        if (!install) {
            f.OnChange = nullptr;
            f.OnValidate = nullptr;
            continue;
        }
        if (IsSizeField(f)) {
            f.OnValidate = [this](TField& field) { SizeValidate(field); };
            f.OnChange = [this](TField&) { RecalcRow(); };
        } else if (EqualsNoCase(n, "iPrice") || EqualsNoCase(n, "iDiscount") || EqualsNoCase(n, "iSPrice")) {
            f.OnChange = [this](TField&) { RecalcRow(); };
        } else if (EqualsNoCase(n, "cInvCode")) {
            f.OnValidate = [this](TField& field) { GoodsCodeValidate(field); };
            f.OnChange = [this](TField& field) { GoodsCodeChange(field); };
        } else if (EqualsNoCase(n, "ColorName")) {
            f.OnValidate = [this](TField& field) { ColorNameValidate(field); };
        }
    }
    cdsDetail.BeforePost = install ? std::function<void(TDataSet&)>([this](TDataSet&) { cdsDetailBeforePost(); })
                                   : std::function<void(TDataSet&)>();
}

// ---- header

void TfrmRcSell::LoadRecentIds() {
    std::string sql = "select top 20 sellid as id from sell where (1=1) ";
    if (CurrentUser.StoreId != 0) sql += " and (storeid=" + std::to_string(CurrentUser.StoreId) + ") ";
    sql += " order by sellid desc ";
    IdList.SetData(DalSelectSql(sql));
    IdList.First();
}

void TfrmRcSell::adsMainNewRecord() {
    adsMain.FieldByName("sellid").SetAsInteger(0);
    if (CurrentUser.UserKind == 2) adsMain.FieldByName("StoreID").SetAsInteger(CurrentUser.StoreId);
    adsMain.FieldByName("dDate").SetAsDateTime(Today());
    adsMain.FieldByName("DPrintTime").SetAsDateTime(TDataHelper::GetServerDate());
    adsMain.FieldByName("cCode").SetAsString(TDataHelper::NewBillNo(billprefix::RetailSale));
    adsMain.FieldByName("cUserName").SetAsString(CurrentUser.UserName);
    for (const char* f : {"iFlag", "BillTypeId"}) adsMain.FieldByName(f).SetAsInteger(0);
    for (const char* f : {"iMoney", "iCashMoney", "ITotalMoney"}) adsMain.FieldByName(f).SetAsFloat(0);
    adsMain.FieldByName("iPay").SetAsInteger(1);
    const QString customer = QString::fromStdString(GetLocalSetting("DefaultCustomer_Sell"));
    const int at = customer.isEmpty() ? -1 : dbcmbCustomer->findText(customer);
    // The customer's change handler reads the opening balance.
    if (at >= 0) adsMain.FieldByName("CustomerID").SetAsInteger(dbcmbCustomer->itemData(at).toInt());
    lbVipName->clear();
}

void TfrmRcSell::adsMainBeforePost() {
    if (IntOf(adsMain, "CustomerID") == 0) throw EDumoError("客户不能为空，请选择一个客户！");
    if (IntOf(adsMain, "StoreID") == 0) throw EDumoError("发货仓库不能为空，请选择一个仓库！");
    SetLocalSetting("DefaultCustomer_Sell", dbcmbCustomer->currentText().toStdString());
}

void TfrmRcSell::CustomerChange() {
    if (adsMain.State() != DataSetState::Insert) return;
    adsMain.FieldByName("IQK").SetAsFloat(TDalSell::GetEndMoney(IntOf(adsMain, "CustomerID")));
}

void TfrmRcSell::WriteHeader(const char* fieldName, const Value& value) {
    if (!adsMain.Active() || !Editing(adsMain)) return;
    adsMain.FieldByName(fieldName).SetValue(value);
}

void TfrmRcSell::ShowHeader() {
    showingHeader_ = true;
    const bool row = adsMain.Active() && !adsMain.IsEmpty();
    auto text = [&](const char* f) { return row ? QString::fromStdString(adsMain.FieldByName(f).AsString()) : QString(); };
    dbcmbCustomer->setCurrentIndex(row ? dbcmbCustomer->findData(IntOf(adsMain, "CustomerID")) : -1);
    dbcmbStore->setCurrentIndex(row ? dbcmbStore->findData(IntOf(adsMain, "StoreID")) : -1);
    dbcmbEmployName->setCurrentText(text("EmployName"));
    dbcmbCUserName->setCurrentIndex(dbcmbCUserName->findText(text("cUserName")));
    if (row && !adsMain.FieldByName("dDate").IsNull()) dtpDDate->setDate(ToQDate(adsMain.FieldByName("dDate").AsDateTime()));
    dbedtCCode->setText(text("cCode"));
    edtCMemo->setText(text("cmemo"));
    edtVipcardid->setText(text("vipcardid"));
    edtVipcardid->setModified(false);
    showingHeader_ = false;
    dsMainDataChange();
}

void TfrmRcSell::dsMainDataChange() {
    const bool audited = adsMain.Active() && !adsMain.IsEmpty() && IntOf(adsMain, "iAuditing") == 1;
    imgCheck->setVisible(audited);
    // The audit also needs its right here, as everywhere else.
    acCheck->setEnabled(!audited && adsMain.Active() && !adsMain.IsEmpty() && TDataHelper::CanEditBill(adsMain) &&
                        EditState == 1 && CurrentUser.HasRight(44));
}

bool TfrmRcSell::SetVipCardText(const QString& text) {
    if (!Editing(adsMain)) {
        ShowHeader();
        return false;
    }
    const bool ok = RunGuarded([&] {
        const std::string card = Trimmed(text.toStdString());
        if (!cdsDetail.IsEmpty()) {
            MsgErr("已输入销售明细，不能再修改会员信息！连续按ESC键，可以返回！");
            throw EAbort();
        }
        if (!card.empty()) {
            if (!TDalVip::CardExists(card)) {
                MsgErr("会员不存在，请重新输入！");
                throw EAbort();
            }
            if (!TVipLookup::CheckCrossStore(card)) throw EAbort();
        }
        TDataSet member;
        TDataPacket data;
        TVipLookup::SelectByCard(card, data);
        member.SetData(data);
        const bool found = member.Active() && !member.IsEmpty();
        std::string name, pile, money, discount;
        double memberDiscount = 0;
        if (found) {
            member.First();
            auto get = [&](const char* f) { const TField* x = member.FindField(f); return x ? x->AsString() : std::string(); };
            name = get("vipname");
            pile = member.FindField("pile") ? get("pile") : std::to_string(TVipLookup::GetVipPile(card));
            money = get("imoney");
            discount = get("idiscount");
            memberDiscount = Num(member, "idiscount");
        }
        char label[512];
        std::snprintf(label, sizeof label, "%s[积分:%s,余额:%s,折扣:%s]", name.c_str(), pile.c_str(), money.c_str(),
                      discount.c_str());
        lbVipName->setText(found ? QString::fromUtf8(label) : QString());
        RememberedVipDiscount = memberDiscount;
        RememberedVipCardId = card;
        adsMain.FieldByName("vipcardid").SetAsString(text.toStdString());
    });
    if (!ok) ShowHeader();
    return ok;
}

// ---- lines

void TfrmRcSell::GoodsCodeValidate(TField& field) {
    const std::string code = field.AsString();
    if (!DalInventory->Exists(code)) throw EAbort();
    colorPick_.Clear();
    if (!Scanning) DalColorGroup->GetItemColors(code, colorPick_);
    const TVariantArray g = DalInventory->GetFieldValues(
        code, {"cinvname", "iInvOPrice", "iInvCPrice", "iPrice1", "iPrice2", "iPrice3", "iPrice4", "DefaultDiscount"});
    if (!g) throw EAbort();
    auto num = [&](size_t i) { return (*g)[i].IsNull() ? 0.0 : (*g)[i].AsFloat(); };
    TGoodsPrices goods;
    goods.Name = (*g)[0].IsNull() ? std::string() : (*g)[0].AsString();
    goods.TagPrice = num(1);
    goods.CostPrice = num(2);
    for (size_t i = 0; i < 4; ++i) goods.Price[i] = num(3 + i);
    goods.DefaultDiscount = (*g)[7].IsNull() ? 1.0 : num(7);
    TPriceContext ctx;
    ctx.RememberedVipDiscount = RememberedVipDiscount;
    ctx.HeaderCardIsRemembered = adsMain.Active() && adsMain.FieldByName("vipcardid").AsString() == RememberedVipCardId;
    ctx.CostMode = DalSysInfo->CostPriceMode;
    if (ctx.CostMode == 2) ctx.MovingCostPrice = TDalSell::GetMovingCostPrice(code);
    const int store = IntOf(adsMain, "StoreID");
    ctx.PriceType = DalStore->GetPriceType(store);
    if (const int list = DalStore->GetPriceListId(store))
        ctx.InPriceList = LookupPrice(list, code, ctx.ListDiscount, ctx.ListPrice, ctx.ListContent);
    const TLinePrice p = SelectLinePrice(goods, ctx);
    cdsDetail.FieldByName("cInvName").SetAsString(p.Name);
    cdsDetail.FieldByName("iPrice").SetAsFloat(p.Price);
    cdsDetail.FieldByName("iDiscount").SetAsFloat(p.Discount);
    cdsDetail.FieldByName("iCPrice").SetAsFloat(p.CostPrice);
    if (p.SalePrice) cdsDetail.FieldByName("iSPrice").SetAsFloat(*p.SalePrice);
    if (p.Memo) cdsDetail.FieldByName("MemoText").SetAsString(*p.Memo);
    if (colorPick_.Count() > 0) {
        SetColumnPickList(*DBGridEh1, "ColorName", [&] {
            std::vector<std::string> v;
            for (int i = 0; i < colorPick_.Count(); ++i) v.push_back(colorPick_.Strings(i));
            return v;
        }(), false);
        cdsDetail.FieldByName("ColorName").SetAsString(colorPick_.Strings(0));
    }
}

void TfrmRcSell::GoodsCodeChange(TField& field) {
    if (cdsDetail.State() != DataSetState::Insert) return;
    const std::string code = field.AsString();
    auto cached = colorGroups_.find(code);
    if (cached == colorGroups_.end()) {
        TDataPacket data;
        TDataHelper::GetColorGroup(code, data);
        cached = colorGroups_.emplace(code, std::move(data)).first;
    }
    TDataSet group;
    group.SetData(cached->second);
    if (!group.Active()) return;
    if (group.RecordCount() == 1) {
        group.First();
        cdsDetail.FieldByName("colorid").SetAsInteger(group.FieldByName("colorid").AsInteger());
    } else if (group.RecordCount() > 1 && TDataHelper::IsOptionOn(12) && QuickInput) {
        quickInputOpened_ = true;
        QuickInput->ShowQuickInput();
    }
}

void TfrmRcSell::ColorNameValidate(TField& field) {
    const int id = DalColor->GetIdByName(field.AsString());
    if (id == 0) throw EDumoError("无此颜色！");
    cdsDetail.FieldByName("ColorID").SetAsInteger(id);
}

void TfrmRcSell::SizeValidate(TField& field) {
    const std::string code = cdsDetail.FieldByName("cinvcode").AsString();
    const int color = IntOf(cdsDetail, "ColorID");
    if (code.empty() || color == 0) return;
    const int size = SizeIdOf(field);
    const bool enough = TDalOnHand::HasStock(code, color, size, IntOf(adsMain, "StoreID"), field.IsNull() ? 0 : field.AsFloat());
    FlagList.SetFlag(code, color, size, enough ? 0 : 1);
}

void TfrmRcSell::RecalcRow() {
    const double qty = TDataHelper::SumSizeFields(cdsDetail);
    cdsDetail.FieldByName("iNum").SetAsFloat(qty);
    const double price = Num(cdsDetail, "iPrice");
    cdsDetail.FieldByName("iBMoney").SetAsFloat(price * qty);
    cdsDetail.FieldByName("iCMoney").SetAsFloat(Num(cdsDetail, "iCPrice") * qty);
    const TField& d = cdsDetail.FieldByName("iDiscount");
    std::optional<double> discount;
    if (!d.IsNull() && !d.AsString().empty()) discount = d.AsFloat();
    const TRowOptions options{TDataHelper::IsOptionOn(15), TDataHelper::IsOptionOn(3), TDataHelper::IsOptionOn(27)};
    cdsDetail.FieldByName("iMoney").SetAsFloat(LineMoney(price, Num(cdsDetail, "iSPrice"), qty, discount, options));
}

void TfrmRcSell::cdsDetailNewRecord() {
    if (IntOf(adsMain, "CustomerID") == 0) throw EDumoError("请先选择输入“客户名称”名称！");
    if (IntOf(adsMain, "StoreID") == 0) throw EDumoError("请先选择输入“出货仓”名称！");
    cdsDetail.FieldByName("IsNotPile").SetAsBoolean(false);
}

void TfrmRcSell::cdsDetailBeforeEdit() {
    if (IntOf(adsMain, "CustomerID") == 0) {
        MsgInfo("请先输入客户！");
        throw EAbort();
    }
}

void TfrmRcSell::cdsDetailBeforePost() {
    if (Trimmed(cdsDetail.FieldByName("cinvcode").AsString()).empty()) {
        ShowMsgBox({"提示", "款号不能为空，请输入款号！！", TMsgIcon::Warning, mbOK, mbOK});
        throw EAbort();
    }
    if (IntOf(cdsDetail, "colorid") == 0) {
        ShowMsgBox({"提示", "颜色不能为空，请选择一个颜色！", TMsgIcon::Warning, mbOK, mbOK});
        throw EAbort();
    }
    // Written only when it changes: every line of a sale posts here.
    const std::string color = cdsDetail.FieldByName("ColorId").AsString();
    if (GetLocalSetting("DefaultColor_Sell") != color) SetLocalSetting("DefaultColor_Sell", color);
}

bool TfrmRcSell::SetCellText(int row, const std::string& fieldName, const QString& text) {
    if (cdsDetail.ReadOnly) return false;
    const bool ok = RunGuarded([&] {
        if (row >= 0 && row < cdsDetail.RecordCount() && cdsDetail.State() == DataSetState::Browse) cdsDetail.SetRecNo(row + 1);
        const bool started = cdsDetail.State() == DataSetState::Browse;
        if (started) {
            if (cdsDetail.IsEmpty() || row >= cdsDetail.RecordCount()) cdsDetail.Append();
            else cdsDetail.Edit();
        }
        try {
            TField& f = cdsDetail.FieldByName(fieldName);
            const std::string t = text.toStdString();
            quickInputOpened_ = false;
            if (t.empty() && f.DataType() != FieldType::String && f.DataType() != FieldType::WideString) f.Clear();
            else f.SetAsString(t);
            // The quick entry fills the new line with its first colour and posts it.
            if (quickInputOpened_ && cdsDetail.State() == DataSetState::Insert) return;
            cdsDetail.Post();
        } catch (...) {
            cdsDetail.Cancel();
            throw;
        }
    });
    RefreshFooters();
    return ok;
}

void TfrmRcSell::RefreshFooters() {
    DBGridEh1->UpdateFooters();
    DBGridEh1->View()->viewport()->update();
}

void TfrmRcSell::DBGridEh1CellClick(int column) {
    if (!cdsDetail.Active() || cdsDetail.IsEmpty()) return;
    const std::string field = DBGridEh1->FieldNameOf(column);
    const std::string code = cdsDetail.FieldByName("cinvcode").AsString();
    if (EqualsNoCase(field, "ColorName")) {
        TStringList colors;
        DalColorGroup->GetItemColors(code, colors);
        std::vector<std::string> v;
        for (int i = 0; i < colors.Count(); ++i) v.push_back(colors.Strings(i));
        SetColumnPickList(*DBGridEh1, "ColorName", v, false);
        return;
    }
    if (!EqualsNoCase(field, "cinvname")) return;
    const int codeColumn = DBGridEh1->ColumnOfField("cinvcode");
    const int colorColumn = DBGridEh1->ColumnOfField("ColorName");
    if (codeColumn >= 0 && colorColumn >= 0 &&
        DBGridEh1->FooterText(codeColumn, 1).toUpper() == QString::fromStdString(code).toUpper() &&
        DBGridEh1->FooterText(colorColumn, 1) == QString::fromStdString(cdsDetail.FieldByName("ColorName").AsString()))
        return;
    ShowStockInFooter(*DBGridEh1, code, IntOf(cdsDetail, "ColorID"), IntOf(adsMain, "StoreID"));
}

void TfrmRcSell::GoodsPickerClick() {
    if (EditState != 0) return;
    std::string code;
    if (!PickGoods(code, "")) return;
    const QModelIndex at = DBGridEh1->View()->currentIndex();
    int row = at.isValid() ? at.row() : cdsDetail.RecNo() - 1;
    if (cdsDetail.IsEmpty()) row = 0;
    SetCellText(row, "cInvCode", QString::fromStdString(code));
}

void TfrmRcSell::btnOpenCustomerClick() {
    if (EditState != 0) return;
    int id = 0;
    if (!PickCustomer(id)) return;
    if (!Editing(adsMain)) adsMain.Edit();
    adsMain.FieldByName("CustomerID").SetAsInteger(id);
    ShowHeader();
}

void TfrmRcSell::edtBarcodeKeyPress() {
    Scanning = true;
    const bool ok = RunGuarded([&] {
        try {
            int ruleIndex = cmbBarcodeRule->currentIndex();
            ScanBarcodeIntoBill(cdsDetail, Trimmed(edtBarcode->text().toStdString()), "", 0, ruleItems_, ruleIndex);
            if (ruleIndex != cmbBarcodeRule->currentIndex()) {
                const QSignalBlocker block(cmbBarcodeRule);
                cmbBarcodeRule->setCurrentIndex(ruleIndex);
            }
        } catch (...) {
            if (Editing(cdsDetail)) cdsDetail.Cancel();
            throw;
        }
    });
    Scanning = false;
    if (ok) edtBarcode->clear();
    RefreshFooters();
    edtBarcode->setFocus();
}

void TfrmRcSell::acVIPCardIDExecute() {
    std::string card;
    bool all = true, noPoints = false;
    if (!InputVipCard(card, all, noPoints)) return;
    double discount = 1;
    int vipId = 0;
    if (!TDalVip::GetDiscount(card, discount, vipId)) throw EDumoError("无此会员卡号码！");
    if (cdsDetail.ReadOnly) return;
    SetColumnsReadOnly(*DBGridEh1, {"VipCardId", "IsNotPile", "iDiscount"}, false);
    auto apply = [&] {
        cdsDetail.Edit();
        cdsDetail.FieldByName("VipCardId").SetAsString(card);
        cdsDetail.FieldByName("IsNotPile").SetAsBoolean(noPoints);
        if (IsMemberDiscount(discount)) cdsDetail.FieldByName("iDiscount").SetAsFloat(discount);
        cdsDetail.Post();
    };
    struct Restore {
        TfrmRcSell* w;
        ~Restore() {
            SetColumnsReadOnly(*w->DBGridEh1, {"VipCardId", "IsNotPile"}, true);
            if (TDataHelper::IsOptionOn(7)) SetColumnsReadOnly(*w->DBGridEh1, {"iDiscount"}, true);
            w->RefreshFooters();
        }
    } restore{this};
    if (!all) {
        if (!cdsDetail.IsEmpty()) apply();
        return;
    }
    cdsDetail.DisableControls();
    const TDataSet::Bookmark at = cdsDetail.GetBookmark();
    try {
        for (cdsDetail.First(); !cdsDetail.Eof(); cdsDetail.Next()) apply();
    } catch (...) {
        if (cdsDetail.BookmarkValid(at)) cdsDetail.GotoBookmark(at);
        cdsDetail.EnableControls();
        throw;
    }
    if (cdsDetail.BookmarkValid(at)) cdsDetail.GotoBookmark(at);
    cdsDetail.EnableControls();
}

void TfrmRcSell::acQueryVipPileExecute() { ShowVipInfoQuery(); }

void TfrmRcSell::acImportExecute() {
    if (cdsDetail.ReadOnly) throw EDumoError("请先点新单，建立新单据，并填写表头数据后才能导入明细数据！");
    DBGridEh1->View()->setFocus();
    TfrmImportExcelToBill dialog(this, this);
    ExecDialog(dialog);
    RefreshFooters();
}

void TfrmRcSell::AddLine(const TImportLine& line) {
    cdsDetail.CheckBrowseMode();
    const std::string sizeField = "S_" + std::to_string(line.SizeId);
    const bool hasSize = cdsDetail.FindField(sizeField) != nullptr;
    try {
        if (cdsDetail.Locate("cinvcode;colorid", {Value(line.CInvCode), Value(line.ColorId)}, {.CaseInsensitive = true})) {
            cdsDetail.Edit();
            if (hasSize && line.Num != 0) {
                TField& cell = cdsDetail.FieldByName(sizeField);
                cell.SetAsFloat((cell.IsNull() ? 0 : cell.AsFloat()) + line.Num);
            }
        } else {
            cdsDetail.Append();
            cdsDetail.FieldByName("cinvcode").SetAsString(line.CInvCode);
            cdsDetail.FieldByName("colorid").SetAsInteger(line.ColorId);
            std::string colorName;
            DalColor->GetNameById(line.ColorId, colorName);
            cdsDetail.FieldByName("ColorName").SetAsString(colorName);
            if (line.Discount != 1) cdsDetail.FieldByName("iDiscount").SetAsFloat(line.Discount);
            if (line.SPrice != 0) cdsDetail.FieldByName("iSPrice").SetAsFloat(line.SPrice);
            if (!line.VipCardId.empty()) cdsDetail.FieldByName("VipCardId").SetAsString(line.VipCardId);
            if (hasSize && line.Num != 0) cdsDetail.FieldByName(sizeField).SetAsFloat(line.Num);
        }
        if (line.Money != -1) {
            const int money = cdsDetail.FieldByName("iMoney").Index();
            const bool readOnly = FieldReadOnly(cdsDetail, money);
            SetFieldReadOnly(cdsDetail, money, false);
            try {
                cdsDetail.Fields(money).SetAsFloat(line.Money);
            } catch (...) {
                SetFieldReadOnly(cdsDetail, money, readOnly);
                throw;
            }
            SetFieldReadOnly(cdsDetail, money, readOnly);
        }
        cdsDetail.Post();
    } catch (...) {
        // The failing line leaves nothing half entered behind.
        if (Editing(cdsDetail)) cdsDetail.Cancel();
        throw;
    }
    QCoreApplication::processEvents();
}

// ---- bill

void TfrmRcSell::LoadBill(int id) {
    colorGroups_.clear();
    const std::vector<TDataPacket> arr = TWebHelper::GetByIdArray("DALURL_Sell_GetById", id);
    if (arr.size() < 3) throw EDumoError("网络错误，返回数据不正确！");
    adsMain.SetData(arr[0]);
    adsMain.First();
    if (TField* f = adsMain.FindField("CustomerID")) f->OnChange = [this](TField&) { CustomerChange(); };
    setUpdatesEnabled(false);
    try {
        LoadDetail(arr[1], arr[2]);
    } catch (...) {
        setUpdatesEnabled(true);
        throw;
    }
    setUpdatesEnabled(true);
    if (id > 0) IdList.Locate("id", Value(id));
    ShowHeader();
}

void TfrmRcSell::LoadDetail(const TDataPacket& lines, const TDataPacket& sizes) {
    InstallDetailHandlers(false);
    const auto newRecord = std::move(cdsDetail.OnNewRecord);
    const auto beforeEdit = std::move(cdsDetail.BeforeEdit);
    cdsDetail.OnNewRecord = nullptr;
    cdsDetail.BeforeEdit = nullptr;
    cdsDetail.ReadOnly = false;
    cdsDetail.DisableControls();
    struct Back {
        TfrmRcSell* w;
        std::function<void(TDataSet&)> n, e;
        ~Back() {
            w->cdsDetail.EnableControls();
            w->cdsDetail.ReadOnly = true;
            w->cdsDetail.OnNewRecord = n;
            w->cdsDetail.BeforeEdit = e;
            w->InstallDetailHandlers(true);
        }
    } back{this, newRecord, beforeEdit};
    TDalBillHelper::LoadSizeMatrix(cdsDetail, lines, sizes);
    cdsDetail.First();
    RefreshFooters();
}

int TfrmRcSell::SaveBill() {
    if (!linesStruct_.Active()) {
        linesStruct_.SetData(TWebHelper::SelectDataByPairs("DALURL_DBService_GetTableStruct", "tablename=selld"));
        sizesStruct_.SetData(TWebHelper::SelectDataByPairs("DALURL_DBService_GetTableStruct", "tablename=sellds"));
    }
    TDataSet lines, sizes;
    lines.CopyStructure(linesStruct_);
    sizes.CopyStructure(sizesStruct_);
    cdsDetail.CheckBrowseMode();
    TDalBillHelper::SaveSizeMatrix(cdsDetail, lines, sizes);
    if (!Editing(adsMain)) adsMain.Edit();
    const double money = TCDSHelper::SumField("imoney", lines);
    adsMain.FieldByName("iNum").SetAsFloat(TCDSHelper::SumField("inum", lines));
    adsMain.FieldByName("iMoney").SetAsFloat(money);
    const TField& d = adsMain.FieldByName("ITotalDiscount");
    const std::optional<double> discount = d.IsNull() || d.AsString().empty() ? std::nullopt : std::optional<double>(d.AsFloat());
    const double total = SaleTotalMoney(Num(adsMain, "IQK"), money, discount, Num(adsMain, "IYF"));
    adsMain.FieldByName("ITotalMoney").SetAsFloat(total);
    adsMain.FieldByName("IEndMoney").SetAsFloat(SaleEndMoney(total, Num(adsMain, "IRecieveMoney")));
    adsMain.Post();
    const std::string card = adsMain.FieldByName("vipcardid").AsString();
    if (!Trimmed(card).empty())
        for (lines.First(); !lines.Eof(); lines.Next()) {
            lines.Edit();
            lines.FieldByName("vipcardid").SetAsString(card);
            lines.Post();
        }
    const std::vector<TDataPacket> packets{adsMain.Data(), lines.Data(), sizes.Data()};
    const int id = TWebHelper::PostDataArray("DALURL_Sell_InsertOrUpdate", &packets);
    adsMain.Edit();
    adsMain.FieldByName("sellid").SetAsInteger(id);
    adsMain.Post();
    return id;
}

void TfrmRcSell::SetEditState(uint8_t state) {
    const bool e = adsMain.Active() && !adsMain.IsEmpty() && TDataHelper::CanEditBill(adsMain);
    if (state == 0) {
        for (QAction* a : {acOpen, acAdd, acEdit, acDelete}) a->setEnabled(false);
        acSave->setEnabled(true);
        acCancel->setEnabled(true);
        SetControlsState(false);
        acCheck->setEnabled(false);
        acUnCheck->setEnabled(false);
    } else {
        acOpen->setEnabled(true);
        acAdd->setEnabled(CurrentUser.HasRight(45));
        acEdit->setEnabled(e && CurrentUser.HasRight(42));
        acDelete->setEnabled(e && CurrentUser.HasRight(43));
        acSave->setEnabled(false);
        acCancel->setEnabled(false);
        SetControlsState(true);
        acCheck->setEnabled(e && CurrentUser.HasRight(44));
        acUnCheck->setEnabled(adsMain.Active() && !adsMain.IsEmpty() && TDataHelper::CanUncheckBill(adsMain) &&
                              CurrentUser.HasRight(44));
    }
    EditState = state;
    const bool audited = adsMain.Active() && !adsMain.IsEmpty() && IntOf(adsMain, "iAuditing") == 1;
    imgCheck->setVisible(audited);
}

void TfrmRcSell::SetControlsState(bool browsing) {
    const bool editing = !browsing;
    if (CurrentUser.UserKind == 2) {
        dbcmbStore->setEnabled(false);
        dtpDDate->setEnabled(editing && TDataHelper::IsOptionOn(20));
    } else {
        dbcmbStore->setEnabled(editing);
        dtpDDate->setEnabled(editing);
    }
    for (QWidget* w : std::initializer_list<QWidget*>{edtBarcode, cmbBarcodeRule, dbcmbCustomer, btnOpenCustomer, dbcmbEmployName,
                                                      dbedtCCode, edtCMemo, edtVipcardid})
        w->setEnabled(editing);
    dbcmbCUserName->setEnabled(false);
    acRecieve->setEnabled(browsing);
    acVIPCardID->setEnabled(editing);
    cdsDetail.ReadOnly = browsing;
}

void TfrmRcSell::CheckSaved() {
    if (!adsMain.Active()) return;
    if (Editing(adsMain) || cdsDetail.ChangeCount() > 0 || cdsDetail.State() != DataSetState::Browse) {
        MsgInfo(kUnsaved);
        throw EAbort();
    }
}

// ---- actions

void TfrmRcSell::acOpenExecute() {
    CheckSaved();
    if (ExecDialog(*SellListDialog) != QDialog::Accepted) return;
    int id = 0;
    if (!SellListDialog->GetSelected(id)) return;
    LoadBill(id);
    SetEditState(1);
}

void TfrmRcSell::acAddExecute() {
    CheckSaved();
    LoadBill(-1);
    adsMain.Append();
    FlagList.Clear();
    ShowHeader();
    SetEditState(0);
    edtBarcode->setFocus();
}

void TfrmRcSell::acEditExecute() {
    adsMain.Edit();
    SetEditState(0);
}

void TfrmRcSell::acCancelExecute() {
    SetEditState(1);
    if (Editing(cdsDetail)) cdsDetail.Cancel();
    cdsDetail.CancelUpdates();
    if (Editing(adsMain)) adsMain.Cancel();
    adsMain.CancelUpdates();
    adsMain.First();
    ShowHeader();
    SetEditState(1);
    RefreshFooters();
}

void TfrmRcSell::acPreExecute() {
    CheckSaved();
    if (!IdList.Active() || IdList.IsEmpty() || IdList.RecNo() <= 1) return;
    IdList.Prior();
    LoadBill(static_cast<int>(IdList.FieldByName("id").AsInteger()));
    SetEditState(1);
}

void TfrmRcSell::acNextExecute() {
    CheckSaved();
    if (!IdList.Active() || IdList.IsEmpty() || IdList.RecNo() >= IdList.RecordCount()) return;
    IdList.Next();
    LoadBill(static_cast<int>(IdList.FieldByName("id").AsInteger()));
    SetEditState(1);
}

void TfrmRcSell::acSaveExecute() {
    const int id = SaveBill();
    cdsDetail.MergeChangeLog();
    adsMain.MergeChangeLog();
    if (TDataHelper::IsOptionOn(18)) {
        try {
            TDalBillHelper::CheckBill("sell", adsMain);
            TDalVip::UpdatePileBill(id, "S");
        } catch (...) {
            SetEditState(1);
            ShowHeader();
            throw;
        }
    }
    SetEditState(1);
    ShowHeader();
    IdList.AppendRecord({Value(id)});
    IdList.MergeChangeLog();
    if (TTextConfig::GetStr("AutoPopupRecieveOnSell") == "1") acRecieveExecute();
    std::string sellPrint;
    DalSimpleValue->GetValue("SellPrint", sellPrint);
    if (sellPrint == "1") PrintDefaultTicket();
    RememberedVipDiscount = 1.0;
    RememberedVipCardId.clear();
}

void TfrmRcSell::Audit(bool audit) {
    if (!CurrentUser.CheckRight(44)) throw EAbort();
    struct Browse {
        TfrmRcSell* w;
        ~Browse() {
            w->SetEditState(1);
            w->ShowHeader();
        }
    } browse{this};
    if (audit) TDalBillHelper::CheckBill("sell", adsMain);
    else TDalBillHelper::UnCheckBill("sell", adsMain);
    TDalVip::UpdatePileBill(IntOf(adsMain, "sellid"), "S");
}

void TfrmRcSell::acCheckExecute() { Audit(true); }
void TfrmRcSell::acUnCheckExecute() { Audit(false); }

void TfrmRcSell::acDeleteExecute() {
    if (!MsgConfirm("单据删除后不能恢复，您确实要删除当前单据吗？")) return;
    const int id = IntOf(adsMain, "sellid");
    TDalBillHelper::UnCheckBill("sell", adsMain);
    // A failed delete leaves the bill as the un-audit left it: no audit call follows.
    try {
        TWebHelper::DeleteById("DALURL_Sell_DeleteById", id);
    } catch (...) {
        SetEditState(1);
        ShowHeader();
        throw;
    }
    if (IdList.Locate("id", Value(id))) {
        IdList.Delete();
        IdList.MergeChangeLog();
    }
    LoadBill(-1);
    SetEditState(1);
}

void TfrmRcSell::acRecieveExecute() {
    if (!adsMain.Active() || adsMain.IsEmpty() || IntOf(adsMain, "sellid") == 0) return;
    TfrmRecieveSell dialog(nullptr, IntOf(adsMain, "sellid"), IntOf(adsMain, "CustomerID"), Num(adsMain, "iMoney"));
    if (ExecDialog(dialog) != QDialog::Accepted) return;
    const double received = Num(dialog.adsRecieve, "IMoney");
    adsMain.Edit();
    adsMain.FieldByName("IRecieveMoney").SetAsFloat(received);
    adsMain.FieldByName("IEndMoney").SetAsFloat(SaleEndMoney(Num(adsMain, "ITotalMoney"), received));
    adsMain.Post();
    // The service stored the received amount with the receipt; an audited sale is not saved again.
    if (!TDataHelper::CanEditBill(adsMain)) {
        adsMain.MergeChangeLog();
        return;
    }
    try {
        SaveBill();
    } catch (...) {
        // The header keeps the amounts unsaved, and the guard holds the window until it is saved.
        SetEditState(0);
        adsMain.Edit();
        throw;
    }
    adsMain.MergeChangeLog();
    cdsDetail.MergeChangeLog();
}

// Enter in the lines moves on as Tab does.
bool TfrmRcSell::eventFilter(QObject* watched, QEvent* event) {
    if (watched == DBGridEh1->View() && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            QTableView* view = DBGridEh1->View();
            const QModelIndex at = view->currentIndex();
            int row = std::max(at.row(), 0), column = at.column() + 1;
            while (column < view->model()->columnCount() && view->isColumnHidden(column)) ++column;
            if (column >= view->model()->columnCount()) {
                column = 0;
                if (row + 1 < view->model()->rowCount()) ++row;
            }
            view->setCurrentIndex(view->model()->index(row, column));
            return true;
        }
    }
    return TDumoForm::eventFilter(watched, event);
}

void TfrmRcSell::closeEvent(QCloseEvent* event) {
    if (!RunGuarded([this] { CheckSaved(); })) {
        event->ignore();
        return;
    }
    TDumoForm::closeEvent(event);
}

// ---- printing

std::string TfrmRcSell::PrintVariables() {
    std::string text = "大写金额=" + MoneyToChineseWords(adsMain.FieldByName("iMoney").AsString()) + "\n";
    std::string card = Trimmed(adsMain.FieldByName("vipcardid").AsString());
    if (card.empty()) card = TfrmRecieveSell::GetReceiptCard(IntOf(adsMain, "sellid"));
    if (card.empty()) return text + "会员卡号=\n会员积分=\n储值余额=";
    char money[64];
    std::snprintf(money, sizeof money, "%.2f", TVipLookup::GetVipMoney(card));
    return text + "会员卡号=" + card + "\n会员积分=" + std::to_string(TVipLookup::GetVipPile(card)) + "\n储值余额=" + money;
}

namespace {

TInterfacePtr<TDalFrxReport> BuildPrintJob(TfrmRcSell& w, int reportId) {
    if (w.EditState == 0) throw EDumoError("数据未保存,请保存后再打印!");
    if (!w.adsMain.Active() || w.adsMain.IsEmpty() || w.adsMain.FieldByName("sellid").AsInteger() == 0)
        throw EDumoError("没有打开单据，无法打印！请打开要打印的单据！");
    const int sellId = static_cast<int>(w.adsMain.FieldByName("sellid").AsInteger());
    TInterfacePtr<TDalFrxReport> job = TDalFrxReport::Create(reportId);
    job->AddVariables(w.PrintVariables());
    auto add = [&](const TDataPacket& packet, const char* name, bool sizes) {
        TDataSet ds;
        ds.SetData(packet);
        std::string aliases;
        TDalFrxReport::GetFieldAliases(ds, sizes, aliases);
        job->AddData(packet, name, "", "", aliases);
    };
    TDataPacket head, ticket;
    TDalSell::SelectPrintHead(sellId, 0, head);
    add(head, "M", false);
    std::string aliases;
    TDalFrxReport::GetFieldAliases(w.cdsDetail, true, aliases);
    job->AddData(w.cdsDetail.Data(false), "M1", "", "", aliases);
    TDalSell::SelectTicketLines(sellId, ticket);
    add(ticket, "M2", false);
    return job;
}

}  // namespace

void TfrmRcSell::BuildPrintMenu() {
    PrintMenu->clear();
    TDalReportMenu menu("销售单报表", 0);
    menu.Build(PrintMenu, false);
    menu.AssignHandlers(PrintMenu, [this](QAction* a) { RunGuarded([&] { PrintMenuClick(TDalReportMenu::Tag(a)); }); },
                        nullptr);
    const QList<QAction*> items = PrintMenu->actions();
    PrintMenu->insertSeparator(items.size() > 1 ? items[1] : nullptr);
}

void TfrmRcSell::PrintMenuClick(int tag) {
    if (tag == 0) return;
    BuildPrintJob(*this, tag > 0 ? tag : -tag)->Run(tag);
}

bool TfrmRcSell::PrintDefaultTicket() {
    const int id = TDalFrxReport::GetDefaultTicketId();
    if (id <= 0) return false;
    TInterfacePtr<TDalFrxReport> job = BuildPrintJob(*this, id);
    job->OpenTemplate(job.Get());
    job->Print(true);
    return true;
}
