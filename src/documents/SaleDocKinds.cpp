/*
 * Builds the wholesale sale and the sales return as function-local static TDocKind values, each
 * made once on the first call. The wholesale sale starts as a copy of the retail sale's kind and
 * overrides its pricing, prefix, import, treatment of scanned cells, print, header layout, totals
 * and toolbar. The sales return is built from a fresh kind through TakeBillKind and checks each
 * typed or imported size cell against what the customer bought. Both kinds import a discount per
 * line and the customer's VIP card, and both are read through the line rules for pricing, cell
 * checks, line refusals and save totals.
 */
#include "documents/SaleDocKinds.h"

#include "dal/DataHelper.h"

namespace {
using C = THeaderControl;
using I = THeaderItems;
}  // namespace

const TDocKind& WholesaleSaleDocKind()
{
    static const TDocKind kind = [] {
        // The retail kind is copied, so any field not reassigned below keeps the retail sale's
        // setting; calling RetailSaleDocKind here builds that kind first if it is not built yet.
        TDocKind k = RetailSaleDocKind();
        k.ClassName = "TfrmSell";
        k.Pricing = TLinePricing::WholesaleSale;
        k.Prefix = billprefix::Sale;
        k.ImportKind = 2;
        // Scanned pieces, and the lines of an import (run as a scan), are not set against the stock.
        k.CellScans = TCellScans::Skipped;
        k.PrintTitle = "商　品　销  售  单";
        k.PrintChargedPrice = true;
        k.PrintTopFile = "Report/销售单.rtf";
        k.PrintBottomFile = "Report/销售单1.rtf";
        k.PrintShopFont = true;
        k.StoreCaption = "出货仓";
        k.PartyCaption = "客户";
        k.HeaderFields = {
            {"dbcmbCustomer", "客  户", "CustomerID", C::KeyCombo, I::Customers, 0, 0},
            {"dbcmbStore", "出货仓", "StoreID", C::KeyCombo, I::Stores, 0, 1},
            {"dtpDDate", "日期", "dDate", C::Date, I::None, 0, 2},
            {"dbedtCCode", "单号", "cCode", C::Text, I::None, 0, 3},
            {"dbcmbEmployName", "营业员", "EmployName", C::TextCombo, I::Employees, 1, 0, 1, true},
            {"dbcmbCUserName", "操作员", "cUserName", C::TextCombo, I::Operators, 1, 1, 1, false, true},
            {"dbcmbSellSeasonId", "销售季节", "SellSeasonId", C::KeyCombo, I::SellSeasons, 1, 2},
            {"dbcmbBillTypeId", "销售类型", "BillTypeId", C::KeyCombo, I::SellBillTypes, 1, 3},
            {"dbedtOrderCode", "订单编号", "OrderCode", C::Text, I::None, 2, 0},
            {"dbedtIYF", "运 杂 费", "iYF", C::Text, I::None, 2, 1},
            {"dbedtIQK", "期初余额", "iQK", C::ReadOnlyText, I::None, 2, 2},
            {"dbedtIMoney", "本单货款", "IMoney", C::ReadOnlyText, I::None, 2, 3},
            {"dbedtIRecieveMoney", "本单收款", "IRecieveMoney", C::ReadOnlyText, I::None, 3, 2},
            {"dbedtIEndMoney", "期末余额", "IEndMoney", C::ReadOnlyText, I::None, 3, 3},
            {"edtCMemo", "备注", "cMemo", C::Text, I::None, 3, 0, 3},
        };
        // Here a ColorID of "0" counts as missing while an empty ColorID text does not, unlike the
        // sales return's table.
        k.DetailRequired = {{"cInvCode", "", "款号不能为空"}, {"ColorID", "0", "颜色不为能空"}};
        // With both warnings cleared, RefuseLine goes straight to DetailRequired for a line
        // without goods code or colour.
        k.NoGoodsWarning.clear();
        k.NoColorWarning.clear();
        // Selects the save totals that SaveTotals works out for this kind.
        k.Totals = TBillTotals::WholesaleSale;
        // Emptied so that no after-save step taken over from the retail kind runs for the
        // wholesale sale.
        k.AfterSave = {};
        // An import line's Discount goes into iDiscount and its SPrice into iSPrice, each entry
        // with its own third value.
        k.ImportedValues = {{"iDiscount", &TImportLine::Discount, 1}, {"iSPrice", &TImportLine::SPrice, 0}};
        k.ImportsVipCard = true;
        k.Toolbar = {"acOpen", "acAdd", "acEdit", "acDelete", "acSave", "acCancel", "|", "acPre", "acNext", "|",
                     "acCheck", "acUnCheck", "acImport", "acRecieve", "acVIPCardID", "acQueryVipPile", "btnPrint", "acExit"};
        k.ScanCaption = "扫描处";
        k.RuleOnlyWhileEditing = false;
        return k;
    }();
    return kind;
}

const TDocKind& SaleReturnDocKind()
{
    static const TDocKind kind = [] {
        // A fresh kind rather than a copy of the wholesale sale, so only TakeBillKind and the
        // lines below shape it.
        TDocKind k;
        k.ClassName = "TfrmSellBack";
        k.Caption = "销售退货单";
        TakeBillKind(k, "SellBack");
        k.Pricing = TLinePricing::SaleReturn;
        k.Prefix = billprefix::SaleReturn;
        k.Dictionary = "Core_SellBack";
        k.Party = TPartyKind::Customer;
        k.PartyField = "CustomerID";
        k.ImportKind = 3;
        k.PostsTypedCells = true;
        // Every imported cell is checked against what the customer bought, as a typed one is.
        k.ImportsAsScan = false;
        // More pieces returned than the customer bought flag the cell; scanned pieces are not asked about.
        k.StockCheck = TStockCheck::Flag;
        // The limit a cell is checked against is what the customer bought rather than the stock.
        k.CellLimit = TCellLimit::Sold;
        // Together with ImportsAsScan being false, an imported cell is checked while a scanned
        // piece is not.
        k.CellScans = TCellScans::Skipped;
        k.ReportClass = "销售退货单报表";
        k.PrintTitle = "销 售 退 货 单";
        k.PrintChargedPrice = true;
        k.PrintTopFile = "Report/销售退货单.rtf";
        k.PrintBottomFile = "Report/销售退货单1.rtf";
        k.LayoutSection = "SellBack";
        k.StoreCaption = "收货仓";
        // The grid print names the customer as the return's party the way its header always did.
        k.PartyCaption = "供应商";
        k.HeaderFields = {
            {"dbcmbCustomer", "客户", "CustomerID", C::KeyCombo, I::Customers, 0, 0},
            {"dbcmbStore", "收货仓", "StoreID", C::KeyCombo, I::Stores, 0, 1},
            {"dtpDDate", "日期", "dDate", C::Date, I::None, 0, 2},
            {"dbedtCCode", "单号", "cCode", C::Text, I::None, 0, 3},
            {"dbcmbEmployName", "营业员", "EmployName", C::TextCombo, I::Employees, 1, 0, 1, true},
            {"dbcmbCUserName", "操作员", "cUserName", C::TextCombo, I::Operators, 1, 1, 1, false, true},
            {"dbcmbSellSeasonId", "退货季节", "SellSeasonId", C::KeyCombo, I::SellSeasons, 1, 2},
            {"dbcmbBillTypeId", "退货类型", "BillTypeId", C::KeyCombo, I::SellBackBillTypes, 1, 3},
            {"dbedtOrderCode", "订单编号", "OrderCode", C::Text, I::None, 2, 0},
            {"dbedtIYF", "运 杂 费", "iYF", C::Text, I::None, 2, 1},
            {"dbedtIQK", "期初余额", "iQK", C::ReadOnlyText, I::None, 2, 2},
            {"dbedtIMoney", "本单金额", "IMoney", C::ReadOnlyText, I::None, 2, 3},
            {"dbedtIRecieveMoney", "本单退款", "IRecieveMoney", C::ReadOnlyText, I::None, 3, 2},
            {"dbedtIEndMoney", "期末余额", "IEndMoney", C::ReadOnlyText, I::None, 3, 3},
            {"edtCMemo", "备注", "cMemo", C::Text, I::None, 3, 0, 2},
        };
        // The four entries are tested in this order, so a missing customer is reported before a
        // missing store, date or code.
        k.HeaderRequired = {{"CustomerID", "", "客户不能为空！"}, {"StoreID", "", "收货仓不能为空！"},
                            {"dDate", "", "日期不能为空！"}, {"cCode", "", "单据编号不能为空！"}};
        // Here an empty ColorID text counts as missing, unlike the wholesale sale, which tests for
        // "0".
        k.DetailRequired = {{"cInvCode", "", "款号不能为空"}, {"ColorID", "", "颜色不为能空"}};
        k.ImportedValues = {{"iDiscount", &TImportLine::Discount, 1}};
        k.ImportsVipCard = true;
        k.FooterExcluded = {"ColorID", "iPrice", "iDiscount", "ISPrice"};
        k.Toolbar = {"acPre", "acNext", "acOpen", "|", "acAdd", "acEdit", "acDelete", "acSave", "acCancel", "|",
                     "acCheck", "acUnCheck", "|", "acImport", "acRecieve", "acCanBack", "acVIPCardID", "btnPrint", "|",
                     "acExit"};
        k.ScanCaption = "扫描处";
        k.HideColorId = true;
        k.RowMathsFields = {"iPrice", "iDiscount", "iSPrice"};
        // A line may be entered only once both the customer and the receiving store are chosen,
        // customer first.
        k.LineNeeds = {{"CustomerID", "", "请先选择输入“客户名称”名称！"}, {"StoreID", "", "请先选择输入“收货仓”名称！"}};
        // Every new line starts with IsNotPile set to false.
        k.NewLineValues = {{"IsNotPile", Value(false)}};
        // Editing lines needs only the customer, while LineNeeds also asks for the store.
        k.EditNeeds = {{"CustomerID", "", "请先输入客户！"}};
        k.Totals = TBillTotals::SaleReturn;
        return k;
    }();
    return kind;
}
