// Rules of the master-data windows without widgets: the salesperson's rights string, the size-series codec and
// the price-list look-up.
#include <gtest/gtest.h>

#include "core/DataSet.h"
#include "domain/EmployRights.h"
#include "domain/PriceLookup.h"
#include "core/SizeNames.h"
#include "domain/SizeSeries.h"

namespace {

TEST(EmployRights, BlankOrShortStringsArePaddedBeforeUse)
{
    struct Case { std::string in; size_t ones; };
    const Case cases[] = {{"", 0}, {"   ", 0}, {"1", 1}, {"11", 2}, {std::string(180, '1'), 180}};
    for (const Case& c : cases) {
        const std::string out = PaddedEmployRights(c.in);
        EXPECT_GE(out.size(), kEmployRightsLength) << c.in;
        EXPECT_EQ(static_cast<size_t>(std::count(out.begin(), out.end(), '1')), c.ones) << c.in;
    }
    // the highest box lies past the end of a short string: read as off, written after padding
    EXPECT_FALSE(EmployRightOn("1111", 29));
    EXPECT_TRUE(EmployRightOn(WithEmployRights("1111", {{29, true}}), 29));
}

TEST(EmployRights, OnlyTheBoxesPositionsChange)
{
    std::string stored(kEmployRightsLength, '0');
    for (int c : {8, 9, 10, 17, 22, 30, 147}) stored[c - 1] = '1';   // characters without a box
    std::map<int, bool> boxes;
    for (const auto& [character, caption] : EmployRightBoxes()) boxes[character] = character % 2 == 1;
    const std::string out = WithEmployRights(stored, boxes);
    for (int c = 1; c <= static_cast<int>(kEmployRightsLength); ++c) {
        const bool boxed = boxes.count(c) > 0;
        EXPECT_EQ(EmployRightOn(out, c), boxed ? c % 2 == 1 : EmployRightOn(stored, c)) << c;
    }
    EXPECT_EQ(EmployRightBoxes().size(), 22u);
    EXPECT_EQ(EmployRightBoxes().back().first, 29);
}

TEST(SizeSeries, ColumnsEncodeAsTheTableKeepsThem)
{
    struct Case { std::vector<std::string> labels; std::string name; };
    const Case cases[] = {
        {{"S", "36"}, "S|36"},
        {{"M", ""}, "M|--"},
        {{"", "38"}, "  |38"},
        {{"L", "", "40"}, "L|  |40"},
        {{"S", "", ""}, "S|  |--"},
        {{"XL"}, "XL"},
        {{std::string(60, 'A')}, std::string(50, 'A')},   // the table keeps 50 characters
    };
    for (const Case& c : cases) {
        const auto rows = EncodeSizeSeries({{7, c.labels}});
        ASSERT_EQ(rows.size(), 1u) << c.name;
        EXPECT_EQ(rows[0].Name, c.name);
        EXPECT_EQ(rows[0].SizeId, 7);
        EXPECT_EQ(rows[0].ItemNo, 1);
    }
}

TEST(SizeSeries, ABlankColumnEndsTheSaveAndFillersTakeNewSizes)
{
    const auto rows = EncodeSizeSeries({{1, {"S", "36"}}, {0, {"XL", "42"}}, {2, {"", "  "}}, {3, {"L", "40"}}});
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].SizeId, 0);
    EXPECT_EQ(rows[1].ItemNo, 2);
    EXPECT_EQ(rows[1].Name, "XL|42");
    EXPECT_EQ(SizeFillerNumbers(50), (std::vector<int>{50}));
    EXPECT_EQ(SizeFillerNumbers(48), (std::vector<int>{50, 49, 48}));
    EXPECT_TRUE(SizeFillerNumbers(51).empty());
}

TEST(SizeSeries, DecodingThenEncodingGivesTheStoredNames)
{
    const std::vector<std::string> stored = {"S|36", "M|--", "  |38", "L|  |40", "XL"};
    const auto rows = DecodeSizeSeries(stored);
    ASSERT_EQ(rows.size(), 3u);   // the most "|" in a name, plus one
    EXPECT_EQ(rows[0], (std::vector<std::string>{"S", "M", "  ", "L", "XL"}));
    EXPECT_EQ(rows[2], (std::vector<std::string>{"", "", "", "40", ""}));
    std::vector<TSizeColumn> columns;
    for (size_t c = 0; c < stored.size(); ++c) {
        TSizeColumn col{static_cast<int>(c + 1), {}};
        for (const auto& row : rows) col.Labels.push_back(row[c]);
        columns.push_back(col);
    }
    std::vector<std::string> names;
    for (const auto& r : EncodeSizeSeries(columns)) names.push_back(r.Name);
    // a name with fewer series than the table gains its empty labels
    EXPECT_EQ(names, (std::vector<std::string>{"S|36|--", "M|--|--", "  |38|--", "L|  |40", "XL|  |--"}));
    const auto again = DecodeSizeSeries(names);
    EXPECT_EQ(again[0], rows[0]);
    EXPECT_EQ(again[1][3], "  ");
}

TEST(SizeSeries, SizesAndSizeTitlesShowTheLabelsTheyHold)
{
    struct Case {
        const char* stored;
        const char* shown;
    };
    for (const Case& c : std::vector<Case>{{"S|36|28", "S/36/28"}, {"M|--", "M"}, {"  |38", "38"},
                                           {"L|  |40", "L/40"}, {"S|  |--", "S"}, {" XL ", "XL"}, {"065", "065"}})
        EXPECT_EQ(SizeDisplayName(c.stored), c.shown) << c.stored;

    struct Title {
        const char* title;
        bool sizeColumn;
        std::vector<std::string> lines;
        const char* group;   // where a group row shows it
    };
    const std::vector<Title> titles = {
        {"尺码|S|36|28", true, {"S", "36", "28"}, "尺码"},
        {"S|36|28", true, {"S", "36", "28"}, ""},   // a dictionary layout's size column, without the group
        {"尺码|M|--", true, {"M"}, "尺码"},
        {"尺码|  |--", true, {"尺码"}, ""},         // a size without any label keeps its group's title
        {"尺码|合计", false, {"合计"}, "尺码"},
        {"销售|数量", false, {"数量"}, "销售"},
        {"本期收款|积分折现", false, {"积分折现"}, "本期收款"},
        {"S|36", false, {"36"}, "S"},               // not a size column: a group like any other
        {"期初|", false, {"期初"}, ""},
        {"款号", false, {"款号"}, ""},
    };
    for (const Title& t : titles) {
        EXPECT_EQ(ColumnTitleLines(t.title, t.sizeColumn), t.lines) << t.title;
        EXPECT_EQ(ColumnTitleGroup(t.title, t.sizeColumn), t.group) << t.title;
        std::string flat;
        for (const std::string& line : t.lines) flat += (flat.empty() ? "" : "/") + line;
        EXPECT_EQ(FlatColumnTitle(t.title, t.sizeColumn), flat) << t.title;
    }
}

// A sheet names a size by its stored name, its name as shown, or its own label in a series; a label that two
// series hold at different sizes ("28": the first size of series 0, the third of series 1) is the size of the
// series that holds the goods' other labels.
TEST(SizeSeries, ASheetNamesASizeByItsNameOrItsLabelInTheGoodsSeries)
{
    const TSizeNaming sizes({{11, "28|S"}, {12, "29|M"}, {13, "30|28"}, {14, "  |XL"}, {15, "31|--"}});
    struct Name {
        const char* text;
        int size;
    };
    for (const Name& n : std::vector<Name>{{"28|S", 11}, {"28/S", 11}, {" 29/m ", 12}, {"XL", 14}, {"31", 15}, {"S", 0},
                                           {"28", 0}, {"", 0}, {"--", 0}})
        EXPECT_EQ(sizes.ByName(n.text), n.size) << n.text;

    struct Goods {
        std::vector<std::string> labels;   // the goods' rows
        int series;
        std::vector<int> sizes;            // of each label
    };
    const std::vector<Goods> goods = {
        {{"28", "29", "30"}, 0, {11, 12, 13}},
        {{"s", "M", "28"}, 1, {11, 12, 13}},
        {{"28"}, 0, {11}},                  // as many in both: the first series
        {{"XL", "31"}, 0, {0, 15}},         // one in each: the first; XL is not there
        {{"32"}, -1, {0}},
        {{}, -1, {}},
    };
    for (const Goods& g : goods) {
        SCOPED_TRACE(::testing::PrintToString(g.labels));
        const int series = sizes.SeriesOf(g.labels);
        EXPECT_EQ(series, g.series);
        for (size_t i = 0; i < g.labels.size(); ++i) EXPECT_EQ(sizes.ByLabel(g.labels[i], series), g.sizes[i]) << g.labels[i];
    }
    // a label one size alone holds, whatever the series
    for (const Name& n : std::vector<Name>{{"S", 11}, {"xl", 14}, {"31", 15}, {"28", 0}, {"33", 0}})
        EXPECT_EQ(sizes.ByOnlyLabel(n.text), n.size) << n.text;
}

TEST(PriceLookup, TheFirstRowOrNothing)
{
    TDataSet reply;
    reply.AddFieldDef("idiscount", FieldType::Float);
    reply.AddFieldDef("iprice", FieldType::Currency);
    reply.AddFieldDef("content", FieldType::String, 255);
    reply.CreateDataSet();
    const TPriceLookup none = PriceFromReply(reply.Data());
    EXPECT_EQ(none.Found, 0);
    EXPECT_FALSE(none.Discount || none.Price || none.Content);
    reply.AppendRecord({Value(0.85), Value(120.0), Value("  会员价 ")});
    reply.AppendRecord({Value(0.5), Value(1.0), Value("second")});
    const TPriceLookup found = PriceFromReply(reply.Data());
    EXPECT_EQ(found.Found, 1);
    EXPECT_DOUBLE_EQ(*found.Discount, 0.85);
    EXPECT_DOUBLE_EQ(*found.Price, 120.0);
    EXPECT_EQ(*found.Content, "会员价");
    EXPECT_EQ(PriceFromReply(TDataPacket()).Found, 0);
}

}  // namespace
