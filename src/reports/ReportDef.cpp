/*
 * Holds the table of report descriptions, and the helpers that turn one description plus the
 * user's criteria into a server request, a shaped summary, a drill-down and print headers. Each
 * builder in the anonymous namespace fills a TReportDef with its criteria boxes, the parameters
 * sent in order, and tabs made by Summary, Detail or List. ReportDefs builds the whole list once,
 * on first use, and FindReportDef finds a window's entry by class name. RequestRows prefers a
 * tab's own parameters over the report's and always ends with cmdname, which CallReport relies on.
 */
#include "reports/ReportDef.h"

#include <strings.h>

#include "dal/DalOrders.h"
#include "dal/FuncDb.h"
#include "dal/StringList.h"
#include "reports/CusReportRules.h"
#include "core/Rights.h"

namespace {

std::string Number(int v) { return std::to_string(v); }

}  // namespace

std::vector<TRequestRow> RequestRows(const TReportDef& reportDef, const TReportTab& tab, const TCriteriaValues& v)
{
    std::vector<TRequestRow> rows;
    // A tab with any parameters of its own replaces the report's list entirely; the two lists are
    // not merged. The stock summary's per-store tab copies the report's list and then changes one
    // entry.
    const std::vector<TReportParam>& params = tab.Params.empty() ? reportDef.Params : tab.Params;
    for (const TReportParam& p : params) {
        // Every row starts as a string of size 50. Only the integer, date, day-bound and flag
        // forms change the type and set the size to 0.
        TRequestRow r{p.Name, {}, FieldType::String, 50};
        // A fixed parameter sends its stored text as it is, untrimmed, and ignores every
        // criterion.
        if (p.IsFixed) {
            r.Value = p.Fixed;
            rows.push_back(r);
            continue;
        }
        // A source with no id case here gives 0.
        const auto id = [&]() -> int {
            switch (p.Source) {
            case TCriterion::Store: return v.Store;
            case TCriterion::StoreOut: return v.StoreOut;
            case TCriterion::StoreIn: return v.StoreIn;
            case TCriterion::Vendor: return v.Vendor;
            case TCriterion::Customer: return v.Customer;
            case TCriterion::Brand: return v.Brand;
            case TCriterion::Area: return v.Area;
            case TCriterion::Category: return v.Category;
            case TCriterion::Color: return v.Color;
            case TCriterion::BillType: return v.BillType;
            case TCriterion::SumType: return v.SumType;
            case TCriterion::Days: return v.Days;
            default: return 0;
            }
        };
        // A source with no text case here gives an empty string, so a Text or RawText form on a
        // date source sends "".
        const auto text = [&]() -> std::string {
            switch (p.Source) {
            case TCriterion::Code: return v.Code;
            case TCriterion::Season: return v.Season;
            case TCriterion::Employ: return v.Employ;
            case TCriterion::Vip: return v.Vip;
            case TCriterion::Summary: return v.Summary;
            case TCriterion::Name: return v.Name;
            case TCriterion::BillCodes: return v.BillCodes;
            default: return {};
            }
        };
        // Every date form reads End for an End source, History for a History source, and Begin for
        // any other source, including non-date ones.
        const TDateTime date = p.Source == TCriterion::End ? v.End : p.Source == TCriterion::History ? v.History : v.Begin;
        switch (p.Form) {
        case TParamForm::Int: r.Type = FieldType::Integer, r.Size = 0, r.Value = Number(id()); break;
        case TParamForm::Text: r.Value = TrimText(text()); break;
        // CategoryId sends the category's id. CategoryCode sends its code instead, or "0" when no
        // category is chosen or its code is empty.
        case TParamForm::CategoryId: r.Value = Number(v.Category); break;
        // The category's code ("0" all): the order queries match it as a prefix of the goods' categories.
        case TParamForm::CategoryCode: r.Value = v.Category == 0 || v.CategoryCode.empty() ? "0" : v.CategoryCode; break;
        case TParamForm::AreaId: r.Value = Number(v.Area); break;
        case TParamForm::DayStart: r.Type = FieldType::DateTime, r.Size = 0, r.Value = FormatDateTime("yyyy-mm-dd 00:00:00", date); break;
        case TParamForm::DayEnd: r.Type = FieldType::DateTime, r.Size = 0, r.Value = FormatDateTime("yyyy-mm-dd 23:59:59", date); break;
        case TParamForm::Date: r.Type = FieldType::Date, r.Size = 0, r.Value = FormatDateTime("yyyy-mm-dd", date); break;
        // The flag ignores the source and always reads IncludeCash, sent as "True" or "False".
        case TParamForm::Flag: r.Type = FieldType::Boolean, r.Size = 0, r.Value = v.IncludeCash ? "True" : "False"; break;
        case TParamForm::DotDate: r.Value = FormatDateTime(kDotDateFormat, date); break;
        // Unlike Text, RawText sends the text untrimmed: " A01 " keeps its spaces.
        case TParamForm::RawText: r.Value = text(); break;
        // Only a NoColor source reads NoColor; a Bit form on any other source sends "0".
        case TParamForm::Bit: r.Value = (p.Source == TCriterion::NoColor ? v.NoColor : false) ? "1" : "0"; break;
        }
        rows.push_back(r);
    }
    // An IsDetail below zero sends no "@IsDetail" row. 0 sends False and 1 sends True, which lets
    // the purchase-return and sales-return tabs share one procedure for both detail and summary.
    if (tab.IsDetail >= 0) rows.push_back({"@IsDetail", tab.IsDetail ? "True" : "False", FieldType::Boolean, 0});
    // Must stay the last row: CallReport takes the final row as the command name and sends only
    // the rows before it as typed parameters.
    rows.push_back({"cmdname", tab.Proc, FieldType::String, 0});
    return rows;
}

// The summary is emptied and then filled from the line rows. The size rows are then pivoted into
// it once per block. With no active or no non-empty size set, the summary keeps only the rows
// copied from lines.
void ShapeSummary(TDataSet& lines, TDataSet& sizes, TDataSet& summary, const std::vector<std::string>& keys,
                  const std::vector<std::pair<std::string, std::string>>& blocks)
{
    TControlsDisabled quiet(summary);
    summary.EmptyDataSet();
    if (lines.Active()) {
        lines.First();
        AppendNonZeroRows(lines, summary);
    }
    if (sizes.Active() && !sizes.IsEmpty()) {
        for (const auto& [block, value] : blocks) {
            // The size set is rewound before each block, so every pass starts from its first row.
            sizes.First();
            PivotSizeRows(sizes, summary, block, keys, value);
        }
    }
    summary.First();
}

std::vector<std::string> AverageFields(const TReportDef& reportDef, const TReportTab& tab)
{
    // Only summary tabs get averaged fields. The customer gross profit report averages iPrice, and
    // every other report the three price fields.
    if (tab.Kind != TTabKind::Summary) return {};
    // The customers' gross profit prices its rows by money over pieces.
    if (reportDef.ClassName == kCusProfitClass) return {"iPrice"};
    return {"iAPrice", "ADiscount", "RealPrice"};
}

void DrillDown(TDataSet& summary, TCriteriaValues& values)
{
    // Copies the current summary row's goods code and colour into the criteria. A missing field
    // leaves that value untouched; a null one clears it to "" or 0.
    if (!summary.Active() || summary.IsEmpty()) return;
    if (TField* code = summary.FindField("cinvcode")) values.Code = code->IsNull() ? std::string() : code->AsString();
    if (TField* color = summary.FindField("ColorID")) values.Color = color->IsNull() ? 0 : static_cast<int>(color->AsInteger());
}

const TDocOpen* DocumentFor(const TReportTab& tab, const std::string& typeText)
{
    // The first match wins, and an entry with an empty TypeText matches every type; such an entry
    // placed first would hide the typed ones after it. Returns null when nothing matches.
    for (const TDocOpen& d : tab.Documents)
        if (d.TypeText.empty() || d.TypeText == typeText) return &d;
    return nullptr;
}

std::string PrintTitleOf(const TReportDef& reportDef, int tab)
{
    // at throws when tab is out of range.
    const TReportTab& t = reportDef.Tabs.at(static_cast<size_t>(tab));
    if (!t.PrintTitle.empty()) return t.PrintTitle;
    // A tab's own title wins. Otherwise the titled tab is PrintTab when it is 0 or more, else the
    // first summary tab. That tab, or any tab when none qualifies, prints the report title; every
    // other tab prints its caption. In the receivables report, tab 0 has no title and PrintTab is
    // 0, so it prints 应收款汇总表, while tab 1 prints its own.
    int titled = reportDef.PrintTab;
    for (size_t i = 0; i < reportDef.Tabs.size() && titled < 0; ++i)
        if (reportDef.Tabs[i].Kind == TTabKind::Summary) titled = static_cast<int>(i);
    if (titled < 0 || titled == tab) return reportDef.PrintTitle;
    return t.Caption;
}

std::vector<std::string> PrintHeaderItems(const TReportDef& reportDef, int tab,
                                          const std::vector<std::pair<TCriterion, std::string>>& texts, TDateTime today)
{
    const TPrintItems& own = reportDef.Tabs.at(static_cast<size_t>(tab)).PrintItems;
    std::vector<std::string> items;
    // A tab's own items replace the report's. Each item is its label followed by the texts of its
    // criteria, in order.
    for (const auto& [label, criteria] : own.empty() ? reportDef.PrintItems : own) {
        std::string item = label;
        for (size_t i = 0; i < criteria.size(); ++i) {
            // "起日期：" + begin + "止日期：" + end: the second criterion brings its own label.
            if (i > 0 && criteria[i] == TCriterion::End) item += reportDef.PrintEndLabel;
            // With PrintToday, a Begin or End criterion prints today's date in place of the chosen
            // one. The end label above has already been added.
            if (reportDef.PrintToday && (criteria[i] == TCriterion::Begin || criteria[i] == TCriterion::End)) {
                item += FormatDateTime("yyyy-mm-dd", today);
                continue;
            }
            // Every text whose kind matches is appended, so a kind listed twice prints twice and a
            // missing kind adds nothing.
            for (const auto& [kind, text] : texts)
                if (kind == criteria[i]) item += text;
        }
        items.push_back(item);
    }
    return items;
}

// ---------------------------------------------------------------------------------------------------------
// The descriptions

namespace {

using C = TCriterion;
using F = TParamForm;

// A parameter read from a criterion box. A Fixed one sends its text whatever the boxes hold; its
// source and form are never read, because RequestRows checks IsFixed first.
TReportParam P(const char* name, C source, F form) { return {name, source, form, {}, false}; }
TReportParam Fixed(const char* name, const char* text) { return {name, C::Summary, F::Text, text, true}; }

TFieldAttrib Col(const char* field, const char* caption, int width) { return {field, caption, width}; }

// The goods-code box of the stock and dispatch reports, which find a code by any part of it.
TCriterionDef PartOfCode(const char* label = "款号")
{
    // An ordinary Code criterion that differs only in its label and its hint.
    TCriterionDef code{C::Code, label, ""};
    code.Hint = "可输入部分货号模糊查询";
    return code;
}

// Fields left out of the footer totals. Colour ids and unit prices have sums that mean nothing.
const std::vector<std::string> kPurExcluded = {"ColorID", "iPrice"};
const std::vector<std::string> kSellSummaryExcluded = {"ColorID", "iPrice", "iAPrice", "ADiscount", "RealPrice",
                                                       "DefaultDiscount", "DefaultPrice"};
const std::vector<std::string> kSellDetailExcluded = {"ColorId", "IPrice", "IDiscount", "RealDiscount"};

// drillTo is the index of the tab a summary row leads to. The reports set it to their detail tab
// (0 for purchases, 2 for sales returns, 1 for orders) and to -1 where there is none. The default
// excluded list is the purchase one.
TReportTab Summary(const char* caption, const char* proc, const char* dict, std::vector<std::string> keys, int drillTo,
                   std::vector<std::string> excluded = kPurExcluded)
{
    TReportTab t;
    t.Caption = caption;
    t.Kind = TTabKind::Summary;
    t.Proc = proc;
    t.Dictionary = dict;
    t.PivotKeys = std::move(keys);
    t.DrillTo = drillTo;
    t.FooterExcluded = std::move(excluded);
    return t;
}

// Each document entry pairs a row's type text with the window that opens it and the right it
// needs.
TReportTab Detail(const char* caption, const char* proc, TFieldArr columns, std::vector<TDocOpen> docs,
                  std::vector<std::string> excluded = kPurExcluded)
{
    TReportTab t;
    t.Caption = caption;
    t.Kind = TTabKind::Detail;
    t.Proc = proc;
    t.Columns = std::move(columns);
    t.Documents = std::move(docs);
    t.FooterExcluded = std::move(excluded);
    return t;
}

// A plain list: no pivot keys, no drill target, no documents and no footer exclusions unless the
// caller sets them afterwards.
TReportTab List(const char* caption, const char* proc, TFieldArr columns)
{
    TReportTab t;
    t.Caption = caption;
    t.Kind = TTabKind::List;
    t.Proc = proc;
    t.Columns = std::move(columns);
    return t;
}

// The goods criteria most document reports share, after their own.
void GoodsCriteria(TReportDef& s, bool billType, const char* billClass)
{
    // These boxes follow the report's own. Brand, category, colour, code and season are always
    // added; the bill-type box comes last and only when asked for, with billClass as its fourth
    // value.
    for (TCriterionDef d : std::vector<TCriterionDef>{{C::Brand, "品  牌", "所有品牌"},
                                                      {C::Category, "类  别", "所有类别"},
                                                      {C::Color, "颜  色", "不分颜色"},
                                                      {C::Code, "款  号", ""},
                                                      {C::Season, "季  节", ""}})
        s.Criteria.push_back(d);
    if (billType) s.Criteria.push_back({C::BillType, "类  型", "所有类型", billClass});
}

TReportDef PurchaseReport()
{
    TReportDef s;
    s.ClassName = "TfrmPurchaseReport";
    s.Caption = "采购入库报表";
    s.LayoutSection = "PurReport";
    s.Right = rights::PurchaseReport;
    s.Criteria = {{C::Begin, "起日期", ""}, {C::End, "止日期", ""}, {C::Vendor, "供应商", "所有供应商"},
                  {C::Store, "仓  库", "所有仓库(商场)"}};
    GoodsCriteria(s, true, "PurchaseBillType");
    // The parameters go in this order. Category is sent as its id, and code and season are
    // trimmed.
    s.Params = {P("@Begin", C::Begin, F::DayStart), P("@End", C::End, F::DayEnd), P("@VendorId", C::Vendor, F::Int),
                P("@StoreId", C::Store, F::Int), P("@BrandId", C::Brand, F::Int), P("@ColorId", C::Color, F::Int),
                P("@CInvCCode", C::Category, F::CategoryId), P("@CInvCode", C::Code, F::Text),
                P("@Season", C::Season, F::Text), P("@BillTypeId", C::BillType, F::Int)};
    // Rows typed 采购入库 open the purchase window and rows typed 采购退货 the return window, each behind
    // its own right. RedWhenType marks the return rows.
    TReportTab detail = Detail("采购入库明细表", "usp_Purchase_Detail;1",
                               {Col("单据类型", "单据类型", 80), Col("ddate", "单据日期", 80), Col("ccode", "单据编号", 120),
                                Col("cVenName", "供应商", 120), Col("cStoName", "仓库", 120), Col("cinvcode", "款号", 90),
                                Col("ColorName", "颜色", 70), Col("iNum", "数量", 50), Col("iPrice", "单价", 70),
                                Col("iMoney", "金额", 70), Col("MemoText", "备注", 90), Col("DPrintTime", "开单时间", 160)},
                               {{"采购入库", "TfrmPurchase", rights::Purchase}, {"采购退货", "TfrmPurBack", rights::PurchaseReturn}});
    detail.RedWhenType = "采购退货";
    detail.PrintTitle = "采 购 明 细 表";
    // The summary pivots on code and colour and drills into tab 0, the detail.
    s.Tabs = {detail, Summary("采购入库汇总表", "usp_Purchase_Summary;1", "Core_PurReport", {"CInvCode", "ColorId"}, 0)};
    s.PrintTitle = "采 购 汇 总 表";
    s.PrintItems = {{"供应商：", {C::Vendor}}, {"仓库(商场)：", {C::Store}}, {"起日期：", {C::Begin, C::End}}};
    return s;
}

TReportDef PurBackReport()
{
    TReportDef s;
    s.ClassName = "TfrmPurbackReport";
    s.Caption = "采购退货报表";
    s.LayoutSection = "PurBackReport";
    s.Right = rights::PurchaseReturnReport;
    s.Criteria = {{C::Begin, "起日期", ""}, {C::End, "止日期", ""}, {C::Store, "仓  库", "所有仓库(商场)"},
                  {C::Vendor, "供应商", "所有供应商"}};
    GoodsCriteria(s, true, "PurBackBillType");
    // Same boxes as the purchase report, but the parameter names differ (@BeginDate, @EndDate) and
    // the order differs, so the two lists cannot be swapped.
    s.Params = {P("@BeginDate", C::Begin, F::DayStart), P("@EndDate", C::End, F::DayEnd), P("@VendorId", C::Vendor, F::Int),
                P("@StoreId", C::Store, F::Int), P("@BrandId", C::Brand, F::Int), P("@CInvCode", C::Code, F::Text),
                P("@CInvCCode", C::Category, F::CategoryId), P("@BillTypeId", C::BillType, F::Int),
                P("@ColorId", C::Color, F::Int), P("@Season", C::Season, F::Text)};
    TReportTab detail = Detail("采购退货明细表", "usp_PurBack_Summary;1",
                               {Col("ddate", "单据日期", 80), Col("ccode", "单据编号", 120), Col("cStoName", "仓库", 120),
                                Col("cVenName", "供应商", 120), Col("cinvcode", "款号", 90), Col("ColorName", "颜色", 60),
                                Col("iNum", "数量", 60), Col("iPrice", "单价", 80), Col("iMoney", "金额", 80),
                                Col("MemoText", "备注", 90), Col("DPrintTime", "开单时间", 160)},
                               {{"", "TfrmPurBack", rights::PurchaseReturn}});
    // Both tabs call usp_PurBack_Summary. Only "@IsDetail", 1 here and 0 on the summary, tells the
    // procedure which result to give.
    detail.IsDetail = 1;
    detail.PrintTitle = "采 购 退 货 明 细 表";
    // Unlike the purchase summary, price is a third pivot key here.
    TReportTab summary = Summary("采购退货汇总表", "usp_PurBack_Summary;1", "Core_PurReport", {"CInvCode", "ColorId", "IPrice"}, 0);
    summary.IsDetail = 0;
    s.Tabs = {detail, summary};
    s.PrintTitle = "采 购 退 货 汇 总 表";
    s.PrintItems = {{"仓库：", {C::Store}}, {"供应商：", {C::Vendor}}, {"日期：", {C::Begin}}};
    // The single 日期 item prints today's date, not the chosen begin.
    s.PrintToday = true;
    return s;
}

TReportDef SellReport()
{
    TReportDef s;
    s.ClassName = "TfrmSellReport";
    s.CustomerPicker = true;
    s.AuditedSalesNote = true;
    s.Caption = "销售报表";
    s.LayoutSection = "SellReport";
    s.Right = rights::SalesReport;
    s.ClerkRestricted = true;
    // ClerkRestricted and CustomerPicker are read by the window. The boxes are listed explicitly
    // here rather than through GoodsCriteria, so the order differs from the purchase reports.
    s.Criteria = {{C::Begin, "日期", ""},           {C::End, "到", ""},
                  {C::Customer, "客户", "所有客户"}, {C::Store, "仓  库", "所有仓库(商场)"},
                  {C::Brand, "品  牌", "所有品牌"}, {C::Area, "客户类型", "所有类型客户"},
                  {C::Category, "类  别", "所有类别"}, {C::Color, "颜色", "不分颜色"},
                  {C::Employ, "营业员", "所有营业员"}, {C::Vip, "会员号", ""},
                  {C::Code, "款  号", ""},           {C::Season, "季  节", ""}};
    // Dates go as plain dates (Date) rather than day bounds. The customer type goes as its area
    // id, and the category as its id.
    s.Params = {P("@Begin", C::Begin, F::Date),        P("@End", C::End, F::Date),
                P("@StoreId", C::Store, F::Int),       P("@CustomerId", C::Customer, F::Int),
                P("@BrandId", C::Brand, F::Int),       P("@ColorId", C::Color, F::Int),
                P("@CInvCode", C::Code, F::Text),      P("@VipCardId", C::Vip, F::Text),
                P("@EmployName", C::Employ, F::Text),  P("@CInvCCode", C::Category, F::CategoryId),
                P("@CArCode", C::Area, F::AreaId),     P("@Season", C::Season, F::Text)};
    // Rows typed 销售单 open the sale window and rows typed 销售退货 the return window. Colour id, unit
    // price and both discount fields are left out of the detail footer.
    TReportTab sales = Detail("销售明细表", "usp_Sell_Detail;1",
                              {Col("单据类型", "单据类型", 60), Col("ddate", "单据日期", 80), Col("ccode", "单据编号", 120),
                               Col("CStoName", "商场名称", 120), Col("cCusShortName", "客户名称", 120),
                               Col("cinvcode", "款号", 90), Col("iNum", "数量", 50), Col("ColorName", "颜色", 70),
                               Col("iPrice", "吊牌价", 60), Col("iBMoney", "吊牌金额", 70), Col("iDiscount", "折扣", 60),
                               Col("RealPrice", "折后价", 70), Col("iDisMoney", "折后金额", 70), Col("iMoney", "实收金额", 70),
                               Col("RealDiscount", "实际折扣", 60), Col("VipCardId", "会员卡号", 100),
                               Col("MainMemo", "单据备注", 100), Col("MemoText", "明细备注", 100),
                               Col("DPrintTime", "开单时间", 160), Col("BrandName", "品牌", 60), Col("InvCName", "类别", 60),
                               Col("SeasonName", "季节", 60)},
                              {{"销售单", "TfrmSell", rights::Sale}, {"销售退货", "TfrmSellBack", rights::SalesReturn}}, kSellDetailExcluded);
    sales.RedWhenType = "销售退货";
    sales.PrintTitle = "销 售 明 细 表";
    // The returns detail, like the purchase-returns report, shares usp_SellBack_Summary with its
    // summary, told apart by IsDetail 1 and 0.
    TReportTab backs = Detail("退货明细表", "usp_SellBack_Summary;1",
                              {Col("ddate", "单据日期", 80), Col("ccode", "单据编号", 90), Col("cCusName", "客户", 120),
                               Col("CStoName", "仓库(商场)", 120), Col("cinvcode", "款号", 90), Col("CInvName", "名称", 120),
                               Col("iNum", "数量", 60), Col("ColorName", "颜色", 70), Col("iPrice", "退货价", 80),
                               Col("iMoney", "实退金额", 80), Col("MemoText", "备注", 100), Col("DPrintTime", "开单时间", 160)},
                              {{"", "TfrmSellBack", rights::SalesReturn}}, kSellDetailExcluded);
    backs.IsDetail = 1;
    backs.PrintTitle = "销 售 退 货 明 细 表";
    // The returns summary drills into tab 2, the returns detail. The first three columns stay
    // frozen while scrolling sideways.
    TReportTab backSummary = Summary("退货汇总表", "usp_SellBack_Summary;1", "Core_SellBackReport", {"CInvCode", "ColorId"}, 2,
                                     kSellSummaryExcluded);
    backSummary.IsDetail = 0;
    backSummary.PrintTitle = "销 售 退 货 汇 总 表";
    backSummary.Frozen = 3;
    // The sales summary drills into tab 0, the sales detail, and keeps its first three columns
    // frozen.
    TReportTab summary = Summary("销售汇总表", "usp_Sell_Summary;1", "Core_SellReport", {"cinvcode", "colorid"}, 0, kSellSummaryExcluded);
    summary.Frozen = 3;
    // The tab order fixes the indices that the drill targets above use: 0 sales detail, 1 sales
    // summary, 2 returns detail, 3 returns summary.
    s.Tabs = {sales, summary, backs, backSummary};
    s.PrintTitle = "销 售 汇 总 表";
    s.PrintItems = {{"仓库(商场)：", {C::Store}}, {"客户：", {C::Customer}}, {"起日期：", {C::Begin, C::End}}};
    // The leading space separates the end date from the begin text that precedes it on the same
    // item.
    s.PrintEndLabel = " 止日期：";
    return s;
}

TReportDef StockMoveReport(bool transfer)
{
    TReportDef s;
    // One builder for two reports. transfer gives the transfer report, with an out and an in
    // store; otherwise the gain/loss report, with one store. Everything else is shared except
    // names, procedures and titles.
    s.ClassName = transfer ? "TfrmAdjustReport" : "TfrmCheckInvReport";
    s.Caption = transfer ? "调拨单报表" : "损溢单报表";
    s.LayoutSection = transfer ? "AdjustReport" : "CheckInvReport";
    s.Right = transfer ? rights::TransferReport : rights::GainLossReport;
    s.Criteria = {{C::Begin, "起日期", ""}, {C::End, "止日期", ""}};
    if (transfer) {
        s.Criteria.push_back({C::StoreOut, "出货仓", "所有仓库"});
        s.Criteria.push_back({C::StoreIn, "收货仓", "所有仓库"});
    } else {
        s.Criteria.push_back({C::Store, "仓  库", "所有仓库"});
    }
    GoodsCriteria(s, false, "");
    if (!transfer)   // the gain/loss report, like the stock reports, finds a code by any part of it and says so
        for (TCriterionDef& d : s.Criteria)
            if (d.Kind == C::Code) d.Hint = PartOfCode().Hint;
    // Parameter order: the day bounds, then the store or stores, then brand, colour, code,
    // category and season.
    s.Params = {P("@Begin", C::Begin, F::DayStart), P("@End", C::End, F::DayEnd)};
    if (transfer) {
        s.Params.push_back(P("@StoreIdOut", C::StoreOut, F::Int));
        s.Params.push_back(P("@StoreIdIn", C::StoreIn, F::Int));
    } else {
        s.Params.push_back(P("@StoreId", C::Store, F::Int));
    }
    for (TReportParam p : {P("@BrandId", C::Brand, F::Int), P("@ColorId", C::Color, F::Int), P("@CInvCode", C::Code, F::Text),
                           P("@CInvCCode", C::Category, F::CategoryId), P("@Season", C::Season, F::Text)})
        s.Params.push_back(p);
    // The store columns follow the three bill columns. For transfers the receiving store comes
    // before the sending one.
    TFieldArr cols = {Col("单据类型", "单据类型", 80), Col("ddate", "单据日期", 80), Col("ccode", "单据编号", 120)};
    if (transfer) {
        cols.push_back(Col("cStoNamein", "收货仓", 150));
        cols.push_back(Col("cStoNameOut", "发货仓", 150));
    } else {
        cols.push_back(Col("cStoName", "仓库", 150));
    }
    for (const TFieldAttrib& a : {Col("cinvcode", "款号", 90), Col("CInvName", "名称", 120), Col("ColorName", "颜色", 70),
                                  Col("iNum", "数量", 60), Col("iPrice", "单价", 80), Col("iMoney", "金额", 90),
                                  Col("MemoText", "备注", 90), Col("DPrintTime", "开单时间", 160)})
        cols.push_back(a);
    // Every row opens the same window, since the single document entry has an empty type text.
    TReportTab detail = Detail(transfer ? "调拨单明细表" : "损溢单明细表",
                               transfer ? "usp_Adjust_Detail;1" : "usp_CheckInv_SelectDetail;1", cols,
                               {{"", transfer ? "TfrmAdjust" : "TfrmCheckInv", transfer ? rights::Transfer : rights::GainLoss}});
    detail.PrintTitle = transfer ? "调 拨 单 明 细 表" : "损 溢 单 明 细 表";
    s.Tabs = {detail,
              Summary(transfer ? "调拨单汇总表" : "损溢单汇总表",
                      transfer ? "usp_Adjust_Summary;1" : "usp_CheckInv_SelectSummary;1",
                      transfer ? "Core_PurReport" : "checkinvSummary", {"cinvcode", "colorid"}, 0)};
    // The gain/loss report opens on its summary (tab 1) and the transfer report on its detail (tab
    // 0).
    s.StartTab = transfer ? 0 : 1;
    s.PrintTitle = transfer ? "调 拨 单 汇 总 表" : "盘 点 汇 总 表";
    // Transfers print begin and end as separate items, so PrintEndLabel is not used here.
    if (transfer)
        s.PrintItems = {{"转出仓：", {C::StoreOut}}, {"转入仓：", {C::StoreIn}}, {"起日期：", {C::Begin}}, {"止日期：", {C::End}}};
    else
        s.PrintItems = {{"仓库：", {C::Store}}, {"起日期：", {C::Begin}}, {"止日期：", {C::End}}};
    return s;
}

TReportDef OrderReport(bool purchase)
{
    TReportDef s;
    s.ClassName = purchase ? "TfrmPurOrderReport" : "TfrmSellOrderReport";
    s.CustomerPicker = !purchase;
    s.Caption = purchase ? "采购订单报表" : "销售订单报表";
    s.LayoutSection = purchase ? "PurOrderReport" : "SellOrderReport";
    s.Right = purchase ? rights::PurchaseOrderReport : rights::SalesOrderReport;
    s.Criteria = {{C::Begin, "日期", ""}, {C::End, "到", ""},
                  purchase ? TCriterionDef{C::Vendor, "供应商", "所有供应商"} : TCriterionDef{C::Customer, "客  户", "所有客户"},
                  {C::Brand, "品  牌", "所有品牌"}, {C::Category, "类  别", "所有类别"}, {C::Color, "颜色", "不分颜色"},
                  {C::Code, "款号", ""}};
    s.Params = {P("@Begin", C::Begin, F::DayStart), P("@End", C::End, F::DayEnd),
                purchase ? P("@VendorId", C::Vendor, F::Int) : P("@CustomerId", C::Customer, F::Int),
                P("@BrandId", C::Brand, F::Int), P("@ColorId", C::Color, F::Int),
                P("@CInvCCode", C::Category, F::CategoryCode), P("@CInvCode", C::Code, F::Text)};
    TFieldArr cols;
    if (purchase)
        cols = {Col("单据类型", "单据类型", 80), Col("ddate", "单据日期", 80), Col("ccode", "单据编号", 100),
                Col("cVenName", "供应商", 120), Col("cinvcode", "款号", 90), Col("ColorName", "颜色", 60),
                Col("iNum", "数量", 50), Col("iPrice", "单价", 70), Col("iMoney", "金额", 70), Col("MemoText", "备注", 120)};
    else
        cols = {Col("单据类型", "单据类型", 60), Col("ddate", "单据日期", 70), Col("ccode", "单据编号", 100),
                Col("CStoName", "商场名称", 120), Col("cCusShortName", "客户名称", 120), Col("cinvcode", "款号", 90),
                Col("iNum", "数量", 50), Col("ColorName", "颜色", 50), Col("iPrice", "价格", 50), Col("iBMoney", "金额", 60),
                Col("iDiscount", "折扣", 50), Col("RealPrice", "折后价", 60), Col("iDisMoney", "折后金额", 60),
                Col("iMoney", "金额", 60), Col("RealDiscount", "实际折扣", 60), Col("VipCardId", "会员卡号", 90),
                Col("MemoText", "备注", 90)};
    // The sales-order detail leaves its discount fields out of the footer as well. The
    // purchase-order detail uses the purchase default.
    TReportTab detail = Detail("明细表", purchase ? "usp_PurOrder_ReportDetail;1" : "usp_SellOrder_ReportDetail;1", cols,
                               {{"", purchase ? "TfrmPurOrder" : "TfrmSellOrder", purchase ? rights::PurchaseOrder : rights::SalesOrder}},
                               purchase ? kPurExcluded : std::vector<std::string>{"ColorID", "iPrice", "idiscount", "RealDiscount"});
    detail.PrintTitle = purchase ? "采购订单明细表" : "销售订单明细表";
    // The summary is tab 0 here and drills into tab 1, the detail. Both kinds use the same
    // dictionary, CGDDHZ.
    s.Tabs = {Summary("汇总表", purchase ? "usp_PurOrder_ReportSummary;1" : "usp_SellOrder_ReportSummary;1", "CGDDHZ",
                      {"cinvcode", "colorid"}, 1),
              detail};
    s.PrintTitle = purchase ? "采购订单汇总表" : "销售订单汇总表";
    s.PrintTopFile = "Report/默认格式打印/通用报表.rtf";
    // The empty items hold header positions. Purchases leave the middle slot empty and sales the
    // first.
    if (purchase)
        s.PrintItems = {{"供应商：", {C::Vendor}}, {"", {}}, {"起日期：", {C::Begin, C::End}}};
    else
        s.PrintItems = {{"", {}}, {"客户：", {C::Customer}}, {"起日期：", {C::Begin, C::End}}};
    // Only the sales label starts with a space.
    s.PrintEndLabel = purchase ? "止日期：" : " 止日期：";
    return s;
}

TReportDef PayReport()
{
    TReportDef s;
    s.ClassName = "TfrmPayReportList";
    s.Caption = "应付款报表";
    s.LayoutSection = "PayReportList";
    s.Right = rights::PayablesReport;
    // A single list tab. The vendor box has no all-vendors text, and NeedsParty with its text asks
    // for a vendor to be chosen.
    s.Criteria = {{C::Vendor, "供应商", ""}, {C::Begin, "日期", ""}, {C::End, "到", ""},
                  {C::IncludeCash, "", "", "包含现结单据"}};
    // "@IncludePay0" goes as a Boolean from the 包含现结单据 box, through the Flag form.
    s.Params = {P("@Begin", C::Begin, F::DayStart), P("@End", C::End, F::DayEnd), P("@VendorID", C::Vendor, F::Int),
                P("@IncludePay0", C::IncludeCash, F::Flag)};
    TReportTab t = List("应付款报表", "usp_Pay_ReportList;1",
                        {Col("bt", "单据类型", 70), Col("ddate", "单据日期", 70), Col("ccode", "单据编号", 120),
                         Col("FK", "付款金额", 68), Col("YF", "购货金额", 68), Col("YT", "退货金额", 68), Col("JC", "应付金额", 80),
                         Col("iPay", "款项说明", 120), Col("cUserName", "经手人", 60), Col("iNum", "数量", 60)});
    // The amount due JC and the payment text iPay are left out of the footer.
    t.FooterExcluded = {"iPay", "JC"};
    // The document type is read from the bt field. The entries carry a fourth value of false, and
    // negative JC values are marked red.
    t.TypeField = "bt";
    t.Documents = {{"采购入库", "TfrmPurchase", rights::Purchase, false}, {"采购退货", "TfrmPurBack", rights::PurchaseReturn, false}};
    t.RedWhenNegative = "JC";
    t.NeedsParty = true;
    t.NeedsPartyText = "请选择供应商!";
    s.Tabs = {t};
    s.CanPrint = false;
    s.VerticalExport = false;
    return s;
}

TReportDef CashReport()
{
    TReportDef s;
    s.ClassName = "TfrmCashReport";
    s.Caption = "现金流水帐汇总表";
    s.LayoutSection = "CashReport";
    s.Right = rights::CashBookSummary;
    s.Criteria = {{C::Begin, "日期", ""}, {C::End, "至", ""}};
    // "@Summary" is fixed to empty text, so no box feeds it.
    s.Params = {P("@Begin", C::Begin, F::DayStart), P("@End", C::End, F::DayEnd), Fixed("@Summary", "")};
    TReportTab t = List("现金流水帐", "usp_Cash_ReportList;1",
                        {Col("ddate", "单据日期", 70), Col("ccode", "单据编号", 80), Col("SR", "收入金额", 68),
                         Col("ZC", "支出金额", 68), Col("JC", "结存金额", 68), Col("cSummary", "摘要说明", 100),
                         Col("cUserName", "经手人", 50), Col("cBankname", "帐号", 60), Col("CheckNo", "票号", 60),
                         Col("cMemo", "备注", 150)});
    // Only the balance JC is left out of the footer.
    t.FooterExcluded = {"JC"};
    s.Tabs = {t};
    s.CanPrint = false;
    s.VerticalExport = false;
    return s;
}

TReportDef ReceivablesReport()
{
    TReportDef s;
    s.ClassName = "TfrmRecieveReport";
    s.CustomerPicker = true;
    s.Caption = "应收款报表";
    s.LayoutSection = "RecieveReport";
    s.Right = rights::ReceivablesReport;
    // The report itself has no parameter list; each tab sends its own.
    s.Criteria = {{C::Begin, "日期", ""}, {C::End, "至", ""}, {C::Customer, "客户", "所有客户"}};
    s.PartyOnlyOnTab = true;
    TReportTab summary = List("汇总表", "usp_Recieve_ReportSummary;1",
                              {Col("CCusShortName", "客户名称", 120), Col("IBMoney", "期初余额", 60),
                               Col("ISellMoney", "本期货款|销售", 60), Col("ISellBackMoney", "本期货款|退货", 60),
                               Col("IMoney", "本期收款|合计", 60), Col("ICashMoney", "本期收款|现金", 60),
                               Col("IBankMoney", "本期收款|银行", 60), Col("CBankName", "本期收款|账号", 60),
                               Col("ITicketMoney", "本期收款|代金卷", 60), Col("ICardMoney", "本期收款|储值卡", 60),
                               Col("IPileMoney", "本期收款|积分折现", 60), Col("IEMoney", "期末余额", 60),
                               Col("iNum", "本期数量", 60)});
    // The summary sends no customer at all and fixes "@IsOnlyActive" to False, so the customer box
    // affects only the statement.
    summary.Params = {P("@Begin", C::Begin, F::DayStart), P("@End", C::End, F::DayEnd), Fixed("@IsOnlyActive", "False")};
    TReportTab statement = List("明细表(对账单)", "usp_Recieve_ReportList;1",
                                {Col("ddate", "单据日期", 70), Col("bt", "单据类型", 75), Col("ccode", "单据编号", 100),
                                 Col("CSummary", "摘要", 100), Col("IEMoney", "期末余额", 80),
                                 Col("ISellMoney", "本期货款|销售", 70), Col("ISellBackMoney", "本期货款|退货", 70),
                                 Col("IMoney", "本期收款|收款合计", 80), Col("ICashMoney", "本期收款|现金", 70),
                                 Col("IBankMoney", "本期收款|银行", 70), Col("CBankName", "本期收款|账号", 70),
                                 Col("ITicketMoney", "本期收款|代金卷", 70), Col("ICardMoney", "本期收款|储值卡", 70),
                                 Col("IPileMoney", "本期收款|积分折现", 70), Col("cUserName", "经手人", 60),
                                 Col("iNum", "数量", 60)});
    // The statement sends the customer and fixes "@IncludePay0" to True. NeedsParty stops the
    // query without a customer.
    statement.Params = {P("@Begin", C::Begin, F::DayStart), P("@End", C::End, F::DayEnd),
                        P("@CustomerID", C::Customer, F::Int), Fixed("@IncludePay0", "True")};
    statement.NeedsParty = true;
    statement.NeedsPartyText = "明细表必需要选择一个客户！";
    statement.FooterExcluded = {"IEMoney"};
    // The statement of one customer: its name heads the page.
    statement.PrintTitle = "应收款明细表(对账单)";
    statement.PrintItems = {{"客户：", {C::Customer}}, {" 起日期：", {C::Begin}}, {"止日期：", {C::End}}};
    s.Tabs = {summary, statement};
    s.PrintTitle = "应收款汇总表";
    s.PrintItems = {{" 起日期：", {C::Begin}}, {"止日期：", {C::End}}};
    // With PrintTab 0 the summary tab prints the report title, while the statement prints its own.
    s.PrintTab = 0;
    s.VerticalExport = false;
    return s;
}

TReportDef TakingsReport()
{
    TReportDef s;
    s.ClassName = "TfrmRecieveSummary";
    s.Caption = "商场收款汇总表";
    s.LayoutSection = "RecieveSummaey";
    s.Right = rights::StoreTakings;
    // ScriptCall sends this report down the SQL route, with the script name
    // recieve-get-report-store in the place of a procedure.
    s.ScriptCall = true;
    s.Criteria = {{C::Begin, "起日期", ""}, {C::End, "止日期", ""}, {C::Store, "商场", "所有商场"},
                  {C::SumType, "", "", "收款明细|按日汇总|按商场汇总|按日分商场汇总"}};
    // The summary type box is sent as "@SumType" through the Int form.
    s.Params = {P("@begin", C::Begin, F::DayStart), P("@end", C::End, F::DayEnd), P("@StoreId", C::Store, F::Int),
                P("@SumType", C::SumType, F::Int)};
    s.Tabs = {List("商场收款汇总表", "recieve-get-report-store",
                   {Col("CStoName", "商场名称", 120), Col("DDate", "日期", 75), Col("BT", "类型", 90),
                    Col("CCode", "单据号/会员号", 120), Col("CUserName", "操作员", 70), Col("ISellMoney", "应收金额", 60),
                    Col("ICashMoney", "收款详情|现金", 60), Col("IBankMoney", "收款详情|电子支付", 60),
                    Col("CBankName", "收款详情|收单机构", 60), Col("ITicketMoney", "收款详情|代金卷", 60),
                    Col("ICardMoney", "收款详情|储值消费", 60), Col("IPileMoney", "收款详情|积分折现", 60),
                    Col("iNum", "数量", 60)})};
    s.PrintTitle = "商场收款汇总表";
    s.PrintItems = {{" 起日期：", {C::Begin}}, {"止日期：", {C::End}}};
    s.PrintTab = 0;
    s.VerticalExport = false;
    return s;
}

TReportDef CardDetailReport()
{
    TReportDef s;
    s.ClassName = "TfrmRecieveCardDetail";
    s.Caption = "收款分类明细";
    s.LayoutSection = "RecieveCardDetail";
    s.Right = rights::StoreTakings;
    s.ScriptCall = true;
    s.Criteria = {{C::Begin, "起日期", ""}, {C::End, "止日期", ""}};
    // The store is fixed to "0" and no store box is offered.
    s.Params = {P("@begin", C::Begin, F::DayStart), P("@end", C::End, F::DayEnd), Fixed("@StoreId", "0")};
    const char* const captions[] = {"储值卡", "代金券", "会员扣分折现", "银行刷卡"};
    const TFieldArr columns[] = {{Col("CardId", "储值卡号", 120), Col("IMoney", "金额", 80)},
                                 {Col("TicketNum", "代金券号", 120), Col("IMoney", "金额", 80)},
                                 {Col("VipCardId", "会员编号", 120), Col("IMoney", "金额", 80), Col("IPile", "减掉积分", 80)},
                                 {Col("CBankName", "银行", 120), Col("IMoney", "金额", 80)}};
    // Four list tabs share one script. Tab i shows reply set i, and every tab after the first is
    // marked SharedCall.
    for (int i = 0; i < 4; ++i) {
        TReportTab t = List(captions[i], "recieve-get-card-detail", columns[i]);
        t.SetIndex = i;
        t.SharedCall = i > 0;
        s.Tabs.push_back(t);
    }
    s.CanPrint = false;
    s.VerticalExport = false;
    return s;
}

// ---- the stock reports

// "icprice" is also the cost price "iCPrice", whose sum says nothing.
const std::vector<std::string> kStockExcluded = {"ColorID", "iPrice", "icprice", "DefaultDiscount", "DefaultPrice"};

TReportDef StockSummaryReport()
{
    TReportDef s;
    // Days offers 0 to 10 and carries its own not-an-integer message. The History box supplies the
    // date for StockHistoryTab.
    s.ClassName = kStockSummaryClass;
    s.Caption = "库存汇总表";
    s.LayoutSection = "RealTimeReport";
    s.Right = rights::StockSummary;
    s.Criteria = {{C::Store, "仓库", "所有仓库(商场)"}, {C::Brand, "品牌", "所有品牌"}, {C::Category, "类别", "所有类别"},
                  {C::Season, "季节", "所有季节"}, PartOfCode(), {C::Name, "名称", ""},
                  {C::Days, "天数", "", "0|1|2|3|4|5|6|7|8|9|10", "\"天数\"中输入的不是整数，请重新输入！"},
                  {C::History, "历史库存日期", ""}, {C::Group, "", "", "按款号分组显示"},
                  {C::QuickFill, "", "", "使用快速查询"}};
    for (TCriterionDef& c : s.Criteria)
        if (c.Kind == C::Days) c.Hint = "近期销售天数，为0时不计算";
    // Parameter order: store, brand, code, category id, name, season. The per-store tab copies
    // this list, so index 0 must stay the store.
    s.Params = {P("@AStoreID", C::Store, F::Int), P("@ABrandID", C::Brand, F::Int), P("@AcInvCode", C::Code, F::Text),
                P("@AcInvCCode", C::Category, F::CategoryId), P("@AcInvName", C::Name, F::Text),
                P("@AcSeason", C::Season, F::Text)};
    const std::vector<TRowMenuItem> menu = {{"显示照片...", TRowAction::Photo},
                                            {"查看分仓库存情况", TRowAction::StoreStock},
                                            {"查看该款式库存明细表", TRowAction::Ledger},
                                            {"", TRowAction::Separator},
                                            {"仅显示有数据的尺码列", TRowAction::None},
                                            {"显示所有尺码列", TRowAction::None}};
    // No drill target. A double click runs menu item 2, 查看该款式库存明细表. Three columns stay frozen.
    TReportTab current = Summary("库存汇总表", "usp_OnHand_SelectSummary;1", "core_onhand", {"cinvcode", "colorid"}, -1,
                                 kStockExcluded);
    current.RowMenu = menu;
    current.DblClickItem = 2;
    current.Frozen = 3;
    // Pivots per store as well. Only ColorId is left out of its footer, and it sends the copied
    // parameters with the store fixed.
    TReportTab perStore = Summary("分仓库存明细", "usp_OnHand_SelectSummary;1", "Core_OnHandSimple",
                                  {"cinvcode", "colorid", "StoreId"}, -1, {"ColorId"});
    perStore.Params = s.Params;
    perStore.Params[0] = Fixed("@AStoreID", "-100");   // one row per store, whatever store is chosen
    // No procedure is named and no parameters are given.
    TReportTab oneCode = Summary("单款分仓库存查询(不分颜色)", "", "Core_OnHandSimpleNoColor", {"StoreId"}, -1, {});
    s.Tabs = {current, perStore, oneCode};
    s.QueryCaption = "查询库存";
    // ClerkOwnStore is read by the window. The print header prints today as its 日期.
    s.ClerkOwnStore = true;
    s.PrintTitle = "库 存 汇 总 表";
    s.PrintItems = {{"品牌：", {C::Brand}}, {"仓库：", {C::Store}}, {"日期：", {C::End}}};
    s.PrintToday = true;
    s.PrintTab = 0;
    return s;
}

// The historic stock of the stock summary: its own call into the summary tab.
TReportTab StockHistoryCall()
{
    // A separate tab because its parameter names differ from the live summary's. @EndDate goes in
    // the dotted format from the History box, and "@StockType" is fixed to "0".
    TReportTab t = Summary("库存汇总表", "usp_Stock_EndDate;1", "core_onhand", {"cinvcode", "colorid"}, -1, kStockExcluded);
    t.Params = {P("@EndDate", C::History, F::DotDate), P("@StoreId", C::Store, F::Int), P("@BrandId", C::Brand, F::Int),
                P("@InvCode", C::Code, F::Text), P("@InvCCode", C::Category, F::CategoryId),
                P("@Invname", C::Name, F::Text), P("@SeasonName", C::Season, F::Text), Fixed("@StockType", "0")};
    return t;
}

TReportDef StockLedgerReport()
{
    TReportDef s;
    s.ClassName = kStockLedgerClass;
    s.Caption = "库存明细表";
    s.LayoutSection = "StockReportDetail";
    s.Right = rights::StockDetail;
    s.Criteria = {{C::Code, "款号", ""}, {C::Color, "颜色", "不分颜色"}, {C::Store, "仓库", "所有仓库(商场)"},
                  {C::End, "截止日期", ""}};
    // The code goes untrimmed (RawText) and the end date in the dotted format. NeedsCodeText is
    // the message shown when no code is given.
    s.Params = {P("@EndDate", C::End, F::DotDate), P("@cInvCode", C::Code, F::RawText), P("@StoreId", C::Store, F::Int),
                P("@ColorId", C::Color, F::Int)};
    // Six document types are read from BType, each opening its bill window behind its own right.
    TReportTab t = Detail("库存明细表", "usp_Stock_Detail;1",
                          {Col("BType", "单据类型", 90), Col("ddate", "单据日期", 90), Col("ccode", "单据编号", 130),
                           Col("cStoName", "仓库", 130), Col("VCS", "供应商/客户/仓库", 140), Col("ColorName", "颜色", 80),
                           Col("iNum", "数量", 70)},
                          {{"销售单", "TfrmSell", rights::Sale, false}, {"销售退货", "TfrmSellBack", rights::SalesReturn, false},
                           {"采购入库", "TfrmPurchase", rights::Purchase, false}, {"采购退货", "TfrmPurBack", rights::PurchaseReturn, false},
                           {"调拨单", "TfrmAdjust", rights::Transfer, false}, {"损溢单", "TfrmCheckInv", rights::GainLoss, false}});
    t.TypeField = "BType";
    s.Tabs = {t};
    s.NeedsCodeText = "必需输入款号！";
    s.ClerkOwnStore = true;
    s.CanPrint = false;
    s.PrintDisabled = true;
    s.VerticalExport = false;
    return s;
}

TReportDef StockByStoreReport()
{
    TReportDef s;
    s.ClassName = "TfrmRealtimeStockStore";
    s.Caption = "分仓库存汇总表";
    s.LayoutSection = "RealTimeStockStore";
    s.Right = rights::StoreStockSummary;
    s.Criteria = {{C::Brand, "品牌", "所有品牌"}, {C::Category, "类别", "所有类别"}, PartOfCode(),
                  {C::Name, "名称", ""}, {C::Season, "季节", ""}};
    s.Params = {P("@BrandId", C::Brand, F::Int), P("@CInvCode", C::Code, F::Text), P("@CInvCCode", C::Category, F::CategoryId),
                P("@CInvName", C::Name, F::Text), P("@Season", C::Season, F::Text)};
    // A store matrix tab, built by hand: it has no columns, dictionary or pivot keys, and its
    // field rights come from realtimestock.
    TReportTab t;
    t.Caption = "分仓库存汇总表";
    t.Kind = TTabKind::StoreMatrix;
    t.FieldPermissions = "realtimestock";
    t.Proc = "usp_OnHand_SummaryStore;1";
    t.FooterExcluded = {"ColorID", "iPrice", "iCPrice", "DefaultDiscount"};
    s.Tabs = {t};
    s.CanPrint = false;
    s.VerticalExport = false;
    return s;
}

TReportDef PssReport()
{
    TReportDef s;
    s.ClassName = "TfrmReportPSS";
    s.Caption = "进销存汇总表";
    s.LayoutSection = "ReportPSS";
    s.Right = rights::PurchaseSellStock;
    // The colour box lists 所有颜色 here rather than 不分颜色.
    s.Criteria = {{C::Begin, "起日期", ""}, {C::End, "止日期", ""}, {C::Store, "仓  库", "所有仓库(商场)"},
                  {C::Brand, "品  牌", "所有品牌"}, {C::Category, "类  别", "所有类别"}, {C::Color, "颜  色", "所有颜色"},
                  {C::Season, "季  节", ""}, PartOfCode("款  号"), {C::Name, "名  称", ""},
                  {C::NoColor, "", "", "汇总时不分颜色"}, {C::Group, "", "", "分组显示"}};
    // The colour box and "汇总时不分颜色" reach the service.
    s.Params = {P("@BeginDate", C::Begin, F::DotDate), P("@EndDate", C::End, F::DotDate), P("@StoreId", C::Store, F::Int),
                P("@BrandId", C::Brand, F::Int), P("@NoColor", C::NoColor, F::Bit), P("@CInvcode", C::Code, F::RawText),
                P("@CInvname", C::Name, F::RawText), P("@CInvCCode", C::Category, F::CategoryId),
                P("@CSeason", C::Season, F::RawText), P("@ColorId", C::Color, F::Int)};
    // The first tab goes through the procedure route, and the second through the script
    // report-stock-pss2, since only it sets ScriptCall.
    TReportTab stock = Summary("仅库存含尺码", "usp_Stock_Pss;1", "Stock-PSS", {"cinvcode", "colorid"}, -1, {"ColorID"});
    TReportTab moves = Summary("进销存全部显示尺码", "report-stock-pss2", "Core_Stock_PSS2", {"cinvcode", "colorid"}, -1,
                               {"ColorID"});
    // Each block pairs a block key with the value field that ShapeSummary pivots for it. Four
    // blocks mean four pivot passes over the size rows.
    moves.Blocks = {{"5", "Qckc"}, {"6", "Bqrk"}, {"7", "Bqck"}, {"8", "Qmkc"}};
    moves.ScriptCall = true;
    moves.PrintTitle = "进 销 存 汇 总 表（全部显示尺码）";
    // Both tabs freeze their first four columns.
    stock.Frozen = moves.Frozen = 4;
    s.Tabs = {stock, moves};
    s.ClerkOwnStore = true;
    // GroupOnceFields names the fields printed once per group.
    s.GroupOnceFields = {"Ssrq", "CInvcode", "CInvname"};
    s.PrintTitle = "进 销 存 汇 总 表";
    s.PrintItems = {{"仓库(商场)：", {C::Store}}, {"", {}}, {"起日期：", {C::Begin, C::End}}};
    s.PrintEndLabel = " 止日期：";
    s.PrintTab = 0;
    return s;
}

TReportDef OverStockReport()
{
    TReportDef s;
    s.ClassName = "TfrmReportOverStock";
    s.Caption = "滞销品种分析";
    s.LayoutSection = "ReportOverStock";
    s.Right = rights::SlowSellers;
    // The overstock days offer fixed choices, with a required message and a note.
    s.Criteria = {{C::Store, "仓库", "所有仓库(商场)"}, {C::Brand, "品牌", "所有品牌"},
                  {C::Days, "积压天数", "", "10|20|30|60|90|180", "请输入“积压天数”！"}};
    s.Criteria.back().Note = "已经有多少天没销售了";
    s.Params = {P("@StoreId", C::Store, F::Int), P("@BrandId", C::Brand, F::Int), P("@Days", C::Days, F::Int)};
    TReportTab t = Summary("滞销品种", "usp_OnHand_OverStock;1", "Core_OverStock", {"CInvCode", "ColorId"}, -1);
    // A double click runs item 0, 查看分仓库存情况. StoreStockAllOnly and LedgerToday are read by the
    // window.
    t.RowMenu = {{"查看分仓库存情况", TRowAction::StoreStock}, {"查看该款式库存明细表", TRowAction::Ledger},
                 {"", TRowAction::Separator}, {"打印", TRowAction::None}, {"导出", TRowAction::Export}};
    t.DblClickItem = 0;
    s.Tabs = {t};
    s.StoreStockAllOnly = true;
    s.LedgerToday = true;
    s.CanPrint = false;
    s.VerticalExport = false;
    return s;
}

TReportDef SellTopReport()
{
    TReportDef s;
    s.ClassName = "TfrmSellTop";
    s.Caption = "综合销售报表";
    s.AuditedSalesNote = true;
    s.LayoutSection = "SellTop";
    s.Right = rights::SalesAnalysis;
    s.Criteria = {{C::Begin, "起日期", ""}, {C::End, "止日期", ""}, {C::Store, "仓库", "所有仓库(商场)"},
                  {C::Customer, "客  户", "所有客户"}, {C::Brand, "品牌", "所有品牌"}, {C::Category, "类  别", "所有类别"},
                  {C::Season, "季  节", ""}, {C::Area, "类  型", "所有类型客户"}};
    s.Params = {P("@Begin", C::Begin, F::DayStart), P("@End", C::End, F::DayEnd), P("@StoreId", C::Store, F::Int),
                P("@CustomerId", C::Customer, F::Int), P("@BrandId", C::Brand, F::Int),
                P("@CInvCCode", C::Category, F::CategoryId), P("@Season", C::Season, F::Text),
                P("@CArCode", C::Area, F::AreaId)};
    // Each tab gets a copy of the report's parameters plus a fixed "@Tag", so tabs sharing
    // usp_Sell_Top or usp_Sell_Analyze differ only by tag. 营业员业绩, for example, sends @Tag 3.
    auto tab = [&s](const char* caption, const char* proc, int tag, TFieldArr cols) {
        TReportTab t = List(caption, proc, std::move(cols));
        t.Params = s.Params;
        t.Params.push_back({"@Tag", C::Summary, F::Int, std::to_string(tag), true});
        return t;
    };
    const TFieldAttrib num = Col("INum", "销售数量", 70), money = Col("IMoney", "销售金额", 80),
                       tagMoney = Col("IBMoney", "吊牌金额", 80);
    // The gross profit tab is tag 4 of usp_Sell_Top and carries its own right, GrossProfit.
    TReportTab profit = tab("毛利润表", "usp_Sell_Top;1", 4,
                            {Col("CInvCode", "款号", 100), Col("CInvName", "货品名称", 140), num, money,
                             Col("ICMoney", "成本金额", 80), Col("IPMoney", "毛利润", 80)});
    profit.Right = rights::GrossProfit;
    TReportTab restock = List("补货情况查询", "usp_Sell_Buhuo;1",
                              {Col("CInvCode", "款号", 100), Col("CInvName", "名称", 140), Col("INum", "数量", 70),
                               Col("IMoney", "金额", 80), Col("CS", "发货次数", 70)});
    // The restock tab has its own three parameters, so only the customer and dates reach
    // usp_Sell_Buhuo. Its shipment count CS is left out of the footer.
    restock.Params = {P("@CustomerId", C::Customer, F::Int), P("@Begin", C::Begin, F::DayStart),
                      P("@End", C::End, F::DayEnd)};
    restock.FooterExcluded = {"CS"};
    restock.RowMenu = {{"销售报表", TRowAction::SalesReport}};
    restock.DblClickItem = 0;
    s.Tabs = {tab("销售排行榜", "usp_Sell_Top;1", 0, {Col("CInvCode", "款号", 100), Col("CInvName", "名称", 140), num, money, tagMoney}),
              tab("商场销售汇总", "usp_Sell_Analyze;1", 1, {Col("CStoName", "商场名称", 140), num, money, tagMoney}),
              tab("客户销售汇总", "usp_Sell_Analyze;1", 2, {Col("CCusName", "客户名称", 140), num, money, tagMoney}),
              tab("营业员业绩", "usp_Sell_Analyze;1", 3, {Col("EmployName", "营业员姓名", 100), num, money}),
              profit,
              tab("会员消费", "usp_Sell_Analyze;1", 5,
                  {Col("VipCardId", "会员编号", 100), Col("VipName", "姓名", 80), Col("VipTelphone", "电话", 100),
                   Col("Mobile", "手机", 100), Col("INum", "消费数量", 70), Col("IMoney", "消费金额", 80)}),
              restock};
    s.CanPrint = false;
    s.PrintDisabled = true;
    s.VerticalExport = false;
    return s;
}

TReportDef DispatchReport()
{
    TReportDef s;
    s.ClassName = "TfrmFahuoDetail";
    s.Caption = "发货情况汇总表";
    s.LayoutSection = "FaHuoDetail";
    // No right is set for this report. The type box is a drop-down with two choices.
    s.Criteria = {{C::Begin, "起日期", ""}, {C::End, "止日期", ""}, {C::Brand, "品  牌", "所有品牌"},
                  {C::Season, "季  节", ""}, PartOfCode("款  号"), {C::SumType, "类  型", "", "调拨发货|销售发货"}};
    s.Criteria.back().DropDown = true;
    s.Params = {P("@BeginDate", C::Begin, F::DayStart), P("@EndDate", C::End, F::DayEnd), P("@Season", C::Season, F::Text),
                P("@BrandId", C::Brand, F::Int), P("@CInvCode", C::Code, F::RawText)};
    TReportTab t;
    t.Caption = "发货情况汇总表";
    t.Kind = TTabKind::PartyMatrix;
    // Proc holds two procedure names separated by "|". The tab is a party matrix with
    // EmptyCellsInfo on.
    t.Proc = "usp_Adjust_StoreDetail;1|usp_sell_CustomerDetail;1";
    t.EmptyCellsInfo = true;
    s.Tabs = {t};
    s.PrintTitle = "发货情况汇总表";
    s.PrintItems = {{"", {}}, {"", {}}, {"起日期：", {C::Begin, C::End}}};
    s.PrintEndLabel = " 止日期：";
    s.PrintTab = 0;
    s.VerticalExport = false;
    return s;
}

TReportDef OrderCompareReport(bool purchase)
{
    TReportDef s;
    s.ClassName = purchase ? "TfrmReportDDRKDB" : "TfrmReportDDXSDB";
    s.Caption = purchase ? "采购订单与入库差异对比表" : "销售订单与销售单差异对比表";
    s.LayoutSection = purchase ? "reportDDRKDB" : "reportDDXSDB";
    s.Right = purchase ? rights::OrderAgainstReceipts : rights::OrderAgainstSales;
    // Each number of a list is bound by the service on its own.
    if (purchase) {
        TCriterionDef order{C::Code, "采购订单号", ""};
        order.Items = [](TStrings& codes) { TDalPurOrder().GetCodeList(codes); };
        order.Picker = "TfrmPurOrderList";
        order.Name = "OrderCCode";
        s.Criteria = {order};
        // The order number goes untrimmed (RawText) as "@OrderCCode".
        s.Params = {P("@OrderCCode", C::Code, F::RawText)};
    } else {
        const char* const hint = "如有多个单号，请用小写逗号(,)隔开";
        TCriterionDef orders{C::Code, "销售订单号", ""};
        orders.Required = "请输入销售订单号！没有销售订单号无法对比！";
        orders.Picker = "TfrmSelSellOrder";
        orders.Name = "edtOCode";
        orders.Hint = hint;
        TCriterionDef sales{C::BillCodes, "销售单号", ""};
        sales.Required = "请输入销售单号！没有销售单号无法对比！";
        sales.Name = "edtPCode";
        sales.Hint = hint;
        s.Criteria = {orders, sales};
        // The two comma-separated lists go untrimmed as "@string" and "@str2".
        s.Params = {P("@string", C::Code, F::RawText), P("@str2", C::BillCodes, F::RawText)};
    }
    TReportTab t = Summary(purchase ? "采购订单与入库差异" : "销售订单与销售单差异", purchase ? "DDRKDB;1" : "DDXSDB;1",
                           "DDRKDB", {"cinvcode", "colorid"}, -1, {"ColorID"});
    // Three blocks, keyed 3, 4 and 5, each pivoting its own quantity field into the summary.
    t.Blocks = {{"3", "inum3"}, {"4", "inum4"}, {"5", "INum"}};
    t.Frozen = 3;
    s.Tabs = {t};
    // Only the purchase comparison sets NeedsCodeText. The sales comparison relies on its Required
    // texts.
    if (purchase) s.NeedsCodeText = "请选择一个订单号！";
    s.PrintTitle = s.Caption;
    s.PrintTab = 0;
    s.VerticalExport = false;
    return s;
}

// ---- the customers' shops: one tab per kind of result, chosen by a radio group instead of a tab bar

TReportDef CusStockReport()
{
    TReportDef s;
    s.ClassName = kCusStockClass;
    s.Caption = "客户库存分析";
    s.LayoutSection = "CusStockReport";
    s.Right = rights::StockSummary;
    s.Criteria = {{C::End, "库存日期", ""},       {C::Customer, "客户", "所有客户"}, {C::Category, "类别", "所有类别"},
                  {C::Season, "季  节", ""},       {C::Code, "款号", ""},          {C::Brand, "品牌", "所有品牌"},
                  {C::Color, "颜色", "不分颜色"}};
    // Only the per-customer tab adds the colour; the other two tabs send the report's six
    // parameters.
    s.Params = {P("@ACustomerId", C::Customer, F::Int), P("@ABrandId", C::Brand, F::Int), P("@AEndDate", C::End, F::Date),
                P("@AInvC", C::Category, F::CategoryId),  P("@ASeason", C::Season, F::Text),
                P("@AcInvCode", C::Code, F::Text)};
    const std::vector<std::string> excluded = {"Colorid", "iPrice"};
    // The per-customer tab pivots on customer and colour with one block, so one summary row per
    // customer carries the size cells.
    TReportTab byCustomer = Summary("客户库存分布", "usp_cm_CusStock_Select3;1", "csk-stock2", {"customerid", "colorid"}, -1,
                                    excluded);
    byCustomer.Params = s.Params;
    byCustomer.Params.push_back(P("@AColorId", C::Color, F::Int));
    byCustomer.Blocks = {{"5", "INum"}};
    s.Tabs = {Summary("库存明细", "usp_cm_CusStock_Select;1", "csk-stock", {"cinvcode", "colorid"}, -1, excluded),
              Summary("库存明细不分色", "usp_cm_CusStock_Select2;1", "csk-stock1", {"cinvcode"}, -1, excluded), byCustomer};
    s.CanPrint = false;
    s.VerticalExport = false;
    return s;
}

TReportDef CusSellReport()
{
    TReportDef s;
    s.ClassName = kCusSellClass;
    s.Caption = "客户销售分析";
    s.LayoutSection = "CusSellReport";
    s.Right = rights::SalesAnalysis;
    // No tab names a procedure. Tab order matches the kinds of CusSaleLines: 0 goods and colour, 1
    // goods, 2 customer, 3 ranked goods.
    s.ScriptCall = true;
    s.Criteria = {{C::Begin, "日  期", ""},       {C::End, "到", ""},   {C::Customer, "客户", "所有客户"},
                  {C::Category, "类别", "所有类别"}, {C::Season, "季  节", ""}, {C::Code, "款号", ""},
                  {C::Brand, "品牌", "所有品牌"}};
    const std::vector<std::string> excluded = {"Colorid", "iPrice"};
    TReportTab byCustomer = Summary("客户销售排行榜", "", "csk-stock2", {"customerid"}, -1, excluded);
    // Only the customer ranking pivots a block, keyed 3.
    byCustomer.Blocks = {{"3", "INum"}};
    s.Tabs = {Summary("销售明细", "", "cussellreport", {"cinvcode", "colorid"}, -1, excluded),
              Summary("销售明细不分色", "", "csk-stock1", {"cinvcode"}, -1, excluded), byCustomer,
              Summary("款式销售排行榜", "", "cs-inv", {"cinvcode"}, -1, excluded)};
    s.CanPrint = false;
    s.VerticalExport = false;
    return s;
}

TReportDef CusProfitReport()
{
    TReportDef s;
    s.ClassName = kCusProfitClass;
    s.Caption = "客户毛利润分析";
    s.LayoutSection = "CusReportProfit";
    s.Right = rights::GrossProfit;
    s.Criteria = {{C::Begin, "日期", ""}, {C::End, "到", ""}, {C::Customer, "客户", "所有客户"}};
    // "@Flag" follows the kind and the customer; the window fills it in at each query.
    s.Params = {P("@begindate", C::Begin, F::Date), P("@enddate", C::End, F::Date), P("@customerid", C::Customer, F::Int)};
    const std::vector<std::string> excluded = {"Colorid", "iPrice"};
    // Tab 1, the summary, is the kind that CusProfitFlag maps to 1. Both tabs call
    // usp_cm_selectProfit and have no pivot keys.
    s.Tabs = {Summary("客户毛利润明细表", "usp_cm_selectProfit;1", "cusProfitDetail", {}, -1, excluded),
              Summary("客户毛利润汇总表", "usp_cm_selectProfit;1", "cusProfit", {}, -1, excluded)};
    s.CanPrint = false;
    s.VerticalExport = false;
    return s;
}

}  // namespace

const std::vector<TReportDef>& ReportDefs()
{
    // Built once, on first call, as a function-local static. The pointers that FindReportDef
    // returns stay valid for the rest of the program.
    static const std::vector<TReportDef> defs = {PurchaseReport(),       PurBackReport(),        SellReport(),
                                                   StockMoveReport(true),  StockMoveReport(false), OrderReport(true),
                                                   OrderReport(false),     PayReport(),            CashReport(),
                                                   ReceivablesReport(),    TakingsReport(),        CardDetailReport(),
                                                   StockSummaryReport(),   StockLedgerReport(),    StockByStoreReport(),
                                                   PssReport(),            OverStockReport(),      SellTopReport(),
                                                   DispatchReport(),       OrderCompareReport(true),
                                                   OrderCompareReport(false), CusStockReport(),
                                                   CusSellReport(),        CusProfitReport()};
    return defs;
}

const TReportTab& StockHistoryTab()
{
    // Built once, like the report list, so the returned reference stays valid.
    static const TReportTab tab = StockHistoryCall();
    return tab;
}

const TReportDef* FindReportDef(const std::string& className)
{
    // Matches class names regardless of case with strcasecmp. The first match wins, and null is
    // returned when none matches.
    for (const TReportDef& s : ReportDefs())
        if (strcasecmp(s.ClassName.c_str(), className.c_str()) == 0) return &s;
    return nullptr;
}
