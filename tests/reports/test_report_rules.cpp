// What the report window does without widgets, as tables: the request each report sends, the summary
// shaped from line and size rows, the drill-down criteria, the document a row opens, the print header, and
// the voucher windows' action states and required fields.
#include <gtest/gtest.h>

#include <set>

#include <functional>

#include "reports/ReportCall.h"
#include "reports/ReportDef.h"
#include "reports/VoucherRules.h"
#include "reports/CusReportRules.h"
#include "dal/FuncDb.h"

namespace {

// Joins request rows as "Name=Value;" in their order, so a whole request compares as one string
// and any change in order, name or value shows in the failure message.
std::string Rows(const std::vector<TRequestRow>& rows)
{
    std::string s;
    for (const TRequestRow& r : rows) s += r.Name + "=" + r.Value + ";";
    return s;
}

// Gives March 2026 as bare dates. The expected strings show that some reports send End as 23:59:59
// of that day and others as the date alone, so RequestRows decides how far the end reaches.
TCriteriaValues Period()
{
    TCriteriaValues v;
    v.Begin = EncodeDate(2026, 3, 1);
    v.End = EncodeDate(2026, 3, 31);
    return v;
}

}  // namespace

// Each case starts from the March period, changes only the criteria it is about, builds the
// request for one tab and compares it whole. Unset ids go as 0, unset texts go empty, and cmdname
// comes after the parameters. For example, the sales detail with Code " D1 " and Area 4 sends
// @CInvCode=D1, trimmed, and @CArCode=4.
TEST(ReportRules, RequestsInOrderWithAllAsZeroAndTheProcedureLast)
{
    // set runs after Period, so a case that sets nothing checks the defaults alone.
    struct Case { const char* report; int tab; std::function<void(TCriteriaValues&)> set; const char* rows; };
    const std::vector<Case> cases = {
        {"TfrmPurchaseReport", 1, [](TCriteriaValues&) {},
         "@Begin=2026-03-01 00:00:00;@End=2026-03-31 23:59:59;@VendorId=0;@StoreId=0;@BrandId=0;@ColorId=0;"
         "@CInvCCode=0;@CInvCode=;@Season=;@BillTypeId=0;cmdname=usp_Purchase_Summary;1;"},
        {"TfrmSellReport", 0, [](TCriteriaValues& v) { v.Code = " D1 "; v.Area = 4; },
         "@Begin=2026-03-01;@End=2026-03-31;@StoreId=0;@CustomerId=0;@BrandId=0;@ColorId=0;@CInvCode=D1;@VipCardId=;"
         "@EmployName=;@CInvCCode=0;@CArCode=4;@Season=;cmdname=usp_Sell_Detail;1;"},
        {"TfrmSellReport", 2, [](TCriteriaValues&) {},
         "@Begin=2026-03-01;@End=2026-03-31;@StoreId=0;@CustomerId=0;@BrandId=0;@ColorId=0;@CInvCode=;@VipCardId=;"
         "@EmployName=;@CInvCCode=0;@CArCode=0;@Season=;@IsDetail=True;cmdname=usp_SellBack_Summary;1;"},
        {"TfrmPurbackReport", 1, [](TCriteriaValues& v) { v.Vendor = 3; },
         "@BeginDate=2026-03-01 00:00:00;@EndDate=2026-03-31 23:59:59;@VendorId=3;@StoreId=0;@BrandId=0;@CInvCode=;"
         "@CInvCCode=0;@BillTypeId=0;@ColorId=0;@Season=;@IsDetail=False;cmdname=usp_PurBack_Summary;1;"},
        // The order reports send the category's code for their prefix match, not its id.
        {"TfrmPurOrderReport", 0, [](TCriteriaValues& v) { v.Category = 7; v.CategoryCode = "0102"; },
         "@Begin=2026-03-01 00:00:00;@End=2026-03-31 23:59:59;@VendorId=0;@BrandId=0;@ColorId=0;@CInvCCode=0102;"
         "@CInvCode=;cmdname=usp_PurOrder_ReportSummary;1;"},
        {"TfrmPayReportList", 0, [](TCriteriaValues& v) { v.Vendor = 2; v.IncludeCash = true; },
         "@Begin=2026-03-01 00:00:00;@End=2026-03-31 23:59:59;@VendorID=2;@IncludePay0=True;cmdname=usp_Pay_ReportList;1;"},
        {"TfrmRecieveReport", 1, [](TCriteriaValues& v) { v.Customer = 5; },
         "@Begin=2026-03-01 00:00:00;@End=2026-03-31 23:59:59;@CustomerID=5;@IncludePay0=True;"
         "cmdname=usp_Recieve_ReportList;1;"},
        {"TfrmRecieveSummary", 0, [](TCriteriaValues& v) { v.SumType = 2; },
         "@begin=2026-03-01 00:00:00;@end=2026-03-31 23:59:59;@StoreId=0;@SumType=2;cmdname=recieve-get-report-store;"},
        // The customers' stock: the category as its id; the colour only per customer.
        {"TfrmCusStockReport", 0, [](TCriteriaValues& v) { v.Customer = 4; v.Category = 7; v.Season = " 春季 "; },
         "@ACustomerId=4;@ABrandId=0;@AEndDate=2026-03-31;@AInvC=7;@ASeason=春季;@AcInvCode=;"
         "cmdname=usp_cm_CusStock_Select;1;"},
        {"TfrmCusStockReport", 2, [](TCriteriaValues& v) { v.Color = 3; v.Code = "K1"; },
         "@ACustomerId=0;@ABrandId=0;@AEndDate=2026-03-31;@AInvC=0;@ASeason=;@AcInvCode=K1;@AColorId=3;"
         "cmdname=usp_cm_CusStock_Select3;1;"},
    };
    for (const Case& c : cases) {
        // Names the report and tab on every failure inside the loop, because several cases share
        // one report.
        SCOPED_TRACE(std::string(c.report) + " tab " + std::to_string(c.tab));
        const TReportDef* reportDef = FindReportDef(c.report);
        ASSERT_NE(reportDef, nullptr);
        TCriteriaValues v = Period();
        c.set(v);
        // Tabs.at throws on a tab index past the report's tabs, where operator[] would read past
        // the vector.
        EXPECT_EQ(Rows(RequestRows(*reportDef, reportDef->Tabs.at(static_cast<size_t>(c.tab)), v)), c.rows);
    }
}

namespace {

// The summary layout the shaping fills: the two keys, a price, the size columns S_1 and S_2, and a
// total. The key names are spelled in other cases in LinesOf and SizesOf, yet the expected rows
// still fill, so fields are found by name without regard to case.
void Matrix(TDataSet& ds)
{
    ds.AddFieldDef("cinvcode", FieldType::String, 20);
    ds.AddFieldDef("ColorID", FieldType::Integer);
    ds.AddFieldDef("iPrice", FieldType::Float);
    ds.AddFieldDef("S_1", FieldType::Float);
    ds.AddFieldDef("S_2", FieldType::Float);
    ds.AddFieldDef("iNum", FieldType::Float);
    ds.CreateDataSet();
}

// One row per goods and colour with its price and count. The price is a Value so that a case can
// leave it null.
void LinesOf(TDataSet& ds, const std::vector<std::tuple<const char*, int, Value, double>>& rows)
{
    ds.AddFieldDef("CINVCODE", FieldType::String, 20);
    ds.AddFieldDef("colorid", FieldType::Integer);
    ds.AddFieldDef("iPrice", FieldType::Float);
    ds.AddFieldDef("iNum", FieldType::Float);
    ds.CreateDataSet();
    for (const auto& [code, color, price, num] : rows) {
        ds.Append();
        ds.Fields(0).SetAsString(code);
        ds.Fields(1).SetAsInteger(color);
        ds.Fields(2).SetValue(price);
        ds.Fields(3).SetAsFloat(num);
        ds.Post();
    }
}

// One row per goods, colour and size. The expected rows show that sizeid 1 lands in S_1 and 2 in
// S_2, while 9 has no column and drops.
void SizesOf(TDataSet& ds, const std::vector<std::tuple<const char*, int, int, double>>& rows)
{
    ds.AddFieldDef("CInvCode", FieldType::String, 20);
    ds.AddFieldDef("ColorId", FieldType::Integer);
    ds.AddFieldDef("sizeid", FieldType::Integer);
    ds.AddFieldDef("INum", FieldType::Float);
    ds.CreateDataSet();
    for (const auto& [code, color, size, num] : rows) {
        ds.Append();
        ds.Fields(0).SetAsString(code);
        ds.Fields(1).SetAsInteger(color);
        ds.Fields(2).SetAsInteger(size);
        ds.Fields(3).SetAsFloat(num);
        ds.Post();
    }
}

// Prints "-" for a null field, so a null is told apart from zero or an empty string in the
// expected rows.
std::string Cell(TDataSet& ds, const char* field) { return ds.FieldByName(field).IsNull() ? "-" : ds.FieldByName(field).AsString(); }

}  // namespace

TEST(ReportRules, SummaryShapedFromLineAndSizeRows)
{
    TDataSet summary, lines, sizes;
    Matrix(summary);
    summary.Append();   // a row of an earlier query goes
    summary.FieldByName("cinvcode").SetAsString("OLD");
    summary.Post();
    // A1 colour 2 has no price and count 0; B2 has price 0.0. Both prices come out "-", as does A1
    // colour 2's count, so a zero from the line ends null in the summary.
    LinesOf(lines, {{"A1", 1, Value(10.0), 5}, {"A1", 2, Value(), 0}, {"B2", 1, Value(0.0), 3}});
    // Keys match without regard to case; a size row without a line row, and a size without a column, drop.
    SizesOf(sizes, {{"a1", 1, 1, 2}, {"A1", 1, 2, 3}, {"A1", 2, 1, 4}, {"C3", 1, 1, 9}, {"B2", 1, 9, 3}});
    // The key list names the fields in yet another case, so the match of key names is tested a
    // third way.
    ShapeSummary(lines, sizes, summary, {"CInvCode", "ColorId"});
    // Three rows: the stale OLD row is gone, and C3, which has only a size row, adds none.
    ASSERT_EQ(summary.RecordCount(), 3);
    // Trace of A1 colour 1: price 10 from its line, S_1 2 from the size row keyed "a1", S_2 3 from
    // size 2, and count 5 from the line.
    const std::vector<std::string> expected = {"A1 1 10 2 3 5", "A1 2 - 4 - -", "B2 1 - - - 3"};
    int row = 0;
    // row counts alongside the data set's cursor so each record meets its own expected string.
    for (summary.First(); !summary.Eof(); summary.Next(), ++row)
        EXPECT_EQ(Cell(summary, "cinvcode") + " " + Cell(summary, "ColorID") + " " + Cell(summary, "iPrice") + " " +
                      Cell(summary, "S_1") + " " + Cell(summary, "S_2") + " " + Cell(summary, "iNum"),
                  expected[static_cast<size_t>(row)]);
}

TEST(ReportRules, DrillDownTakesCodeAndColourAndKeepsTheRest)
{
    TDataSet summary;
    Matrix(summary);
    // Two summary rows: A1 in colour 3, and B2 in colour 0.
    for (const auto& [code, color] : std::vector<std::pair<const char*, int>>{{"A1", 3}, {"B2", 0}}) {
        summary.Append();
        summary.FieldByName("cinvcode").SetAsString(code);
        summary.FieldByName("ColorID").SetAsInteger(color);
        summary.Post();
    }
    struct Case { int row; const char* code; int color; };
    // SetRecNo is 1-based here: record 1 is A1 and record 2 is B2.
    for (const Case& c : {Case{1, "A1", 3}, Case{2, "B2", 0}}) {
        TCriteriaValues v = Period();
        // The store, code and colour are filled in beforehand, so the test sees which criteria the
        // drill-down overwrites and which it leaves alone.
        v.Store = 4;
        v.Code = "X";
        v.Color = 9;
        summary.SetRecNo(c.row);
        DrillDown(summary, v);
        EXPECT_EQ(v.Code, c.code);
        EXPECT_EQ(v.Color, c.color);   // colour 0: every colour of the goods
        EXPECT_EQ(v.Store, 4);
        EXPECT_EQ(v.Begin, EncodeDate(2026, 3, 1));
    }
}

TEST(ReportRules, RowsOpenTheirDocumentBehindItsOpenRight)
{
    // A null window means the row's type opens nothing on that tab. right is the open right the
    // document needs, and browse is whether it opens read-only.
    struct Case { const char* report; int tab; const char* type; const char* window; int right; bool browse; };
    const std::vector<Case> cases = {
        {"TfrmPurchaseReport", 0, "采购入库", "TfrmPurchase", 21, true},
        {"TfrmPurchaseReport", 0, "采购退货", "TfrmPurBack", 26, true},
        {"TfrmPurchaseReport", 0, "调拨单", nullptr, 0, false},
        {"TfrmSellReport", 0, "销售单", "TfrmSell", 41, true},
        {"TfrmSellReport", 0, "销售退货", "TfrmSellBack", 46, true},
        {"TfrmSellReport", 2, "", "TfrmSellBack", 46, true},
        {"TfrmAdjustReport", 0, "调拨单", "TfrmAdjust", 51, true},
        {"TfrmCheckInvReport", 0, "损溢单", "TfrmCheckInv", 16, true},
        {"TfrmPurOrderReport", 1, "采购订单", "TfrmPurOrder", 56, true},
        {"TfrmSellOrderReport", 1, "销售订单", "TfrmSellOrder", 58, true},
        {"TfrmPayReportList", 0, "采购入库", "TfrmPurchase", 21, false},
        {"TfrmPayReportList", 0, "付款单", nullptr, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.report) + " " + c.type);
        const TReportDef* reportDef = FindReportDef(c.report);
        // The lookup is by tab and type together. The sales returns tab opens TfrmSellBack even
        // for an empty type, while the payment list opens purchases with browse false.
        const TDocOpen* doc = DocumentFor(reportDef->Tabs.at(static_cast<size_t>(c.tab)), c.type);
        if (!c.window) {
            EXPECT_EQ(doc, nullptr);
            continue;
        }
        ASSERT_NE(doc, nullptr);
        EXPECT_EQ(doc->WindowClass, c.window);
        EXPECT_EQ(doc->OpenRight, c.right);
        EXPECT_EQ(doc->Browse, c.browse);
    }
}

TEST(ReportRules, PrintHeaderItems)
{
    // The criteria's texts as the window would show them. Each report picks only the criteria its
    // header prints.
    const std::vector<std::pair<TCriterion, std::string>> texts = {
        {TCriterion::Vendor, "所有供应商"}, {TCriterion::Store, "一号店"}, {TCriterion::Customer, "客户1"},
        {TCriterion::StoreOut, "总仓"}, {TCriterion::StoreIn, "二号店"}, {TCriterion::Begin, "2026-03-01"},
        {TCriterion::End, "2026-03-31"}};
    // Used only where a header prints the day of printing; in the cases here that is the
    // purchase-return tab.
    const TDateTime today = EncodeDate(2026, 5, 9);
    struct Case { const char* report; int tab; std::vector<std::string> items; };
    // Reports join the dates differently: with no space, with a space, or as two items. An empty
    // string keeps the place of an item the tab leaves out, as in the order reports.
    const std::vector<Case> cases = {
        {"TfrmPurchaseReport", 1, {"供应商：所有供应商", "仓库(商场)：一号店", "起日期：2026-03-01止日期：2026-03-31"}},
        {"TfrmSellReport", 1, {"仓库(商场)：一号店", "客户：客户1", "起日期：2026-03-01 止日期：2026-03-31"}},
        // The purchase-return printout is dated the day it is printed.
        {"TfrmPurbackReport", 1, {"仓库：一号店", "供应商：所有供应商", "日期：2026-05-09"}},
        {"TfrmAdjustReport", 1, {"转出仓：总仓", "转入仓：二号店", "起日期：2026-03-01", "止日期：2026-03-31"}},
        {"TfrmPurOrderReport", 0, {"供应商：所有供应商", "", "起日期：2026-03-01止日期：2026-03-31"}},
        {"TfrmSellOrderReport", 0, {"", "客户：客户1", "起日期：2026-03-01 止日期：2026-03-31"}},
        // Tabs print the report's items, but a customer's statement names the customer.
        {"TfrmSellReport", 0, {"仓库(商场)：一号店", "客户：客户1", "起日期：2026-03-01 止日期：2026-03-31"}},
        {"TfrmRecieveReport", 0, {" 起日期：2026-03-01", "止日期：2026-03-31"}},
        {"TfrmRecieveReport", 1, {"客户：客户1", " 起日期：2026-03-01", "止日期：2026-03-31"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PrintHeaderItems(*FindReportDef(c.report), c.tab, texts, today), c.items) << c.report << " tab " << c.tab;
}

// A print is of the tab shown, under that tab's title: the report's own title stays with the tab it always named,
// every other tab that can be printed has a title that says what it holds.
TEST(ReportRules, EveryPrintableTabHasATitleOfItsOwn)
{
    struct Case { const char* report; std::vector<std::string> titles; };
    const std::vector<Case> cases = {
        {"TfrmPurchaseReport", {"采 购 明 细 表", "采 购 汇 总 表"}},
        {"TfrmPurbackReport", {"采 购 退 货 明 细 表", "采 购 退 货 汇 总 表"}},
        {"TfrmSellReport", {"销 售 明 细 表", "销 售 汇 总 表", "销 售 退 货 明 细 表", "销 售 退 货 汇 总 表"}},
        {"TfrmAdjustReport", {"调 拨 单 明 细 表", "调 拨 单 汇 总 表"}},
        {"TfrmCheckInvReport", {"损 溢 单 明 细 表", "盘 点 汇 总 表"}},
        {"TfrmPurOrderReport", {"采购订单汇总表", "采购订单明细表"}},
        {"TfrmSellOrderReport", {"销售订单汇总表", "销售订单明细表"}},
        {"TfrmRecieveReport", {"应收款汇总表", "应收款明细表(对账单)"}},
        {"TfrmReportPSS", {"进 销 存 汇 总 表", "进 销 存 汇 总 表（全部显示尺码）"}},
        {"TfrmRealtimeStock", {"库 存 汇 总 表", "分仓库存明细", "单款分仓库存查询(不分颜色)"}},
    };
    for (const Case& c : cases) {
        const TReportDef& def = *FindReportDef(c.report);
        // Checks the number of tabs first, so a report that gains or loses a tab fails here
        // instead of comparing titles against the wrong tabs.
        ASSERT_EQ(def.Tabs.size(), c.titles.size()) << c.report;
        for (size_t tab = 0; tab < def.Tabs.size(); ++tab)
            EXPECT_EQ(PrintTitleOf(def, static_cast<int>(tab)), c.titles[tab]) << c.report << " tab " << tab;
    }
    // Every report that prints: no two of its tabs print under one title.
    for (const TReportDef& def : ReportDefs()) {
        // Reports that cannot print have no print titles to check.
        if (!def.CanPrint) continue;
        std::set<std::string> titles;
        for (size_t tab = 0; tab < def.Tabs.size(); ++tab) {
            const std::string title = PrintTitleOf(def, static_cast<int>(tab));
            EXPECT_FALSE(title.empty()) << def.ClassName << " tab " << tab;
            // insert returns false in .second when the title is already in the set, which is how a
            // second tab under the same title is caught.
            EXPECT_TRUE(titles.insert(title).second) << def.ClassName << ": " << title << " twice";
        }
    }
}

TEST(ReportRules, VoucherActionsAndRequiredFields)
{
    // In these cases, state 0 enables saving, cancelling and the editors, and state 1 enables
    // adding, plus editing and deleting when there is a row. A flag of 2 takes away edit and
    // delete only when flagTested is set.
    struct Case { int state; bool row; int flag; bool flagTested; std::string enabled; };
    const std::vector<Case> cases = {
        {0, true, 0, true, "save cancel editors"},
        {1, true, 0, true, "add edit delete"},
        {1, true, 2, true, "add"},               // a processed payment: opened, not changed
        {1, true, 2, false, "add edit delete"},  // the cash book tests no flag
        {1, false, 0, true, "add"},
    };
    for (const Case& c : cases) {
        const TVoucherActions a = VoucherActions(c.state, c.row, c.flag, c.flagTested);
        std::string s;
        // The names are listed in a fixed order, so each expected string fixes both which actions
        // are on and the order they are named in.
        for (const auto& [on, name] : std::vector<std::pair<bool, const char*>>{
                 {a.Add, "add"}, {a.Edit, "edit"}, {a.Delete, "delete"}, {a.Save, "save"}, {a.Cancel, "cancel"},
                 {a.Editors, "editors"}})
            if (on) {
                if (!s.empty()) s += ' ';
                s += name;
            }
        EXPECT_EQ(s, c.enabled);
    }
    const std::vector<TVoucherRequired> required = {{"VendorID", "供应商不能为空！"}, {"dDate", "日期不能为空！"},
                                                  {"cCode", "单据编号不能为空！"}};
    // VendorID "0" counts as missing. dDate is missing too, but the first entry in the required
    // list wins.
    EXPECT_EQ(FirstMissing(required, {{"VendorID", "0"}, {"dDate", ""}}), "供应商不能为空！");
    // A code of spaces only counts as missing.
    EXPECT_EQ(FirstMissing(required, {{"VendorID", "3"}, {"dDate", "2026-03-01"}, {"cCode", "  "}}), "单据编号不能为空！");
    // An empty string means nothing is missing.
    EXPECT_EQ(FirstMissing(required, {{"VendorID", "3"}, {"dDate", "2026-03-01"}, {"cCode", "FK1"}}), "");
}

// The customers' shops: which kinds take the customer box, the gross profit's flag, the stock rows summed from
// their size cells after the pivot, and the sales detail's price to cents with halves to even.
TEST(ReportRules, CustomerShopKindsFlagsAndShaping)
{
    struct KindCase { const char* report; int kind; bool customer; };
    for (const KindCase& c : std::vector<KindCase>{{kCusStockClass, 0, true}, {kCusStockClass, 1, true},
                                                   {kCusStockClass, 2, false}, {kCusSellClass, 0, true},
                                                   {kCusSellClass, 1, false}, {kCusSellClass, 2, false},
                                                   {kCusSellClass, 3, false}, {kCusProfitClass, 0, true},
                                                   {kCusProfitClass, 1, false}})
        EXPECT_EQ(CusKindTakesCustomer(c.report, c.kind), c.customer) << c.report << " kind " << c.kind;
    // The flag the gross profit gets for three pairs of inputs: (0,0) gives 3, (0,5) gives 2 and
    // (1,5) gives 1.
    EXPECT_EQ(CusProfitFlag(0, 0), 3);
    EXPECT_EQ(CusProfitFlag(0, 5), 2);
    EXPECT_EQ(CusProfitFlag(1, 5), 1);

    // inum, iPrice, iMoney and two size cells: a row with cells takes their sum and its value; one without
    // keeps the line's figures; one without a price gets no value.
    TDataSet stock;
    stock.AddFieldDef("cinvcode", FieldType::String, 20);
    stock.AddFieldDef("inum", FieldType::Float);
    stock.AddFieldDef("iPrice", FieldType::Float);
    stock.AddFieldDef("iMoney", FieldType::Float);
    stock.AddFieldDef("S_1", FieldType::Float);
    stock.AddFieldDef("S_2", FieldType::Float);
    stock.CreateDataSet();
    // A has no count but has cells 2 and 3, so its count becomes 5 and its money 5 × 10 = 50.
    stock.AppendRecord({Value("A"), Value(), Value(10.0), Value(), Value(2.0), Value(3.0)});
    // B has no cells, so it keeps its line's count 4 and money 40.
    stock.AppendRecord({Value("B"), Value(4.0), Value(10.0), Value(40.0), Value(), Value()});
    // C's only cell is -1, which becomes its count. With no price, its money of 7 becomes null.
    stock.AppendRecord({Value("C"), Value(1.0), Value(), Value(7.0), Value(), Value(-1.0)});
    SumCusStockCells(stock);
    struct Row { double num; double money; bool moneyNull; };
    const std::vector<Row> want = {{5, 50, false}, {4, 40, false}, {-1, 0, true}};
    stock.First();
    for (const Row& r : want) {
        SCOPED_TRACE(stock.FieldByName("cinvcode").AsString());
        EXPECT_DOUBLE_EQ(stock.FieldByName("inum").AsFloat(), r.num);
        EXPECT_EQ(stock.FieldByName("iMoney").IsNull(), r.moneyNull);
        if (!r.moneyNull) {
            EXPECT_DOUBLE_EQ(stock.FieldByName("iMoney").AsFloat(), r.money);
        }
        stock.Next();
    }

    TDataSet sales;
    sales.AddFieldDef("inum", FieldType::Float);
    sales.AddFieldDef("imoney", FieldType::Float);
    sales.AddFieldDef("iprice", FieldType::Float);
    sales.CreateDataSet();
    struct PriceCase { double num, money; bool empty; double price; };
    // Prices are money over count, to cents, with halves to even: 0.125 gives 0.12, 0.375 gives
    // 0.38, and 100 / 3 gives 33.33. A count of 0, 0.0001 or -2 leaves the price empty.
    const std::vector<PriceCase> prices = {{1, 0.125, false, 0.12}, {1, 0.375, false, 0.38}, {3, 100, false, 33.33},
                                           {0, 5, true, 0},         {0.0001, 5, true, 0},    {-2, 10, true, 0}};
    // iprice starts null on every row, so a price appears only where SetCusSalePrices writes one.
    for (const PriceCase& p : prices) sales.AppendRecord({Value(p.num), Value(p.money), Value()});
    SetCusSalePrices(sales);
    sales.First();
    for (const PriceCase& p : prices) {
        SCOPED_TRACE(p.money);
        EXPECT_EQ(sales.FieldByName("iprice").IsNull(), p.empty);
        if (!p.empty) {
            EXPECT_DOUBLE_EQ(sales.FieldByName("iprice").AsFloat(), p.price);
        }
        sales.Next();
    }
}

// The sales reports' note, for sales and returns alone, together and none.
TEST(ReportRules, TheAuditedSalesNoteNamesWhatIsNotAuditedYet)
{
    // The counts are the unaudited sales and returns of the period. The note names only the kinds
    // with a count above zero, and says both are audited when neither has one.
    const std::pair<TUnauditedSales, std::string> cases[] = {
        {{0, 0}, "只统计已审核的单据，本期的销售单和退货单都已审核"},
        {{3, 0}, "只统计已审核的单据，本期还有 3 张销售单未审核"},
        {{0, 1}, "只统计已审核的单据，本期还有 1 张退货单未审核"},
        {{12, 2}, "只统计已审核的单据，本期还有 12 张销售单、2 张退货单未审核"},
    };
    for (const auto& [counts, text] : cases) EXPECT_EQ(AuditedSalesNote(counts), text);
}
