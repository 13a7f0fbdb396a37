// Flagged size cells: which cells of a bill grid show as flagged, how they are drawn, and that the grid's own
// editing survives the wrapping delegate.
#include <QComboBox>
#include <QImage>
#include <QTableView>

#include "ui/DumoGrid.h"
#include "ui/FlaggedCellDelegate.h"
#include "domain/HasList.h"
#include "support/UiTestSupport.h"

namespace {

// Rows 0 and 1 share a code in different case and colour 1. Row 2 has no colour, and row 3 is B2
// black with S_8 empty. Flags are set for a1/colour 1/size 8 and B2/colour 2/size 7. The delegate
// asks the flags through the first lambda and the showing switch through the second, so both
// captures keep the fixture alive for as long as the grid is.
class FlaggedCellsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ds.AddFieldDef("cinvcode", FieldType::String, 20);
        ds.AddFieldDef("ColorID", FieldType::Integer);
        ds.AddFieldDef("S_7", FieldType::Float);
        ds.AddFieldDef("S_8", FieldType::Float);
        ds.AddFieldDef("iNum", FieldType::Float);
        ds.AddFieldDef("ColorName", FieldType::String, 20);
        ds.CreateDataSet();
        ds.AppendRecord({"A1", 1, 2.0, 3.0, 5.0, "红"});
        ds.AppendRecord({"a1", 1, 1.0, 9.0, 10.0, "红"});
        ds.AppendRecord({"B2", Value(), 1.0, 1.0, 2.0, ""});
        ds.AppendRecord({"B2", 2, 4.0, Value(), 4.0, "黑"});
        ds.MergeChangeLog();
        grid.SetDataSet(&ds);
        grid.resize(640, 240);
        flags.SetFlag("a1", 1, 8, 1);
        flags.SetFlag("B2", 2, 7, 1);
        delegate = TFlaggedCellDelegate::Install(
            grid, [this](const std::string& code, int color, int size) { return flags.Contains(code, color, size); },
            [this] { return showing; });
    }

    // Looks columns up by field name, so the cases do not depend on the grid's column order.
    QModelIndex Cell(int row, const char* field) { return grid.Model()->index(row, grid.ColumnOfField(field)); }

    // The view as drawn, no cell selected.
    QImage Drawn()
    {
        // With no selection or current cell, no highlight changes the sampled pixel colours.
        grid.View()->selectionModel()->clear();
        grid.View()->setCurrentIndex({});
        return grid.View()->viewport()->grab().toImage();
    }
    QColor Corner(const QImage& image, const QModelIndex& index)
    {
        const QRect r = grid.View()->visualRect(index);
        // Sampled two pixels inside the top-left corner, so the pixel is the cell's background and
        // not its border or its text.
        return image.pixelColor(r.left() + 2, r.top() + 2);
    }
    int RedPixels(const QImage& image, const QModelIndex& index)
    {
        const QRect r = grid.View()->visualRect(index);
        int n = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // The thresholds count strong red, such as the text of a flagged quantity. Yellow
                // (255, 255, 0) fails the green test, so a yellow background alone counts zero.
                n += c.red() > 200 && c.green() < 80 && c.blue() < 80;
            }
        return n;
    }

    TDataSet ds;
    TDumoGrid grid;
    THasList flags;
    TFlaggedCellDelegate* delegate = nullptr;
    bool showing = true;
};

}  // namespace

TEST_F(FlaggedCellsTest, OnlySizeCellsOfAFlaggedCodeColourAndSize)
{
    const struct { int row; const char* field; bool flagged; } cases[] = {
        {0, "S_8", true},        // the code in another case
        {1, "S_8", true},
        {1, "S_7", false},       // another size
        {3, "S_7", true},        // flagged although empty of other sizes
        {3, "S_8", false},
        {2, "S_7", false},       // a row without a colour
        {1, "iNum", false},      // not a size column
        {1, "cinvcode", false},
    };
    for (const auto& c : cases) EXPECT_EQ(delegate->IsFlagged(Cell(c.row, c.field)), c.flagged) << c.row << " " << c.field;

    // Clearing under "A1" also unflags the row whose code is "a1", so flags are matched without
    // regard to case.
    flags.SetFlag("A1", 1, 8, 0);
    EXPECT_FALSE(delegate->IsFlagged(Cell(1, "S_8")));
    flags.SetFlag("A1", 1, 8, 1);
    showing = false;   // the window shows flags only in some states
    EXPECT_FALSE(delegate->IsFlagged(Cell(1, "S_8")));
}

TEST_F(FlaggedCellsTest, TheRowsPendingEditDecides)
{
    // SetRecNo counts from 1, so record 3 is grid row 2: B2 with no colour.
    ds.SetRecNo(3);
    ds.Edit();
    // Unposted, the edited colour 2 makes this row B2 black, which is flagged at size 7. Cancel
    // brings back the empty colour and the flag goes with it.
    ds.FieldByName("ColorID").SetAsInteger(2);   // typed, not yet posted: B2 black, as row 4
    EXPECT_TRUE(delegate->IsFlagged(Cell(2, "S_7")));
    ds.Cancel();
    EXPECT_FALSE(delegate->IsFlagged(Cell(2, "S_7")));
}

TEST_F(FlaggedCellsTest, FlaggedCellsAreRedOnYellowAndOthersAsBefore)
{
    // The same grid is drawn with flags switched off first, as the baseline that unflagged cells
    // must still match.
    const QImage before = [&] {
        showing = false;
        QImage i = Drawn();
        showing = true;
        return i;
    }();
    const QImage image = Drawn();
    EXPECT_EQ(Corner(image, Cell(1, "S_8")), QColor(Qt::yellow));
    EXPECT_EQ(Corner(image, Cell(3, "S_7")), QColor(Qt::yellow));
    // Row 1's S_8 holds 9, drawn in red over the yellow.
    EXPECT_GT(RedPixels(image, Cell(1, "S_8")), 0);   // the quantity 9 in red
    for (const auto& [row, field] : {std::pair{1, "S_7"}, std::pair{2, "S_7"}, std::pair{1, "iNum"}}) {
        EXPECT_NE(Corner(image, Cell(row, field)), QColor(Qt::yellow)) << row << field;
        EXPECT_EQ(RedPixels(image, Cell(row, field)), 0) << row << field;
        EXPECT_EQ(Corner(image, Cell(row, field)), Corner(before, Cell(row, field))) << row << field;
    }
    EXPECT_NE(Corner(before, Cell(1, "S_8")), QColor(Qt::yellow));
}

TEST_F(FlaggedCellsTest, EditingStaysWithTheGridsDelegate)
{
    QTableView& view = *grid.View();
    EXPECT_NE(delegate->Inner(), nullptr);
    // Install puts the wrapper in as the view's delegate and keeps the grid's previous one as
    // Inner.
    EXPECT_EQ(view.itemDelegate(), delegate);

    const int colorColumn = grid.ColumnOfField("ColorID");
    grid.ColumnInfo(colorColumn).PickList = {"红", "黑"};
    grid.ColumnInfo(colorColumn).KeyList = {"1", "2"};
    const QModelIndex color = Cell(2, "ColorID");
    // The test owns the editor, since no view opened it.
    std::unique_ptr<QWidget> editor(delegate->createEditor(view.viewport(), QStyleOptionViewItem(), color));
    auto* combo = qobject_cast<QComboBox*>(editor.get());
    ASSERT_NE(combo, nullptr) << "the pick list of the grid's own editor";
    // Index 1 is "黑", whose key in KeyList is "2". That key is what should reach the ColorID
    // field, column 1 of the dataset.
    combo->setCurrentIndex(1);
    delegate->setModelData(combo, grid.Model(), color);
    EXPECT_EQ(ds.CellAt(2, 1).AsInteger(), 2);   // the key of "黑" stored through the dataset
    EXPECT_TRUE(delegate->IsFlagged(Cell(2, "S_7")));   // that row is now B2 black, size 7
}
