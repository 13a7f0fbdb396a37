// The goods picker, the colour x size quick entry and the customer picker against a real dumoserver in the
// test process (small demo account: goods D000001..D000020 in two colours each, three categories, five
// customers), and the grid's field-to-column index.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <set>

#include "dal/DalGlobals.h"
#include "dal/DataHelper.h"
#include "ui/DumoGrid.h"
#include "core/Errors.h"
#include "billgrid/FieldIndexMgr.h"
#include "core/IniFile.h"
#include "ui/LayoutStore.h"
#include "tests/masterdata/LoggedInService.h"
#include "tests/ui/support/UiTestSupport.h"
#include "masterdata/frmSelCustomer.h"
#include "billgrid/frmSelInventory.h"
#include "billgrid/frmSizeColorInput.h"

namespace {

// Reads cInvCode by row index from 0 to RecordCount()-1 rather than walking First/Next, so it
// lists exactly the rows the dataset exposes under its current filter and the tests can compare
// them with filtered counts.
std::vector<std::string> VisibleCodes(TDataSet& goods)
{
    std::vector<std::string> codes;
    const int f = goods.FieldByName("cInvCode").Index();
    for (int r = 0; r < goods.RecordCount(); ++r) codes.push_back(goods.CellAt(r, f).AsString());
    return codes;
}

// Colour ids of a goods code as the service lists them.
std::vector<int> ColorsOf(const std::string& code)
{
    // Asks the colour-group service for the code's colours and walks the packet in the order it
    // arrives. QuickEntryTest relies on that order matching the order of the quick-entry rows.
    TDataPacket data;
    TDalColorGroup::GetByCode(code, data);
    TDataSet ds;
    ds.SetData(data);
    std::vector<int> ids;
    for (ds.First(); !ds.Eof(); ds.Next()) ids.push_back(static_cast<int>(ds.FieldByName("ColorId").AsInteger()));
    return ids;
}

// Every picker suite shares one logged-in service, fetched once before its first test. Goods() is
// the DalInventory dataset the goods picker filters and sorts, which lets a test check that the
// picker puts it back afterwards.
class PickerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { TLoggedInService::Get(); }
    TDataSet& Goods() { return DalInventory->GetInventoryData(); }
    TBoxRecorder boxes;
};

// ---- goods picker

TEST(GoodsCodeTest, CodeBoxTextMustOccurInTheCodeWithItsCase)
{
    // Matching is a case-sensitive substring test: "d000" fails against "D000012", typed text
    // longer than the code fails, an empty box passes, and multibyte text matches by substring
    // like ASCII.
    struct Case {
        const char* code;
        const char* typed;
        bool passes;
    } cases[] = {
        {"D000012", "0001", true}, {"D000012", "D000012", true}, {"D000012", "d000", false},
        {"D000012", "D0000123", false}, {"D000012", "", true},  {"款式A1", "式A", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TfrmSelInventory::CodePasses(c.code, c.typed), c.passes) << c.code << " / " << c.typed;
}

// The lambda given to WhenModal fills the captured variables while the picker is open, and they
// are checked only after PickGoods returns.
TEST_F(PickerTest, FilterMatchingNothingShowsNoRowAndOkDoesNothing)
{
    // Both sentinels show that nothing is written when the pick fails. If the picker callback
    // never ran, rows stays -1 and the EXPECT_EQ(rows, 0) check fails.
    std::string code = "unchanged";
    bool stayedOpen = false;
    int rows = -1;
    WhenModal<TfrmSelInventory>([&](TfrmSelInventory& picker) {
        rows = picker.Goods().RecordCount();
        // OK with no current row must neither close the dialog nor hand back a code, so visibility
        // is read straight after it.
        picker.acOKExecute();
        stayedOpen = picker.isVisible();
    });
    EXPECT_FALSE(PickGoods(code, "no-such-goods"));
    EXPECT_EQ(rows, 0);
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(code, "unchanged");
}

// Covers the category combo, the code box, their combination and the filter button, then OK on the
// last visible row.
TEST_F(PickerTest, CategoryNarrowsTheCodeFilterAndOkHandsBackTheCurrentCode)
{
    const int all = Goods().RecordCount();
    ASSERT_GT(all, 10);
    std::string code;
    std::vector<std::string> inCategory, categoryAndCode, afterFilterButton;
    std::string categoryCode, echoed, comboAfterFilter, current;
    WhenModal<TfrmSelInventory>([&](TfrmSelInventory& picker) {
        TDataSet& goods = picker.Goods();
        // Combo item 0 and CategoryIds entry 0 go together. Later entries of CategoryIds hold the
        // category ids of the matching combo items, which is why Strings(1) is looked up after
        // item 1 is chosen.
        EXPECT_EQ(picker.ComboBox1->itemText(0).toStdString(), "<全部>");
        EXPECT_EQ(picker.CategoryIds.Strings(0), std::to_string(TfrmSelInventory::kAllCategories));
        EXPECT_EQ(goods.RecordCount(), all);   // an empty code box lets every goods pass
        // Picking item 1 filters at once: inCategory is read with no further call.
        picker.ComboBox1->setCurrentIndex(1);
        echoed = picker.Edit1->text().toStdString();
        // The category's code is fetched so each remaining row's CInvCCode can be checked to start
        // with it.
        DalInventoryC->GetCodeById(std::stoi(picker.CategoryIds.Strings(1)), categoryCode);
        inCategory = VisibleCodes(goods);
        picker.edtInvcode->setText("D00001");
        // Without this off/on toggle the new code text would not be applied, and categoryAndCode
        // would just repeat inCategory.
        goods.SetFiltered(false);   // the code test is read when the rows are filtered again
        goods.SetFiltered(true);
        categoryAndCode = VisibleCodes(goods);
        for (goods.First(); !goods.Eof(); goods.Next())
            EXPECT_EQ(goods.FieldByName("CInvCCode").AsString().rfind(categoryCode, 0), 0u);
        picker.btnFilterClick();   // the code alone: the category goes back to all
        comboAfterFilter = picker.ComboBox1->currentText().toStdString();
        afterFilterButton = VisibleCodes(goods);
        // The cursor is moved to the last visible row (D000019 under the "D00001" filter), and OK
        // must hand back that row's code.
        goods.Last();
        current = goods.FieldByName("cInvCode").AsString();
        picker.acOKExecute();
    });
    ASSERT_TRUE(PickGoods(code, ""));
    EXPECT_EQ(code, current);
    EXPECT_FALSE(categoryCode.empty());
    EXPECT_FALSE(echoed.empty());
    EXPECT_GT(inCategory.size(), 0u);
    // The chosen category must exclude at least one goods, or the narrowing would prove nothing.
    EXPECT_LT(inCategory.size(), static_cast<size_t>(all));
    // Strictly fewer rows than the code filter alone means the category removed some D00001x
    // goods.
    EXPECT_LT(categoryAndCode.size(), afterFilterButton.size());
    for (const std::string& c : categoryAndCode) {
        EXPECT_NE(c.find("D00001"), std::string::npos);
        EXPECT_NE(std::find(inCategory.begin(), inCategory.end(), c), inCategory.end());
    }
    EXPECT_EQ(comboAfterFilter, "<全部>");
    EXPECT_EQ(afterFilterButton.size(), 10u);   // D000010 .. D000019
    for (const std::string& c : afterFilterButton) EXPECT_EQ(c.rfind("D00001", 0), 0u);
}

// "D00002" is a substring of D000020 only, so Enter in the code box leaves one row, and Enter in
// the grid then picks it and closes with OK.
TEST_F(PickerTest, EnterFiltersInTheCodeBoxAndChoosesInTheGrid)
{
    std::string code;
    std::vector<std::string> shown;
    WhenModal<TfrmSelInventory>([&](TfrmSelInventory& picker) {
        picker.edtInvcode->setText("D00002");
        QTest::keyClick(picker.edtInvcode, Qt::Key_Return);
        shown = VisibleCodes(picker.Goods());
        QTest::keyClick(picker.DBGridEh1->View(), Qt::Key_Return);
    });
    ASSERT_TRUE(PickGoods(code, ""));
    EXPECT_EQ(shown, std::vector<std::string>{"D000020"});
    EXPECT_EQ(code, "D000020");
}

// The picker works on the shared DalInventory dataset, so cancelling must restore its filter,
// filter handler, row count and sort, and must leave no index named "index1".
TEST_F(PickerTest, CacheFilterAndSortAreGivenBackWhenThePickerCloses)
{
    TDataSet& goods = Goods();
    const int all = goods.RecordCount();
    // The sort fields are captured before opening so they can be compared after the picker closes.
    const std::string indexFields = goods.IndexFieldNames();
    std::string code = "kept";
    int shownWhileOpen = -1;
    WhenModal<TfrmSelInventory>([&](TfrmSelInventory& picker) {
        // Category item 2 together with the "D0000" start filter is enough to make shownWhileOpen
        // smaller than the full count.
        picker.ComboBox1->setCurrentIndex(2);
        picker.DBGridEh1->ClickTitle(picker.DBGridEh1->ColumnOfField("cInvName"), false);
        shownWhileOpen = goods.RecordCount();
        picker.reject();
    });
    EXPECT_FALSE(PickGoods(code, "D0000"));
    EXPECT_EQ(code, "kept");
    EXPECT_LT(shownWhileOpen, all);
    EXPECT_FALSE(goods.Filtered());
    EXPECT_EQ(goods.Filter(), "");
    EXPECT_FALSE(static_cast<bool>(goods.OnFilterRecord));
    EXPECT_EQ(goods.RecordCount(), all);
    EXPECT_EQ(goods.IndexFieldNames(), indexFields);
    for (const std::string& name : goods.IndexNames()) EXPECT_NE(name, "index1");
    // The dataset must still answer lookups after the restore.
    EXPECT_TRUE(DalInventory->Exists("D000015"));
}

// ---- quick entry

class QuickEntryTest : public PickerTest {
protected:
    // target is an ordinary bill dataset built with no attribute fields. sizeFields holds "S_<id>"
    // names in the order the size list loads, which is the order of the size columns in the entry
    // grid.
    void SetUp() override
    {
        TFieldArr attribs;
        TDataHelper::BuildBillDataSet(target, attribs, 0);
        TStringList sizes;
        TDalSize::LoadItems(sizes);
        for (int i = 0; i < sizes.Count(); ++i) sizeFields.push_back("S_" + std::to_string(sizes.Objects(i)));
        window = std::make_unique<TfrmSizeColorInput>(nullptr, &target, "");
    }
    // The window holds a pointer to target, so it is destroyed first.
    void TearDown() override { window.reset(); }

    // The code typed into the code box and Enter pressed.
    void Enter(const std::string& code)
    {
        window->edtCode->setText(QString::fromStdString(code));
        QTest::keyClick(window->edtCode, Qt::Key_Return);
    }
    // row is zero-based and RecNo one-based, hence the +1. Each cell is written in its own
    // Edit/Post, so anything computed on post, such as the row total, is already current when the
    // next line runs.
    void SetCell(int row, const std::string& field, double value)
    {
        TDataSet& d = window->cdsDetail;
        d.SetRecNo(row + 1);
        d.Edit();
        d.FieldByName(field).SetAsFloat(value);
        d.Post();
    }

    // Saved lines from the entry window are appended here. The tests read it to see which colours
    // became lines.
    TDataSet target;
    std::vector<std::string> sizeFields;
    std::unique_ptr<TfrmSizeColorInput> window;
};

// Expected layout: colorid, ColorName, one column per system size, then iNum, so FieldCount is
// sizes + 3. The colorid column is hidden.
TEST_F(QuickEntryTest, GridHasEveryColourOfTheCodeAndEverySizeOfTheSystem)
{
    EXPECT_EQ(window->windowTitle().toStdString(), "[]快速录入窗口");
    EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);
    TDataSet& d = window->cdsDetail;
    ASSERT_EQ(d.FieldCount(), static_cast<int>(sizeFields.size()) + 3);
    EXPECT_EQ(d.Fields(0).FieldName(), "colorid");
    EXPECT_EQ(d.Fields(1).FieldName(), "ColorName");
    for (size_t i = 0; i < sizeFields.size(); ++i) EXPECT_EQ(d.Fields(static_cast<int>(i) + 2).FieldName(), sizeFields[i]);
    EXPECT_EQ(d.Fields(d.FieldCount() - 1).FieldName(), "iNum");
    EXPECT_TRUE(d.ReadOnly);   // nothing loaded yet
    EXPECT_FALSE(window->DBGridEh1->ColumnVisible(0));

    Enter("D000003");
    const std::vector<int> colors = ColorsOf("D000003");
    ASSERT_EQ(colors.size(), 2u);
    ASSERT_EQ(d.RecordCount(), 2);
    for (int r = 0; r < 2; ++r) {
        // Rows follow ColorsOf's order, and each shows a colour name.
        EXPECT_EQ(d.CellAt(r, 0).AsInteger(), colors[static_cast<size_t>(r)]);
        EXPECT_FALSE(d.CellAt(r, 1).AsString().empty());
    }
    EXPECT_FALSE(d.ReadOnly);
    // Filling the rows from the service must not count as pending edits.
    EXPECT_EQ(d.ChangeCount(), 0);
    EXPECT_EQ(window->edtName->text().toStdString(), "款式000003");
    EXPECT_FALSE(window->edtPrice->text().isEmpty());
    d.Edit();   // the colour and the row total are not typed in
    // Both the colour name and the row total reject writes with EDatabaseError.
    EXPECT_THROW(d.FieldByName("ColorName").SetAsString("x"), EDatabaseError);
    EXPECT_THROW(d.FieldByName("iNum").SetAsFloat(9), EDatabaseError);
    d.Cancel();
}

TEST_F(QuickEntryTest, OnlyTheColourWithQuantitiesBecomesOneLine)
{
    int codeChanges = 0;
    // Counts OnChange calls on the target's code field, to show the handler is detached while
    // lines are written and attached again afterwards.
    target.FieldByName("cInvCode").OnChange = [&codeChanges](TField&) { ++codeChanges; };
    Enter("D000004");
    ASSERT_EQ(window->cdsDetail.RecordCount(), 2);
    // Row 1 gets 2 and 1 in two sizes, giving an iNum of 3.
    SetCell(1, sizeFields[0], 2);
    SetCell(1, sizeFields[2], 1);
    EXPECT_DOUBLE_EQ(window->cdsDetail.FieldByName("iNum").AsFloat(), 3);   // the row total follows the cells
    // 0.4 on row 0 counts as no quantity, so only the colour of row 1 is saved.
    SetCell(0, sizeFields[1], 0.4);
    const std::string colorName = window->cdsDetail.CellAt(1, 1).AsString();
    // Save-and-continue writes the line, then clears the code, the name and the grid for the next
    // code.
    window->acSaveContinueExecute();

    ASSERT_EQ(target.RecordCount(), 1);
    target.First();
    EXPECT_EQ(target.FieldByName("cInvCode").AsString(), "D000004");
    EXPECT_EQ(target.FieldByName("ColorName").AsString(), colorName);
    EXPECT_DOUBLE_EQ(target.FieldByName(sizeFields[0]).AsFloat(), 2);
    // A size left empty on the saved colour stays null in the target rather than becoming 0.
    EXPECT_TRUE(target.FieldByName(sizeFields[1]).IsNull());
    EXPECT_DOUBLE_EQ(target.FieldByName(sizeFields[2]).AsFloat(), 1);
    EXPECT_EQ(codeChanges, 0);   // held back while the lines were written ...
    target.Edit();
    target.FieldByName("cInvCode").SetAsString("D000005");
    target.Post();
    EXPECT_EQ(codeChanges, 1);   // ... and back afterwards

    EXPECT_TRUE(window->edtCode->text().isEmpty());
    EXPECT_TRUE(window->edtName->text().isEmpty());
    EXPECT_TRUE(window->cdsDetail.IsEmpty());
    EXPECT_TRUE(window->cdsDetail.ReadOnly);
}

// 0.5, 0.4 and -0.4 give no line. 0.6, -0.6, 1.5 and 3 each give one. Negative quantities count.
TEST_F(QuickEntryTest, QuantityCountsOnlyWhenItRoundsToAWholeNumberOtherThanZero)
{
    struct Case {
        double value;
        bool line;
    } cases[] = {{0.4, false}, {0.5, false}, {0.6, true}, {-0.6, true}, {1.5, true}, {-0.4, false}, {3, true}};
    for (const Case& c : cases) {
        // target keeps growing across the cases, so each case compares against the count taken
        // before it. sizeFields[3] requires at least four sizes.
        const int before = target.RecordCount();
        Enter("D000006");
        SetCell(0, sizeFields[3], c.value);
        window->SaveRows();
        EXPECT_EQ(target.RecordCount() - before, c.line ? 1 : 0) << c.value;
    }
}

// A code that is not a goods code opens the picker with that text as its filter. "00001" occurs in
// D000001 and in D000010..D000019, eleven codes.
TEST_F(QuickEntryTest, UnknownCodeOpensThePickerFilteredByIt)
{
    std::string filterShown;
    std::vector<std::string> offered;
    WhenModal<TfrmSelInventory>([&](TfrmSelInventory& picker) {
        filterShown = picker.edtInvcode->text().toStdString();
        offered = VisibleCodes(picker.Goods());
        // The test moves to the second offered row (D000010) before OK. That code then replaces
        // the typed text, and its two colours load.
        picker.Goods().First();
        picker.Goods().Next();
        picker.acOKExecute();
    });
    Enter("00001");
    EXPECT_EQ(filterShown, "00001");
    ASSERT_EQ(offered.size(), 11u);   // D000001 and D000010 .. D000019
    EXPECT_EQ(window->edtCode->text().toStdString(), offered[1]);
    EXPECT_EQ(window->cdsDetail.RecordCount(), 2);

    // When the pick is cancelled, the typed text stays in the code box and the previous code's
    // rows remain.
    WhenModal<TfrmSelInventory>([](TfrmSelInventory& picker) { picker.reject(); });
    Enter("zz-unknown");
    EXPECT_EQ(window->edtCode->text().toStdString(), "zz-unknown");
    EXPECT_EQ(window->cdsDetail.RecordCount(), 2);   // a cancelled pick loads nothing
}

// Loading a code that has no colours must empty the grid and make it read-only, so SaveRows does
// not write the 5 entered for D000007.
TEST_F(QuickEntryTest, CodeWithoutColoursLeavesNoRowsOfThePreviousCode)
{
    Enter("D000007");
    SetCell(0, sizeFields[0], 5);
    window->LoadColors("no-such-goods");
    EXPECT_TRUE(window->cdsDetail.IsEmpty());
    EXPECT_TRUE(window->cdsDetail.ReadOnly);
    window->SaveRows();
    EXPECT_EQ(target.RecordCount(), 0);
}

// narrow has one size column and no iNum. Saving into it must throw, leave its one earlier posted
// line untouched, return it to Browse, and restore its cinvcode handler.
TEST_F(QuickEntryTest, TargetWithoutASizeFieldFailsAndKeepsItsPostedLines)
{
    TDataSet narrow;
    narrow.AddFieldDef("cinvcode", FieldType::String, 20);
    narrow.AddFieldDef("ColorName", FieldType::String, 20);
    narrow.AddFieldDef(sizeFields[0], FieldType::Float);
    narrow.CreateDataSet();
    narrow.AppendRecord({Value("D000001"), Value("黑色"), Value(1.0)});
    int codeChanges = 0;
    narrow.FieldByName("cinvcode").OnChange = [&codeChanges](TField&) { ++codeChanges; };
    TfrmSizeColorInput entry(nullptr, &narrow, "采购");
    // The third constructor argument appears between the brackets of the title.
    EXPECT_EQ(entry.windowTitle().toStdString(), "[采购]快速录入窗口");
    entry.edtCode->setText("D000008");
    // edtCodeEnter is called directly, without sending a key press.
    entry.edtCodeEnter();
    entry.cdsDetail.First();
    entry.cdsDetail.Edit();
    entry.cdsDetail.FieldByName(sizeFields[0]).SetAsFloat(2);
    entry.cdsDetail.Post();
    EXPECT_THROW(entry.SaveRows(), EDatabaseError);
    EXPECT_EQ(narrow.RecordCount(), 1);
    EXPECT_EQ(narrow.State(), DataSetState::Browse);
    narrow.First();
    EXPECT_EQ(narrow.FieldByName("cinvcode").AsString(), "D000001");
    narrow.Edit();
    narrow.FieldByName("cinvcode").SetAsString("D000002");
    EXPECT_EQ(codeChanges, 1);   // the handler is back after the failure
    narrow.Cancel();
}

// With target in Browse, opening shows an empty window. With an appended line pending, opening
// copies that line's code, name and price and loads its colours. The cursor then sits in column 2,
// the first size column.
TEST_F(QuickEntryTest, ShowQuickInputLoadsTheLineBeingEditedOnly)
{
    window->ShowQuickInput();
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->cdsDetail.IsEmpty());
    EXPECT_TRUE(window->edtCode->text().isEmpty());
    window->close();
    EXPECT_FALSE(window->isVisible());

    target.Append();
    target.FieldByName("cInvCode").SetAsString("D000009");
    target.FieldByName("cInvName").SetAsString("款式000009");
    target.FieldByName("iPrice").SetAsFloat(88);
    window->ShowQuickInput();
    EXPECT_EQ(window->edtCode->text().toStdString(), "D000009");
    EXPECT_EQ(window->edtName->text().toStdString(), "款式000009");
    EXPECT_EQ(window->edtPrice->text().toStdString(), "88");
    EXPECT_EQ(window->cdsDetail.RecordCount(), 2);
    EXPECT_EQ(window->DBGridEh1->View()->currentIndex().column(), 2);

    // Saving fills the pending line first, then appends the next colour.
    SetCell(0, sizeFields[0], 1);
    SetCell(1, sizeFields[1], 4);
    window->acSaveReturnExecute();
    EXPECT_FALSE(window->isVisible());
    // Save-and-return must post the pending append and close the window.
    EXPECT_EQ(target.State(), DataSetState::Browse);
    // Two lines: the pending one holds colour 0's quantity, and a new one holds colour 1's.
    ASSERT_EQ(target.RecordCount(), 2);
    EXPECT_DOUBLE_EQ(target.CellAt(0, target.FieldByName(sizeFields[0]).Index()).AsFloat(), 1);
    EXPECT_DOUBLE_EQ(target.CellAt(1, target.FieldByName(sizeFields[1]).Index()).AsFloat(), 4);
}

// Ctrl+Z and Ctrl+W must close the window even while the line edit has focus. Ctrl+S must not
// close it. The window is shown and activated on every pass because a closing shortcut hid it on
// the pass before.
TEST_F(QuickEntryTest, ShortcutsCloseTheWindowAlsoFromTheCodeBox)
{
    struct Case {
        Qt::Key key;
        bool closes;
    } cases[] = {{Qt::Key_Z, true}, {Qt::Key_W, true}, {Qt::Key_S, false}};
    for (const Case& c : cases) {
        window->ShowQuickInput();
        // Qt delivers window shortcuts only to the active window, so this is needed for the key
        // press to reach the shortcut.
        QApplication::setActiveWindow(window.get());
        window->edtCode->setFocus();
        QTest::keyClick(window->edtCode, c.key, Qt::ControlModifier);
        EXPECT_EQ(!window->isVisible(), c.closes) << QKeySequence(c.key).toString().toStdString();
    }
    window->close();
}

TEST_F(QuickEntryTest, PlacementIsKeptUnderItsOwnSection)
{
    QTemporaryDir dir;
    const std::string file = dir.filePath("_DumoNet.ini").toStdString();
    // Points the layout store at a temporary file so closing the window writes its placement
    // there.
    LayoutStore().SetFileName(file);
    window->ShowQuickInput();
    window->resize(700, 333);
    window->close();
    // The grid state is read while the store still points at the temporary file.
    const bool gridKept = !LayoutStore().ReadState(TfrmSizeColorInput::kLayoutSection, "Grid").isEmpty();
    LayoutStore().SetFileName("");
    TIniFile ini(file);
    // Height 333 from the resize must come back under the window's own section.
    EXPECT_EQ(ini.ReadInteger(TfrmSizeColorInput::kLayoutSection, "Height"), 333);
    EXPECT_TRUE(gridKept);
}

// ---- field index of a grid

TEST(FieldIndexMgrTest, ColumnsByFieldNameWithoutRegardToCase)
{
    // Columns follow field order. IndexList keeps each field's own case in "Name=column" lines
    // ending in CRLF, while IndexOf matches names without regard to case.
    TDataSet ds;
    ds.AddFieldDef("CInvCode", FieldType::String, 20);
    ds.AddFieldDef("ColorName", FieldType::String, 20);
    ds.AddFieldDef("S_12", FieldType::Float);
    ds.AddFieldDef("INum", FieldType::Float);
    ds.CreateDataSet();
    TDumoGrid grid;
    grid.SetDataSet(&ds);
    const TFieldIndexMgr index(grid);
    EXPECT_EQ(index.IndexList.Text(), "CInvCode=0\r\nColorName=1\r\nS_12=2\r\nINum=3\r\n");
    struct Case {
        const char* name;
        int column;
    } cases[] = {{"cinvcode", 0}, {"COLORNAME", 1}, {"S_12", 2}, {"inum", 3}};
    for (const Case& c : cases) EXPECT_EQ(index.IndexOf(c.name), c.column) << c.name;
    // A name that is not a grid field must throw EDumoError with this message, not return a
    // sentinel column.
    try {
        index.IndexOf("S_99");
        ADD_FAILURE() << "no error for a field without a column";
    } catch (const EDumoError& e) {
        EXPECT_STREQ(e.what(), "字段 S_99 不在索引中！");
    }
    grid.SetDataSet(nullptr);
}

// ---- customer picker

class CustomerPickerTest : public PickerTest {
protected:
    // Reads ids straight from the customer table, so the ids the picker hands back are checked
    // against data it did not supply.
    static std::map<std::string, int> IdsByCode()
    {
        TDataSet all;
        all.SetData(DalSelectSql("select CustomerId, cCusCode from customer"));
        std::map<std::string, int> ids;
        for (all.First(); !all.Eof(); all.Next())
            ids[all.FieldByName("cCusCode").AsString()] = static_cast<int>(all.FieldByName("CustomerId").AsInteger());
        return ids;
    }
    // Walks the dataset with First/Next and so leaves its cursor at the end.
    static std::set<std::string> Codes(TDataSet& ds)
    {
        std::set<std::string> codes;
        for (ds.First(); !ds.Eof(); ds.Next()) codes.insert(ds.FieldByName("cCusCode").AsString());
        return codes;
    }
    // A stopped customer with price policy 6, made once.
    static void AddStoppedCustomer()
    {
        // A function-local static initialises once per process, so calling this from several tests
        // inserts H21S only once.
        static const bool made = [] {
            TDataSet row;
            row.SetData(DalGetTableStruct("customer"));
            row.Append();
            row.FieldByName("CustomerId").SetAsInteger(0);
            row.FieldByName("cCusCode").SetAsString("H21S");
            row.FieldByName("cCusShortName").SetAsString("停用客户");
            row.FieldByName("iPricePolicy").SetAsInteger(6);
            row.FieldByName("IsClosed").SetAsBoolean(true);
            row.Post();
            TDalCustomer::InsertOrUpdate(row.Data());
            return true;
        }();
        (void)made;
    }
};

// Button1Click acts as OK on the located row "003". A double click on row "004" accepts as well.
// Button2 cancels and leaves id at its sentinel.
TEST_F(CustomerPickerTest, OkOnARowHandsBackItsIdAndCancelLeavesTheVariable)
{
    const auto ids = IdsByCode();
    int id = -7;
    std::string firstTitle;
    WhenModal<TfrmSelCustomer>([&](TfrmSelCustomer& picker) {
        firstTitle = picker.windowTitle().toStdString();
        ASSERT_TRUE(picker.ClientDataSet1.Locate("cCusCode", Value("003")));
        picker.Button1Click();
    });
    ASSERT_TRUE(PickCustomer(id));
    EXPECT_EQ(firstTitle, "选择客户");
    EXPECT_EQ(id, ids.at("003"));

    WhenModal<TfrmSelCustomer>([](TfrmSelCustomer& picker) {
        picker.ClientDataSet1.Locate("cCusCode", Value("004"));
        // RecNo is one-based and model rows zero-based, hence -1. Column 1 is the visible code
        // column.
        const QModelIndex cell = picker.dbgCustomer->Model()->index(picker.ClientDataSet1.RecNo() - 1, 1);
        emit picker.dbgCustomer->View()->doubleClicked(cell);
    });
    ASSERT_TRUE(PickCustomer(id));
    EXPECT_EQ(id, ids.at("004"));

    id = -7;
    WhenModal<TfrmSelCustomer>([](TfrmSelCustomer& picker) { picker.Button2->click(); });
    EXPECT_FALSE(PickCustomer(id));
    EXPECT_EQ(id, -7);
}

// A row whose CustomerId is 0 is refused: the dialog stays open and id is not written.
TEST_F(CustomerPickerTest, RowWithoutIdIsNotAccepted)
{
    int id = -7;
    bool stayedOpen = false;
    WhenModal<TfrmSelCustomer>([&](TfrmSelCustomer& picker) {
        picker.ClientDataSet1.First();
        picker.ClientDataSet1.Edit();
        picker.ClientDataSet1.FieldByName("CustomerId").SetAsInteger(0);
        picker.ClientDataSet1.Post();
        picker.Button1Click();
        stayedOpen = picker.isVisible();
    });
    EXPECT_FALSE(PickCustomer(id));
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(id, -7);
}

// Only the five open customers are listed, never the stopped one. The CustomerId column is hidden,
// and grid columns 1 and 5 show cCusCode and cCusBP.
TEST_F(CustomerPickerTest, GroupsNarrowTheOpenCustomers)
{
    AddStoppedCustomer();
    TfrmSelCustomer picker;
    EXPECT_EQ(Codes(picker.ClientDataSet1), (std::set<std::string>{"001", "002", "003", "004", "005"}));
    EXPECT_EQ(picker.ClientDataSet1.Fields(0).FieldName(), "CustomerId");
    EXPECT_EQ(picker.dbgCustomer->FieldNameOf(1), "cCusCode");
    EXPECT_EQ(picker.dbgCustomer->FieldNameOf(5), "cCusBP");
    EXPECT_FALSE(picker.dbgCustomer->ColumnVisible(0));

    // By customer type: "华东" (code 01) takes its sub-type "上海" (0101) along; its customers are 001, 003, 005.
    ASSERT_EQ(picker.lbLeft->item(0)->text().toStdString(), "全部客户");
    // The group is looked up by its text, so the test does not depend on where "华东" sits in the
    // list.
    QListWidgetItem* east = nullptr;
    for (int i = 0; i < picker.lbLeft->count(); ++i)
        if (picker.lbLeft->item(i)->text() == "华东") east = picker.lbLeft->item(i);
    ASSERT_NE(east, nullptr);
    picker.lbLeft->setCurrentItem(east);
    picker.lbLeftClick();
    EXPECT_EQ(Codes(picker.ClientDataSet1), (std::set<std::string>{"001", "003", "005"}));

    // Another grouping refills the list only.
    picker.cmbCustomerType->setCurrentIndex(1);
    ASSERT_EQ(picker.lbLeft->count(), 7);
    EXPECT_EQ(picker.lbLeft->item(6)->text().toStdString(), "吊牌价*默认折扣");
    EXPECT_EQ(Codes(picker.ClientDataSet1), (std::set<std::string>{"001", "003", "005"}));

    struct Case {
        int item;
        std::set<std::string> codes;
    } cases[] = {{6, {"005"}}, {2, {"001"}}, {1, {}}, {0, {"001", "002", "003", "004", "005"}}};
    for (const Case& c : cases) {
        picker.lbLeft->setCurrentRow(c.item);
        picker.lbLeftClick();
        EXPECT_EQ(Codes(picker.ClientDataSet1), c.codes) << c.item;   // never the stopped H21S
    }
    // Label1 must begin with "第" after these clicks.
    EXPECT_EQ(picker.Label1->text().toStdString().rfind("第", 0), 0u);
}

}  // namespace
