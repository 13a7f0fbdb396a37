#include "documents/DocKind.h"

#include "bills/BillKind.h"
#include "dal/DataHelper.h"

namespace {
using C = THeaderControl;
using I = THeaderItems;
}  // namespace

void TakeBillKind(TDocKind& k, const std::string& route)
{
    // Each value is assigned into the kind's own members, so the kind holds no reference to the
    // row afterwards.
    const bills::BillKind& b = bills::BillKindOf(route);
    k.BillName = b.route;
    k.KeyField = b.key;
    k.Table = b.header;
    // The line and size table names come from calls on the row rather than from stored members.
    k.LineTable = b.lines();
    k.SizeTable = b.sizes();
    k.StockType = b.stockCode;
    // Audits is overwritten here, so a kind's own Audits setting only sticks when it is made after
    // this call.
    k.Audits = b.auditable;
    k.RightOpen = b.openRight;
    k.RightAdd = b.addRight;
    k.RightEdit = b.editRight;
    k.RightDelete = b.deleteRight;
    k.RightAudit = b.auditRight;
    k.RightUnaudit = b.unauditRight;
}

const TDocKind& PurchaseDocKind()
{
    static const TDocKind kind = [] {
        TDocKind k;
        k.ClassName = "TfrmPurchase";
        k.Caption = "采购入库单";
        TakeBillKind(k, "Purchase");
        k.Prefix = billprefix::Purchase;
        k.Dictionary = "Core_Purchase";
        k.Party = TPartyKind::Supplier;
        k.PartyField = "VendorID";
        k.RecalcCostOnDelete = true;
        k.ImportKind = 0;
        k.ReportClass = "采购入库单报表";
        k.PrintTitle = "采 购 入 库 单";
        k.PrintTopFile = "Report/采购入库单.rtf";
        k.PrintBottomFile = "Report/采购入库单1.rtf";
        k.LayoutSection = "Purchase";
        k.StoreCaption = "收货仓";
        k.PartyCaption = "供应商";
        k.DefaultBillType = 101;
        // A 3 by 3 grid of header fields. The operator is ReadOnlyText, so it is shown but never
        // picked.
        k.HeaderFields = {
            {"dbcmbVendor", "供应商", "VendorID", C::KeyCombo, I::Vendors, 0, 0},
            {"cbcmbStore", "收货仓", "StoreID", C::KeyCombo, I::Stores, 0, 1},
            {"dbedtCCode", "单号", "cCode", C::Text, I::None, 0, 2},
            {"dbcmbPay", "付款", "iPay", C::KeyCombo, I::PayModes, 1, 0},
            {"dtpDDate", "日期", "dDate", C::Date, I::None, 1, 1},
            {"dbedtCUserName", "操作员", "cUserName", C::ReadOnlyText, I::None, 1, 2},
            {"dbcmbBillTypeId", "入库类型", "BillTypeId", C::KeyCombo, I::PurchaseBillTypes, 2, 0},
            {"dbedtOrderCode", "订单编号", "OrderCCode", C::Text, I::None, 2, 1},
            {"dbedtCMemo", "备注", "CMemo", C::Text, I::None, 2, 2},
        };
        k.HeaderRequired = {{"VendorID", "", "供应商不能为空！"}, {"StoreID", "", "仓库不能为空！"}};
        k.DetailRequired = {{"cInvCode", "", "款号不能为空"}, {"ColorID", "", "颜色不为能空"}};
        // A new row takes the imported IPrice unless it is 0, the not-given value. An import with
        // 12.5 gives the row 12.5; an import with 0 leaves the row's own price.
        k.ImportedValues = {{"iPrice", &TImportLine::IPrice, 0}};
        k.FooterExcluded = {"ColorID", "iPrice"};
        k.Toolbar = {"acPre", "acNext", "acOpen", "|", "acAdd", "acEdit", "acDelete", "acSave", "acCancel", "|",
                     "acCheck", "acUnCheck", "|", "acImport", "btnPrint", "|", "acExit"};
        k.ReadOnlyColumns = {"cInvName", "iNum", "iMoney"};
        k.RowMathsFields = {"iPrice"};
        // Only the store is needed before a line starts, so a line can be begun before a vendor is
        // chosen.
        k.LineNeeds = {{"StoreID", "", "请先选择输入“收货仓”名称！"}};
        // The purchase takes iPrice from iInvIprice instead of the default goods field,
        // iInvOprice.
        k.GoodsPriceField = "iInvIprice";
        // GoodsPriceLine then lets the user add an unknown code and reads its figures from the
        // service.
        k.AsksUnknownGoods = true;
        return k;
    }();
    return kind;
}

const TDocKind& RetailSaleDocKind()
{
    static const TDocKind kind = [] {
        TDocKind k;
        k.ClassName = "TfrmRcSell";
        k.Caption = "销售单";
        TakeBillKind(k, "Sell");
        // RetailSale pricing sends a new line through SaleLine: store price type, price list and
        // remembered member discount.
        k.Pricing = TLinePricing::RetailSale;
        k.Prefix = billprefix::RetailSale;
        k.Dictionary = "Core_Sell";
        k.Party = TPartyKind::Customer;
        k.PartyField = "CustomerID";
        k.ImportKind = 9;
        k.PostsTypedCells = true;
        // Every piece, typed or scanned, is set against the store's stock the bill read for the code.
        k.StockCheck = TStockCheck::Flag;
        // With Flag and BillStock, CheckCell compares each cell with the stock map the bill read
        // for the code and only marks the cell. Only Warn produces a message.
        k.CellLimit = TCellLimit::BillStock;
        k.ReportClass = "销售单报表";
        k.LayoutSection = "Sell";
        k.StoreCaption = "商场/仓库";
        k.PartyCaption = "客户";
        // The employee combo is editable. The operator's trailing arguments (span 1, not editable,
        // read-only) show it without letting the user write it.
        k.HeaderFields = {
            {"dbcmbCustomer", "客户", "CustomerID", C::KeyCombo, I::Customers, 0, 0},
            {"dbcmbStore", "商场/仓库", "StoreID", C::KeyCombo, I::Stores, 0, 1},
            {"dtpDDate", "日期", "dDate", C::Date, I::None, 0, 2},
            {"dbedtCCode", "单号", "cCode", C::Text, I::None, 0, 3},
            {"dbcmbEmployName", "营业员", "EmployName", C::TextCombo, I::Employees, 1, 0, 1, true},
            {"dbcmbCUserName", "操作员", "cUserName", C::TextCombo, I::Operators, 1, 1, 1, false, true},
            {"edtCMemo", "备注", "cmemo", C::Text, I::None, 1, 3},
        };
        // iDiscount's not-given value is 1, so an imported discount of 1 leaves the row's discount
        // as it is; iSPrice is skipped when it is 0.
        k.ImportedValues = {{"iDiscount", &TImportLine::Discount, 1}, {"iSPrice", &TImportLine::SPrice, 0}};
        k.ImportsVipCard = true;
        k.FooterExcluded = {"ColorID", "iPrice", "iDiscount", "ISPrice"};
        k.Toolbar = {"acOpen", "acAdd", "acEdit", "acDelete", "acSave", "acCancel", "|", "acPre", "acNext", "|",
                     "acCheck", "acUnCheck", "acImport", "acRecieve", "acVIPCardID", "acQueryVipPile", "btnPrint", "acExit"};
        k.ScanCaption = "条码";
        k.RuleOnlyWhileEditing = true;
        k.HideColorId = true;
        k.RowMathsFields = {"iPrice", "iDiscount", "iSPrice"};
        k.LineNeeds = {{"CustomerID", "", "请先选择输入“客户名称”名称！"}, {"StoreID", "", "请先选择输入“出货仓”名称！"}};
        k.NewLineValues = {{"IsNotPile", Value(false)}};
        // RefuseLineEdit returns this message while the header's CustomerID is 0.
        k.EditNeeds = {{"CustomerID", "", "请先输入客户！"}};
        k.NoGoodsWarning = "款号不能为空，请输入款号！！";
        k.NoColorWarning = "颜色不能为空，请选择一个颜色！";
        // SaveTotals then works out ITotalMoney with the header's whole-bill discount and
        // IEndMoney, and copies the header's member card onto every line.
        k.Totals = TBillTotals::RetailSale;
        // The setting names for the payment window and the ticket, followed by forgetting the
        // header card's member, in that order.
        k.AfterSave = {"AutoPopupRecieveOnSell", "SellPrint", true};
        return k;
    }();
    return kind;
}
