/*
 * Builds the open-document picker and the four list descriptions it is used with. The dialog
 * creates its criteria controls from a TBillListKind, and a control that a kind does not use stays
 * nullptr. btnQueryClick gathers the criteria into a TBillListCriteria, runs the kind's Select and
 * loads the result into ClientDataSet1 with the audit text and optional date grouping. The
 * GetSelected overloads then read the current row. Each kind is a function-local static that is
 * built on first use, so references to it stay valid for the rest of the program.
 */
#include "stock/frmStockBillList.h"

#include <QDate>
#include <QGridLayout>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "core/Errors.h"
#include "dal/CDSHelper.h"
#include "dal/DalCheckStore.h"
#include "dal/DalGlobals.h"
#include "gateway/UserInfo.h"
#include "masterdata/ActionGuard.h"
#include "masterdata/PickerGrid.h"
#include "stock/DalStockLists.h"
#include "ui/GridExport.h"
#include "ui/GridHelpers.h"
#include "ui/Messages.h"

namespace {

// Only the date parts are kept, so any time of day is dropped.
TDateTime ToDateTime(const QDate& d) { return EncodeDate(d.year(), d.month(), d.day()); }

QComboBox* StoreCombo(QWidget* parent)
{
    auto* combo = new QComboBox(parent);
    combo->setMaxVisibleItems(20);
    // The first item has data 0 and stands for all stores. Each store follows with its list object
    // as the item data, which btnQueryClick reads back with toInt.
    combo->addItem("所有仓库", 0);
    TStringList stores;
    if (DalStore) DalStore->GetItems(stores);
    for (int i = 0; i < stores.Count(); ++i) combo->addItem(QString::fromStdString(stores.Strings(i)), stores.Objects(i));
    return combo;
}

}  // namespace

const TBillListKind& PurBackListKind()
{
    // The lambda runs only once, on the first call, and later calls return the same object.
    static const TBillListKind kind = [] {
        TBillListKind k;
        k.StoreCaption = "仓库";
        // Turns on the vendor combo, which the constructor places at row 1, columns 2 to 3.
        k.Vendor = true;
        k.CodeCaption = "单号";
        k.GroupIndex = "DDate;CStoName";
        k.Key = "PurBackId";
        k.Columns = {{"DDate", "日期", 76},       {"CStoName", "退货仓库名称", 100}, {"CVenName", "供应商名称", 164},
                     {"CCode", "单号", 107},      {"INum", "数量", 49},             {"IMoney", "金额", 69},
                     {"CUserName", "操作员", 58}, {"IAuditing", "审核", 53},        {"CMemo", "备注", 101}};
        // The SecondStore and Customer criteria are not passed on for this kind.
        k.Select = [](const TBillListCriteria& c) {
            TDataPacket data;
            TDalPurBack::SelectList(c.Store, c.Vendor, c.Begin, c.End, c.Code, CurrentUser.StoreCode, data);
            return data;
        };
        return k;
    }();
    return kind;
}

const TBillListKind& AdjustListKind()
{
    static const TBillListKind kind = [] {
        TBillListKind k;
        k.DateCaption = "制单日期";
        k.StoreCaption = "发货仓";
        k.SecondStoreCaption = "收货仓";
        k.CodeCaption = "单据编号";
        k.GroupIndex = "DDate;CStoNameOut";
        k.Key = "AdjustId";
        k.Columns = {{"DDate", "日期", 86},  {"CStoNameOut", "发货仓库", 119}, {"CStoNameIn", "收货仓库", 117},
                     {"CCode", "单号", 107}, {"INum", "数量", 49},             {"IMoney", "金额", 69},
                     {"CUserName", "操作员", 58}, {"IAuditing", "审核", 53},   {"CMemo", "备注", 101}};
        // With this flag, btnQueryClick refuses a clerk's query unless one of the two chosen
        // stores is the clerk's own.
        k.ClerkNeedsOwnStore = true;
        k.Select = [](const TBillListCriteria& c) {
            TDataPacket data;
            TDalAdjust::SelectList(c.Store, c.SecondStore, c.Begin, c.End, c.Code, CurrentUser.StoreCode, data);
            return data;
        };
        return k;
    }();
    return kind;
}

const TBillListKind& CheckInvListKind()
{
    static const TBillListKind kind = [] {
        TBillListKind k;
        k.StoreCaption = "收货仓";
        k.GroupIndex = "DDate;CStoName";
        k.Key = "CheckInvId";
        k.Columns = {{"DDate", "日期", 76},  {"CStoName", "仓库名称", 133}, {"CCode", "单号", 107},
                     {"INum", "数量", 49},   {"IMoney", "金额", 69},        {"CUserName", "操作员", 58},
                     {"IAuditing", "审核", 53}, {"CMemo", "备注", 172}};
        k.Select = [](const TBillListCriteria& c) {
            TDataPacket data;
            // Only the store and the date range are passed on, and there is no code box because
            // CodeCaption is empty.
            TDalCheckInv::SelectList(c.Store, CurrentUser.StoreCode, c.Begin, c.End, data);
            return data;
        };
        return k;
    }();
    return kind;
}

const TBillListKind& CheckStoreListKind()
{
    static const TBillListKind kind = [] {
        TBillListKind k;
        k.DateCaption = "制单日期";
        k.StoreCaption = "盘点仓";
        k.Key = "CheckStoreID";
        // "已上报" replaces the default "已审核" as the text of an audited row.
        k.AuditedText = "已上报";
        k.Columns = {{"DDate", "盘点日期", 87}, {"CCode", "单号", 118},    {"CMonth", "盘点月份", 72},
                     {"CStoName", "仓库名称", 153}, {"INum", "数量", 63}, {"iAuditing", "上报", 70},
                     {"CUserName", "操作员", 72}, {"CMemo", "备注", 165}};
        // The constructor locks the store combo on the clerk's store.
        k.ClerkStoreLocked = true;
        k.Select = [](const TBillListCriteria& c) {
            TDataPacket data;
            TDalCheckStore::SelectList(c.Store, CurrentUser.StoreCode, c.Begin, c.End, data);
            return data;
        };
        return k;
    }();
    return kind;
}

TfrmStockBillList::TfrmStockBillList(const TBillListKind& kind, QWidget* parent) : QDialog(parent), kind_(kind)
{
    setWindowTitle("打开单据");
    auto* layout = new QVBoxLayout(this);
    auto* criteria = new QGridLayout;
    dtpBegin = new QDateEdit(this);
    dtpEnd = new QDateEdit(this);
    for (QDateEdit* d : {dtpBegin, dtpEnd}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat("yyyy-MM-dd");
    }
    const QDate today = QDate::currentDate();
    // The default range runs from the first day of the current month to today.
    dtpBegin->setDate(QDate(today.year(), today.month(), 1));
    dtpEnd->setDate(today);
    criteria->addWidget(new QLabel(QString::fromStdString(kind_.DateCaption), this), 0, 0);
    criteria->addWidget(dtpBegin, 0, 1);
    criteria->addWidget(new QLabel("到", this), 0, 2);
    criteria->addWidget(dtpEnd, 0, 3);
    // The combo is always created because btnQueryClick reads cmbStore unconditionally. Without a
    // caption it is hidden and stays on "所有仓库", so Store is 0.
    cmbStore = StoreCombo(this);
    if (!kind_.StoreCaption.empty()) {
        criteria->addWidget(new QLabel(QString::fromStdString(kind_.StoreCaption), this), 1, 0);
        criteria->addWidget(cmbStore, 1, 1);
    } else {
        cmbStore->hide();
    }
    if (kind_.Customer) {
        criteria->addWidget(new QLabel("客  户", this), 1, 0);
        // NewCustomerFilter sets cmbCustomer through its reference parameter.
        criteria->addLayout(NewCustomerFilter(this, cmbCustomer), 1, 1);
    }
    if (kind_.ClerkStoreLocked && CurrentUser.UserKind == 2) {
        // findData returns -1 when the clerk's store is not in the list. std::max then keeps index
        // 0, which is "所有仓库".
        cmbStore->setCurrentIndex(std::max(0, cmbStore->findData(CurrentUser.StoreId)));
        cmbStore->setEnabled(false);
    }
    if (!kind_.SecondStoreCaption.empty()) {
        cmbSecondStore = StoreCombo(this);
        criteria->addWidget(new QLabel(QString::fromStdString(kind_.SecondStoreCaption), this), 1, 2);
        criteria->addWidget(cmbSecondStore, 1, 3);
    }
    if (kind_.Vendor) {
        cmbVendor = new QComboBox(this);
        cmbVendor->setMaxVisibleItems(30);
        cmbVendor->addItem("所有供应商", 0);
        TStringList vendors;
        if (DalVendor) DalVendor->GetItems(vendors);
        for (int i = 0; i < vendors.Count(); ++i)
            cmbVendor->addItem(QString::fromStdString(vendors.Strings(i)), vendors.Objects(i));
        criteria->addWidget(new QLabel("供应商", this), 1, 2);
        criteria->addWidget(cmbVendor, 1, 3);
    }
    if (!kind_.CodeCaption.empty()) {
        edtCCode = new QLineEdit(this);
        criteria->addWidget(new QLabel(QString::fromStdString(kind_.CodeCaption), this), 2, 0);
        criteria->addWidget(edtCCode, 2, 1);
    }
    auto* query = new QPushButton("查询", this);
    auto* exportButton = new QPushButton("导出", this);
    auto* ok = new QPushButton("确定", this);
    // Because no button is auto-default, pressing Enter in the criteria does not press whichever
    // button last had focus.
    for (QPushButton* b : {query, exportButton, ok}) b->setAutoDefault(false);
    criteria->addWidget(query, 2, 2);
    criteria->addWidget(exportButton, 2, 3);
    criteria->addWidget(ok, 2, 4);
    layout->addLayout(criteria);
    // AddPickerGrid also sets lblStatus.
    DBGridEh1 = AddPickerGrid(this, layout, lblStatus);
    // btnQueryClick can throw EDumoError for a refused clerk query, so both buttons run their work
    // through RunGuarded.
    connect(query, &QPushButton::clicked, this, [this] { RunGuarded([this] { btnQueryClick(); }); });
    connect(exportButton, &QPushButton::clicked, this, [this] { RunGuarded([this] { btnExportClick(); }); });
    // OK and a double-click accept without checking for rows. GetSelected then returns false on an
    // empty list.
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(DBGridEh1->View(), &QTableView::doubleClicked, this, &QDialog::accept);
    SetStripedRows(*DBGridEh1, QColor(0xDA, 0xDE, 0xEB));
    resize(820, 460);
}

TfrmStockBillList::~TfrmStockBillList() = default;

void TfrmStockBillList::btnQueryClick()
{
    TBillListCriteria c;
    c.Begin = ToDateTime(dtpBegin->date());
    c.End = ToDateTime(dtpEnd->date());
    // A value of 0 means all stores.
    c.Store = cmbStore->currentData().toInt();
    if (cmbSecondStore) c.SecondStore = cmbSecondStore->currentData().toInt();
    if (cmbVendor) c.Vendor = cmbVendor->currentData().toInt();
    if (cmbCustomer) c.Customer = cmbCustomer->currentData().toInt();
    if (edtCCode) c.Code = edtCCode->text().toStdString();
    // For example, a clerk of store 5 who chooses sending store 0 (all) and receiving store 3 is
    // refused. If either store is 5, the query runs.
    if (kind_.ClerkNeedsOwnStore && CurrentUser.UserKind == 2 && c.Store != CurrentUser.StoreId &&
        c.SecondStore != CurrentUser.StoreId)
        throw EDumoError("只能查询“收货仓”或“发货仓”是本仓库的单据！请重新选择！");
    const TDataPacket data = kind_.Select(c);
    // The grid is detached before the data set's contents are replaced.
    DBGridEh1->SetDataSet(nullptr);
    ClientDataSet1.SetData(data);
    // An audited bill reads as the kind's word, any other state as nothing: in the grid, the export and the picker.
    if (TField* f = ClientDataSet1.FindField("iAuditing"))
        f->OnGetText = [text = kind_.AuditedText](const TField& field) {
            return field.AsInteger() == 1 ? text : std::string();
        };
    // Without grouping, the cursor moves to the first row so that GetSelected reads a real row.
    if (!kind_.GroupIndex.empty())
        TCDSHelper::BeginGrouping(ClientDataSet1, kind_.GroupIndex, kind_.GroupDateField, {kind_.GroupDateField});
    else if (ClientDataSet1.Active() && !ClientDataSet1.IsEmpty())
        ClientDataSet1.First();
    DBGridEh1->SetDataSet(&ClientDataSet1);
    ShowOnlyColumns(*DBGridEh1, kind_.Columns);
    // CCode and DDate are widened to fit their values.
    WidenColumnsToValues(*DBGridEh1, {"CCode", "DDate"});
    DBGridEh1->View()->setFocus();
}

void TfrmStockBillList::btnExportClick()
{
    ExportGridToExcel(*DBGridEh1);
}

bool TfrmStockBillList::GetSelected(int& id)
{
    if (!ClientDataSet1.Active() || ClientDataSet1.IsEmpty()) return false;
    // The id is read from the kind's Key field of the current row.
    id = static_cast<int>(ClientDataSet1.FieldByName(kind_.Key).AsInteger());
    return true;
}

bool TfrmStockBillList::GetSelected(int& id, std::string& code)
{
    // Each wider overload calls the narrower one first. An empty list returns false and leaves
    // every output unchanged.
    if (!GetSelected(id)) return false;
    code = ClientDataSet1.FieldByName("CCode").AsString();
    return true;
}

bool TfrmStockBillList::GetSelected(int& id, int& storeId, std::string& code, TDateTime& date)
{
    if (!GetSelected(id, code)) return false;
    storeId = static_cast<int>(ClientDataSet1.FieldByName("StoreId").AsInteger());
    date = ClientDataSet1.FieldByName("DDate").AsDateTime();
    return true;
}

#include "moc_frmStockBillList.cpp"
