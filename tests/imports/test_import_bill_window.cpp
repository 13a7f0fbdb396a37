// The bill-line import window against the service in this process: a workbook written here, read, edited in the
// grid and imported into a bill, with the goods, colours and goods barcodes it creates checked on the server.
#include <QAbstractItemModel>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QApplication>
#include <QTableView>
#include <QTimer>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <xlsxwriter.h>

#include <map>

#include "dal/DalColorGroup.h"
#include "dal/DalGlobals.h"
#include "dal/DalIBarcode.h"
#include "dal/DalImportDict.h"
#include "dal/DalImportOption.h"
#include "dal/DalInventory.h"
#include "dal/DalWeb.h"
#include "ui/DumoGrid.h"
#include "dal/ImportSizeSetDal.h"
#include "tests/masterdata/LoggedInService.h"
#include "gateway/SimpleValue.h"
#include "tests/ui/support/UiTestSupport.h"
#include "imports/frmImportExcelToBill.h"
#include "imports/frmImportOption.h"

namespace {

// Collects the lines in the order AddLine receives them; BillKind reports the number given at
// construction.
class TRecordingBill : public IImportBill {
public:
    explicit TRecordingBill(int kind) : kind_(kind) {}
    void AddLine(const TImportLine& line) override { lines.push_back(line); }
    int BillKind() const override { return kind_; }
    std::vector<TImportLine> lines;

private:
    int kind_;
};

// A cell to write: empty, a text or a number.
struct TCell {
    // The implicit conversions let rows be written as brace lists. A string literal must be
    // wrapped in std::string, because const char* to TCell would need two user-defined
    // conversions. A default cell stays Empty and is not written.
    TCell() = default;
    TCell(std::string t) : kind(Text), text(std::move(t)) {}
    TCell(double n) : kind(Number), number(n) {}
    enum { Empty, Text, Number } kind = Empty;
    std::string text;
    double number = 0;
};
using TRows = std::vector<std::vector<TCell>>;

// A workbook with one sheet of the rows (the first is the header) and an empty second sheet.
std::string WriteWorkbook(const QTemporaryDir& dir, const std::string& name, const TRows& rows)
{
    // The file lives in the fixture's QTemporaryDir, which removes it when the fixture is
    // destroyed.
    const std::string path = dir.filePath(QString::fromStdString(name)).toStdString();
    lxw_workbook* book = workbook_new(path.c_str());
    // "明细" is added first, so it is the sheet the window opens. The empty "其他" makes the sheet
    // count 2.
    lxw_worksheet* sheet = workbook_add_worksheet(book, "明细");
    workbook_add_worksheet(book, "其他");
    for (size_t r = 0; r < rows.size(); ++r)
        for (size_t c = 0; c < rows[r].size(); ++c) {
            const auto row = static_cast<lxw_row_t>(r);
            const auto col = static_cast<lxw_col_t>(c);
            const TCell& cell = rows[r][c];
            // Empty cells are skipped, so the reader sees a blank cell there.
            if (cell.kind == TCell::Text) worksheet_write_string(sheet, row, col, cell.text.c_str(), nullptr);
            if (cell.kind == TCell::Number) worksheet_write_number(sheet, row, col, cell.number, nullptr);
        }
    // Closing the workbook writes the file; a failure is reported, but the path is still returned.
    EXPECT_EQ(workbook_close(book), LXW_NO_ERROR);
    return path;
}

// First field of the first row of a read on the server, as text; "" when no row.
std::string ServerValue(const std::string& sql, const TNameValues& params)
{
    // Runs the read on the server; an inactive or empty result gives "".
    TDataSet ds;
    ds.SetData(DalSelectSql(sql, params));
    if (!ds.Active() || ds.IsEmpty()) return {};
    ds.First();
    return ds.Fields(0).AsString();
}

// Set-up written straight into the service's store: the service runs no client write statement.
void ServerWrite(const std::string& sql, const TNameValues& params)
{
    // Binds every parameter as a string Value and runs the statement on a connection taken from
    // the service's own database.
    db::Params bound;
    for (const auto& [name, value] : params) bound.emplace_back(name, Value(value));
    TLoggedInService::Get().database().Acquire()->Execute(sql, bound);
}

// Returns -1 when the name is not listed, which the callers' ASSERT_GE against fmtFirstUser turns
// into a failure.
int FormatIndex(const TfrmImportExcelToBill& w, const std::string& name)
{
    return w.cbFormats->findText(QString::fromStdString(name));
}

class ImportBillWindow : public ::testing::Test {
protected:
    // At least three sizes are needed because the tests use size positions 0 to 2. existingCode is
    // the first goods; existingColor is the colour at the colour data's current row.
    void SetUp() override
    {
        TLoggedInService::Get();
        ASSERT_TRUE(dir.isValid());
        ASSERT_GE(DalSize->SizeCount, 3);
        DalInventory->LoadData();
        TDataSet& goods = DalInventory->GetInventoryData();
        ASSERT_FALSE(goods.IsEmpty());
        goods.First();
        existingCode = goods.FieldByName("cinvcode").AsString();
        existingColor = DalColor->ColorData.FieldByName("Name").AsString();
    }
    // IdNameList holds "id=name" lines: SizeName reads the name at a position, and SizeId parses
    // the id in front of it.
    std::string SizeName(int position) const { return DalSize->IdNameList.ValueFromIndex(position); }
    int SizeId(int position) const { return std::stoi(DalSize->IdNameList.Names(position)); }

    TBoxRecorder boxes;
    QTemporaryDir dir;
    std::string existingCode;
    std::string existingColor;
};

// The header holds code, name, colour, one column per size, an empty total and the purchase price.
// In the row helper, quantities maps a size position to a quantity, and absent positions stay
// empty cells.
TEST_F(ImportBillWindow, SizesAcrossSheetEditedInTheGridCreatesGoodsAndColourForThePurchase)
{
    const int sizes = DalSize->SizeCount;
    std::vector<TCell> header{std::string("款号"), std::string("名称"), std::string("颜色")};
    for (int i = 0; i < sizes; ++i) header.emplace_back(SizeName(i));
    header.emplace_back(std::string("合计"));
    header.emplace_back(std::string("采购价"));
    auto row = [sizes](const std::string& code, const std::string& name, const std::string& color,
                       std::map<int, double> quantities, double price) {
        std::vector<TCell> r{code, name, color};
        for (int i = 0; i < sizes; ++i)
            r.emplace_back(quantities.count(i) ? TCell(quantities[i]) : TCell());
        r.emplace_back(TCell());
        r.emplace_back(price);
        return r;
    };
    const std::string path = WriteWorkbook(dir, "横排.xlsx", {header,
        row("H19-NEW", "导入新款", "H19雾紫", {{0, 2}, {2, 1}}, 88),
        row(existingCode, "", existingColor, {{1, 5}}, 50),
        row("H19-JUNK", "删掉的行", "H19雾紫", {{0, 9}}, 1),
        row("", "无款号", "H19雾紫", {{0, 7}}, 1)});

    TRecordingBill bill(0);
    TfrmImportExcelToBill w(nullptr, &bill);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("导入Excel文件作为单据明细"));
    w.LoadFile(path);
    ASSERT_EQ(w.cbSheets->count(), 2);
    EXPECT_EQ(w.cbSheets->currentText(), QStringLiteral("明细"));
    ASSERT_EQ(w.Sheet.RecordCount(), 4);
    EXPECT_EQ(w.grid->ColumnWidth(0), 100);
    EXPECT_EQ(w.grid->ColumnWidth(1), 80);
    EXPECT_EQ(w.lblPosition->text(), QStringLiteral("第1行，共4行"));
    // Selecting column index 2 shows column 3, so the column label is one-based.
    w.grid->View()->setCurrentIndex(w.grid->Model()->index(0, 2));
    EXPECT_EQ(w.lblColumn->text(), QStringLiteral("列：3"));

    // Record 3 is the H19-JUNK row; deleting it in the grid keeps it away from the server.
    w.Sheet.SetRecNo(3);
    w.DeleteRow();
    w.Sheet.First();
    w.Sheet.Edit();
    // Field 3 is the first size column, so the new goods' quantity at size 0 goes from 2 to 4.
    w.Sheet.Fields(3).SetAsString("4");   // left in edit: the run posts it

    ASSERT_EQ(w.cbFormats->itemText(0), QStringLiteral("Dumo软件导出的尺码横排Excel文件"));
    w.cbFormats->setCurrentIndex(TfrmImportExcelToBill::fmtSizesAcross);
    w.ExecuteImport();
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{});
    EXPECT_EQ(w.result(), QDialog::Accepted);

    // Each row with a code gives one line per size column, zero quantities included, in row and
    // then size order. The codeless row gives no line and no message. For example, index sizes + 1
    // is the existing goods at size 1 with 5.
    ASSERT_EQ(bill.lines.size(), static_cast<size_t>(2 * sizes));
    const TImportLine& first = bill.lines[0];
    EXPECT_EQ(first.CInvCode, "H19-NEW");
    EXPECT_EQ(first.Num, 4);
    EXPECT_EQ(first.SizeId, SizeId(0));
    // With bill kind 0 the 采购价 column ends up in IPrice.
    EXPECT_EQ(first.IPrice, 88);
    EXPECT_EQ(bill.lines[2].Num, 1);
    EXPECT_EQ(bill.lines[1].Num, 0);
    EXPECT_EQ(bill.lines[static_cast<size_t>(sizes) + 1].CInvCode, existingCode);
    EXPECT_EQ(bill.lines[static_cast<size_t>(sizes) + 1].Num, 5);

    // What the service stored: the new goods with the sheet's name and purchase price, the new colour in its
    // colour group; nothing for the deleted row.
    EXPECT_TRUE(TDalInventory::ExistsOnServer("H19-NEW"));
    EXPECT_EQ(ServerValue("select cinvname from inventory where cinvcode=@p1", {{"@p1", "H19-NEW"}}), "导入新款");
    EXPECT_EQ(std::stod(ServerValue("select iinviprice from inventory where cinvcode=@p1", {{"@p1", "H19-NEW"}})), 88);
    const std::string colorId = ServerValue("select colorid from color where name=@p1", {{"@p1", "H19雾紫"}});
    ASSERT_FALSE(colorId.empty());
    EXPECT_EQ(first.ColorId, std::stoi(colorId));
    TDataPacket group;
    TDalColorGroup::GetByCode("H19-NEW", group);
    TDataSet groupRows;
    groupRows.SetData(group);
    EXPECT_TRUE(groupRows.Locate("colorid", Value(std::stoi(colorId))));
    EXPECT_FALSE(TDalInventory::ExistsOnServer("H19-JUNK"));
}

// The mapping "h19码" to size 1 is matched by the sheet's "H19码". The format reads code, colour,
// size, quantity, tag price and goods barcode from columns 1 to 6.
TEST_F(ImportBillWindow, UserFormatWithSizesDownRegistersTheGoodsBarcodesOfItsLines)
{
    ServerWrite("insert into ImportSizeSet (SizeName, SizeId) values (@p1, @p2)",
                {{"@p1", "h19码"}, {"@p2", std::to_string(SizeId(1))}});
    // code, colour, size, quantity, tag price, goods barcode
    ServerWrite("insert into ImportOption (ItemName, InvcodeType, PosInvcode, NameType, ColorType, PosColor, SizeType, "
                "PosSize, PosNumStar, PriceType, PosOPrice, DiscountType, IsInsertInvcode, IsInsertColor, "
                "IBarcodeType, PosIBarcode) values (@p1, 1, 1, 3, 1, 2, 2, 3, 4, 7, 5, 3, 1, 1, 2, 6)",
                {{"@p1", "H19竖排带条码"}});
    const std::string path = WriteWorkbook(dir, "竖排.xlsx", {
        {std::string("款号"), std::string("颜色"), std::string("尺码"), std::string("数量"), std::string("吊牌价"), std::string("条码")},
        {std::string("H19-V1"), existingColor, SizeName(0), 3.0, 199.0, std::string("6990000000011")},
        {std::string("H19-V1"), existingColor, std::string("H19码"), 2.0, 199.0, std::string("6990000000028")},
        {std::string("H19-V1"), existingColor, SizeName(2), 1.0, 199.0, TCell()}});

    TRecordingBill bill(4);
    TfrmImportExcelToBill w(nullptr, &bill);
    const int index = FormatIndex(w, "H19竖排带条码");
    // User formats follow the built-in layouts, from fmtFirstUser on.
    ASSERT_GE(index, TfrmImportExcelToBill::fmtFirstUser);
    w.cbFormats->setCurrentIndex(index);
    w.LoadFile(path);
    w.ExecuteImport();
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{});
    EXPECT_EQ(w.result(), QDialog::Accepted);

    // The third row has no goods barcode but still becomes a line; only the first two barcodes are
    // checked as registered.
    ASSERT_EQ(bill.lines.size(), 3u);
    EXPECT_EQ(bill.lines[0].SizeId, SizeId(0));
    EXPECT_EQ(bill.lines[1].SizeId, SizeId(1));   // through the mapping, without regard to case
    EXPECT_EQ(bill.lines[2].Num, 1);
    for (const TImportLine& l : bill.lines) {
        EXPECT_EQ(l.OPrice, 199);
        EXPECT_EQ(l.Money, -1);
    }
    // The sheet has no name column, and the goods created from it is stored with the name ".".
    EXPECT_EQ(ServerValue("select cinvname from inventory where cinvcode=@p1", {{"@p1", "H19-V1"}}), ".");
    const int colorId = DalColor->GetIdByName(existingColor);
    struct Registered { const char* barcode; int sizeId; };
    for (const Registered& r : {Registered{"6990000000011", SizeId(0)}, Registered{"6990000000028", SizeId(1)}}) {
        SCOPED_TRACE(r.barcode);
        TDataSet ds;
        ds.SetData(DalSelectSql("select cinvcode, colorid, sizeid from ibarcode where cbarcode=@p1", {{"@p1", r.barcode}}));
        ASSERT_EQ(ds.RecordCount(), 1);
        EXPECT_EQ(ds.FieldByName("cinvcode").AsString(), "H19-V1");
        EXPECT_EQ(ds.FieldByName("colorid").AsInteger(), colorId);
        EXPECT_EQ(ds.FieldByName("sizeid").AsInteger(), r.sizeId);
    }
}

// Under fmtSizesDown an unknown size name refuses the whole sheet. The message numbers the row as
// in the workbook, where the second data row is row 3.
TEST_F(ImportBillWindow, AFailedRunShowsWhyAndStaysOpenWithTheSheet)
{
    const std::string path = WriteWorkbook(dir, "失败.xlsx", {
        {std::string("款号"), std::string("名称"), std::string("颜色"), std::string("尺码"), std::string("数量")},
        {existingCode, std::string("x"), existingColor, SizeName(0), 1.0},
        {existingCode, std::string("x"), existingColor, std::string("H19无此码"), 1.0}});
    TRecordingBill bill(2);
    TfrmImportExcelToBill w(nullptr, &bill);
    w.LoadFile(path);
    w.cbFormats->setCurrentIndex(TfrmImportExcelToBill::fmtSizesDown);
    w.ExecuteImport();
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{
        "有 1 行不能导入，整张表格都没有导入单据。请修改或删除这些行后再导入（行号是Excel文件中的行号）：\r\n"
        "第 3 行：系统中未录入尺码 ( H19无此码 ) ，请先到“尺码”资料中录入好尺码，然后再导入！"});
    EXPECT_NE(w.result(), QDialog::Accepted);
    EXPECT_TRUE(bill.lines.empty());   // the good row before it is not in the bill either
    EXPECT_EQ(w.Sheet.RecordCount(), 2);

    // A format taken away after the list was read.
    boxes.boxes.clear();
    ServerWrite("insert into ImportOption (ItemName, InvcodeType, PosInvcode, NameType, ColorType, ColorValue, "
                "SizeType, SizeValue, PosNumStar, PriceType, DiscountType) values (@p1, 1, 1, 3, 3, 1, 3, 1, 5, 4, 3)",
                {{"@p1", "H19已删除"}});
    // LoadFormats reads the list again, so the format inserted just now appears.
    w.LoadFormats();
    const int index = FormatIndex(w, "H19已删除");
    ASSERT_GE(index, TfrmImportExcelToBill::fmtFirstUser);
    w.cbFormats->setCurrentIndex(index);
    // The format is deleted after it was chosen; the run reads it by id and shows the not-found
    // message.
    ServerWrite("delete from ImportOption where ItemName=@p1", {{"@p1", "H19已删除"}});
    w.ExecuteImport();
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"记录未找到！"});
    EXPECT_TRUE(bill.lines.empty());

    boxes.boxes.clear();
    // A window without a bill only asks to be reopened, and it is not accepted.
    TfrmImportExcelToBill orphan(nullptr, nullptr);
    orphan.ExecuteImport();
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"请关闭本窗口，然后重新打开才能导入！"});
    EXPECT_NE(orphan.result(), QDialog::Accepted);
}

// The four built-in layouts come first in this order. EditFormats opens TfrmImportOption modally,
// and the zero timer fires inside that modal loop to reject it.
TEST_F(ImportBillWindow, FormatListHasTheBuiltInLayoutsFirstAndIsReadAgainAfterTheFormatWindow)
{
    TRecordingBill bill(0);
    TfrmImportExcelToBill w(nullptr, &bill);
    const QStringList builtIn{QStringLiteral("Dumo软件导出的尺码横排Excel文件"), QStringLiteral("盘点机数据(只有一列条码)"),
                              QStringLiteral("盘点机数据(第一列条码，第二列数量)"), QStringLiteral("尺码竖排Excel文件")};
    for (int i = 0; i < builtIn.size(); ++i) EXPECT_EQ(w.cbFormats->itemText(i), builtIn[i]);
    const int before = w.cbFormats->count();
    EXPECT_EQ(FormatIndex(w, "H19后加的格式"), -1);

    ServerWrite("insert into ImportOption (ItemName, InvcodeType, PosInvcode, NameType, ColorType, ColorValue, "
                "SizeType, SizeValue, PosNumStar, PriceType, DiscountType) values (@p1, 1, 1, 3, 3, 1, 3, 1, 2, 4, 3)",
                {{"@p1", "H19后加的格式"}});
    w.cbFormats->setCurrentIndex(2);
    bool formatWindowShown = false;
    QTimer::singleShot(0, [&formatWindowShown] {
        if (auto* list = qobject_cast<TfrmImportOption*>(QApplication::activeModalWidget())) {
            formatWindowShown = true;
            list->reject();
        }
    });
    w.EditFormats();
    EXPECT_TRUE(formatWindowShown);
    // After the format window closes, the list is read again (one more entry) and the choice goes
    // back to fmtSizesAcross, although index 2 was chosen before.
    EXPECT_EQ(w.cbFormats->count(), before + 1);
    EXPECT_GE(FormatIndex(w, "H19后加的格式"), TfrmImportExcelToBill::fmtFirstUser);
    EXPECT_EQ(w.cbFormats->currentIndex(), TfrmImportExcelToBill::fmtSizesAcross);
}

TEST_F(ImportBillWindow, TerminalFilesTurnEachRegisteredBarcodeIntoOneLine)
{
    // The goods barcodes decide code, colour and size.
    const std::string rule = GetSimpleValue("Rule");
    // The previous Rule is kept and written back after the last part, and DalSimpleValue is
    // reloaded each time so the change takes effect.
    SetSimpleValue("Rule", "2");
    DalSimpleValue->LoadData();
    const int colorId = DalColor->GetIdByName(existingColor);
    TDalIBarcode barcodes;
    barcodes.Add("6990000000101", existingCode, colorId, SizeId(0));
    barcodes.Add("6990000000102", existingCode, colorId, SizeId(2));
    // The row without a barcode gives no line and no message. The barcode padded with blanks is
    // trimmed and found, and its text quantity "两件" gives 0.
    const std::string path = WriteWorkbook(dir, "盘点机.xlsx", {
        {std::string("条码"), std::string("数量")},
        {std::string("6990000000101"), 3.0},
        {TCell(), 5.0},
        {std::string(" 6990000000102 "), std::string("两件")}});

    TRecordingBill bill(8);
    TfrmImportExcelToBill w(nullptr, &bill);
    w.LoadFile(path);
    w.cbFormats->setCurrentIndex(TfrmImportExcelToBill::fmtTerminalQuantities);
    w.ExecuteImport();
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{});
    EXPECT_EQ(w.result(), QDialog::Accepted);
    ASSERT_EQ(bill.lines.size(), 2u);
    EXPECT_EQ(std::make_tuple(bill.lines[0].CInvCode, bill.lines[0].ColorId, bill.lines[0].SizeId, bill.lines[0].Num),
              std::make_tuple(existingCode, colorId, SizeId(0), 3.0));
    EXPECT_EQ(std::make_tuple(bill.lines[1].SizeId, bill.lines[1].Num), std::make_tuple(SizeId(2), 0.0));
    for (const TImportLine& l : bill.lines) {
        EXPECT_EQ(l.Discount, 1.0);
        EXPECT_EQ(l.Money, -1);
    }

    // Barcodes only: each row one piece; an unknown barcode refuses the sheet, the good rows with it.
    bill.lines.clear();
    const std::string onlyBarcodes = WriteWorkbook(dir, "条码.xlsx", {
        {std::string("条码")}, {std::string("6990000000102")}, {std::string("6990000009999")}});
    TfrmImportExcelToBill single(nullptr, &bill);
    single.LoadFile(onlyBarcodes);
    single.cbFormats->setCurrentIndex(TfrmImportExcelToBill::fmtTerminalQuantities);
    single.ExecuteImport();
    // A one-column sheet does not fit the barcode-and-quantity layout, and the check stops before
    // any line.
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"您的Excel格式不符合要求。\n\r 格式要求：第一列是条码，第二列是数量！"});
    EXPECT_TRUE(bill.lines.empty());
    boxes.boxes.clear();
    single.cbFormats->setCurrentIndex(TfrmImportExcelToBill::fmtTerminalBarcodes);
    single.ExecuteImport();
    // Under the barcodes-only layout the unknown barcode at file row 3 refuses the whole sheet,
    // including the good row before it.
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"有 1 行不能导入，整张表格都没有导入单据。请修改或删除这些行后再导入（行号是Excel文件中的行号）：\r\n"
                                                      "第 3 行：国标条码，未找到条码 6990000009999 对应的数据！"});
    EXPECT_TRUE(bill.lines.empty());
    EXPECT_NE(single.result(), QDialog::Accepted);
    // Record 2 is the unknown barcode; without it the single remaining row becomes one line of
    // quantity 1.
    single.Sheet.SetRecNo(2);
    single.DeleteRow();
    boxes.boxes.clear();
    single.ExecuteImport();
    // front() is read only when the box list is not empty, which is exactly when this check fails.
    EXPECT_TRUE(boxes.boxes.empty()) << boxes.Texts().front();
    ASSERT_EQ(bill.lines.size(), 1u);
    EXPECT_EQ(bill.lines[0].Num, 1);

    // A terminal's own file has no title row: its first barcode is a line like the others.
    bill.lines.clear();
    boxes.boxes.clear();
    const std::string untitled = WriteWorkbook(dir, "无表头.xlsx", {
        {std::string("6990000000101")}, {std::string("6990000000102")}});
    TfrmImportExcelToBill plain(nullptr, &bill);
    plain.LoadFile(untitled);
    plain.cbFormats->setCurrentIndex(TfrmImportExcelToBill::fmtTerminalBarcodes);
    plain.ExecuteImport();
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{});
    ASSERT_EQ(bill.lines.size(), 2u);
    EXPECT_EQ(std::make_tuple(bill.lines[0].SizeId, bill.lines[1].SizeId), std::make_tuple(SizeId(0), SizeId(2)));

    SetSimpleValue("Rule", rule);
    DalSimpleValue->LoadData();
}

// ---------------------------------------------------------------- the data classes the run reads

TEST_F(ImportBillWindow, FormatsDictionaryAndSizeMappingAreReadAsStored)
{
    // Every column its own value, so a field read from the wrong column shows.
    ServerWrite("insert into ImportOption (ItemName, InvcodeType, PosInvcode, PosInvcodeStar, PosInvcodeEnd, NameType, "
                "PosName, PosNameStar, PosNameEnd, ColorType, PosColor, ColorValue, PosColorStar, PosColorEnd, SizeType, "
                "PosSize, PosSizeStar, PosSizeEnd, SizeValue, PosNumStar, PosNumEnd, PriceType, PosOPrice, PosCPrice, "
                "PosSPrice, PosMoney, PosVipCardId, DiscountType, PosDiscount, DiscountValue, IsInsertInvcode, "
                "IsInsertColor, IBarcodeType, PosIBarcode) values (@p1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, "
                "16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 0.75, 1, 0, 30, 31)",
                {{"@p1", "H19每列不同"}});
    // Objects holds each format's Id; the list comes in ascending Id order.
    TStringList list;
    TDalImportOption::GetFormatList(list);
    const int at = list.IndexOf("H19每列不同");
    ASSERT_GE(at, 0);
    for (int i = 1; i < list.Count(); ++i) EXPECT_LT(list.Objects(i - 1), list.Objects(i));   // in Id order

    TImportFormat f;
    // The Id is passed to GetFormat as text.
    TDalImportOption::GetFormat(std::to_string(list.Objects(at)), f);
    EXPECT_EQ(f.ItemName, "H19每列不同");
    const std::vector<int> read{f.InvcodeType, f.PosInvcode, f.PosInvcodeStar, f.PosInvcodeEnd, f.NameType, f.PosName,
        f.PosNameStar, f.PosNameEnd, f.ColorType, f.PosColor, f.ColorValue, f.PosColorStar, f.PosColorEnd, f.SizeType,
        f.PosSize, f.PosSizeStar, f.PosSizeEnd, f.SizeValue, f.PosNumStar, f.PosNumEnd, f.PriceType, f.PosOPrice,
        f.PosCPrice, f.PosSPrice, f.PosMoney, f.PosVipCardId, f.DiscountType, f.PosDiscount};
    std::vector<int> expected(read.size());
    // The insert gives the fields in this order the values 2 to 29, so expected[i] is i + 2.
    for (size_t i = 0; i < expected.size(); ++i) expected[i] = static_cast<int>(i) + 2;
    EXPECT_EQ(read, expected);
    EXPECT_EQ(f.DiscountValue, 0.75);
    EXPECT_TRUE(f.IsInsertInvcode);
    EXPECT_FALSE(f.IsInsertColor);
    EXPECT_EQ(std::make_pair(f.IBarcodeType, f.PosIBarcode), std::make_pair(30, 31));
    try {
        // An Id with no row throws the same not-found message that a run shows for a deleted
        // format.
        TDalImportOption::GetFormat("987654", f);
        ADD_FAILURE() << "no error";
    } catch (const EDumoError& e) {
        EXPECT_STREQ(e.what(), "记录未找到！");
    }

    ServerWrite("insert into importdict (ClassId, RefCode, RefCaption) values (@p1, @p2, @p3)",
                {{"@p1", "H19每列不同"}, {"@p2", "TS"}, {"@p3", "T恤"}});
    // GetCaption overwrites the caption with RefCaption, or with "" when no entry has that class
    // and code.
    std::string caption = "old";
    TDalImportDict::GetCaption("H19每列不同", "TS", caption);
    EXPECT_EQ(caption, "T恤");
    TDalImportDict::GetCaption("H19每列不同", "QQ", caption);
    EXPECT_EQ(caption, "");

    // A size name wins over a mapping of the same text; the mapping is matched without regard to case.
    ServerWrite("insert into ImportSizeSet (SizeName, SizeId) values (@p1, @p2)",
                {{"@p1", SizeName(0)}, {"@p2", std::to_string(SizeId(1))}});
    ServerWrite("insert into ImportSizeSet (SizeName, SizeId) values (@p1, @p2)",
                {{"@p1", "h19xl"}, {"@p2", std::to_string(SizeId(2))}});
    // A real size name wins over a mapping of the same text. A mapping matches without regard to
    // case, and a text that is neither throws EDumoError.
    TImportSizeSetDal sizes;
    EXPECT_EQ(sizes.GetSizeId(SizeName(0)), SizeId(0));
    EXPECT_EQ(sizes.GetSizeId("H19XL"), SizeId(2));
    EXPECT_THROW(sizes.GetSizeId("H19无"), EDumoError);
}

}  // namespace
