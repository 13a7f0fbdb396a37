/*
 * Static tables behind the navigation panel. NavTopics names five topics, NavLabels lists captions
 * each with a number from 0 to 4 and a tag, NavButtons lists captions with such a number and a
 * target of their own, and TagRows gives each tag a target made of a right, an action and a window
 * name. NavTargetOfTag maps a tag to its target in TagRows and NavTags lists the tags. Each table
 * is a function-local static built on first use and returned by reference, so references and
 * pointers into it stay valid for the program's life.
 */
#include "shell/NavigationEntries.h"
#include "core/Rights.h"

#include <map>

namespace {

struct TTagRow {
    int tag;
    TNavTarget target;
};

// Tag -> right -> window. Tags 107 and 116 open without a right check; entry 123 tests the right of the
// stock comparison itself.
const std::vector<TTagRow>& TagRows()
{
    // Each tag appears once, so the map in NavTargetOfTag keeps every row; the tags ascend, so
    // NavTags lists them in order.
    static const std::vector<TTagRow> rows = {
        {11, {rights::Suppliers, TNavAction::Window, "TfrmVendor"}},
        {12, {rights::Customers, TNavAction::Window, "TfrmCustomer"}},
        {13, {rights::GoodsCategories, TNavAction::Window, "TfrmInventoryC"}},
        {14, {rights::Goods, TNavAction::Window, "TfrmInventory"}},
        {15, {rights::Stores, TNavAction::Window, "TfrmStore"}},
        {16, {rights::PriceLists, TNavAction::Window, "TfrmPriceList"}},
        {17, {rights::Salespersons, TNavAction::Window, "TfrmEmploy"}},
        {19, {rights::Members, TNavAction::Window, "TfrmVip"}},
        {20, {rights::CustomerTypes, TNavAction::Window, "TfrmArea"}},
        {21, {rights::Brands, TNavAction::Window, "TfrmBrand"}},
        {23, {rights::Colours, TNavAction::Window, "TfrmColor"}},
        {24, {rights::Sizes, TNavAction::Window, "TfrmSizeSet"}},
        {27, {rights::Goods, TNavAction::Window, "TfrmIBarcode2"}},
        {51, {rights::PurchaseReport, TNavAction::Window, "TfrmPurchaseReport"}},
        {53, {rights::PurchaseReturnReport, TNavAction::Window, "TfrmPurbackReport"}},
        {61, {rights::SalesReport, TNavAction::Window, "TfrmSellReport"}},
        {65, {rights::MemberSpending, TNavAction::Window, "TfrmVIPReport"}},
        {67, {rights::SalesAnalysis, TNavAction::Window, "TfrmSellTop"}},
        {70, {rights::SalesChart, TNavAction::Window, "TfrmSellReportForDay"}},
        {71, {rights::StockDetail, TNavAction::Window, "TfrmStockReportDetail"}},
        {73, {rights::TransferReport, TNavAction::Window, "TfrmAdjustReport"}},
        {75, {rights::GainLossReport, TNavAction::Window, "TfrmCheckInvReport"}},
        {77, {rights::StockSummary, TNavAction::Window, "TfrmRealtimeStock"}},
        {79, {rights::SlowSellers, TNavAction::Window, "TfrmReportOverStock"}},
        {82, {rights::StoreStockDetail, TNavAction::Window, "TfrmStoresStockDisp"}},
        {83, {rights::PurchaseSellStock, TNavAction::Window, "TfrmReportPSS"}},
        {85, {rights::PayablesReport, TNavAction::Window, "TfrmPayReportList"}},
        {87, {rights::CashBookSummary, TNavAction::Window, "TfrmCashReport"}},
        {88, {rights::ReceivablesReport, TNavAction::Window, "TfrmRecieveReport"}},
        {102, {rights::Users, TNavAction::Window, "ShowUsersWindow"}},
        {105, {rights::RecalcStock, TNavAction::RecalcStock, ""}},
        {106, {rights::MonthEnd, TNavAction::Window, "TfrmDataTrasfer"}},
        {107, {0, TNavAction::Window, "TfrmBarCode"}},
        {108, {rights::CostPriceMethod, TNavAction::Window, "TfrmSetPriceMode"}},
        {110, {rights::StoreStockSummary, TNavAction::Window, "TfrmRealtimeStockStore"}},
        {112, {rights::PurchaseOrderReport, TNavAction::Window, "TfrmPurOrderReport"}},
        {113, {rights::SalesOrderReport, TNavAction::Window, "TfrmSellOrderReport"}},
        {114, {rights::OrderAgainstReceipts, TNavAction::Window, "TfrmReportDDRKDB"}},
        {115, {rights::OrderAgainstSales, TNavAction::Window, "TfrmReportDDXSDB"}},
        {116, {0, TNavAction::Window, "TfrmFahuoDetail"}},
        {117, {rights::StoreTakings, TNavAction::Window, "TfrmRecieveSummary"}},
        {118, {rights::StoreTakings, TNavAction::Window, "TfrmRecieveCardDetail"}},
        {121, {rights::ReportDesign, TNavAction::Window, "TfrmReport"}},
        {122, {rights::SystemOptions, TNavAction::Window, "TfrmOption"}},
        {123, {rights::StockCountReturnAndCompare, TNavAction::Window, "TfrmCheckStoreDiffer"}},
    };
    return rows;
}

// Group captions of the number-0 labels, required and optional.
const char* const kRequired = "必备的基础资料";
const char* const kOptional = "可选的基础资料";

}  // namespace

// Labels and buttons begin with a number from 0 to 4, one value per entry here.
const std::vector<std::string>& NavTopics()
{
    static const std::vector<std::string> topics = {"基础资料", "订单管理", "业务管理", "财务管理", "系统管理"};
    return topics;
}

const std::vector<TNavLabelEntry>& NavLabels()
{
    // Entries give the number, caption and tag, and for number 0 a flag and a group caption;
    // omitted trailing members take their default values. Tags 18, 22, 25, 26, 103 and 104 have no
    // row in TagRows, so NavTargetOfTag returns null for them.
    static const std::vector<TNavLabelEntry> labels = {
        {0, "尺码", 24, true, kRequired},
        {0, "颜色", 23, true, kRequired},
        {0, "货品资料", 14, true, kRequired},
        {0, "仓库/商场", 15, true, kRequired},
        {0, "客户", 12, true, kOptional},
        {0, "供应商", 11, true, kOptional},
        {0, "营业员", 17, true, kOptional},
        {0, "条码数据", 27, true, kOptional},
        {0, "会员管理", 19, true, kOptional},
        {0, "客户类型", 20, true, kOptional},
        {0, "品牌", 21, true, kOptional},
        {0, "货品分类", 13, true, kOptional},
        {0, "价格单", 16, true, kOptional},
        {0, "开户银行资料", 18, false, kOptional},
        {0, "尺码组资料", 25, false, kOptional},
        {0, "常用计量单位资料", 22, false, kOptional},
        {0, "常用收支项目资料", 26, false, kOptional},
        {0, "报表设置资料", 27, false, kOptional},
        {1, "采购订单报表", 112},
        {1, "销售订单报表", 113},
        {1, "订单与入库对比", 114},
        {1, "订单与销售对比", 115},
        {1, "盘点单与库存对比", 123},
        {2, "库存汇总表", 77},
        {2, "进销存汇总表", 83},
        {2, "销售报表", 61},
        {2, "销售图形分析", 70},
        {2, "采购入库报表", 51},
        {2, "销售综合分析", 67},
        {2, "分仓库存汇总表", 110},
        {2, "采购退货报表", 53},
        {2, "调拨单报表", 73},
        {2, "损溢单报表", 75},
        {2, "会员消费分析", 65},
        {2, "库存明细表", 71},
        {2, "滞销品种分析", 79},
        {2, "发货情况查询", 116},
        {2, "商场收款汇总表", 117},
        {3, "应付款报表", 85},
        {3, "现金流水帐汇总表", 87},
        {3, "应收款报表", 88},
        {3, "收款分类明细", 118},
        {4, "设置条码解析规则", 107},
        {4, "重算当前库存", 105},
        {4, "用户管理", 102},
        {4, "月末结账", 106},
        {4, "设置成本价计算方法", 108},
        {4, "报表管理", 121},
        {4, "系统配置选项", 122},
        {4, "修改密码", 103, false},
        {4, "默认格式打印设置", 104, false},
    };
    return labels;
}

// Buttons carry their targets directly rather than a tag, so NavTargetOfTag and NavTags never see
// them; the Sale action has no window name.
const std::vector<TNavButtonEntry>& NavButtons()
{
    // The stock-count sheet tests the right of the main window's stock-count action.
    static const std::vector<TNavButtonEntry> buttons = {
        {1, "采购订单", {rights::PurchaseOrder, TNavAction::Window, "TfrmPurOrder"}},
        {1, "销售订单", {rights::SalesOrder, TNavAction::Window, "TfrmSellOrder"}},
        {1, "盘点单", {rights::StockCount, TNavAction::Window, "TfrmCheckStore"}},
        {2, "销售开单", {rights::Sale, TNavAction::Sale, ""}},
        {2, "采购退货", {rights::PurchaseReturn, TNavAction::Window, "TfrmPurBack"}},
        {2, "采购入库", {rights::Purchase, TNavAction::Window, "TfrmPurchase"}},
        {2, "调拨单", {rights::Transfer, TNavAction::Window, "TfrmAdjust"}},
        {2, "损溢单", {rights::GainLoss, TNavAction::Window, "TfrmCheckInv"}},
        {2, "销售退货", {rights::SalesReturn, TNavAction::Window, "TfrmSellBack"}},
        {3, "收款单", {rights::Receipt, TNavAction::Window, "TfrmRecieve"}},
        {3, "付款单", {rights::Payment, TNavAction::Window, "TfrmPay"}},
        {3, "现金流水帐", {rights::CashBook, TNavAction::Window, "TfrmCash"}},
        {3, "客户往来帐", {rights::CustomerAccount, TNavAction::Window, "TfrmCusAccount"}},
    };
    return buttons;
}

const TNavTarget* NavTargetOfTag(int tag)
{
    // Built once, on first call and thread-safe as a local static, from pointers into TagRows'
    // static vector, which nothing changes afterwards, so the pointers stay valid; a repeated tag
    // would keep its last row.
    static const std::map<int, const TNavTarget*> byTag = [] {
        std::map<int, const TNavTarget*> m;
        for (const TTagRow& row : TagRows())
            m[row.tag] = &row.target;
        return m;
    }();
    // An unknown tag, such as 103, gives nullptr, so callers must check.
    auto it = byTag.find(tag);
    return it == byTag.end() ? nullptr : it->second;
}

std::vector<int> NavTags()
{
    // A fresh copy in TagRows order on each call.
    std::vector<int> tags;
    for (const TTagRow& row : TagRows())
        tags.push_back(row.tag);
    return tags;
}
