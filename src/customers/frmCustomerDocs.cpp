/*
 * Builds the customer document windows on the stock bill window: each of the four subclasses
 * passes its document kind and the matching list kind to TfrmCustomerBill. TfrmCustomerBill puts a
 * customer picker button beside the customer box, locks the price columns when the shop locks sale
 * prices, and refuses line edits until the header has a customer. Every list kind searches its own
 * table through SelectCustomerBills. The sale window also has a member card action that writes the
 * card and its discount rate into the current line.
 */
#include "customers/frmCustomerDocs.h"

#include <QAction>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QPushButton>
#include <QTableView>

#include "core/Currency.h"
#include "core/Errors.h"
#include "core/ShopOptions.h"
#include "core/TextUtil.h"
#include "dal/DalVip.h"
#include "dal/DalWeb.h"
#include "dal/DataHelper.h"
#include "domain/Utils.h"
#include "documents/CustomerDocKinds.h"
#include "masterdata/frmSelCustomer.h"
#include "stock/frmStockBillList.h"
#include "ui/DumoApplication.h"
#include "ui/DumoGrid.h"
#include "ui/GridHelpers.h"
#include "ui/Messages.h"

namespace {

// Builds the list description that all four tables share. Only the table name and the key column
// differ between them.
TBillListKind CustomerList(const char* table, const char* key) {
    TBillListKind k;
    k.DateCaption = "制单日期";
    k.Customer = true;
    k.CodeCaption = "单号";
    k.Key = key;
    k.Columns = {{"DDate", "日期", 80},   {"CCusName", "客户名称", 150}, {"CCode", "单号", 120},
                 {"INum", "数量", 60},    {"IMoney", "金额", 70},        {"CUserName", "操作员", 70},
                 {"IAuditing", "审核", 60}};
    // The table name is captured as a std::string copy, so the selector does not depend on the
    // char pointer it was built from.
    k.Select = [table = std::string(table)](const TBillListCriteria& c) {
        return SelectCustomerBills(table, c.Customer, c.Code, c.Begin, c.End);
    };
    return k;
}

const TBillListKind& ListKindOf(const TStockDocKind& kind) {
    // Function-local statics are built once, on the first call, so the references returned here
    // stay valid for the whole program.
    static const TBillListKind stock = CustomerList("CKCInit", "CKCInitId"), sale = CustomerList("CusSell", "CusSellid"),
                               back = CustomerList("CusPurBack", "CusPurBackId"),
                               order = CustomerList("CusPurOrder", "CusPurOrderId");
    // Kinds are matched by address, so only the objects returned by these kind functions match.
    // Any other kind falls through to the order list.
    return &kind == &CustomerStockDocKind() ? stock : &kind == &CustomerSaleDocKind() ? sale
                                                    : &kind == &CustomerReturnDocKind() ? back : order;
}

}  // namespace

TDataPacket SelectCustomerBills(const std::string& table, int customerId, const std::string& codePrefix,
                                TDateTime begin, TDateTime end) {
    // The table name is joined into the statement text, so it must be one of the known table
    // names. The dates and the number prefix are bound as parameters.
    std::string sql = "select a.*, b.CCusName from " + table +
                      " a  inner join Customer b on a.CustomerId = b.CustomerId where (a.dDate>=@p1) and (a.dDate<=@p2) ";
    // The begin day starts at 00:00:00 and the end day ends at 23:59:59. Passing the same day as
    // begin and end therefore covers that whole day.
    TNameValues params{{"@p1", FormatDateTime("yyyy-MM-dd 00:00:00", begin)},
                       {"@p2", FormatDateTime("yyyy-MM-dd 23:59:59", end)}};
    if (customerId != 0) sql += " and (a.CustomerId=" + std::to_string(customerId) + ")";
    const std::string code(TrimBlanks(codePrefix));
    if (!code.empty()) {
        sql += " and (a.CCode like @p3)";
        // The trimmed prefix gets a trailing %, so a prefix "AB" matches every number that starts
        // with "AB".
        params.emplace_back("@p3", code + "%");
    }
    return DalSelectSql(sql + " order by dDate desc,cCode desc", params);
}

TfrmCustomerBill::TfrmCustomerBill(const TStockDocKind& kind, const TBillListKind& listKind, QWidget* parent)
    : TfrmStockBill(kind, listKind, parent) {
    setMinimumSize(620, 420);
}

// Wraps the customer combo and the new button in one horizontal box in the combo's old grid cell.
// When the kind has no CustomerID combo, nothing is added and SpeedButton2 stays null. The row
// counter is not used.
void TfrmCustomerBill::BuildHeaderExtras(QGridLayout* grid, int&) {
    auto* combo = qobject_cast<QComboBox*>(HeaderControl("CustomerID"));
    if (!combo) return;
    SpeedButton2 = new QPushButton("...", combo->parentWidget());
    SpeedButton2->setObjectName("SpeedButton2");
    SpeedButton2->setMaximumWidth(28);
    int row = 0, column = 0, rows = 0, columns = 0;
    // The combo's cell and span are read before it is removed, so the box takes exactly the space
    // the combo had.
    grid->getItemPosition(grid->indexOf(combo), &row, &column, &rows, &columns);
    grid->removeWidget(combo);
    auto* box = new QHBoxLayout;
    box->addWidget(combo, 1);
    box->addWidget(SpeedButton2);
    grid->addLayout(box, row, column, rows, columns);
    connect(SpeedButton2, &QPushButton::clicked, this, [this] { RunGuarded([this] { SpeedButton2Click(); }); });
}

void TfrmCustomerBill::SetControlsEditing(bool editing) {
    TfrmStockBill::SetControlsEditing(editing);
    // SpeedButton2 may be null when BuildHeaderExtras found no customer combo.
    if (SpeedButton2) SpeedButton2->setEnabled(editing);
}

// Even rows money green, the current cell grey; with sale prices locked the prices come from the goods (and
// the member card) only.
void TfrmCustomerBill::SetupDetailGrid() {
    TfrmStockBill::SetupDetailGrid();
    if (TDataHelper::IsOptionOn(TShopOption::SalePriceLocked)) SetColumnsReadOnly(*DBGridEh1, LockedPriceColumns(), true);
    SetStripedRows(*DBGridEh1, QColor(0xC0, 0xDC, 0xC0));
    QPalette palette = DBGridEh1->View()->palette();
    palette.setColor(QPalette::Highlight, QColor(0x80, 0x80, 0x80));
    DBGridEh1->View()->setPalette(palette);
    // A line belongs to the header's customer: none chosen, no line is changed.
    cdsDetail.BeforeEdit = [this](TDataSet&) {
        // Throwing EAbort after the message cancels the line edit. The same check covers a header
        // that is not active at all.
        if (!adsMain.Active() || adsMain.FieldByName("CustomerID").AsString().empty()) {
            MsgInfo("请先输入客户！");
            throw EAbort();
        }
    };
}

// A posted line's colour is the one the next sale line starts from.
void TfrmCustomerBill::DetailBeforePost() {
    TfrmStockBill::DetailBeforePost();
    const std::string color = cdsDetail.FieldByName("ColorID").AsString();
    // The setting is only written when the posted colour differs from the stored one.
    if (GetLocalSetting("DefaultColor_Sell") != color) SetLocalSetting("DefaultColor_Sell", color);
}

void TfrmCustomerBill::SpeedButton2Click() {
    int id = 0;
    // Works only while editing. If the picker is cancelled, the header's customer is left
    // unchanged.
    if (EditState != esEditing || !PickCustomer(id)) return;
    Bill().WriteHeader("CustomerID", Value(id));
}

TfrmCkcInit::TfrmCkcInit(QWidget* parent) : TfrmCustomerBill(CustomerStockDocKind(), ListKindOf(CustomerStockDocKind()), parent) {
    Build();
}

TfrmCusPurBack::TfrmCusPurBack(QWidget* parent)
    : TfrmCustomerBill(CustomerReturnDocKind(), ListKindOf(CustomerReturnDocKind()), parent) {
    Build();
}

TfrmCusPurOrder::TfrmCusPurOrder(QWidget* parent)
    : TfrmCustomerBill(CustomerOrderDocKind(), ListKindOf(CustomerOrderDocKind()), parent) {
    Build();
}

TfrmCusSell::TfrmCusSell(QWidget* parent) : TfrmCustomerBill(CustomerSaleDocKind(), ListKindOf(CustomerSaleDocKind()), parent) {
    Build();
    acVIPCardID = new QAction(QStringLiteral("会员卡"), this);
    acVIPCardID->setObjectName("acVIPCardID");
    acVIPCardID->setShortcut(QKeySequence(QStringLiteral("Ctrl+W")));
    acVIPCardID->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(acVIPCardID);
    connect(acVIPCardID, &QAction::triggered, this, [this] { RunGuarded([this] { acVIPCardIDExecute(); }); });
}

void TfrmCusSell::acVIPCardIDExecute() {
    QInputDialog box(this);
    box.setWindowTitle(QStringLiteral("会员卡"));
    box.setLabelText(QStringLiteral("请输入会员卡号码！"));
    // Cancelling the input box ends the action without a message.
    if (RunModal(box) != QDialog::Accepted) return;
    const std::string card = box.textValue().toStdString();
    double stored = 0;
    int vipId = 0;
    // An unknown card raises an error before any line is touched.
    if (!TDalVip::GetDiscount(card, stored, vipId)) throw EDumoError("无此会员卡号码！");
    // The card is still checked when the lines are read-only or empty, but nothing is written
    // then.
    if (cdsDetail.ReadOnly || cdsDetail.IsEmpty()) return;
    SetColumnsReadOnly(*DBGridEh1, {"VipCardId", "iDiscount"}, false);
    // The two columns are made writable only for this write. The Restore destructor runs on every
    // way out, including an exception from Edit or Post. It always locks VipCardId again, locks
    // iDiscount again only when sale prices are locked, and refreshes the footers.
    struct Restore {
        TfrmCusSell* w;
        ~Restore() {
            SetColumnsReadOnly(*w->DBGridEh1, {"VipCardId"}, true);
            if (TDataHelper::IsOptionOn(TShopOption::SalePriceLocked)) SetColumnsReadOnly(*w->DBGridEh1, {"iDiscount"}, true);
            w->RefreshFooters();
        }
    } restore{this};
    cdsDetail.Edit();
    cdsDetail.FieldByName("iDiscount").SetAsFloat(MemberDiscountRate(stored));
    cdsDetail.FieldByName("VipCardId").SetAsString(card);
    cdsDetail.Post();
}

#include "moc_frmCustomerDocs.cpp"
