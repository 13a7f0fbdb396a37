// The stock reports' rules without widgets, as tables: the month-end closing's period and question, the
// stock summary's goods-code criterion, colour completion, recent sales and price list, the stock-by-store
// matrix, and the charts' slices.
#include <gtest/gtest.h>

#include <map>
#include <tuple>

#include "core/Errors.h"
#include "reports/ChartRules.h"
#include "reports/ClosingRules.h"
#include "reports/StockReportRules.h"

namespace {

// Builds a TDateTime from year, month and day so that each case below can be read as a calendar
// date.
TDateTime D(int y, int m, int d) { return EncodeDate(y, m, d); }
// Renders a date as yyyy-mm-dd, so expected period ends compare as plain strings and failure
// messages show readable dates.
std::string Text(TDateTime d) { return FormatDateTime("yyyy-mm-dd", d); }

// The last closed month comes in as "yyyy.mm". The period begins on the first day of the month
// after it and ends on the last day of the chosen month. `today` must already lie after that last
// day.
TEST(ClosingRules, PeriodFromTheMonthAfterTheLastClosingToTheEndOfTheChosenMonth) {
    struct Case {
        std::string last;
        TDateTime chosen, today;
        std::string begin, end, error;
    };
    // This date lies after every chosen month in the first six cases, so the month-not-over rule
    // cannot interfere with them.
    const TDateTime summer = D(2024, 7, 15);
    // The expected error for a March 2024 choice made before March is over. It names the month and
    // its last day, 2024-03-31.
    const std::string march = "2024.03月还没有结束（截止日期：2024-03-31），只能结账到已经过去的月份！";
    // If the chosen month is the last closed month or an earlier one, the call is refused. A
    // year-1999 closing gives a fixed label instead of a begin date. Even a `today` of 0.99 days
    // into 2024-03-31 is still too early, while 2024-04-01 is accepted. February 2024 ends on the
    // 29th.
    const std::vector<Case> cases = {
        {"2000.12", D(2024, 3, 5), summer, "2001-01-01", "2024-03-31", ""},   // nothing closed yet
        {"2024.01", D(2024, 3, 1), summer, "2024-02-01", "2024-03-31", ""},   // any day of March closes March
        {"2024.02", D(2024, 2, 29), summer, "", "", "指定日期已结账，不能重复结账！"},   // the same month again
        {"2024.02", D(2023, 12, 31), summer, "", "", "指定日期已结账，不能重复结账！"},  // an earlier month
        {"2023.12", D(2024, 2, 10), summer, "2024-01-01", "2024-02-29", ""},  // leap February
        {"1999.01", D(1999, 5, 2), summer, "初始建账日", "1999-05-31", ""},   // the set-up day
        // March closes once its last day has passed, not on a day of March, nor on its last day
        {"2024.02", D(2024, 3, 16), D(2024, 3, 16), "", "", march},
        {"2024.02", D(2024, 3, 2), D(2024, 3, 31) + 0.99, "", "", march},
        {"2024.02", D(2024, 3, 31), D(2024, 4, 1), "2024-03-01", "2024-03-31", ""},
        {"2024.02", D(2024, 5, 3), D(2024, 4, 20), "", "", "2024.05月还没有结束（截止日期：2024-05-31），只能结账到已经过去的月份！"},
        {"2023.12", D(2024, 2, 1), D(2024, 2, 29), "", "", "2024.02月还没有结束（截止日期：2024-02-29），只能结账到已经过去的月份！"},
    };
    // Error cases must throw EDumoError with exactly the listed message. A returned period is
    // reported through ADD_FAILURE, and `continue` skips the success checks for that case.
    for (const Case& c : cases) {
        if (!c.error.empty()) {
            try {
                ClosingPeriod(c.last, c.chosen, c.today);
                ADD_FAILURE() << c.last << " " << Text(c.chosen) << " accepted";
            } catch (const EDumoError& e) {
                EXPECT_EQ(e.what(), c.error);
            }
            continue;
        }
        const TClosingPeriod p = ClosingPeriod(c.last, c.chosen, c.today);
        EXPECT_EQ(p.BeginText, c.begin) << c.last;
        EXPECT_EQ(Text(p.End), c.end) << c.last;
        // Whatever day of the month was chosen, the month recorded as closed is the month of the
        // period end. For example, 2024-03-05 gives an end of 2024-03-31, and both format to the
        // same month text.
        EXPECT_EQ(ClosedMonthOf(p.End), FormatDateTime(kMonthFormat, c.chosen));
    }
}

// With the last closing 2000.12, the begin date 2001-01-01 is left out of the question. A begin of
// 2024-02-01 gets its own "begin" part before the cut-off. The lines are joined with \r\n.
TEST(ClosingRules, QuestionShowsTheBeginOnlyAfter2005AndDefaultDateIsLastMonthsEnd) {
    EXPECT_EQ(ClosingQuestion(ClosingPeriod("2000.12", D(2024, 3, 5), D(2024, 4, 1))),
              "您当前要结账的业务期间为：\r\n 截止日期：2024-03-31\r\n结账需要较长时间，请您耐心等待！");
    EXPECT_EQ(ClosingQuestion(ClosingPeriod("2024.01", D(2024, 3, 5), D(2024, 4, 1))),
              "您当前要结账的业务期间为：\r\n开始日期：2024-02-01 截止日期：2024-03-31\r\n结账需要较长时间，请您耐心等待！");
    // The default closing date is the last day of the previous month. 2024-03-01 gives the leap
    // day 2024-02-29, and 2024-01-31 rolls back into the previous year.
    EXPECT_EQ(Text(DefaultClosingDate(D(2024, 3, 1))), "2024-02-29");
    EXPECT_EQ(Text(DefaultClosingDate(D(2024, 1, 31))), "2023-12-31");
}

TEST(StockSummaryRules, CodeCriterionIsACodeOrTheQuotedListTheServiceReads) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"  a12 ", "a12"},
        {"a1,b2", " t1.cinvcode='a1' or t1.cinvcode='b2'"},
        {"it's,x", " t1.cinvcode='it''s' or t1.cinvcode='x'"},      // an apostrophe stays inside its literal
        {"a1,", " t1.cinvcode='a1'"},                                 // nothing after the last comma
        {"a1,,b2", " t1.cinvcode='a1' or t1.cinvcode='' or t1.cinvcode='b2'"},
    };
    for (const auto& [typed, sent] : cases) EXPECT_EQ(StockCodeCriterion(typed), sent) << typed;
}

// Summary schema: code, name, colour, quantity on hand, recent sales (iSell, left null until
// merged) and price.
void MakeSummary(TDataSet& ds) {
    ds.FieldDefs() = {{"cinvcode", FieldType::String, 20}, {"cinvname", FieldType::String, 20},
                      {"colorid", FieldType::Integer}, {"inum", FieldType::Float}, {"iSell", FieldType::Float},
                      {"iprice", FieldType::Float}};
    ds.CreateDataSet();
}

// For each code, CompleteColors asks the callback for its colour group. It appends rows for the
// missing colours after the existing rows, carrying the code's name and a null quantity. A1 has
// colour 7, so 8 and 9 are added. b2 already has its only colour 1, so nothing is added for it.
TEST(StockSummaryRules, ColourGroupCompletesTheRowsAndSalesMergeByCodeAndColour) {
    TDataSet s;
    MakeSummary(s);
    s.AppendRecord({Value("A1"), Value("衬衫"), Value(7), Value(3.0), Value(), Value(100.0)});
    s.AppendRecord({Value("b2"), Value("长裤"), Value(1), Value(2.0), Value(), Value(80.0)});
    CompleteColors(s, [](const std::string& code) {
        return code == "A1" ? std::vector<int>{7, 8, 9} : std::vector<int>{1};
    });
    std::vector<std::tuple<std::string, std::string, int, bool>> rows;   // code, name, colour, has quantity
    for (s.First(); !s.Eof(); s.Next())
        rows.emplace_back(s.FieldByName("cinvcode").AsString(), s.FieldByName("cinvname").AsString(),
                          static_cast<int>(s.FieldByName("colorid").AsInteger()), !s.FieldByName("inum").IsNull());
    EXPECT_EQ(rows, (std::vector<std::tuple<std::string, std::string, int, bool>>{
                        {"A1", "衬衫", 7, true}, {"b2", "长裤", 1, true}, {"A1", "衬衫", 8, false}, {"A1", "衬衫", 9, false}}));

    // Sales match summary rows by code ignoring case and by exact colour. iSell is written onto
    // the summary row, which keeps its own spelling of the code. A sale with no matching row, Z9,
    // adds nothing, so the count stays at 4.
    TDataSet sales;
    sales.FieldDefs() = {{"cinvcode", FieldType::String, 20}, {"colorid", FieldType::Integer}, {"inum", FieldType::Float}};
    sales.CreateDataSet();
    sales.AppendRecord({Value("a1"), Value(8), Value(4.0)});   // another case of the code
    sales.AppendRecord({Value("B2"), Value(1), Value(1.0)});
    sales.AppendRecord({Value("Z9"), Value(1), Value(6.0)});   // no row: dropped
    MergeRecentSales(s, sales);
    // Only rows that received a sale are collected. A1 colour 7 had no sale, so its iSell stays
    // null and it is absent here.
    std::map<std::pair<std::string, int>, double> sold;
    for (s.First(); !s.Eof(); s.Next())
        if (!s.FieldByName("iSell").IsNull())
            sold[{s.FieldByName("cinvcode").AsString(), static_cast<int>(s.FieldByName("colorid").AsInteger())}] =
                s.FieldByName("iSell").AsFloat();
    EXPECT_EQ(sold, (std::map<std::pair<std::string, int>, double>{{{"A1", 8}, 4.0}, {{"b2", 1}, 1.0}}));
    EXPECT_EQ(s.RecordCount(), 4);
}

// Codes that differ only in case share one row, which keeps the first spelling, name and price
// (A1, 衬衫, 100). Quantities are summed: 3 + 5 = 8, and a null plus 2 gives 2.
TEST(StockSummaryRules, PriceListHasOneRowPerCodeWithItsTotal) {
    TDataSet s;
    MakeSummary(s);
    s.AppendRecord({Value("A1"), Value("衬衫"), Value(7), Value(3.0), Value(), Value(100.0)});
    s.AppendRecord({Value("a1"), Value("衬衫2"), Value(8), Value(5.0), Value(), Value(90.0)});
    s.AppendRecord({Value("B2"), Value("长裤"), Value(1), Value(), Value(), Value(80.0)});
    s.AppendRecord({Value("B2"), Value("长裤"), Value(2), Value(2.0), Value(), Value(80.0)});
    TDataSet list;
    // PriceListRows fills `list` with a caption row first. That is why the first expected row
    // holds column titles rather than goods.
    PriceListRows(s, list);
    std::vector<std::vector<std::string>> got;
    for (list.First(); !list.Eof(); list.Next())
        got.push_back({list.FieldByName("cinvcode").AsString(), list.FieldByName("cinvname").AsString(),
                       list.FieldByName("inum").AsString(), list.FieldByName("iprice").AsString()});
    EXPECT_EQ(got, (std::vector<std::vector<std::string>>{{"款号", "货品名称", "库存数量", "吊牌价"},
                                                         {"A1", "衬衫", "8", "100"},
                                                         {"B2", "长裤", "2", "80"}}));
}

// Stock by store: a block of size columns for every store, also one without stock; the main rows copied with
// their zeros; each size row into the cell of its store and size in the row of its code (any case) and colour;
// size rows of an unknown store, an unknown size or goods without a main row go nowhere.
TEST(StockByStoreRules, SizeRowsLandInTheirStoreBlocks) {
    // There is one cell column per size and store, named S_<size id>_<store id>. Store 3 has no
    // stock at all but still gets S_10_3 and S_11_3.
    const TFieldArr fields = StoreMatrixFields({{1, "甲店"}, {2, "乙店"}, {3, "丙店"}}, {{10, "S"}, {11, "M"}});
    TDataSet matrix;
    BuildFieldsDataSet(matrix, fields);
    for (const char* cell : {"S_10_3", "S_11_3"}) EXPECT_NE(matrix.FindField(cell), nullptr) << cell;

    TDataSet main, sizes;
    main.FieldDefs() = {{"cInvCode", FieldType::String, 20}, {"cInvName", FieldType::String, 60}, {"ColorID", FieldType::Integer},
                        {"iNum", FieldType::Float}, {"iPrice", FieldType::Float}};
    main.CreateDataSet();
    main.AppendRecord({Value("AB1"), Value("衬衫"), Value(5), Value(3.0), Value(0.0)});
    main.AppendRecord({Value("AB2"), Value("长裤"), Value(6), Value(0.0), Value(50.0)});
    sizes.FieldDefs() = {{"cinvcode", FieldType::String, 20}, {"colorid", FieldType::Integer}, {"SizeID", FieldType::Integer},
                         {"storeid", FieldType::Integer}, {"inum", FieldType::Float}};
    sizes.CreateDataSet();
    // The lower-case code finds the AB1 main row, so its 2.0 lands in S_10_1.
    sizes.AppendRecord({Value("ab1"), Value(5), Value(10), Value(1), Value(2.0)});   // another case of the code
    sizes.AppendRecord({Value("AB1"), Value(5), Value(11), Value(2), Value(1.0)});
    // Store 9 has no column block, size 12 has no column, and AB3 has no main row. Each of these
    // three size rows is dropped without adding a matrix row.
    sizes.AppendRecord({Value("AB2"), Value(6), Value(10), Value(9), Value(4.0)});   // a store opened since
    sizes.AppendRecord({Value("AB2"), Value(6), Value(12), Value(1), Value(4.0)});   // a size added since
    sizes.AppendRecord({Value("AB3"), Value(5), Value(10), Value(1), Value(7.0)});   // no main row
    FillStoreMatrix(main, sizes, matrix);

    // Every non-null Float field of every row is gathered. Copied main values show up even when
    // they are zero, while cells no size row reached stay null and are absent.
    std::map<std::pair<std::string, std::string>, double> cells;   // code, field: the values that are set
    for (matrix.First(); !matrix.Eof(); matrix.Next())
        for (int i = 0; i < matrix.FieldCount(); ++i)
            if (matrix.Fields(i).DataType() == FieldType::Float && !matrix.Fields(i).IsNull())
                cells[{matrix.FieldByName("cInvCode").AsString(), matrix.Fields(i).FieldName()}] = matrix.Fields(i).AsFloat();
    EXPECT_EQ(cells, (std::map<std::pair<std::string, std::string>, double>{{{"AB1", "S_10_1"}, 2.0},
                                                                            {{"AB1", "S_11_2"}, 1.0},
                                                                            {{"AB1", "iNum"}, 3.0},
                                                                            {{"AB1", "iPrice"}, 0.0},
                                                                            {{"AB2", "iNum"}, 0.0},
                                                                            {{"AB2", "iPrice"}, 50.0}}));
    EXPECT_EQ(matrix.RecordCount(), 2);
}

// Positive rows below minPercent of the total are summed into one 其它 slice placed last. The other
// rows keep their order. In the first case the total is 100, so 白 at 1% merges while 蓝 at exactly
// 2% stays.
TEST(ChartRules, SmallSlicesMergeIntoOther) {
    struct Case {
        const char* what;
        std::vector<TChartSlice> rows;
        double minPercent;
        std::vector<TChartSlice> slices;
    };
    const std::vector<Case> cases = {
        {"1 percent joins, exactly 2 percent keeps its slice",
         {{"红", 97}, {"蓝", 2}, {"白", 1}}, 2, {{"红", 97}, {"蓝", 2}, {"其它", 1}}},
        {"several small ones are summed in one slice at the end",
         {{"a", 0.5}, {"b", 98}, {"c", 1.5}}, 2, {{"b", 98}, {"其它", 2}}},
        {"nothing small: no 其它", {{"a", 50}, {"b", 50}}, 2, {{"a", 50}, {"b", 50}}},
        {"without merging every slice stays", {{"a", 99.5}, {"b", 0.5}}, 0, {{"a", 99.5}, {"b", 0.5}}},
        {"zero and negative rows are no slices", {{"a", 10}, {"b", 0}, {"c", -3}}, 2, {{"a", 10}}},
        {"empty", {}, 2, {}},
    };
    // Zero and negative rows never become slices. A minPercent of 0 merges nothing.
    for (const Case& c : cases) EXPECT_EQ(PieSlices(c.rows, c.minPercent), c.slices) << c.what;
}

TEST(ChartRules, BarLabelsOfDaysAndMonths) {
    // Day labels keep only month.day of a yyyy-mm-dd text. Month labels become yyyy.mm and ignore
    // any time part. Text that cannot be read as a date is returned unchanged.
    EXPECT_EQ(BarLabel("2024-03-07", false), "03.07");
    EXPECT_EQ(BarLabel("2024-03-01 00:00:00", true), "2024.03");
    EXPECT_EQ(BarLabel("bad", true), "bad");
}

}  // namespace
