// The data grid: the model over a dataset, editing through it, footers, sort marking, column set-up from
// descriptions, pick lists, guarded edits, layouts, filters and printing.
#include <QComboBox>
#include <QFile>
#include <QTextBlock>
#include <QTextDocument>
#include <QHeaderView>
#include <QLineEdit>
#include <QtTest/QTest>
#include <QPdfWriter>
#include <QPointer>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest/QAbstractItemModelTester>
#include <numeric>

#include "ui/ColorPickList.h"
#include "dal/CDSHelper.h"
#include "dal/DalGlobals.h"
#include "ui/DumoGrid.h"
#include "ui/GridHelpers.h"
#include "ui/GridPrintColumns.h"
#include "ui/GridPrinter.h"
#include "ui/LayoutStore.h"
#include "support/UiTestSupport.h"
#include "PrintTestSupport.h"

namespace {

// A small size-matrix bill: code, name, colour, two sizes, total, price.
class GridTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ds.AddFieldDef("cInvCode", FieldType::String, 20);
        ds.AddFieldDef("cInvName", FieldType::String, 60);
        ds.AddFieldDef("ColorID", FieldType::Integer);
        ds.AddFieldDef("S_1", FieldType::Float);
        ds.AddFieldDef("S_2", FieldType::Float);
        ds.AddFieldDef("iNum", FieldType::Float);
        ds.AddFieldDef("iPrice", FieldType::Float);
        ds.AddFieldDef("ColorName", FieldType::String, 20);
        ds.CreateDataSet();
        ds.AppendRecord({"b2", "裤", 2, 1.0, Value(), 1.0, 30.5, "黑"});
        ds.AppendRecord({"A1", "衬衫", 1, 2.0, 3.0, 5.0, 10.0, "红"});
        ds.AppendRecord({"a1", "衬衫", 3, Value(), 4.0, 4.0, 10.0, "白"});
        ds.MergeChangeLog();
        grid.SetDataSet(&ds);
    }

    std::vector<std::string> Codes()
    {
        std::vector<std::string> codes;
        for (int r = 0; r < ds.RecordCount(); ++r) codes.push_back(ds.CellAt(r, 0).AsString());
        return codes;
    }

    TDataSet ds;
    TDumoGrid grid;
    TBoxRecorder boxes;
};

}  // namespace

// Size columns come with a width of 4 (characters, from the size matrix): a column of a longer size name over
// the sizes of other groups shows its title whole, every line of it.
TEST_F(GridTest, SizeColumnsAreAsWideAsTheirTitles)
{
    ds.FieldByName("S_1").DisplayWidth = 4;
    ds.FieldByName("S_1").DisplayLabel = "XXXL|46|33";
    ds.FieldByName("S_2").DisplayWidth = 4;
    ds.FieldByName("S_2").DisplayLabel = "S";
    ds.FieldByName("cInvName").DisplayWidth = 120;
    TDumoGrid sized;
    sized.SetDataSet(&ds);
    const QFontMetrics metrics = sized.View()->horizontalHeader()->fontMetrics();
    EXPECT_GT(sized.View()->columnWidth(sized.ColumnOfField("S_1")), metrics.horizontalAdvance("XXXL"));
    EXPECT_GT(sized.View()->columnWidth(sized.ColumnOfField("S_2")), metrics.horizontalAdvance("S"));
    EXPECT_EQ(sized.View()->columnWidth(sized.ColumnOfField("cInvName")), 120) << "a line field keeps its width";
}

TEST_F(GridTest, ModelShowsAndEditsThroughTheDataSet)
{
    TDataSetModel& m = *grid.Model();
    ASSERT_EQ(m.rowCount(), 3);
    ASSERT_EQ(m.columnCount(), 8);
    EXPECT_EQ(m.data(m.index(0, 6)).toString(), "30.5");
    EXPECT_EQ(m.data(m.index(0, 4)).toString(), "");
    ds.FieldByName("iPrice").DisplayFormat = "0.00";
    EXPECT_EQ(m.DisplayText(1, 6), "10.00");
    ds.FieldByName("iPrice").DisplayFormat.clear();
    // Products of prices carry binary noise in their last digit; the clerk reads the decimal amount.
    struct Shown { double value; const char* text; };
    for (const Shown& c : {Shown{27.6 * 3, "82.8"}, Shown{0.1 + 0.2, "0.3"}, Shown{-27.6 * 7, "-193.2"},
                           Shown{123456789.125, "123456789.125"}, Shown{-0.0, "0"}, Shown{1e20, "1e+20"}}) {
        ds.SetRecNo(2);
        ds.Edit();
        ds.FieldByName("iPrice").SetAsFloat(c.value);
        ds.Post();
        EXPECT_EQ(m.DisplayText(1, 6).toStdString(), c.text);
    }
    ds.CancelUpdates();

    int changes = 0;
    ds.FieldByName("S_2").OnChange = [&](TField& f) {
        ++changes;
        f.DataSet().FieldByName("iNum").SetAsFloat(f.DataSet().FieldByName("S_1").AsFloat() + f.AsFloat());
    };
    ASSERT_TRUE(m.setData(m.index(0, 4), "6", Qt::EditRole));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(ds.State(), DataSetState::Browse);
    EXPECT_DOUBLE_EQ(ds.CellAt(0, 5).AsFloat(), 7.0);
    EXPECT_EQ(ds.ChangeCount(), 1);

    // A bad number leaves the row as it was and the dataset browsing.
    EXPECT_THROW(m.setData(m.index(0, 4), "x", Qt::EditRole), EConvertError);
    EXPECT_EQ(ds.State(), DataSetState::Browse);
    EXPECT_DOUBLE_EQ(ds.CellAt(0, 4).AsFloat(), 6.0);

    SetColumnsReadOnly(grid, {"INUM"}, true);
    EXPECT_FALSE(m.flags(m.index(0, 5)) & Qt::ItemIsEditable);
    EXPECT_EQ(m.data(m.index(0, 5), Qt::BackgroundRole).value<QColor>(), kInfoColor);
    SetColumnsReadOnly(grid, {"iNum"}, false);
    EXPECT_TRUE(m.flags(m.index(0, 5)) & Qt::ItemIsEditable);
    EXPECT_EQ(m.data(m.index(0, 5), Qt::BackgroundRole).value<QColor>(), kInfoColor);   // colour stays
}

TEST_F(GridTest, FooterSumsFollowEditsAndFilters)
{
    SetupBillGridFooter(grid, {"iPrice"});
    EXPECT_EQ(grid.FooterRowCount(), 2);
    EXPECT_EQ(grid.FooterText(0, 0), "合  计");
    EXPECT_EQ(grid.FooterText(0, 1), "库  存");
    EXPECT_EQ(grid.FooterText(3, 0), "3");
    EXPECT_EQ(grid.FooterText(5, 0), "10");
    EXPECT_EQ(grid.FooterText(6, 0), "");       // excluded
    EXPECT_EQ(grid.FooterText(1, 0), "");       // text column

    grid.Model()->setData(grid.Model()->index(2, 3), "5", Qt::EditRole);
    EXPECT_EQ(grid.FooterText(3, 0), "8");
    grid.SetFilterText("ColorID > 1");
    EXPECT_EQ(grid.Model()->rowCount(), 2);
    EXPECT_EQ(grid.FooterText(3, 0), "6");
    grid.SetFilterText("");
    EXPECT_EQ(grid.Model()->rowCount(), 3);

    ds.First();
    ds.Next();
    TDataSet sizes;
    sizes.AddFieldDef("SizeId", FieldType::Integer);
    sizes.AddFieldDef("INum", FieldType::Float);
    sizes.CreateDataSet();
    sizes.AppendRecord({2, 7.0});
    sizes.AppendRecord({1, 1.5});
    ShowPacketInFooter(grid, sizes.Data(), 1);
    EXPECT_EQ(grid.FooterText(4, 1), "7");
    EXPECT_EQ(grid.FooterText(3, 1), "1.5");
    EXPECT_EQ(grid.FooterText(5, 1), "8.5");
    EXPECT_EQ(grid.FooterText(0, 1), "A1");
    EXPECT_EQ(grid.FooterText(7, 1), "红");
    sizes.AppendRecord({9, 1.0});
    EXPECT_THROW(ShowPacketInFooter(grid, sizes.Data(), 1), EDatabaseError);
}

TEST_F(GridTest, TitleClicksMarkAndSortTheDataSet)
{
    EnableGridSorting(grid, true);
    grid.ClickTitle(0, false);   // code ascending, without regard to case
    EXPECT_EQ(Codes(), (std::vector<std::string>{"A1", "a1", "b2"}));
    EXPECT_EQ(ds.IndexName(), "index1");
    grid.ClickTitle(0, false);   // descending
    EXPECT_EQ(grid.Column(0).SortMarker, TSortMarker::Up);
    EXPECT_EQ(Codes().front(), "b2");
    grid.ClickTitle(2, true);    // then colour ascending; a descending column compares with case
    EXPECT_EQ(grid.SortMarkedColumns(), (std::vector<int>{0, 2}));
    EXPECT_EQ(Codes(), (std::vector<std::string>{"b2", "a1", "A1"}));
    grid.ClickTitle(2, false);   // a plain click starts over, turning the colour's marker
    EXPECT_EQ(grid.SortMarkedColumns(), (std::vector<int>{2}));
    EXPECT_EQ(grid.Column(0).SortMarker, TSortMarker::None);
    EXPECT_EQ(grid.Column(2).SortMarker, TSortMarker::Up);
    EXPECT_EQ(Codes(), (std::vector<std::string>{"a1", "b2", "A1"}));
    EXPECT_EQ(grid.StatusText().toStdString(), "第1行，共3行");
}

TEST_F(GridTest, FieldAttributesShapeTheColumns)
{
    TFieldArr attribs = {
        {"CINVCODE", "款号", 80, true, true, false, FieldType::String, 20, false},
        {"S_1", "尺码|S", 30, true, false, false, FieldType::Float, 0, false},
        {"inum", "尺码|合计", 40, true, false, true, FieldType::Float, 0, false},
        {"ColorName", "颜色", 60, false, false, true, FieldType::String, 20, false},
    };
    ApplyFieldAttribs(grid, attribs, false, false);
    EXPECT_TRUE(grid.ColumnVisible(0));
    EXPECT_EQ(grid.ColumnWidth(0), 80);
    EXPECT_TRUE(grid.Column(0).HasButton);
    EXPECT_EQ(grid.Column(0).DropDownRows, 20);
    EXPECT_FALSE(grid.ColumnVisible(1));   // no attribute
    EXPECT_FALSE(grid.ColumnVisible(7));   // attribute says hidden
    EXPECT_EQ(grid.Model()->headerData(3, Qt::Horizontal).toString(), "尺码\nS");
    EXPECT_EQ(grid.ColumnInfo(5).Color, kInfoColor);
    EXPECT_TRUE(grid.AutoSortMarking && grid.SortLocal && grid.Column(2).TitleButton);
}

TEST_F(GridTest, PickListsAndKeys)
{
    SetColumnPickList(grid, "colorid", {"红", "黑"}, true);
    SetColumnPickList(grid, "COLORID", {"白", "红", "黑"}, true);
    EXPECT_EQ(grid.ColumnInfo(2).PickList, (QStringList{"白", "红", "黑"}));
    EXPECT_EQ(grid.ColumnInfo(2).KeyList, (QStringList{"1", "2", "1", "2", "3"}));
    // With keys the cell shows the pick text at the first place of its key.
    EXPECT_EQ(grid.Model()->DisplayText(1, 2), QString("白"));
    EXPECT_EQ(grid.Model()->DisplayText(0, 2), QString("红"));
    EXPECT_EQ(grid.Model()->DisplayText(2, 2), QString());   // key 3 names no pick text
}

// A field's text hook shows in every row the grid paints, run on that row; the cell's value for editing stays
// the raw one. The row being edited and a new row not yet posted show their typed values through it.
TEST_F(GridTest, TextHooksShowOnTheRowsTheyArePaintedFor)
{
    TDataSetModel& m = *grid.Model();
    ds.FieldByName("ColorID").OnGetText = [](const TField& f) {
        return f.AsInteger() == 1 ? std::string("已审核") : std::string();
    };
    ds.FieldByName("S_1").OnGetText = [](const TField& f) { return f.IsNull() ? std::string("无") : "S1=" + f.AsString(); };
    ds.FieldByName("ColorName").OnGetText = [](const TField& f) {
        return f.AsString() + "(" + f.DataSet().FieldByName("cInvCode").AsString() + ")";
    };
    ds.SetRecNo(2);
    int scrolls = 0;
    ds.AfterScroll = [&](TDataSet&) { ++scrolls; };
    struct Case {
        const char* field;
        int row;
        const char* raw;
        const char* shown;
    };
    for (const Case& c : {Case{"ColorID", 0, "2", ""}, Case{"ColorID", 1, "1", "已审核"}, Case{"ColorID", 2, "3", ""},
                          Case{"S_1", 0, "1", "S1=1"}, Case{"S_1", 2, "", "无"}, Case{"ColorName", 0, "黑", "黑(b2)"},
                          Case{"ColorName", 2, "白", "白(a1)"}}) {
        SCOPED_TRACE(std::string(c.field) + " row " + std::to_string(c.row));
        const QModelIndex at = m.index(c.row, grid.ColumnOfField(c.field));
        EXPECT_EQ(m.data(at, Qt::DisplayRole).toString().toStdString(), c.shown);
        EXPECT_EQ(m.data(at, Qt::EditRole).toString().toStdString(), c.raw);
        EXPECT_EQ(m.data(at, Qt::TextAlignmentRole), QVariant()) << "the hook's texts sit left";
    }
    EXPECT_EQ(ds.RecNo(), 2);
    EXPECT_EQ(scrolls, 0);
    ds.AfterScroll = nullptr;

    const int color = grid.ColumnOfField("ColorID");
    ds.SetRecNo(1);
    ds.Edit();
    ds.FieldByName("ColorID").SetAsInteger(1);
    EXPECT_EQ(m.DisplayText(0, color), "已审核");
    EXPECT_EQ(m.DisplayText(1, color), "已审核");
    ds.Cancel();
    EXPECT_EQ(m.DisplayText(0, color), "");
    ds.Append();
    ds.FieldByName("ColorID").SetAsInteger(1);
    ASSERT_EQ(m.PendingRow(), 3);
    EXPECT_EQ(m.DisplayText(3, color), "已审核");
    EXPECT_EQ(m.DisplayText(2, color), "");
    ds.Cancel();

    // Names given to the column's keys come first.
    SetColumnKeys(grid, "ColorID", {"2"}, {"二"});
    EXPECT_EQ(m.DisplayText(0, color), "二");
    EXPECT_EQ(m.DisplayText(1, color), "");
}

// Grouped rows show a group's value on its first row only, in the grid's own rows.
TEST_F(GridTest, GroupedRowsShowTheGroupValueOnItsFirstRow)
{
    TCDSHelper::BeginGrouping(ds, "cInvName;cInvCode", "", {"cInvName"});
    const int name = grid.ColumnOfField("cInvName");
    std::vector<std::string> shown;
    for (int row = 0; row < grid.Model()->rowCount(); ++row) shown.push_back(grid.Model()->DisplayText(row, name).toStdString());
    EXPECT_EQ(shown, (std::vector<std::string>{"衬衫", "", "裤"}));
    EXPECT_EQ(ds.RecNo(), 1);
    TCDSHelper::EndGrouping(ds, {"cInvName"});
    EXPECT_EQ(grid.Model()->DisplayText(1, name), "衬衫");
}

// The grid asks a hook for the rows it paints, not for every row: 100,000 rows paint as a screenful does, and
// scrolled to the end the hook is asked about the last rows.
TEST(GridTextHooks, OnlyPaintedRowsAreAsked)
{
    TDataSet ds;
    ds.AddFieldDef("id", FieldType::Integer);
    ds.AddFieldDef("state", FieldType::Integer);
    ds.LogChanges = false;
    ds.CreateDataSet();
    constexpr int kRows = 100000;
    for (int i = 1; i <= kRows; ++i) ds.AppendRecord({i, i % 2});
    ds.First();
    int asked = 0, last = 0;
    ds.FieldByName("state").OnGetText = [&](const TField& f) {
        ++asked;
        last = std::max(last, f.DataSet().RecNo());
        return f.AsInteger() == 1 ? std::string("odd") : std::string("even");
    };
    TDumoGrid grid;
    grid.resize(400, 300);
    grid.SetDataSet(&ds);
    grid.show();
    QCoreApplication::processEvents();
    asked = 0;
    grid.grab();
    EXPECT_GT(asked, 0);
    EXPECT_LT(asked, 500);
    EXPECT_LT(last, 100);
    grid.View()->scrollToBottom();
    asked = 0;
    grid.grab();
    EXPECT_GT(asked, 0);
    EXPECT_LT(asked, 500);
    EXPECT_EQ(last, kRows);
    EXPECT_EQ(ds.RecNo(), 1);
    const int state = grid.ColumnOfField("state");
    EXPECT_EQ(grid.Model()->DisplayText(kRows - 1, state), "even");
    EXPECT_EQ(grid.Model()->DisplayText(kRows - 2, state), "odd");
}

// A column moved (as a saved layout or a window's own order of columns moves it) takes its footer along: each sum
// stands under its own column wherever the columns now stand, and each footer cell stays under its column when the
// columns are made again for a dataset opened anew.
TEST_F(GridTest, FooterSumsStandUnderTheirColumnsWhereverTheyAreMoved)
{
    SetupBillGridFooter(grid, {"iPrice"});
    grid.resize(900, 200);
    grid.show();
    auto* footer = grid.findChild<QTableWidget*>();
    ASSERT_NE(footer, nullptr);
    QTableView& view = *grid.View();
    QHeaderView* header = view.horizontalHeader();
    // What stands in the footer's first row under the middle of a column's title.
    const auto under = [&](const char* field) {
        const int c = grid.ColumnOfField(field);
        const QTableWidgetItem* item = footer->item(0, footer->columnAt(view.columnViewportPosition(c) + view.columnWidth(c) / 2));
        return item ? item->text().toStdString() : std::string("(none)");
    };
    const auto moveTo = [&](const char* field, int place) {
        header->moveSection(header->visualIndex(grid.ColumnOfField(field)), place);
        QCoreApplication::processEvents();
    };
    moveTo("iNum", 0);
    moveTo("S_1", 6);
    EXPECT_EQ(under("iNum"), "10");
    EXPECT_EQ(under("S_1"), "3");
    EXPECT_EQ(under("S_2"), "7");
    EXPECT_EQ(under("iPrice"), "");
    // the columns made again (their places as the header now gives them) and the footer's with them
    const TDataPacket rows = ds.Data();
    ds.SetData(rows);
    QCoreApplication::processEvents();
    for (int c = 0; c < grid.ColumnCount(); ++c)
        EXPECT_EQ(footer->columnViewportPosition(c), view.columnViewportPosition(c)) << grid.FieldNameOf(c);
}

// Numbers sit right, texts left; a number column shown through the names of its keys (a colour, brand or
// category id) shows texts and sits left with them.
TEST_F(GridTest, NumbersSitRightAndTextsLeftAlsoNamesShownForKeys)
{
    TDataSetModel& m = *grid.Model();
    const auto right = [&](int column) {
        return (m.data(m.index(0, column), Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignRight) != 0;
    };
    EXPECT_TRUE(right(2));   // the colour id shown as a number
    SetColumnPickList(grid, "ColorID", {"白", "红", "黑"}, true);
    struct Case {
        int column;
        bool right;
    };
    for (const Case& c : {Case{0, false}, Case{1, false}, Case{2, false}, Case{5, true}, Case{6, true}, Case{7, false}})
        EXPECT_EQ(right(c.column), c.right) << ds.Fields(c.column).FieldName();
}

TEST_F(GridTest, GuardedEditsReportDataSetErrors)
{
    boxes.answers.push_back(mbCancel);
    EXPECT_FALSE(DeleteCurrentRecord(ds));
    EXPECT_EQ(ds.RecordCount(), 3);
    EXPECT_TRUE(DeleteCurrentRecord(ds));
    EXPECT_EQ(ds.RecordCount(), 2);

    TDataSet required;
    required.AddFieldDef("code", FieldType::String, 10, true);
    required.CreateDataSet();
    EXPECT_FALSE(PostDataSet(required));   // not editing
    ASSERT_TRUE(AppendNewRecord(required));
    EXPECT_FALSE(PostDataSet(required));
    EXPECT_EQ(required.State(), DataSetState::Insert);   // the insert stays pending
    ASSERT_FALSE(boxes.boxes.empty());
    EXPECT_EQ(boxes.boxes.back().Text.rfind(std::string(kPostErrorMessage) + "\r错误原因:", 0), 0u);
}

TEST_F(GridTest, LayoutIsKeptPerWindow)
{
    QTemporaryDir dir;
    LayoutStore().SetFileName((dir.path() + "/_DumoNet.ini").toStdString());
    grid.setObjectName("gridDetail");
    grid.SetColumnWidth(1, 133);
    grid.SetColumnVisible(6, false);
    grid.SaveLayout("TfrmSell");
    TDumoGrid other;
    other.setObjectName("gridDetail");
    other.SetDataSet(&ds);
    EXPECT_FALSE(other.RestoreLayout("TfrmPurchase"));
    ASSERT_TRUE(other.RestoreLayout("TfrmSell"));
    EXPECT_EQ(other.ColumnWidth(1), 133);
    EXPECT_FALSE(other.ColumnVisible(6));
    LayoutStore().SetFileName("");
}

// A layout is kept on the computer, whoever saved it: it never shows a column that the window showing the grid
// hides (the cost price of a user without the right), while the columns it hid itself stay hidden.
TEST_F(GridTest, ALayoutNeverShowsAColumnTheWindowHides)
{
    QTemporaryDir dir;
    LayoutStore().SetFileName((dir.path() + "/_DumoNet.ini").toStdString());
    grid.setObjectName("gridDetail");
    grid.SetColumnVisible(2, false);   // hidden by the one who saved it
    grid.SaveLayout("TfrmSell");   // the price shown
    TDataSet other;
    other.CopyStructure(ds);
    TDumoGrid next;
    next.setObjectName("gridDetail");
    next.SetDataSet(&other);
    const int price = next.ColumnOfField("iPrice");
    next.SetColumnVisible(price, false);   // this user may not see it
    ASSERT_TRUE(next.RestoreLayout("TfrmSell"));
    EXPECT_FALSE(next.ColumnVisible(price));
    EXPECT_FALSE(next.ColumnVisible(2));
    EXPECT_TRUE(next.ColumnVisible(next.ColumnOfField("iNum")));
    LayoutStore().SetFileName("");
}

// A layout is applied to the fields it was saved for, by their names: a column added since keeps its default width,
// place and visibility, and a grid over other fields under the same name changes only the columns of those fields.
TEST_F(GridTest, ALayoutChangesOnlyTheFieldsItWasSavedFor)
{
    QTemporaryDir dir;
    LayoutStore().SetFileName((dir.path() + "/_DumoNet.ini").toStdString());
    grid.setObjectName("gridDetail");
    grid.SetColumnWidth(grid.ColumnOfField("cInvName"), 133);
    grid.SetColumnVisible(grid.ColumnOfField("iPrice"), false);
    QHeaderView* saved = grid.View()->horizontalHeader();
    saved->moveSection(saved->visualIndex(grid.ColumnOfField("iNum")), 0);   // iNum first
    grid.SaveLayout("TfrmSell");

    struct Case {
        const char* what;
        std::vector<std::string> fields;   // of the grid the layout is applied to, in field order
    };
    const std::vector<Case> cases = {
        {"a column added since", {"cInvCode", "cMemo", "cInvName", "ColorID", "S_1", "S_2", "iNum", "iPrice", "ColorName"}},
        {"a column dropped since", {"cInvCode", "cInvName", "S_1", "S_2", "iNum", "iPrice", "ColorName"}},
        {"other fields", {"cMemo", "dDate", "iPrice", "cRemark", "cInvName", "iQty"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TDataSet other;
        for (const std::string& f : c.fields) other.AddFieldDef(f, FieldType::String, 20);
        other.CreateDataSet();
        TDumoGrid fresh;   // the defaults of the grid over these fields
        fresh.SetDataSet(&other);
        TDumoGrid next;
        next.setObjectName("gridDetail");
        next.SetDataSet(&other);
        ASSERT_TRUE(next.RestoreLayout("TfrmSell"));
        const QHeaderView* header = next.View()->horizontalHeader();
        std::vector<std::string> shown;   // from the left
        for (int at = 0; at < header->count(); ++at) shown.push_back(next.FieldNameOf(header->logicalIndex(at)));
        for (int col = 0; col < next.ColumnCount(); ++col) {
            const std::string f = next.FieldNameOf(col);
            SCOPED_TRACE(f);
            const bool wasSaved = ds.FindField(f) != nullptr;
            // the hidden price has no width to compare
            const int width = f == "cInvName" ? 133 : f == "iPrice" ? next.ColumnWidth(col) : fresh.ColumnWidth(col);
            EXPECT_EQ(next.ColumnWidth(col), width);
            EXPECT_EQ(next.ColumnVisible(col), f != "iPrice");
            if (!wasSaved) {
                EXPECT_EQ(header->visualIndex(col), col) << "a field the layout does not know keeps its place";
            }
        }
        // the saved fields stand in the saved order, iNum before the others
        std::vector<std::string> savedShown;
        for (const std::string& f : shown)
            if (ds.FindField(f)) savedShown.push_back(f);
        std::vector<std::string> expected;
        if (other.FindField("iNum")) expected.push_back("iNum");
        for (const char* f : {"cInvCode", "cInvName", "ColorID", "S_1", "S_2", "iPrice", "ColorName"})
            if (other.FindField(f)) expected.push_back(f);
        EXPECT_EQ(savedShown, expected);
    }
    LayoutStore().SetFileName("");
}

TEST_F(GridTest, PrintsPagesWithTheShopTexts)
{
    for (int i = 0; i < 200; ++i) {
        std::string code = "Z";
        code += std::to_string(i);
        ds.AppendRecord({code, "货", 1, 1.0, 1.0, 2.0, 5.0, "红"});
    }
    SetupGridFooter(grid, {});
    TGridPrinter printer;
    PrepareGridPrint(printer, "销售单", "2024-03", "第一页", "备注");
    EXPECT_EQ(printer.Substituted("[title]/[header]/[memo]"), "销售单/2024-03/备注");
    EXPECT_EQ(printer.PageFooter.Center, "第一页");
    EXPECT_TRUE(printer.PageFooter.Line);
    EXPECT_FALSE(printer.PageHeader.Line);   // no simple values: no header line
    QTemporaryDir dir;
    QPdfWriter pdf(dir.path() + "/grid.pdf");
    EXPECT_GT(printer.Paint(pdf, grid), 1);
}

// The shop's print settings reach the paper: a larger type or a taller row spreads the same rows over more
// pages, and a row lower than its type stays as high as the type.
TEST_F(GridTest, FontSizeAndRowHeightOfThePrintSpreadTheRowsOverMorePages)
{
    for (int i = 0; i < 60; ++i) ds.AppendRecord({std::string("Z") + std::to_string(i), "货", 1, 1.0, 1.0, 2.0, 5.0, "红"});
    QTemporaryDir dir;
    auto pages = [&](int fontSize, int rowHeight) {
        TGridPrinter printer;
        PrepareGridPrint(printer, "销售单", "", "", "");
        printer.FontSize = fontSize;
        printer.RowHeight = rowHeight;
        QPdfWriter pdf(dir.path() + "/rows.pdf");
        return printer.Paint(pdf, grid);
    };
    const int plain = pages(9, 0);
    ASSERT_GE(plain, 1);
    struct Case {
        int fontSize, rowHeight;
        bool more;
    } cases[] = {{9, 10, false}, {9, 80, true}, {24, 0, true}, {24, 80, true}};
    for (const Case& c : cases)
        EXPECT_EQ(pages(c.fontSize, c.rowHeight) > plain, c.more) << c.fontSize << " pt, rows of " << c.rowHeight;
}

// A grid printed through the print dialog to a PDF printer reads as the characters printed, as the report
// engine's PDF files do: every GB2312 symbol and first-level ideograph in its cells (日 色 黑 黄 share their
// glyphs with radicals, ～ ／ ｀ 〈 〉 with look-alikes), its column title and the texts above and below it.
TEST_F(GridTest, PrintedToAPdfFileTheTextReadsAsPrinted)
{
    const QString all = Gb2312Characters(1, 9) + Gb2312Characters(16, 55);
    TDataSet text;
    text.AddFieldDef("cText", FieldType::String, 30);
    text.CreateDataSet();
    for (int at = 0; at < all.size(); at += 30) text.AppendRecord({all.mid(at, 30).toStdString()});
    text.MergeChangeLog();
    text.FieldByName("cText").DisplayLabel = "日色黑黄";
    TDumoGrid lines;
    lines.SetDataSet(&text);
    TGridPrinter printer;
    PrepareGridPrint(printer, "黄色～", "1～5／〈黑〉", "", "｀日");
    QTemporaryDir dir;
    const std::string pdf = dir.path().toStdString() + "/grid.pdf";
    ASSERT_TRUE(GridPreviewToPdf([&] { printer.Preview(lines); }, pdf));
    EXPECT_EQ(CharactersReadOtherwise("黄色～" "1～5／〈黑〉" "日色黑黄" + all + "｀日", PdfTextWithoutBlanks(pdf)), "");
    EXPECT_TRUE(boxes.boxes.empty()) << boxes.Texts().front();
}

TEST_F(GridTest, TextsAboveAndBelowTheGridComeFromTheReportFolderFiles)
{
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString() + "/";
    auto write = [&](const char* name, const std::string& text) {
        QFile f(QString::fromStdString(folder + name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.data(), static_cast<qint64>(text.size()));
    };
    // As a word processor writes them: the title centred, bold and large, GBK escapes for the Chinese.
    write("top.rtf", "{\\rtf1\\ansi\\ansicpg936{\\fonttbl{\\f0\\fnil\\fcharset134 \\'cb\\'ce\\'cc\\'e5;}}"
                     "\\pard\\qc\\b\\fs36 [title]\\b0\\fs18\\par\\pard\\ql \\'b5\\'a5\\'ba\\'c5 [header]\\par}");
    write("bottom.rtf", "{\\rtf1 \\u22791?\\u27880?\\u65306?[memo]\\par}");
    write("broken.rtf", "{\\rtf1 \\b never closed");
    TBoxRecorder boxes;
    TGridPrinter printer;
    PrepareGridPrint(printer, "采 购 入 库 单", "RK-0001", "", "早到");
    printer.BeforeGridFile = folder + "top.rtf";
    printer.AfterGridFile = folder + "bottom.rtf";

    auto top = printer.GridText(true, true);
    EXPECT_EQ(top->toPlainText(), "采 购 入 库 单\n单号 RK-0001");
    const QTextBlock title = top->firstBlock();
    EXPECT_EQ(title.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    EXPECT_EQ(title.begin().fragment().charFormat().fontWeight(), QFont::Bold);
    EXPECT_EQ(title.begin().fragment().charFormat().fontPointSize(), 18);
    EXPECT_EQ(title.next().blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
    EXPECT_EQ(printer.GridText(false, true)->toPlainText(), "备注：早到");

    struct Case {
        const char* file;
        size_t messages;
    } cases[] = {{"missing.rtf", 0}, {"broken.rtf", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        boxes.boxes.clear();
        printer.BeforeGridFile = folder + c.file;
        EXPECT_TRUE(printer.GridText(true, true)->isEmpty()) << "printed without that text";
        ASSERT_EQ(boxes.boxes.size(), c.messages);
        if (c.messages) {
            EXPECT_TRUE(boxes.Texts().front().find(c.file) != std::string::npos) << boxes.Texts().front();
        }
        QPdfWriter pdf(dir.path() + "/grid.pdf");
        EXPECT_EQ(printer.Paint(pdf, grid), 1) << "and the grid still prints";
    }
    // Without files the plain texts print, as before.
    TGridPrinter plain;
    PrepareGridPrint(plain, "销售单", "2024-03", "", "");
    EXPECT_EQ(plain.GridText(true, false)->toPlainText(), "销售单\n2024-03");
}

TEST_F(GridTest, StockOfTheCurrentGoodsInTheSecondFooterRow)
{
    SetupBillGridFooter(grid, {});
    ds.First();
    ds.Next();
    TDataSet stock;
    stock.AddFieldDef("sizeid", FieldType::Integer);
    stock.AddFieldDef("inum", FieldType::Float);
    stock.CreateDataSet();
    stock.AppendRecord({2, 6.0});
    grid.SetFooterText(3, 1, "old");
    ShowLineStockInFooter(grid, "A1", 6.0, stock.Data());
    EXPECT_EQ(grid.FooterText(3, 1), "");     // cleared
    EXPECT_EQ(grid.FooterText(4, 1), "6");
    EXPECT_EQ(grid.FooterText(5, 1), "6");    // the total under iNum
    EXPECT_EQ(grid.FooterText(0, 1), "A1");
    EXPECT_EQ(grid.FooterText(1, 1), "衬衫");
    EXPECT_EQ(grid.FooterText(3, 0), "3");    // the sums stay
    stock.AppendRecord({9, 1.0});
    EXPECT_THROW(ShowLineStockInFooter(grid, "A1", 7.0, stock.Data()), EDatabaseError);
}

TEST_F(GridTest, ColourPickListFollowsTheGoodsOfTheRow)
{
    TDalColorGroup groups;
    groups.ColorGroupData.AddFieldDef("CInvcode", FieldType::String, 20);
    groups.ColorGroupData.AddFieldDef("ColorId", FieldType::Integer);
    groups.ColorGroupData.AddFieldDef("ColorName", FieldType::String, 20);
    groups.ColorGroupData.CreateDataSet();
    groups.ColorGroupData.AppendRecord({"A1", 1, "红"});
    groups.ColorGroupData.AppendRecord({"A1", 3, "白"});
    groups.ColorGroupData.AppendRecord({"b2", 2, "黑"});
    TDalColorGroup* previous = DalColorGroup;
    DalColorGroup = &groups;

    TColorPickList helper;
    helper.AttachGrid(&grid);
    const int column = grid.ColumnOfField("colorname");
    ASSERT_TRUE(grid.Column(column).OnEditButtonDown);
    grid.View()->setCurrentIndex(grid.Model()->index(1, column));
    EXPECT_EQ(ds.RecNo(), 2);
    QStyleOptionViewItem option;
    std::unique_ptr<QWidget> editor(
        grid.View()->itemDelegate()->createEditor(grid.View()->viewport(), option, grid.Model()->index(1, column)));
    auto* combo = qobject_cast<QComboBox*>(editor.get());
    ASSERT_NE(combo, nullptr);
    ASSERT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->itemText(0), "红");
    EXPECT_EQ(combo->maxVisibleItems(), 20);
    helper.FillColorPickList("b2");
    EXPECT_EQ(grid.ColumnInfo(column).PickList, QStringList{"黑"});
    DalColorGroup = previous;
}

TEST_F(GridTest, GoodsCodeColumnGetsItsButton)
{
    int clicks = 0;
    SetupGoodsCodeColumn(grid, 0, [&](TDumoGrid&, int column) { clicks += column + 1; });
    EXPECT_TRUE(grid.Column(0).HasButton);
    EXPECT_EQ(grid.Column(0).ButtonWidth, 18);
    EXPECT_TRUE(grid.ColumnInfo(0).PickList.isEmpty());   // option 23 off
    grid.Column(0).OnButtonClick(grid, 0);
    EXPECT_EQ(clicks, 1);
}

TEST_F(GridTest, DictionaryColoursAndStripes)
{
    TDataSet dict;
    dict.AddFieldDef("faFieldName", FieldType::String, 30);
    dict.AddFieldDef("faVisible", FieldType::Boolean);
    dict.AddFieldDef("faColor", FieldType::Boolean);
    dict.CreateDataSet();
    dict.AppendRecord({"CINVNAME", true, true});
    dict.AppendRecord({"iPrice", false, true});   // hidden: stays writable
    dict.AppendRecord({"iNum", true, false});
    MarkDictColumns(grid, dict.Data());
    TDataSetModel& m = *grid.Model();
    EXPECT_FALSE(m.flags(m.index(0, 1)) & Qt::ItemIsEditable);
    EXPECT_TRUE(m.flags(m.index(0, 6)) & Qt::ItemIsEditable);
    EXPECT_TRUE(m.flags(m.index(0, 5)) & Qt::ItemIsEditable);

    SetStripedRows(grid, QColor(0xEB, 0xDE, 0xDA));
    EXPECT_FALSE(m.data(m.index(0, 3), Qt::BackgroundRole).isValid());
    EXPECT_EQ(m.data(m.index(1, 3), Qt::BackgroundRole).value<QColor>(), QColor(0xEB, 0xDE, 0xDA));
    EXPECT_EQ(m.data(m.index(1, 1), Qt::BackgroundRole).value<QColor>(), kInfoColor);   // the column's colour first
}

TEST_F(GridTest, TaggedFieldsPaintTheirColumns)
{
    ds.FieldByName("iPrice").Tag = 1;
    HighlightTaggedColumns(ds, grid);
    TDataSetModel& m = *grid.Model();
    EXPECT_EQ(m.data(m.index(0, 6), Qt::BackgroundRole).value<QColor>(), kInfoColor);
    EXPECT_FALSE(m.data(m.index(0, 5), Qt::BackgroundRole).isValid());
}

TEST_F(GridTest, FrozenColumnsStayOverTheLeftEdge)
{
    grid.resize(400, 300);
    grid.SetColumnWidth(0, 70);
    grid.SetColumnWidth(1, 90);
    grid.SetFrozenColumns(2);
    ASSERT_NE(grid.FrozenView(), nullptr);
    QTableView& frozen = *grid.FrozenView();
    EXPECT_FALSE(frozen.isColumnHidden(1));
    EXPECT_TRUE(frozen.isColumnHidden(2));
    EXPECT_EQ(frozen.width(), 160);
    grid.SetColumnWidth(1, 50);
    EXPECT_EQ(frozen.width(), 120);
    grid.SetColumnVisible(0, false);
    EXPECT_EQ(frozen.width(), 50);
    EXPECT_EQ(frozen.selectionModel(), grid.View()->selectionModel());
    grid.SetFrozenColumns(0);
    EXPECT_EQ(grid.FrozenView(), nullptr);
}

// A report emptied and filled again resets its model: the frozen columns still end where the third column ends,
// not over the next one.
TEST_F(GridTest, FrozenColumnsKeepTheirEdgeWhenTheRowsAreReplaced)
{
    grid.resize(600, 300);
    grid.show();
    ds.FieldByName("cInvName").Visible = false;
    ds.FieldByName("cInvCode").DisplayWidth = 90;
    ds.FieldByName("ColorID").DisplayWidth = 60;
    grid.SetDataSet(nullptr);
    grid.SetDataSet(&ds);
    grid.SetFrozenColumns(3);
    ASSERT_NE(grid.FrozenView(), nullptr);
    EXPECT_EQ(grid.FrozenView()->width(), 150);
    ds.EmptyDataSet();
    ds.AppendRecord({"c3", "衬衫", 4, 1.0, 2.0, 3.0, 12.0, "蓝"});
    QCoreApplication::processEvents();
    EXPECT_TRUE(grid.View()->isColumnHidden(1));
    EXPECT_EQ(grid.FrozenView()->width(), grid.View()->columnWidth(0) + grid.View()->columnWidth(2));
    EXPECT_EQ(grid.View()->columnWidth(2), 60);
}

TEST_F(GridTest, EditsKeepTheCurrentCellAndNewRowsAreEnteredInPlace)
{
    TDataSetModel& m = *grid.Model();
    grid.View()->setCurrentIndex(m.index(2, 3));
    ASSERT_TRUE(m.setData(m.index(2, 3), "9", Qt::EditRole));
    EXPECT_EQ(grid.View()->currentIndex(), m.index(2, 3));

    SetupGridFooter(grid, {});
    ASSERT_TRUE(AppendNewRecord(ds));
    ASSERT_EQ(m.rowCount(), 4);
    EXPECT_EQ(m.PendingRow(), 3);
    ASSERT_TRUE(m.setData(m.index(3, 0), "N1", Qt::EditRole));
    ASSERT_TRUE(m.setData(m.index(3, 3), "2", Qt::EditRole));
    EXPECT_EQ(ds.State(), DataSetState::Insert);   // still being entered
    EXPECT_EQ(m.DisplayText(3, 0), "N1");
    EXPECT_EQ(ds.RecordCount(), 3);
    grid.View()->setCurrentIndex(m.index(0, 0));    // leaving the row posts it
    EXPECT_EQ(ds.State(), DataSetState::Browse);
    EXPECT_EQ(ds.RecordCount(), 4);
    EXPECT_EQ(ds.CellAt(3, 0).AsString(), "N1");
    EXPECT_EQ(grid.FooterText(3, 0), "14");         // 1 + 2 + 9 + 2
    EXPECT_EQ(grid.StatusText().toStdString(), "第1行，共4行");
}

// A cell is typed into an editor over one record; before it is posted the dataset's rows may move (a refresh,
// a scan adding a line, a sort, a row deleted above). The typed value goes into the record it was typed in, and
// when that record is gone (the rows were loaded again) into no other.
TEST_F(GridTest, ATypedCellGoesIntoTheRecordItWasTypedIn)
{
    grid.show();
    struct Case {
        const char* what;
        std::function<void(TDataSet&)> move;
        const char* into;   // the code of the record that gets the price; "" = none
    };
    const std::vector<Case> cases = {
        {"sorted by code", [](TDataSet& d) { d.SetIndexFieldNames("cInvCode"); }, "A1"},
        {"a line scanned in above",
         [](TDataSet& d) {
             d.First();
             d.Insert();
             d.FieldByName("cInvCode").SetAsString("S9");
             d.Post();
         },
         "A1"},
        {"the row above deleted",
         [](TDataSet& d) {
             d.First();
             d.Delete();
         },
         "A1"},
        {"the rows loaded again", [](TDataSet& d) { d.SetData(d.Data()); }, ""},
    };
    const TDataPacket start = ds.Data();
    TDataSetModel& m = *grid.Model();
    const int price = ds.FieldByName("iPrice").Index();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ds.SetData(start);
        ds.SetIndexFieldNames("");
        const QModelIndex cell = m.index(1, price);   // A1's price
        ASSERT_EQ(ds.CellAt(1, 0).AsString(), "A1");
        grid.View()->setCurrentIndex(cell);
        grid.View()->edit(cell);
        QPointer<QLineEdit> editor = qobject_cast<QLineEdit*>(grid.View()->indexWidget(cell));
        ASSERT_NE(editor, nullptr);
        editor->selectAll();
        QTest::keyClicks(editor, "77");
        c.move(ds);
        if (editor) QTest::keyClick(editor, Qt::Key_Return);
        for (int r = 0; r < ds.RecordCount(); ++r) {
            const std::string code = ds.CellAt(r, 0).AsString();
            EXPECT_EQ(ds.CellAt(r, price).AsFloat() == 77.0, code == c.into) << code;
        }
    }

    // A new line being typed (its code entered, its price being typed) when a scan posts it and adds its own: the
    // typed price goes into the typed line, wherever the line's code places it.
    ds.SetData(start);
    ds.SetIndexFieldNames("cInvCode");
    ASSERT_TRUE(AppendNewRecord(ds));
    ASSERT_TRUE(m.setData(m.index(m.PendingRow(), 0), "ZZ", Qt::EditRole));
    const QModelIndex typed = m.index(m.PendingRow(), price);
    grid.View()->setCurrentIndex(typed);
    grid.View()->edit(typed);
    QPointer<QLineEdit> editor = qobject_cast<QLineEdit*>(grid.View()->indexWidget(typed));
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor, "77");
    ds.Append();   // the scan: the line begun is posted, the scanned one placed by its code
    ds.FieldByName("cInvCode").SetAsString("AA");
    ds.FieldByName("iPrice").SetAsFloat(5);
    ds.Post();
    if (editor) QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_EQ(ds.Lookup("cInvCode", {Value("ZZ")}, "iPrice").AsFloat(), 77.0);
    EXPECT_EQ(ds.Lookup("cInvCode", {Value("AA")}, "iPrice").AsFloat(), 5.0);
    for (const char* other : {"A1", "a1", "b2"}) EXPECT_NE(ds.Lookup("cInvCode", {Value(other)}, "iPrice").AsFloat(), 77.0) << other;
}

// A window usually owns its datasets as members and its grid as a child widget, so the datasets die first and
// the grid later, inside the window's base destructor: neither may reach the other's freed memory, and the
// window's handlers must not run on the half-destroyed window.
TEST(GridLifetime, AWindowHoldingItsDataSetClosesWithoutCallingItsHandlers)
{
    struct Window : QWidget {
        TDumoGrid* grid = new TDumoGrid(this);
        std::vector<QString> statuses;
        TDataSet ds;
        Window()
        {
            connect(grid, &TDumoGrid::statusTextChanged, this, [this](const QString& t) { statuses.push_back(t); });
            ds.AddFieldDef("cInvCode", FieldType::String, 20);
            ds.CreateDataSet();
            ds.AppendRecord({"A1"});
            grid->SetDataSet(&ds);
        }
    };
    int heard = 0;
    auto* window = new Window;
    QObject::connect(window->grid, &TDumoGrid::statusTextChanged, [&heard] { ++heard; });
    EXPECT_FALSE(window->statuses.empty());
    delete window;
    EXPECT_EQ(heard, 0);
}

TEST(GridLifetime, AGridOutlivingItsDataSetShowsNothingAndTakesAnother)
{
    TDumoGrid grid;
    int heard = 0;
    QObject::connect(&grid, &TDumoGrid::statusTextChanged, [&heard] { ++heard; });
    auto make = [](TDataSet& ds, int rows) {
        ds.AddFieldDef("cInvCode", FieldType::String, 20);
        ds.AddFieldDef("iNum", FieldType::Float);
        ds.CreateDataSet();
        for (int i = 0; i < rows; ++i) ds.AppendRecord({"C" + std::to_string(i), 1.0 * i});
    };
    {
        TDataSet gone;
        make(gone, 3);
        grid.SetDataSet(&gone);
        grid.View()->setCurrentIndex(grid.Model()->index(1, 1));
        heard = 0;
    }
    EXPECT_EQ(heard, 0);
    EXPECT_EQ(grid.DataSet(), nullptr);
    EXPECT_EQ(grid.Model()->rowCount(), 0);
    EXPECT_EQ(grid.ColumnCount(), 0);
    TDataSet next;
    make(next, 2);
    grid.SetDataSet(&next);
    EXPECT_EQ(grid.Model()->rowCount(), 2);
    EXPECT_EQ(grid.StatusText().toStdString(), "第2行，共2行");   // on the row appended last
    EXPECT_GT(heard, 0);
}

// Qt's model tester watches every signal and answer of the grid's model while the dataset goes through what a
// bill window does to it; any inconsistency it finds is a Qt warning, which fails the test.
TEST_F(GridTest, TheModelKeepsQtsModelContractThroughEditsFiltersSortsAndReloads)
{
    QAbstractItemModelTester tester(grid.Model(), QAbstractItemModelTester::FailureReportingMode::Warning);
    ds.First();
    ds.Edit();
    ds.FieldByName("S_1").SetValue(Value(7.0));
    ds.Post();
    ds.Append();
    ds.FieldByName("cInvCode").SetValue(Value("C9"));
    ds.Post();
    ds.Insert();
    ds.Cancel();
    ds.Last();
    ds.Delete();
    ds.SetIndexFieldNames("cInvCode");
    ds.SetFilter("ColorID = 1");
    ds.SetFiltered(true);
    EXPECT_EQ(grid.Model()->rowCount(), 1);
    ds.SetFiltered(false);
    ds.SetIndexFieldNames("");
    TDataSet other;
    other.AddFieldDef("cInvCode", FieldType::String, 20);
    other.CreateDataSet();
    other.AppendRecord({"Z1"});
    grid.SetDataSet(&other);
    EXPECT_EQ(grid.Model()->rowCount(), 1);
    grid.SetDataSet(&ds);
    ds.EmptyDataSet();
    EXPECT_EQ(grid.Model()->rowCount(), 0);
    ds.Close();
}

// ---- the columns of a grid print

namespace {

// What must hold of every laying out: every column stands in one part exactly, in the grid's order after the key
// columns, which stand at the left of every part; each part is as wide as the page at most, and each column at
// least as wide as it needs (up to the widest a column is made).
void ExpectPartsHold(const std::vector<TGridPrintPart>& parts, const std::vector<TGridColumnNeed>& needs, size_t keys,
                     int page)
{
    std::vector<size_t> order;
    for (const TGridPrintPart& part : parts) {
        ASSERT_EQ(part.Columns.size(), part.Widths.size());
        int sum = 0;
        for (size_t i = 0; i < part.Columns.size(); ++i) {
            EXPECT_GE(part.Widths[i], std::min(needs[part.Columns[i]].Width, WidestGridPrintColumn(page)))
                << "column " << part.Columns[i];
            sum += part.Widths[i];
            if (parts.size() > 1 && i < keys) EXPECT_EQ(part.Columns[i], i) << "the key columns lead every part";
            else order.push_back(part.Columns[i]);
        }
        EXPECT_LE(sum, page);
    }
    std::vector<size_t> all(needs.size());
    std::iota(all.begin(), all.end(), size_t{0});
    if (parts.size() > 1) all.erase(all.begin(), all.begin() + static_cast<long>(keys));
    EXPECT_EQ(order, all);
}

std::vector<std::vector<size_t>> ColumnsOf(const std::vector<TGridPrintPart>& parts)
{
    std::vector<std::vector<size_t>> columns;
    for (const TGridPrintPart& part : parts) columns.push_back(part.Columns);
    return columns;
}

}  // namespace

// A grid the page holds prints in one part, the room left shared in proportion to what each column needs; a title
// group wider than its columns widens them; a column is made two fifths of the page at most, its longer texts
// wrapping in their cells.
TEST(GridPrintColumns, WhatThePageHoldsPrintsInOnePart)
{
    const std::vector<TGridColumnNeed> plain = {{100}, {200}, {300}};
    auto parts = LayOutGridPrint(plain, {}, 0, 1200);
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0].Widths, (std::vector<int>{200, 400, 600}));
    ExpectPartsHold(parts, plain, 0, 1200);

    const std::vector<TGridColumnNeed> grouped = {{100}, {100, 0, 1}, {100, 0, 1}};
    parts = LayOutGridPrint(grouped, {500}, 0, 600);
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0].Widths, (std::vector<int>{100, 250, 250})) << "the group's title over its two columns";

    const std::vector<TGridColumnNeed> memo = {{100}, {5000}};
    parts = LayOutGridPrint(memo, {}, 0, 1000);
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0].Widths, (std::vector<int>{200, 800})) << "the memo counted as two fifths of the page";
}

// A grid wider than the page prints in parts: the key columns lead every part, a unit (a figure and its sizes, a
// title group) stays in one part, one wider than a part goes column by column, and key columns taking more than
// half the page are not repeated.
TEST(GridPrintColumns, WhatThePageCannotHoldPrintsInParts)
{
    struct Case {
        const char* what;
        std::vector<TGridColumnNeed> needs;
        size_t keys;
        int page;
        std::vector<std::vector<size_t>> parts;
    };
    const Case cases[] = {
        {"two keys, four units",
         {{100}, {100}, {150, -1, 2}, {150, -1, 3}, {150, -1, 3}, {150, -1, 3}, {150, -1, 4}, {150, -1, 5}, {150, -1, 5}, {150, -1, 5}},
         2, 800, {{0, 1, 2, 3, 4, 5}, {0, 1, 6, 7, 8, 9}}},
        {"a unit that does not fit beside the last one starts the next part",
         {{100}, {300, -1, 1}, {300, -1, 2}, {200, -1, 2}},
         1, 800, {{0, 1}, {0, 2, 3}}},
        {"a unit wider than a part, column by column",
         {{100}, {200, -1, 1}, {200, -1, 1}, {200, -1, 1}, {200, -1, 1}, {200, -1, 1}},
         1, 800, {{0, 1, 2, 3}, {0, 4, 5}}},
        {"keys over half the page stand in the first part only",
         {{300}, {300}, {300}, {300}},
         2, 800, {{0, 1}, {2, 3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<TGridPrintPart> parts = LayOutGridPrint(c.needs, {}, c.keys, c.page);
        EXPECT_EQ(ColumnsOf(parts), c.parts);
        const size_t repeated = c.parts.size() > 1 && c.parts[1].front() == 0 ? c.keys : 0;
        ExpectPartsHold(parts, c.needs, repeated, c.page);
    }
}
