/*
 * Builds the four customer document kinds, each once, in a function-local static that is returned
 * on every later call. The shared builder sets the common header fields, required fields, footer,
 * toolbar and goods price field after TakeBillKind has copied the family's row, and each accessor
 * then overrides only what differs. CustomerDocKinds gathers pointers to the four in a fixed
 * order. The two price helpers at the end work alone: one gives a unit price from an amount and a
 * quantity, the other a member's discount rate.
 */
#include "documents/CustomerDocKinds.h"

#include "core/Currency.h"
#include "dal/DataHelper.h"

namespace {
using C = THeaderControl;
using I = THeaderItems;

// What the four share: a customer's size-matrix bill of goods lines with the customer, number, date,
// operator and note in its header, a new line only once the customer is chosen.
TStockDocKind Customers(const char* className, const char* caption, const char* bill, const char* prefix,
                        const char* dictionary, const char* layout) {
    // Every field the builder and its callers leave unset keeps the type's default.
    TStockDocKind k;
    k.ClassName = className;
    k.Caption = caption;
    // Table names, key and rights come from the family's row, shared with the service.
    TakeBillKind(k, bill);
    k.Prefix = prefix;
    k.Dictionary = dictionary;
    k.Party = TPartyKind::Customer;
    k.PartyField = "CustomerID";
    k.PartyCaption = "客户";
    // An empty store field: none of these headers has a store combo.
    k.StoreField = "";
    k.LayoutSection = layout;
    // Row 0 holds customer, number and date; row 1 holds the operator, a TextCombo marked editable
    // so a typed name is kept, and the memo, which spans two columns.
    k.HeaderFields = {
        {"dbcmbCustomer", "客  户", "CustomerID", C::KeyCombo, I::Customers, 0, 0},
        {"dbedtCCode", "单号", "cCode", C::Text, I::None, 0, 1},
        {"dtpDDate", "日期", "dDate", C::Date, I::None, 0, 2},
        {"dbcmbCUserName", "操作员", "CUserName", C::TextCombo, I::Operators, 1, 0, 1, true},
        {"dbedtCMemo", "备注", "CMemo", C::Text, I::None, 1, 1, 2},
    };
    // CustomerID is listed twice, once with "" and once with "0", so an empty key and a zero key
    // are both refused with the same message.
    k.HeaderRequired = {{"CustomerID", "", "客户不能为空，请选择一个客户！"}, {"CustomerID", "0", "客户不能为空，请选择一个客户！"},
                        {"cCode", "", "单号不能为空！"}};
    k.DetailRequired = {{"cInvCode", "", "款号不能为空"}, {"ColorID", "", "颜色不为能空"}};
    k.LineNeeds = {{"CustomerID", "", "请先选择输入“客户名称”名称！"}, {"CustomerID", "0", "请先选择输入“客户名称”名称！"}};
    // A colour id and a unit price would give no meaningful column sum.
    k.FooterExcluded = {"ColorID", "iPrice"};
    k.StockFooterRow = false;   // one footer row of sums, no stock row
    k.ReadOnlyColumns = {"cInvName", "iNum", "iMoney"};
    k.RowMathsFields = {"iPrice"};
    k.Toolbar = {"acPre", "acNext", "acOpen", "|", "acAdd", "acEdit", "acDelete", "acSave", "acCancel", "|",
                 "acCheck", "acUnCheck", "|", "acExit"};
    k.GoodsPriceField = "iInvOPrice";
    k.ColorsWhileScanning = true;   // a scanned code gets its colours as a typed one does
    // KeyField is only filled by the TakeBillKind call above, so this line must stay after it.
    k.ListKey = k.KeyField;
    return k;
}

// The documents never audited show no 审核 and 弃审.
std::vector<std::string> NoAuditToolbar() {
    // The builder's toolbar without acCheck, acUnCheck and the separator between them.
    return {"acPre", "acNext", "acOpen", "|", "acAdd", "acEdit", "acDelete", "acSave", "acCancel", "|", "acExit"};
}

}  // namespace

const TStockDocKind& CustomerStockDocKind() {
    // The lambda runs once, on the first call, and C++ makes that initialisation happen only once
    // even across threads.
    static const TStockDocKind kind = [] {
        TStockDocKind k =
            Customers("TfrmCkcInit", "客户库存调整单", "CKCInit", billprefix::CustomerStock, "CKCInit", "CusInit");
        // Written under the sale's rights; never audited.
        k.Audits = false;
        k.Toolbar = NoAuditToolbar();
        return k;
    }();
    return kind;
}

const TStockDocKind& CustomerSaleDocKind() {
    static const TStockDocKind kind = [] {
        TStockDocKind k =
            Customers("TfrmCusSell", "客户销售单", "CusSell", billprefix::CustomerSale, "CusSellServer", "Cussell");
        // With CustomerSale pricing, NewLine builds the line through GoodsPriceLine, which also
        // writes iCPrice from the customer's last sale price of the code.
        k.Pricing = TLinePricing::CustomerSale;
        k.Audits = false;
        k.Toolbar = NoAuditToolbar();
        // This replaces the builder's list with one that has no cCode entry, so the sale's header
        // requires only a customer.
        k.HeaderRequired = {{"CustomerID", "", "客户不能空，请选择一个客户！"}, {"CustomerID", "0", "客户不能空，请选择一个客户！"}};
        k.FooterExcluded = {"ColorID", "iPrice", "iDiscount"};
        k.ReadOnlyColumns = {"cInvName", "iNum", "iBMoney", "iMoney"};
        // Discount and sale price join iPrice, so a change to any of the three recomputes the row.
        k.RowMathsFields = {"iPrice", "iDiscount", "iSPrice"};
        return k;
    }();
    return kind;
}

const TStockDocKind& CustomerReturnDocKind() {
    // The return keeps the builder's kind unchanged, including Audits as the family's row gives it
    // and the toolbar with check and uncheck.
    static const TStockDocKind kind = Customers("TfrmCusPurBack", "客户退货申请", "CusPurBack",
                                                billprefix::CustomerReturn, "CusPurBackD", "CusPurBack");
    return kind;
}

const TStockDocKind& CustomerOrderDocKind() {
    static const TStockDocKind kind = [] {
        TStockDocKind k = Customers("TfrmCusPurOrder", "客户订补货申请", "CusPurOrder",
                                    billprefix::CustomerOrder, "CusPurOrderD", "CusPurOrder");
        k.ReportClass = "客户订补货单";
        k.PrintTitle = "商　品　销  售  单";
        k.PrintTopFile = "Report/销售单.rtf";
        k.PrintBottomFile = "Report/销售单1.rtf";
        k.PrintShopFont = true;
        k.PrintHeader = {{"客户", "CustomerID"}, {"", ""}, {"单号", "cCode"}, {"日期", "dDate"}};
        // @cuspurorderid is bound to the order's key, and the join adds the customer's name,
        // CCusName, to the header row.
        k.PrintHeaderSql = "select a.*, b.CCusName  from CusPurOrder a  inner join Customer b on a.CustomerId = "
                           "b.CustomerId  where a.CusPurOrderId = @cuspurorderid ";
        // The builder's toolbar with a print button and a separator inserted before acExit.
        k.Toolbar = {"acPre", "acNext", "acOpen", "|", "acAdd", "acEdit", "acDelete", "acSave", "acCancel", "|",
                     "acCheck", "acUnCheck", "|", "btnPrint", "|", "acExit"};
        return k;
    }();
    return kind;
}

const std::vector<const TStockDocKind*>& CustomerDocKinds() {
    // The order is stock adjustment, sale, return, order; each pointer refers to a function-local
    // static, so it stays valid for the rest of the program.
    static const std::vector<const TStockDocKind*> kinds = {&CustomerStockDocKind(), &CustomerSaleDocKind(),
                                                            &CustomerReturnDocKind(), &CustomerOrderDocKind()};
    return kinds;
}

// A zero quantity gives 0 rather than a division by zero; for example, money 100 over 4 pieces
// gives 25.
double LastSaleUnitPrice(double money, double num) { return num == 0 ? 0 : RoundToCents(money / num); }

// A stored 0 means no rate, so it becomes 1.0 and leaves the line undiscounted; a stored 0.9 is
// returned unchanged.
double MemberDiscountRate(double stored) { return stored == 0 ? 1.0 : stored; }
