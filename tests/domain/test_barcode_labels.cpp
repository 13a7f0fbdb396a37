// Label rows from a colour x size grid of label counts: copies per cell in grid order then size order, whole
// labels only, the barcode joined from its three parts, the lookups asked once per run, the barcode list.
#include <gtest/gtest.h>

#include <map>

#include "domain/BarcodeLabels.h"
#include "core/DataSet.h"

namespace {

// Sizes 11 "S" and 12 "M"; colours 3 "红" and 4 "蓝".
class BarcodeLabelsTest : public ::testing::Test {
protected:
    // Builds the grid from the columns QuantityColumns gives for sizes 11 and 12, and an empty
    // label data set of CreateLabelDataSet's shape.
    void SetUp() override
    {
        TStringList sizes;
        sizes.AddObject("S", 11);
        sizes.AddObject("M", 12);
        columns = TBarcodeLabels::QuantityColumns(sizes);
        for (const auto& c : columns) grid.AddFieldDef(c.FieldName, c.DataType, c.Size);
        grid.CreateDataSet();
        TBarcodeLabels::CreateLabelDataSet(labels);
    }

    // Values go in column order: colour key, colour name, then the S and M counts; the total is
    // not given.
    void Row(int colorId, const char* name, const Value& s, const Value& m)
    {
        grid.AppendRecord({colorId, Value(name), s, m});
    }

    // Each lookup counts its calls in asked under its kind and key. Colour 3 gives "R" and any
    // other gives "B"; a size's barcode is the last digit of its id.
    TLabelLookups Lookups(const std::string& goodsBarcode)
    {
        TLabelLookups l;
        l.GoodsBarcode = [this, goodsBarcode](const std::string& code) {
            ++asked["goods " + code];
            return goodsBarcode;
        };
        l.ColorBarcode = [this](int id) {
            ++asked["color " + std::to_string(id)];
            return std::string(id == 3 ? "R" : "B");
        };
        l.SizeBarcode = [this](int id) {
            ++asked["size " + std::to_string(id)];
            return std::to_string(id % 10);
        };
        l.SizeName = [this](int id) {
            ++asked["name " + std::to_string(id)];
            return std::string(id == 11 ? "S" : "M");
        };
        return l;
    }

    // Each label row as the string of every field in field order.
    std::vector<std::vector<std::string>> LabelRows()
    {
        std::vector<std::vector<std::string>> rows;
        for (labels.First(); !labels.Eof(); labels.Next()) {
            std::vector<std::string> r;
            for (int i = 0; i < labels.FieldCount(); ++i) r.push_back(labels.Fields(i).AsString());
            rows.push_back(r);
        }
        return rows;
    }

    TFieldArr columns;
    TDataSet grid, labels;
    std::map<std::string, int> asked;
};

TEST_F(BarcodeLabelsTest, GridColumnsAreColourKeyNameSizesAndTotal)
{
    ASSERT_EQ(columns.size(), 5u);
    EXPECT_EQ(columns[0].FieldName, "colorid");
    EXPECT_FALSE(columns[0].Visible);
    EXPECT_EQ(columns[1].Caption, "颜色");
    EXPECT_TRUE(columns[1].Colored);
    EXPECT_EQ(columns[2].FieldName, "S_11");
    EXPECT_EQ(columns[2].Caption, "尺码|S");
    EXPECT_EQ(columns[3].Caption, "尺码|M");
    EXPECT_EQ(columns[4].FieldName, "iNum");
    EXPECT_EQ(columns[4].Caption, "尺码|合计");
    EXPECT_TRUE(columns[4].Colored);
    std::vector<std::string> names;
    for (int i = 0; i < labels.FieldCount(); ++i) names.push_back(labels.Fields(i).FieldName());
    EXPECT_EQ(names, (std::vector<std::string>{"条码", "款号", "名称", "颜色", "尺码", "价格"}));
}

TEST_F(BarcodeLabelsTest, CopiesInGridOrderThenSizeOrder)
{
    Row(3, "红", 2, Value());
    Row(4, "蓝", Value(), 1);
    TBarcodeLabels run(Lookups("G1"));
    // Traced: red S count 2 gives two labels and blue M count 1 gives one, each barcode being
    // goods, colour and size parts, e.g. "G1" + "R" + "1".
    EXPECT_EQ(run.Build(grid, "A-1", "衬衫", "99.5", labels), 3);
    const std::vector<std::string> red = {"G1R1", "A-1", "衬衫", "红", "S", "99.5"};
    const std::vector<std::string> blue = {"G1B2", "A-1", "衬衫", "蓝", "M", "99.5"};
    EXPECT_EQ(LabelRows(), (std::vector<std::vector<std::string>>{red, red, blue}));
}

struct CopyCase {
    double count;
    int labels;
};

class LabelCopies : public BarcodeLabelsTest, public ::testing::WithParamInterface<CopyCase> {};

TEST_P(LabelCopies, CellRoundedToWholeLabels)
{
    Row(3, "红", GetParam().count, Value());
    TBarcodeLabels run(Lookups("G1"));
    EXPECT_EQ(run.Build(grid, "A-1", "衬衫", "1", labels), GetParam().labels) << GetParam().count;
    EXPECT_EQ(labels.RecordCount(), GetParam().labels);
}

// 2.5 gives 2 while 3.5 gives 4, so a half rounds to the even count; zero and negative counts give
// no label.
INSTANTIATE_TEST_SUITE_P(Counts, LabelCopies,
                         ::testing::Values(CopyCase{1.6, 2}, CopyCase{0.4, 0}, CopyCase{0, 0}, CopyCase{-3, 0},
                                           CopyCase{2.5, 2}, CopyCase{3.5, 4}, CopyCase{1, 1}));

TEST_F(BarcodeLabelsTest, GoodsWithoutBarcodeGivesLabelsBeginningWithQuestionMarks)
{
    Row(4, "蓝", Value(), 2);
    TBarcodeLabels run(Lookups("??"));
    run.Build(grid, "A-1", "衬衫", "1", labels);
    for (labels.First(); !labels.Eof(); labels.Next()) EXPECT_EQ(labels.FieldByName("条码").AsString(), "??B2");
}

TEST_F(BarcodeLabelsTest, LookupsAreAskedOncePerGoodsColourAndSizeWithinARun)
{
    Row(3, "红", 5, 4);
    Row(4, "蓝", 3, Value());
    TBarcodeLabels run(Lookups("G1"));
    // 5 + 4 + 3 labels, yet each goods, colour and size is looked up once.
    EXPECT_EQ(run.Build(grid, "A-1", "衬衫", "1", labels), 12);
    const std::map<std::string, int> once = {{"goods A-1", 1}, {"color 3", 1}, {"color 4", 1},
                                              {"size 11", 1},  {"size 12", 1},  {"name 11", 1},
                                              {"name 12", 1}};
    EXPECT_EQ(asked, once);
    // A second run asks again: a barcode changed in between is printed.
    run.Build(grid, "A-1", "衬衫", "1", labels);
    EXPECT_EQ(asked["goods A-1"], 2);
    EXPECT_EQ(labels.RecordCount(), 12);
}

TEST_F(BarcodeLabelsTest, RunEmptiesTheLabelsFirstAndKeepsTheGridRow)
{
    Row(3, "红", 1, Value());
    Row(4, "蓝", 1, Value());
    grid.First();
    grid.Next();
    TBarcodeLabels run(Lookups("G1"));
    run.Build(grid, "A-1", "衬衫", "1", labels);
    // The grid's current row is the same after the run as before it.
    EXPECT_EQ(grid.RecNo(), 2);
    grid.Edit();
    grid.FieldByName("S_11").SetAsFloat(0);   // posted by the run
    // Only blue's single label remains, and the labels were emptied first, so the count is 1, not
    // 3. The grid is back in Browse, so the run posted the pending edit.
    EXPECT_EQ(run.Build(grid, "A-1", "衬衫", "1", labels), 1);
    EXPECT_EQ(labels.RecordCount(), 1);
    EXPECT_EQ(grid.State(), DataSetState::Browse);
}

TEST_F(BarcodeLabelsTest, BarcodeListHasOneLinePerLabel)
{
    Row(3, "红", 2, Value());
    Row(4, "蓝", Value(), 1);
    TBarcodeLabels run(Lookups("G1"));
    run.Build(grid, "A-1", "衬衫", "1", labels);
    // Each label's barcode is followed by a newline; no labels give an empty string.
    EXPECT_EQ(TBarcodeLabels::BarcodeLines(labels), "G1R1\nG1R1\nG1B2\n");
    labels.EmptyDataSet();
    EXPECT_EQ(TBarcodeLabels::BarcodeLines(labels), "");
}

}  // namespace
