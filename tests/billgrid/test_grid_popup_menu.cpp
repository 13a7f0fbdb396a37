// The bill grids' popup menu against the in-process service with its demo account: the menu and its keys on
// a grid, the size columns, the quick entry, the photo and store-stock items, a DAT file merged into a bill,
// the sizes-down export with its barcode rules, and the store stock window after purchases into two stores.
#include <dlfcn.h>

#include <QApplication>
#include <QLineEdit>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <filesystem>
#include <map>
#include <unistd.h>

#include "core/AppPaths.h"
#include "billgrid/DMGridPopupMenu.h"
#include "dal/DalBillHelper.h"
#include "dal/DalWeb.h"
#include "dal/DataHelper.h"
#include "ui/LayoutStore.h"
#include "tests/masterdata/LoggedInService.h"
#include "ui/SheetorBridge.h"
#include "billgrid/ShowPhoto.h"
#include "gateway/SimpleValue.h"
#include "core/SizeNames.h"
#include "domain/SizeGridRows.h"
#include "tests/ui/support/UiTestSupport.h"
#include "gateway/WebHelper.h"
#include "billgrid/frmStoresStockDisp.h"

namespace {

// Counts the calls that reach the quick-entry window, so a test can see whether the menu item or
// Ctrl+A got through.
class TCountingQuickInput : public IQuickInput {
public:
    void ShowQuickInput() override { ++Calls; }
    int Calls = 0;
};

// Maps a position in the cached size list to its size id, and that id to the bill's column name;
// id 7 gives "S_7".
int SizeId(int position) { return DalSize->SizeList.Objects(position); }
std::string SizeField(int sizeId) { return "S_" + std::to_string(sizeId); }

// One registered goods barcode of the demo account: its code, colour and size.
struct TDemoCell {
    std::string code, barcode;
    int color = 0, size = 0;
};

// Loads the barcode cache on first use and returns its first row, so the demo account needs at
// least one registered barcode.
TDemoCell DemoCell()
{
    TDataSet& cells = DalIBarcode->IBarcodeData;
    if (!cells.Active()) DalIBarcode->LoadData();
    cells.First();
    return {cells.FieldByName("CInvCode").AsString(), cells.FieldByName("CBarcode").AsString(),
            static_cast<int>(cells.FieldByName("ColorId").AsInteger()),
            static_cast<int>(cells.FieldByName("SizeId").AsInteger())};
}

// A bill detail over the first three cached sizes: code, name, colour, the sizes, total and price.
void MakeBill(TDataSet& ds)
{
    ds.AddFieldDef("cInvCode", FieldType::String, 20);
    ds.AddFieldDef("cInvName", FieldType::String, 60);
    ds.AddFieldDef("ColorID", FieldType::Integer);
    // Only the first three cached sizes get columns, so the cache needs at least three sizes.
    for (int i = 0; i < 3; ++i) ds.AddFieldDef(SizeField(SizeId(i)), FieldType::Float);
    ds.AddFieldDef("iNum", FieldType::Float);
    ds.AddFieldDef("iPrice", FieldType::Float);
    ds.CreateDataSet();
}

// The quantities fill the size columns in cache order, and a null Value leaves a cell empty; there
// can be at most three of them, to match MakeBill. iNum is left unset.
void AddLine(TDataSet& ds, const std::string& code, const std::string& name, int color, std::vector<Value> sizes,
             double price = 0)
{
    ds.Append();
    ds.FieldByName("cInvCode").SetAsString(code);
    ds.FieldByName("cInvName").SetAsString(name);
    ds.FieldByName("ColorID").SetAsInteger(color);
    for (size_t i = 0; i < sizes.size(); ++i) ds.FieldByName(SizeField(SizeId(static_cast<int>(i)))).SetValue(sizes[i]);
    ds.FieldByName("iPrice").SetAsFloat(price);
    ds.Post();
}

// The modal window the call opens, handed to inspect and then closed.
template <class TForm>
bool WithModal(const std::function<void()>& open, const std::function<void(TForm&)>& inspect)
{
    // The timer is queued before open() so that it fires inside the modal window's event loop;
    // rejecting the form ends that loop and lets open() return. The result tells whether a form of
    // that type was seen.
    bool seen = false;
    QTimer::singleShot(0, [&] {
        if (auto* form = qobject_cast<TForm*>(QApplication::activeModalWidget())) {
            seen = true;
            inspect(*form);
            form->reject();
        }
    });
    open();
    return seen;
}

class PopupMenu : public ::testing::Test {
protected:
    void SetUp() override { TLoggedInService::Get(); }
    TBoxRecorder boxes;
};

// A grid on a bill of two lines, with an edit box beside it to take the focus away.
class PopupMenuOnGrid : public PopupMenu {
protected:
    // The first line holds 0.4, 2 and nothing in its sizes; the second holds nothing, -0.3 and 0.
    // The widths of 55 let the tests see when hiding or showing resets a size column to
    // kSizeColumnWidth.
    void SetUp() override
    {
        PopupMenu::SetUp();
        MakeBill(bill);
        AddLine(bill, "A1", "外套", 1, {0.4, 2.0, Value()}, 100);
        AddLine(bill, "B2", "长裤", 2, {Value(), -0.3, 0.0}, 80);
        bill.First();
        auto* layout = new QVBoxLayout(&window);
        grid = new TDumoGrid(&window);
        edit = new QLineEdit(&window);
        layout->addWidget(grid);
        layout->addWidget(edit);
        grid->SetDataSet(&bill);
        for (int i = 0; i < 3; ++i) grid->SetColumnWidth(Column(i), 55);
    }
    // Detaches the grid from the bill before the members are destroyed.
    void TearDown() override { grid->SetDataSet(nullptr); }
    int Column(int sizePosition) const { return grid->ColumnOfField(SizeField(SizeId(sizePosition))); }
    // The menu's shortcuts only reach a window that is shown and active, so this waits until the
    // window manager reports it active.
    void ShowActive()
    {
        window.show();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    TDataSet bill;
    QWidget window;
    TDumoGrid* grid = nullptr;
    QLineEdit* edit = nullptr;
    TCountingQuickInput quick;
};

}  // namespace

// Items are read in order, with a separator as "-" and the text followed by its shortcut; an item
// without a shortcut ends in a space.
TEST_F(PopupMenuOnGrid, MenuItemsInOrderWithTheirKeys)
{
    TDMGridPopupMenu menu(&bill, grid, &quick);
    std::vector<std::string> items;
    for (QAction* a : menu.GridPopupMenu()->actions())
        items.push_back(a->isSeparator() ? "-" : a->text().toStdString() + " " + a->shortcut().toString().toStdString());
    const std::vector<std::string> expected = {
        "显示照片... ", "-", "添加一行(Enter) Ins", "删除一行(Ctrl+Delete) Ctrl+Del", "-", "打开快捷录入窗口... Ctrl+A", "-",
        "分仓库存... F3", "-", "隐藏没有数据的尺码列 F4", "显示所有尺码列 F5", "-", "导出为Excel... ",
        "导出为竖排尺码Excel ", "-", "导出为DAT格式文件... ", "导入DAT格式文件作为单据明细... "};
    EXPECT_EQ(items, expected);
    EXPECT_EQ(grid->View()->contextMenuPolicy(), Qt::CustomContextMenu);
    // The stock import is no item and does nothing.
    EXPECT_FALSE(menu.GridPopupMenu()->actions().contains(menu.acImportStock));
    menu.acImportStock->trigger();
    EXPECT_TRUE(boxes.boxes.empty());
}

// The shortcuts apply to the grid only: while the edit box has the focus, F4 and Ctrl+A do
// nothing. Once the grid has it, F4 hides the first size column (its cells are 0.4 and nothing),
// F5 shows it again, and Ctrl+A calls the quick entry once.
TEST_F(PopupMenuOnGrid, KeysWorkOnlyWhileTheGridHasTheFocus)
{
    TDMGridPopupMenu menu(&bill, grid, &quick);
    ShowActive();
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_F4);
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    EXPECT_TRUE(grid->ColumnVisible(Column(0)));
    EXPECT_EQ(quick.Calls, 0);

    grid->View()->setFocus();
    QTest::keyClick(grid->View(), Qt::Key_F4);
    EXPECT_FALSE(grid->ColumnVisible(Column(0)));
    QTest::keyClick(grid->View(), Qt::Key_F5);
    EXPECT_TRUE(grid->ColumnVisible(Column(0)));
    QTest::keyClick(grid->View(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(quick.Calls, 1);
}

// The scan rounds each quantity: 0.4 and -0.3 round to 0, and null and 0 count as empty, so only
// the second size, with its 2, stays visible. That column's width goes from 55 to
// kSizeColumnWidth, iNum is left as it was, and the bill stays on the record it was on.
TEST_F(PopupMenuOnGrid, HideEmptySizeColumnsThenShowAll)
{
    TDMGridPopupMenu menu(&bill, grid, &quick);
    bill.Next();
    const int iNum = grid->ColumnOfField("iNum");
    const int iNumWidth = grid->ColumnWidth(iNum);

    // 0.4 and -0.3 round to nothing; only the 2 of the second size is held.
    menu.acHideNoNumSizeCol->trigger();
    EXPECT_FALSE(grid->ColumnVisible(Column(0)));
    EXPECT_TRUE(grid->ColumnVisible(Column(1)));
    EXPECT_EQ(grid->ColumnWidth(Column(1)), kSizeColumnWidth);
    EXPECT_FALSE(grid->ColumnVisible(Column(2)));
    EXPECT_TRUE(grid->ColumnVisible(iNum));
    EXPECT_EQ(grid->ColumnWidth(iNum), iNumWidth);
    EXPECT_EQ(bill.RecNo(), 2);

    // With every cell emptied, every size column goes.
    bill.First();
    bill.Edit();
    bill.FieldByName(SizeField(SizeId(1))).Clear();
    bill.Post();
    // Once the 2 is cleared, every size column is empty, so a bill that has lines but no
    // quantities loses all its size columns.
    menu.acHideNoNumSizeCol->trigger();
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(grid->ColumnVisible(Column(i))) << i;

    menu.acDisplayAllSizeCol->trigger();
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(grid->ColumnVisible(Column(i))) << i;
        EXPECT_EQ(grid->ColumnWidth(Column(i)), kSizeColumnWidth) << i;
    }
    EXPECT_EQ(grid->ColumnWidth(iNum), iNumWidth);
}

TEST_F(PopupMenuOnGrid, HideCountsAPendingEditAndLeavesAnEmptyBillAlone)
{
    TDMGridPopupMenu menu(&bill, grid, &quick);
    bill.Edit();
    bill.FieldByName(SizeField(SizeId(2))).SetAsFloat(4);
    // The pending edit is posted before the scan, so the bill is back in browse state and its 4
    // keeps the third size visible.
    menu.acHideNoNumSizeCol->trigger();
    EXPECT_EQ(bill.State(), DataSetState::Browse);
    EXPECT_TRUE(grid->ColumnVisible(Column(2)));

    bill.EmptyDataSet();
    menu.acDisplayAllSizeCol->trigger();
    // With no lines at all, hiding leaves the columns alone instead of hiding every one of them.
    menu.acHideNoNumSizeCol->trigger();
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(grid->ColumnVisible(Column(i))) << i;
}

TEST_F(PopupMenuOnGrid, QuickEntryOnlyWithAQuickEntryWindow)
{
    TDMGridPopupMenu withQuick(&bill, grid, &quick);
    // With grid column 0 hidden, the quick entry moves the current cell to column 1, the first
    // visible one, and keeps the row.
    grid->SetColumnVisible(0, false);
    grid->View()->setCurrentIndex(grid->Model()->index(1, Column(1)));
    withQuick.acMutiColorInput->trigger();
    EXPECT_EQ(quick.Calls, 1);
    EXPECT_EQ(grid->View()->currentIndex().column(), 1) << "the first visible column";
    EXPECT_EQ(grid->View()->currentIndex().row(), 1);

    // A module bound afterwards (as the sales order does) has no quick entry.
    TDMGridPopupMenu bound;
    bound.Bind(grid, &bill);
    EXPECT_EQ(bound.QuickInput, nullptr);
    bound.acMutiColorInput->trigger();
    EXPECT_EQ(quick.Calls, 1);
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(PopupMenuOnGrid, PhotoOfTheCurrentRow)
{
    std::vector<std::pair<std::string, std::string>> shown;
    // SetShowPhoto returns the handler it replaces, and that handler is put back before the
    // checks.
    TShowPhotoHandler previous =
        SetShowPhoto([&](const std::string& code, const std::string& name) { shown.emplace_back(code, name); });
    TDMGridPopupMenu menu(&bill, grid, &quick);
    bill.Last();
    menu.acDisplayPhoto->trigger();

    // Without a name field the name is empty; a closed dataset shows nothing.
    TDataSet codesOnly;
    codesOnly.AddFieldDef("cinvcode", FieldType::String, 20);
    codesOnly.CreateDataSet();
    codesOnly.AppendRecord({Value("C3")});
    TDMGridPopupMenu other;
    other.Bind(nullptr, &codesOnly);
    other.acDisplayPhoto->trigger();
    codesOnly.Close();
    other.acDisplayPhoto->trigger();
    SetShowPhoto(std::move(previous));

    const std::vector<std::pair<std::string, std::string>> expected = {{"B2", "长裤"}, {"C3", ""}};
    EXPECT_EQ(shown, expected);
}

TEST_F(PopupMenu, DatFileMergedIntoABillOfEveryCachedSize)
{
    // The process id keeps the file name apart from other runs at the same time.
    const std::string path =
        (std::filesystem::temp_directory_path() / ("h22-bill-" + std::to_string(::getpid()) + ".DAT")).string();
    // A file of one size only, as an older size table would have written it.
    TDataSet file;
    file.AddFieldDef("cInvCode", FieldType::String, 20);
    file.AddFieldDef("ColorID", FieldType::Integer);
    file.AddFieldDef("iPrice", FieldType::Float);
    file.AddFieldDef("iDiscount", FieldType::Float);
    file.AddFieldDef("VIPCardID", FieldType::String, 50);
    file.AddFieldDef(SizeField(SizeId(0)), FieldType::Float);
    file.CreateDataSet();
    file.AppendRecord({Value("A1"), Value(1), Value(99.0), Value(0.9), Value("V9"), Value(2.0)});
    file.AppendRecord({Value("K7"), Value(3), Value(50.0), Value(0.75), Value("V9"), Value(1.0)});
    file.SaveToFile(path);

    TDataSet bill;
    TFieldArr attribs;
    // The bill gets a column for every cached size, while the file has a column only for the first
    // size.
    TDataHelper::BuildBillDataSet(bill, attribs, 4);
    bill.Append();
    bill.FieldByName("cInvCode").SetAsString("a1");
    bill.FieldByName("ColorID").SetAsInteger(1);
    bill.FieldByName(SizeField(SizeId(0))).SetAsFloat(3);
    bill.Post();

    TDMGridPopupMenu menu;
    // The file's A1 of colour 1 merges into the bill's "a1" despite the different case: 3 + 2
    // gives 5, and the bill keeps its own spelling. K7 becomes a second line with its size,
    // discount and VIP card, but the file's price is not carried over. Sizes the file lacks stay
    // empty.
    menu.ImportDatFile(bill, path);
    std::filesystem::remove(path);
    ASSERT_EQ(bill.RecordCount(), 2);
    EXPECT_EQ(bill.Lookup("cInvCode", {Value("a1")}, SizeField(SizeId(0))), Value(5.0));
    EXPECT_EQ(bill.Lookup("cInvCode", {Value("K7")}, SizeField(SizeId(0))), Value(1.0));
    EXPECT_EQ(bill.Lookup("cInvCode", {Value("K7")}, "iDiscount"), Value(0.75));
    EXPECT_EQ(bill.Lookup("cInvCode", {Value("K7")}, "VIPCardID"), Value("V9"));
    EXPECT_TRUE(bill.Lookup("cInvCode", {Value("K7")}, "iPrice").IsNull());
    for (int i = 1; i < DalSize->SizeList.Count(); ++i)
        EXPECT_TRUE(bill.Lookup("cInvCode", {Value("K7")}, SizeField(SizeId(i))).IsNull()) << i;
}

TEST_F(PopupMenu, VerticalRowsByBarcodeRule)
{
    const int black = DalColor->GetIdByName("黑色");
    const int sizeL = DalSize->GetIdByName("L|40|30");
    const int sizeM = DalSize->GetIdByName("M|38|29");
    const TDemoCell cell = DemoCell();
    ASSERT_GT(black, 0);
    ASSERT_GT(sizeL, 0);

    TDataSet bill;
    bill.AddFieldDef("cinvcode", FieldType::String, 20);
    bill.AddFieldDef("cinvname", FieldType::String, 60);
    bill.AddFieldDef("colorid", FieldType::Integer);
    bill.AddFieldDef("iprice", FieldType::Float);
    // The columns are L, M and the demo barcode's size, if that is neither of the two.
    std::vector<int> sizes{sizeL, sizeM};
    if (cell.size != sizeL && cell.size != sizeM) sizes.push_back(cell.size);
    for (int id : sizes) bill.AddFieldDef(SizeField(id), FieldType::Float);
    bill.CreateDataSet();
    // "A1" is no cached goods; the demo goods have no barcode of their own.
    bill.Append();
    bill.FieldByName("cinvcode").SetAsString("A1");
    bill.FieldByName("cinvname").SetAsString("外套");
    bill.FieldByName("colorid").SetAsInteger(black);
    bill.FieldByName("iprice").SetAsFloat(100);
    // 1.4 rounds to 1 and gives a row, while 0.4 rounds to 0 and gives none; the demo line's 2.6
    // rounds to 3.
    bill.FieldByName(SizeField(sizeL)).SetAsFloat(1.4);
    bill.FieldByName(SizeField(sizeM)).SetAsFloat(0.4);
    bill.Post();
    bill.Append();
    bill.FieldByName("cinvcode").SetAsString(cell.code);
    bill.FieldByName("cinvname").SetAsString("演示");
    bill.FieldByName("colorid").SetAsInteger(cell.color);
    bill.FieldByName("iprice").SetAsFloat(50);
    bill.FieldByName(SizeField(cell.size)).SetAsFloat(2.6);
    bill.Post();

    struct Case {
        std::string rule, first, second;
    };
    // Rule "0" joins goods, colour and size barcodes: the code stands in for goods the cache lacks and for goods
    // without a barcode of their own (the demo's goods), whose registered barcodes are built the same way.
    const std::vector<Case> cases = {
        {"0", "A1013", cell.barcode},
        {"2", "", cell.barcode},
        {"1", "", ""},
    };
    for (const Case& c : cases) {
        TDataPacket packet;
        TDMGridPopupMenu::BuildVerticalSizeRows(bill.Data(), c.rule, packet);
        TDataSet rows;
        rows.SetData(packet);
        ASSERT_EQ(rows.RecordCount(), 2) << c.rule << ": 0.4 rounds to nothing";
        rows.First();
        EXPECT_EQ(rows.FieldByName("barcode").AsString(), c.first) << c.rule;
        EXPECT_EQ(rows.FieldByName("cinvcode").AsString(), "A1");
        EXPECT_EQ(rows.FieldByName("cinvname").AsString(), "外套");
        EXPECT_EQ(rows.FieldByName("colorname").AsString(), "黑色");
        EXPECT_EQ(rows.FieldByName("sizename").AsString(), "L/40/30");   // as the grid's title shows it
        EXPECT_EQ(rows.FieldByName("inum").AsFloat(), 1);
        EXPECT_EQ(rows.FieldByName("iprice").AsFloat(), 100);
        rows.Next();
        EXPECT_EQ(rows.FieldByName("barcode").AsString(), c.second) << c.rule;
        EXPECT_EQ(rows.FieldByName("cinvcode").AsString(), cell.code);
        EXPECT_EQ(rows.FieldByName("inum").AsFloat(), 3);
        EXPECT_EQ(rows.FieldByName("iprice").AsFloat(), 50);
    }

    TDataSet noName;
    noName.AddFieldDef("cinvcode", FieldType::String, 20);
    noName.AddFieldDef("colorid", FieldType::Integer);
    noName.AddFieldDef("iprice", FieldType::Float);
    noName.CreateDataSet();
    TDataPacket ignored;
    // A bill without a goods-name field fails with EDatabaseError.
    EXPECT_THROW(TDMGridPopupMenu::BuildVerticalSizeRows(noName.Data(), "0", ignored), EDatabaseError);
}

TEST_F(PopupMenu, VerticalExportHandsTitlesAndRowsToTheWorkbook)
{
    // The barcode rule is written to the service and the cache reloaded, so the export reads rule
    // "0".
    SetSimpleValue("Rule", "0");
    DalSimpleValue->LoadData();
    const std::string folder = ProgramFolder();
    // TSheetor is built while the program folder points at the fake library's folder, so it loads
    // the fake; the folder is restored right after.
    SetProgramFolder(DUMO_FAKE_SHEETOR_DIR);
    TSheetor sheetor;
    SetProgramFolder(folder);
    // RTLD_NOLOAD only returns a handle if TSheetor already loaded the library, and dlclose at the
    // end releases the reference this call adds.
    void* lib = dlopen(DUMO_FAKE_SHEETOR_DIR "libSheetor.so", RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(lib, nullptr);
    auto last = reinterpret_cast<int (*)(const char**, const char**)>(dlsym(lib, "FakeSheetorLastCall"));
    auto setResult = reinterpret_cast<void (*)(unsigned char)>(dlsym(lib, "FakeSheetorSetResult"));

    TDataSet bill;
    MakeBill(bill);
    // 3 and 1.2 give two rows; the empty middle size gives none.
    AddLine(bill, "A1", "外套", DalColor->GetIdByName("黑色"), {3.0, Value(), 1.2}, 88);
    EXPECT_TRUE(TDMGridPopupMenu::ExportVerticalSizes(bill, &sheetor));
    const char* titles = nullptr;
    const char* xml = nullptr;
    last(&titles, &xml);
    EXPECT_STREQ(titles, kVerticalSizeTitles);
    TDataSet sent;
    sent.SetData(TDataPacket(xml));
    EXPECT_EQ(sent.RecordCount(), 2);
    std::string size0;
    DalSize->GetNameById(SizeId(0), size0);
    size0 = SizeDisplayName(size0);
    EXPECT_EQ(sent.Lookup("sizename", {Value(size0)}, "inum"), Value(3.0));
    std::string barcode0;
    DalSize->GetBarcodeById(SizeId(0), barcode0);
    // Under rule "0" the barcode is "A1" and the colour's part, followed by the size's own
    // barcode.
    EXPECT_EQ(sent.Lookup("sizename", {Value(size0)}, "barcode"), Value("A101" + barcode0));
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].Title, "提示");
    EXPECT_EQ(boxes.boxes[0].Text, "数据导出成功！");

    // A cancelled save shows nothing.
    setResult(0);
    EXPECT_FALSE(TDMGridPopupMenu::ExportVerticalSizes(bill, &sheetor));
    setResult(1);
    EXPECT_EQ(boxes.boxes.size(), 1u);
    dlclose(lib);
}

namespace {

// Purchases audited into stores, so that the service holds stock of one demo goods code.
struct TStock {
    std::string code;
    int color = 0, otherColor = 0, store1 = 0, store2 = 0;
    int sizeA = 0, sizeB = 0, sizeC = 0;
};

// The empty bill from id -1 supplies the header's layout. The size matrix is split into lines and
// size rows, then header, lines and size rows are posted in that order. The saved bill is read
// back and audited only if the service left it unaudited.
void Purchase(const std::string& code, int store, int color, const std::map<int, double>& sizes)
{
    auto empty = TWebHelper::GetByIdArray("DALURL_Purchase_GetById", -1);
    TDataSet header, matrix, lines, sizeRows;
    header.SetData(empty.at(0));
    TDataHelper::BuildDictDataSet("Core_Purchase", matrix, true);
    header.Append();
    header.FieldByName("purchaseid").SetAsInteger(0);
    header.FieldByName("cCode").SetAsString(TDataHelper::NewBillNo(billprefix::Purchase));
    header.FieldByName("dDate").SetAsDateTime(Today());
    header.FieldByName("StoreID").SetAsInteger(store);
    header.FieldByName("iAuditing").SetAsInteger(0);
    header.FieldByName("iFlag").SetAsInteger(0);
    header.Post();
    matrix.Append();
    matrix.FieldByName("cInvCode").SetAsString(code);
    matrix.FieldByName("ColorID").SetAsInteger(color);
    for (const auto& [size, quantity] : sizes) matrix.FieldByName(SizeField(size)).SetAsFloat(quantity);
    // iNum is the sum of the size cells, so the purchases of 5 and 2 give 7.
    matrix.FieldByName("iNum").SetAsFloat(TDataHelper::SumSizeFields(matrix));
    matrix.FieldByName("iPrice").SetAsFloat(10);
    matrix.Post();
    lines.SetData(DalGetTableStruct("purchased"));
    sizeRows.SetData(DalGetTableStruct("purchaseds"));
    TDalBillHelper::SaveSizeMatrix(matrix, lines, sizeRows);
    std::vector<TDataPacket> packets{header.Data(), lines.Data(), sizeRows.Data()};
    const int id = TWebHelper::PostDataArray("DALURL_Purchase_InsertOrUpdate", &packets);
    auto saved = TWebHelper::GetByIdArray("DALURL_Purchase_GetById", id);
    header.SetData(saved.at(0));
    if (header.FieldByName("iAuditing").AsInteger() == 0) TDalBillHelper::CheckBill("Purchase", header);
}

const TStock& Stock()
{
    // The static is built once, on the first call, so the two store-stock tests share one set of
    // purchases and the stock is not doubled. The two stores are the two lowest store ids, so at
    // least two stores must exist. The stock is: store 1, red: A 5 and B 2; store 2, red: A 3;
    // store 2, blue: B 4; 14 in all.
    static const TStock stock = [] {
        TStock s;
        // A goods code of its own, so that no other test's stock mixes in.
        s.code = "H22-STK";
        DalInventory->Add(s.code, "h22 库存", 100, 50, 40);
        s.color = DalColor->GetIdByName("红色");
        s.otherColor = DalColor->GetIdByName("蓝色");
        s.sizeA = SizeId(0);
        s.sizeB = SizeId(1);
        s.sizeC = SizeId(2);
        TDataSet stores;
        stores.SetData(DalSelectSql("select StoreId from store order by StoreId"));
        stores.First();
        s.store1 = static_cast<int>(stores.Fields(0).AsInteger());
        stores.Next();
        s.store2 = static_cast<int>(stores.Fields(0).AsInteger());
        Purchase(s.code, s.store1, s.color, {{s.sizeA, 5}, {s.sizeB, 2}});
        Purchase(s.code, s.store2, s.color, {{s.sizeA, 3}});
        Purchase(s.code, s.store2, s.otherColor, {{s.sizeB, 4}});
        return s;
    }();
    return stock;
}

Value StoreCell(TfrmStoresStockDisp& form, int store, const std::string& field)
{
    return form.cdsDetail.Lookup("StoreId", {Value(store)}, field);
}

}  // namespace

// With red selected, the blue B 4 of store 2 is left out, so store 2 shows only A 3, and the
// footer of size A adds 5 and 3 to give 8.
TEST_F(PopupMenu, StoreStockOfOneColourAndOfAll)
{
    const TStock& s = Stock();
    TfrmStoresStockDisp form(nullptr, s.code, s.color);
    EXPECT_EQ(form.windowTitle(), "分仓库存明细");
    EXPECT_EQ(form.cmbColor->itemText(0), "不分颜色");
    EXPECT_EQ(form.SelectedColorId(), s.color);
    form.Query();
    ASSERT_EQ(form.cdsDetail.RecordCount(), 2);
    EXPECT_EQ(StoreCell(form, s.store1, SizeField(s.sizeA)), Value(5.0));
    EXPECT_EQ(StoreCell(form, s.store1, SizeField(s.sizeB)), Value(2.0));
    EXPECT_EQ(StoreCell(form, s.store2, SizeField(s.sizeA)), Value(3.0));
    EXPECT_TRUE(StoreCell(form, s.store2, SizeField(s.sizeB)).IsNull());
    EXPECT_TRUE(StoreCell(form, s.store1, SizeField(s.sizeC)).IsNull()) << "no store holds this size";
    EXPECT_EQ(StoreCell(form, s.store2, "INum").AsFloat(), 3);
    EXPECT_EQ(form.grid->FooterText(form.grid->ColumnOfField(SizeField(s.sizeA)), 0), "8");
    EXPECT_EQ(form.Panel0->text(), "第1行，共2行");

    // Entry 0 means all colours, so store 2 adds the blue 4 to reach 7.
    form.cmbColor->setCurrentIndex(0);
    form.btnQuery->click();
    ASSERT_EQ(form.cdsDetail.RecordCount(), 2);
    EXPECT_EQ(StoreCell(form, s.store2, SizeField(s.sizeB)), Value(4.0));
    EXPECT_EQ(StoreCell(form, s.store2, "INum").AsFloat(), 7);

    // An empty code is refused in the window, which stays as it was.
    form.edtCode->setText("  ");
    EXPECT_THROW(
        {
            try {
                form.Query();
            } catch (const EDumoError& e) {
                EXPECT_STREQ(e.what(), "分仓查询必需输入款号！");
                throw;
            }
        },
        EDumoError);
    EXPECT_EQ(form.cdsDetail.RecordCount(), 2);
}

TEST_F(PopupMenu, StoreStockWindowShownByTheMenuAndByItsRoutine)
{
    const TStock& s = Stock();
    TDataSet bill;
    MakeBill(bill);
    AddLine(bill, s.code, "库存", s.color, {1.0});
    TDumoGrid grid;
    grid.SetDataSet(&bill);
    // The menu opens the window for the current line's code and colour; the layout file is moved
    // into a temporary folder so the saved placement under "StoresStockDisp" can be checked.
    TDMGridPopupMenu menu(&bill, &grid, nullptr);
    QTemporaryDir layoutFolder;
    const std::string layoutFile = LayoutStore().FileName();
    LayoutStore().SetFileName(layoutFolder.filePath("layout.ini").toStdString());
    int rows = -1;
    EXPECT_TRUE(WithModal<TfrmStoresStockDisp>([&] { menu.acStoreStock->trigger(); },
                                               [&](TfrmStoresStockDisp& form) {
                                                   EXPECT_EQ(form.edtCode->text().toStdString(), s.code);
                                                   EXPECT_EQ(form.SelectedColorId(), s.color);
                                                   rows = form.cdsDetail.RecordCount();
                                               }));
    EXPECT_EQ(rows, 2);
    EXPECT_TRUE(LayoutStore().ReadPlacement("StoresStockDisp").has_value());
    LayoutStore().SetFileName(layoutFile);
    grid.SetDataSet(nullptr);

    // All colours; a colour the list lacks is still asked for.
    EXPECT_TRUE(WithModal<TfrmStoresStockDisp>([&] { ShowStoreStock(s.code, 0); },
                                               [&](TfrmStoresStockDisp& form) {
                                                   EXPECT_EQ(form.cmbColor->currentText(), "不分颜色");
                                                   // All colours over both stores: 5 + 2 + 3 + 4 gives
                                                   // 14.
                                                   EXPECT_EQ(form.cdsDetail.Sum("INum"), 14);
                                               }));
    EXPECT_TRUE(WithModal<TfrmStoresStockDisp>([&] { ShowStoreStock(s.code, 987654); },
                                               [&](TfrmStoresStockDisp& form) {
                                                   // An id that no colour in the list has is still
                                                   // selected and queried, and finds nothing.
                                                   EXPECT_EQ(form.SelectedColorId(), 987654);
                                                   EXPECT_TRUE(form.cdsDetail.IsEmpty());
                                               }));

    // An empty code: the error reaches the caller and no window is shown.
    bool shown = false;
    // The check runs once events are processed after the call, so it sees whether any modal window
    // was left open.
    QTimer::singleShot(0, [&] { shown = QApplication::activeModalWidget() != nullptr; });
    // The error goes to the caller rather than into a message box, as the empty list of boxes
    // shows.
    EXPECT_THROW(ShowStoreStock("", s.color), EDumoError);
    QCoreApplication::processEvents();
    EXPECT_FALSE(shown);
    EXPECT_TRUE(boxes.boxes.empty());
}
