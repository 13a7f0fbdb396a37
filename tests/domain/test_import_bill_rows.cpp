// Sheet rows to bill lines against fake master data: the built-in formats, every option of a user format, the
// terminal files, and where the run stops.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "core/DataSet.h"
#include "core/Errors.h"
#include "domain/ImportBillRows.h"

namespace {

// Collects every line the import adds, in call order, and reports the bill kind fixed at
// construction.
class TFakeBill : public IImportBill {
public:
    // Kind 0 is the default, which the built-in format cases list among the purchase bills.
    explicit TFakeBill(int kind = 0) : kind_(kind) {}
    // Lines are appended in call order, so a test can check the order and see which lines stayed
    // after a run stopped part way.
    void AddLine(const TImportLine& line) override { lines.push_back(line); }
    int BillKind() const override { return kind_; }
    // Public so tests can read the lines and clear them between two runs on one fixture.
    std::vector<TImportLine> lines;

private:
    int kind_;
};

// Master data in memory; every change is written to the log so the order of the run can be checked.
class TFakeLookups : public IImportLookups {
public:
    // Only A1 exists at first; the mapped value is never read, only whether the code is present.
    std::map<std::string, int> goods{{"A1", 1}};
    std::map<std::string, int> colorsByName{{"红", 11}, {"蓝", 12}};
    // The "empty barcode matches no colour" case still expects an error although an empty key here
    // would find 13, so the run has to refuse a blank barcode itself instead of relying on this
    // lookup.
    std::map<std::string, int> colorsByBarcode{{"01", 11}, {"02", 12}, {"", 13}};   // 13: kept without barcode
    // Size ids by position across the sheet; SizeCount is 5, matching DefaultExcelH(5, ...) in the
    // built-in tests.
    std::vector<int> sizes{101, 102, 103, 104, 105};
    // XXL is absent on purpose, so the sizes-down test stops on it.
    std::map<std::string, int> sizesByName{{"S", 101}, {"M", 102}, {"L", 103}};
    // Keyed by (class id, code); class F1 is the ItemName that UserFormat sets, so a name code
    // "TS" cut from the cell resolves to its caption.
    std::map<std::pair<std::string, std::string>, std::string> dict{{{"F1", "TS"}, {"T恤"}}};
    // The only barcode the terminal tests can parse: goods A1, colour 11, size 102.
    std::map<std::string, std::tuple<std::string, int, int>> barcodes{{"6901", {"A1", 11, 102}}};
    // Every change to master data appends one entry here, so comparing the whole log checks both
    // what was created and in what order.
    std::vector<std::string> log;
    // Each added colour takes this id and then raises it, so the first colour added to a new
    // TFakeLookups gets 50 and the next gets 51.
    int nextColorId = 50;

    bool GoodsExists(const std::string& code) override { return goods.count(code) > 0; }
    // The log prints the three prices in parameter order through Txt, e.g. "goods B7 长裙 199/80/80"
    // when the tag price is 199 and the purchase price is 80.
    void AddGoods(const std::string& code, const std::string& name, double o, double i, double c) override {
        goods[code] = 1;
        log.push_back("goods " + code + " " + name + " " + Txt(o) + "/" + Txt(i) + "/" + Txt(c));
    }
    // Returns 0 for an unknown name, which is how the run learns that it has to add the colour or
    // stop.
    int ColorIdByName(const std::string& name) override {
        auto it = colorsByName.find(name);
        return it == colorsByName.end() ? 0 : it->second;
    }
    // Stores the name as well, so a later lookup of the same name finds the id instead of adding
    // it again.
    int AddColor(const std::string& name) override {
        colorsByName[name] = nextColorId;
        log.push_back("color " + name);
        return nextColorId++;
    }
    // Returns 0 for an unknown barcode, e.g. "99" or the "99" cut from code A199.
    int ColorIdByBarcode(const std::string& barcode) override {
        auto it = colorsByBarcode.find(barcode);
        return it == colorsByBarcode.end() ? 0 : it->second;
    }
    // Throws for codes missing from goods; the test with goods creation turned off expects exactly
    // this text for Z9.
    void AllowColor(const std::string& code, int colorId) override {
        if (!goods.count(code)) throw EDumoError("无此款号：" + code);
        log.push_back("allow " + code + " " + std::to_string(colorId));
    }
    int SizeCount() override { return static_cast<int>(sizes.size()); }
    // The id comes from the distance between the column and the first quantity column, e.g. first
    // column 4 and column 6 give sizes[2] = 103; at() throws std::out_of_range past the list.
    int SizeIdByPosition(int firstColumn, int column) override {
        return sizes.at(static_cast<size_t>(column - firstColumn));
    }
    // Throws the message the sizes-down test expects for an unknown size name.
    int SizeIdByName(const std::string& name) override {
        auto it = sizesByName.find(name);
        if (it == sizesByName.end()) throw EDumoError("系统中未录入尺码 ( " + name + " ) ");
        return it->second;
    }
    void AddGoodsBarcode(const std::string& barcode, const std::string& code, int colorId, int sizeId) override {
        log.push_back("barcode " + barcode + " " + code + " " + std::to_string(colorId) + " " + std::to_string(sizeId));
    }
    // Returns an empty string when there is no entry, and the "name code without entry" case then
    // expects the name ".".
    std::string DictCaption(const std::string& classId, const std::string& code) override {
        auto it = dict.find({classId, code});
        return it == dict.end() ? std::string() : it->second;
    }
    // Throws for an unknown barcode, which ends a terminal run at that row, e.g. "0000".
    void ParseBarcode(const std::string& barcode, std::string& code, int& colorId, int& sizeId) override {
        auto it = barcodes.find(barcode);
        if (it == barcodes.end()) throw EDumoError("无此货号：" + barcode);
        std::tie(code, colorId, sizeId) = it->second;
    }

private:
    // Formats a price with no trailing zeros: 199.000000 becomes "199", 0.500000 becomes "0.5",
    // and 0.000000 is cut to "0." and then to "0".
    static std::string Txt(double v) {
        std::string s = std::to_string(v);
        s.erase(s.find_last_not_of('0') + 1);
        if (s.back() == '.') s.pop_back();
        return s;
    }
};

// A sheet as the reader gives it: text fields named by the header row.
void MakeSheet(TDataSet& sheet, int columns, const std::vector<std::vector<std::string>>& rows) {
    // Closing the set and clearing its fields lets one TDataSet be rebuilt several times inside
    // one test.
    sheet.Close();
    sheet.FieldDefs().clear();
    // Fields are named F1 to Fn after their column number, 200 characters wide.
    for (int c = 1; c <= columns; ++c) sheet.AddFieldDef(std::to_string(c).insert(0, 1, 'F'), FieldType::String, 200);
    sheet.CreateDataSet();
    for (const auto& row : rows) {
        std::vector<Value> values;
        // Cells past the end of a row and empty cells both become null, while a cell of spaces
        // stays text, so tests can tell blank from missing only by the spaces.
        for (int c = 0; c < columns; ++c)
            values.emplace_back(c < static_cast<int>(row.size()) && !row[c].empty() ? Value(row[c]) : Value());
        sheet.AppendRecord(values);
    }
}

// A user format: the sizes-down layout (code, name, colour name in columns 1 to 3) with one fixed size and the
// quantity in column 4.
TImportFormat UserFormat() {
    // DefaultExcelV already places code, name and colour in columns 1 to 3.
    TImportFormat f = TImportBillRows::DefaultExcelV();
    // The format name is also the dictionary class id that the name-code lookup uses.
    f.ItemName = "F1";
    // Size type 3 means one fixed size; 102 is M in TFakeLookups.
    f.SizeType = 3;
    f.SizeValue = 102;
    // No size column, because the size comes from SizeValue.
    f.PosSize = 0;
    f.PosNumStar = 4;
    // A zero fixed discount, so only the price cases that set their own discount change it.
    f.DiscountValue = 0;
    return f;
}

// Only EDumoError is caught; any other exception leaves the test and fails it, so a message here
// proves the run stopped in the expected way.
std::string RunError(TImportBillRows& rows, const TDataSet& sheet, const TImportFormat& f) {
    try {
        rows.Run(sheet, f);
    } catch (const EDumoError& e) {
        return e.what();
    }
    return "(no error)";
}

// Members are built in declaration order, so lookups and bill exist before rows takes references
// to them.
class ImportBillRowsTest : public ::testing::Test {
protected:
    TFakeLookups lookups;
    TFakeBill bill;
    TDataSet sheet;
    TImportBillRows rows{lookups, bill};
};

// ---------------------------------------------------------------- built-in formats

TEST(ImportBuiltInFormats, SizesAcrossTakeTheBillKindsPriceTwoColumnsAfterTheSizes) {
    // Per bill kind: the price type it gets and where the purchase and tag prices are read from.
    struct Case { int kind; int priceType; int posCPrice; int posOPrice; };
    const Case cases[] = {
        {0, 6, 10, 0}, {1, 6, 10, 0}, {6, 6, 10, 0},   // purchase bills: purchase price
        {4, 7, 0, 10}, {5, 7, 0, 10}, {7, 7, 0, 10},   // transfers, gain/loss, sales orders: tag price
        {2, 4, 0, 0}, {3, 4, 0, 0}, {8, 4, 0, 0}, {9, 4, 0, 0},   // sales and counts: none
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("kind " + std::to_string(c.kind));
        // Five sizes from column 4 give quantity columns 4 to 8; column 9 is a total and the price
        // sits in column 10.
        const TImportFormat f = TImportBillRows::DefaultExcelH(5, c.kind);
        EXPECT_EQ(f.PosNumStar, 4);
        EXPECT_EQ(f.PosNumEnd, 8);
        EXPECT_EQ(f.SizeType, 1);
        EXPECT_EQ(f.PriceType, c.priceType);
        EXPECT_EQ(f.PosCPrice, c.posCPrice);
        EXPECT_EQ(f.PosOPrice, c.posOPrice);
        EXPECT_EQ(f.DiscountType, 3);
        EXPECT_TRUE(f.IsInsertInvcode && f.IsInsertColor);
    }
    // The sizes-down layout has no price type of its own, so it falls back to type 4, no prices.
    const TImportFormat v = TImportBillRows::DefaultExcelV();
    EXPECT_EQ(std::make_tuple(v.PosInvcode, v.PosName, v.PosColor, v.SizeType, v.PosSize, v.PosNumStar, v.PriceType),
              std::make_tuple(1, 2, 3, 2, 4, 5, 4));
}

TEST(ImportBuiltInFormats, SizesAcrossGiveOneLinePerSizeColumnWithThePriceOfTheBillKind) {
    struct Case { int kind; double oPrice; double iPrice; };
    // Kind 0 puts the price 120 into IPrice, kind 4 into OPrice, and kind 9 drops it.
    const Case cases[] = {{0, 0, 120}, {4, 120, 0}, {9, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE("kind " + std::to_string(c.kind));
        TFakeLookups lookups;
        TFakeBill bill(c.kind);
        TDataSet sheet;
        // code, name, colour, five sizes, a total column, the price
        MakeSheet(sheet, 10, {{"A1", "衬衫", "红", "", "2", "", "3", "", "5", "120"}});
        TImportBillRows rows(lookups, bill);
        // The format is built from the bill's kind, as the run would do for a real bill.
        rows.Run(sheet, TImportBillRows::DefaultExcelH(5, bill.BillKind()));
        // Empty size cells still give lines, with quantity 0, so five columns always give five
        // lines.
        ASSERT_EQ(bill.lines.size(), 5u);
        std::vector<int> sizeIds;
        std::vector<double> nums;
        for (const TImportLine& l : bill.lines) {
            sizeIds.push_back(l.SizeId);
            nums.push_back(l.Num);
            EXPECT_EQ(l.CInvCode, "A1");
            EXPECT_EQ(l.ColorId, 11);
            EXPECT_EQ(l.OPrice, c.oPrice);
            EXPECT_EQ(l.IPrice, c.iPrice);
            EXPECT_EQ(l.CPrice, 0);
            EXPECT_EQ(l.Discount, 1.0);
            // -1 is the amount a line carries when no amount column is read.
            EXPECT_EQ(l.Money, -1);
        }
        EXPECT_EQ(sizeIds, (std::vector<int>{101, 102, 103, 104, 105}));
        EXPECT_EQ(nums, (std::vector<double>{0, 2, 0, 3, 0}));
        EXPECT_EQ(rows.LinesAdded(), 5);
    }
}

TEST_F(ImportBillRowsTest, SizesDownLooksTheSizeUpByNameAndStopsAtAnUnknownOne) {
    MakeSheet(sheet, 5, {{"A1", "衬衫", "红", "M", "4"}, {"A1", "衬衫", "蓝", "XXL", "1"}});
    // The run throws on the second row and does not carry on to later rows.
    EXPECT_EQ(RunError(rows, sheet, TImportBillRows::DefaultExcelV()), "系统中未录入尺码 ( XXL ) ");
    ASSERT_EQ(bill.lines.size(), 1u);   // the row before the failing one stays in the bill
    EXPECT_EQ(bill.lines[0].SizeId, 102);
    EXPECT_EQ(bill.lines[0].Num, 4);
}

// ---------------------------------------------------------------- rows, goods and colours

TEST_F(ImportBillRowsTest, EmptyCodeRowsAreSkippedAndUnknownGoodsAreCreatedBeforeTheirLines) {
    TImportFormat f = UserFormat();
    // Price type 3 reads the tag price and the purchase price from their own columns.
    f.PriceType = 3;
    f.PosOPrice = 5;
    f.PosCPrice = 6;
    // The first row's code is only spaces, so the whole row is skipped although its other cells
    // are filled; " B7 " is trimmed before lookup.
    MakeSheet(sheet, 6, {{"  ", "x", "红", "9"}, {" B7 ", "长裙", "红", "2", "199", "80"}, {"A1", "", "蓝", "1"}});
    rows.Run(sheet, f);
    // B7 is created before its colour is allowed for it, and A1 is not created because it exists;
    // the 80 read as purchase price shows up twice in the log.
    EXPECT_EQ(lookups.log, (std::vector<std::string>{"goods B7 长裙 199/80/80", "allow B7 11", "allow A1 12"}));
    ASSERT_EQ(bill.lines.size(), 2u);
    EXPECT_EQ(bill.lines[0].CInvCode, "B7");
    EXPECT_EQ(bill.lines[0].Num, 2);
    // The size comes from UserFormat's fixed size, 102.
    EXPECT_EQ(bill.lines[0].SizeId, 102);
    EXPECT_EQ(bill.lines[1].CInvCode, "A1");
}

TEST_F(ImportBillRowsTest, ColourByEachColourType) {
    struct Case {
        const char* what;
        int colorType;
        std::string colourCell;
        std::string code;
        int expectedColor;           // 0: the run stops
        std::string error;
        std::vector<std::string> log;
    };
    // With colour characters 3 to 4: "A102" gives barcode "02" and colour 12, "A199" gives "99"
    // and fails, "A1红色" gives the name "红色", which is added as 50, and codes shorter than 4
    // characters fail.
    const Case cases[] = {
        {"known name", 1, " 蓝 ", "A1", 12, "", {"allow A1 12"}},
        {"new name is added", 1, "米白", "A1", 50, "", {"color 米白", "allow A1 50"}},
        {"empty name adds nothing", 1, "  ", "A1", 0, "错误！无法导入颜色！", {}},
        {"barcode", 2, "02", "A1", 12, "", {"allow A1 12"}},
        {"empty barcode matches no colour", 2, " ", "A1", 0, "错误！无此条码值的颜色！", {}},
        {"unknown barcode", 2, "99", "A1", 0, "错误！无此条码值的颜色！", {}},
        {"fixed colour", 3, "", "A1", 77, "", {"allow A1 77"}},
        {"barcode cut from the code", 4, "", "A102", 12, "", {"allow A102 12"}},
        {"barcode cut from a short code", 4, "", "A1", 0, "款号长度错误！无法提取颜色代码！", {}},
        {"unknown barcode cut from the code", 4, "", "A199", 0, "错误！无法导入颜色！", {}},
        {"name cut from the code", 5, "", "A1红色", 50, "", {"color 红色", "allow A1红色 50"}},
        {"name cut from a short code", 5, "", "A1红", 0, "款号长度错误！无法提取颜色编号！", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TFakeLookups lookups;
        // The code is known beforehand so that the log shows only colour work.
        lookups.goods[c.code] = 1;
        TFakeBill bill;
        TImportBillRows rows(lookups, bill);
        TImportFormat f = UserFormat();
        f.ColorType = c.colorType;
        // The fixed colour 77 need not exist anywhere; the run allows it as given.
        f.ColorValue = 77;
        f.PosColorStar = 3;
        f.PosColorEnd = 4;
        TDataSet sheet;
        MakeSheet(sheet, 4, {{c.code, "n", c.colourCell, "1"}});
        // An expected colour of 0 marks a case where the run must throw and add no line.
        if (c.expectedColor == 0) {
            EXPECT_EQ(RunError(rows, sheet, f), c.error);
            EXPECT_TRUE(bill.lines.empty());
        } else {
            rows.Run(sheet, f);
            ASSERT_EQ(bill.lines.size(), 1u);
            EXPECT_EQ(bill.lines[0].ColorId, c.expectedColor);
        }
        // The log is checked on both paths, so a failing case must leave no colour added and
        // nothing allowed.
        EXPECT_EQ(lookups.log, c.log);
    }
}

TEST_F(ImportBillRowsTest, FormatsThatMayNotCreateMasterDataStopAtUnknownGoodsAndColours) {
    TImportFormat f = UserFormat();
    f.IsInsertInvcode = false;
    MakeSheet(sheet, 4, {{"A1", "n", "红", "1"}, {"Z9", "n", "红", "1"}});
    // A1 passes and Z9 throws, so one line is in the bill and Z9 is never created.
    EXPECT_EQ(RunError(rows, sheet, f), "无此款号：Z9");
    EXPECT_EQ(bill.lines.size(), 1u);
    EXPECT_EQ(lookups.goods.count("Z9"), 0u);

    f = UserFormat();
    f.IsInsertColor = false;
    // The fixture's bill and log still hold the first run's results, so they are cleared before
    // the second run.
    bill.lines.clear();
    lookups.log.clear();
    MakeSheet(sheet, 4, {{"A1", "n", "米白", "1"}});
    // With colour creation off, an unknown colour name stops the run before anything is allowed.
    EXPECT_EQ(RunError(rows, sheet, f), "错误！无法导入颜色！");
    EXPECT_TRUE(bill.lines.empty());
    EXPECT_TRUE(lookups.log.empty());   // no colour added, nothing allowed
}

TEST_F(ImportBillRowsTest, CodeAndNameByTheirTypes) {
    struct Case {
        const char* what;
        int invcodeType;
        int nameType;
        std::string codeCell;
        std::string nameCell;
        std::string code;
        std::string name;   // as given to the new goods
    };
    // 98 ASCII characters plus four Chinese ones make 102 characters; cutting to 100 keeps the
    // first two Chinese characters, so the limit counts characters, not bytes.
    const std::string longCode = std::string(98, 'X') + "长码多余";
    // Name type 2 cuts characters 1 to 2 from the code cell, e.g. "TS" from "TS2024", and looks
    // them up under class F1; code type 2 cuts characters 1 to 6, so "TS2024-M" gives "TS2024".
    const Case cases[] = {
        {"whole cell, name cell", 1, 1, " N1 ", " 衬衫 ", "N1", "衬衫"},
        {"empty name cell", 1, 1, "N1", "  ", "N1", "."},
        {"no name", 1, 3, "N1", "衬衫", "N1", "."},
        {"name code through the dictionary", 1, 2, "TS2024", "", "TS2024", "T恤"},
        {"name code without entry", 1, 2, "QQ2024", "", "QQ2024", "."},
        {"code cut from the cell", 2, 3, "TS2024-M", "", "TS2024", "."},
        {"code cut to 100 characters", 1, 3, longCode, "", std::string(98, 'X') + "长码", "."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // New lookups for each case, so every code is unknown and the first log entry is the goods
        // being created.
        TFakeLookups lookups;
        TFakeBill bill;
        TImportBillRows rows(lookups, bill);
        TImportFormat f = UserFormat();
        f.InvcodeType = c.invcodeType;
        f.PosInvcodeStar = 1;
        f.PosInvcodeEnd = 6;
        f.NameType = c.nameType;
        f.PosNameStar = 1;
        f.PosNameEnd = 2;
        TDataSet sheet;
        MakeSheet(sheet, 4, {{c.codeCell, c.nameCell, "红", "1"}});
        rows.Run(sheet, f);
        ASSERT_EQ(bill.lines.size(), 1u);
        EXPECT_EQ(bill.lines[0].CInvCode, c.code);
        ASSERT_FALSE(lookups.log.empty());
        // Prices are 0/0/0 because the layout inherited from DefaultExcelV uses price type 4, no
        // prices.
        EXPECT_EQ(lookups.log[0], "goods " + c.code + " " + c.name + " 0/0/0");
    }
}

// ---------------------------------------------------------------- prices, discount, amount, card

TEST_F(ImportBillRowsTest, PricesByPriceTypeAndDiscount) {
    struct Case {
        const char* what;
        int priceType;
        int discountType;
        std::string discountCell;
        double discountValue;
        double o, c, i, s, discount;
    };
    // columns: 5 tag price 100, 6 purchase price 60, 7 sale price 90, 8 discount
    const Case cases[] = {
        {"tag price with discount cell", 1, 1, "0.885", 0, 100, 88.5, 88.5, 0, 0.885},
        {"tag price, discount 0 counts as none", 1, 1, "0", 0, 100, 100, 100, 0, 1.0},
        {"tag price, empty discount cell", 1, 1, "", 0, 100, 100, 100, 0, 1.0},
        {"tag price, fixed discount", 1, 2, "", 0.8, 100, 80, 80, 0, 0.8},
        {"tag price, no discount", 1, 3, "0.5", 0.5, 100, 100, 100, 0, 1.0},
        {"purchase price", 2, 3, "", 0, 0, 60, 60, 0, 1.0},
        {"tag and purchase price", 3, 1, "0.7", 0, 100, 60, 60, 0, 0.7},
        {"no prices", 4, 3, "", 0, 0, 0, 0, 0, 1.0},
        {"sale price", 5, 2, "", 0.9, 0, 0, 0, 90, 0.9},
        {"purchase price only", 6, 3, "", 0, 0, 0, 60, 0, 1.0},
        {"tag price only", 7, 3, "", 0, 100, 0, 0, 0, 1.0},
    };
    // The fixture's lookups are shared by all cases; A1 exists there, so no case creates goods.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TFakeBill bill;
        TImportBillRows rows(lookups, bill);
        TImportFormat f = UserFormat();
        f.PriceType = c.priceType;
        f.PosOPrice = 5;
        f.PosCPrice = 6;
        f.PosSPrice = 7;
        f.DiscountType = c.discountType;
        f.PosDiscount = 8;
        f.DiscountValue = c.discountValue;
        // With 100, 60 and 90 in columns 5 to 7: type 1 at discount 0.885 gives 88.5 in both
        // CPrice and IPrice, type 3 leaves the purchase price 60 undiscounted, type 5 keeps the
        // sale price 90 whatever the discount, and discount type 3 ignores both the cell and the
        // fixed value.
        MakeSheet(sheet, 8, {{"A1", "n", "红", "1", "100", "60", "90", c.discountCell}});
        rows.Run(sheet, f);
        ASSERT_EQ(bill.lines.size(), 1u);
        const TImportLine& l = bill.lines[0];
        EXPECT_DOUBLE_EQ(l.OPrice, c.o);
        EXPECT_DOUBLE_EQ(l.CPrice, c.c);
        EXPECT_DOUBLE_EQ(l.IPrice, c.i);
        EXPECT_DOUBLE_EQ(l.SPrice, c.s);
        EXPECT_DOUBLE_EQ(l.Discount, c.discount);
    }
}

TEST_F(ImportBillRowsTest, DiscountedCostRoundsHalfCentsToEven) {
    struct Case { std::string tag; std::string discount; double cost; };
    // 20.25 x 0.5 = 10.125 and 20.75 x 0.5 = 10.375 are exact halves in binary and go to the even
    // cent, 10.12 and 10.38; 33.33 x 0.3 = 9.999 rounds to 10.
    const Case cases[] = {{"20.25", "0.5", 10.12}, {"20.75", "0.5", 10.38}, {"33.33", "0.3", 10.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag + " x " + c.discount);
        TFakeBill bill;
        TImportBillRows rows(lookups, bill);
        TImportFormat f = UserFormat();
        f.PriceType = 1;
        f.PosOPrice = 5;
        f.DiscountType = 1;
        f.PosDiscount = 6;
        MakeSheet(sheet, 6, {{"A1", "n", "红", "1", c.tag, c.discount}});
        rows.Run(sheet, f);
        ASSERT_EQ(bill.lines.size(), 1u);
        EXPECT_DOUBLE_EQ(bill.lines[0].CPrice, c.cost);
    }
}

TEST_F(ImportBillRowsTest, AmountOnlyWithSizesAcrossOrAFixedSizeAndTheMemberCardTrimmedAndCut) {
    struct Case { int sizeType; double money; };
    // The amount 250 is kept only for sizes across (1) and a fixed size (3); sizes by name (2) and
    // sizes cut from the code (4) give -1.
    const Case cases[] = {{1, 250}, {3, 250}, {2, -1}, {4, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE("size type " + std::to_string(c.sizeType));
        TFakeBill bill;
        TImportBillRows rows(lookups, bill);
        TImportFormat f = UserFormat();
        f.SizeType = c.sizeType;
        f.PosNumStar = 4;
        f.PosNumEnd = 4;
        // Size name M in column 7 serves type 2, and character 1 of the code "S" serves type 4, so
        // every size type finds a size.
        f.PosSize = 7;
        f.PosSizeStar = 1;
        f.PosSizeEnd = 1;
        f.PosMoney = 5;
        f.PosVipCardId = 6;
        // 120 eights inside spaces: trimming comes first, then the cut to 100 characters.
        MakeSheet(sheet, 7, {{"S", "n", "红", "2", "250", " " + std::string(120, '8') + " ", "M"}});
        rows.Run(sheet, f);
        ASSERT_EQ(bill.lines.size(), 1u);
        EXPECT_EQ(bill.lines[0].Money, c.money);
        EXPECT_EQ(bill.lines[0].VipCardId, std::string(100, '8'));
    }
}

// ---------------------------------------------------------------- sizes

TEST_F(ImportBillRowsTest, SizeByEachSizeType) {
    struct Case {
        const char* what;
        int sizeType;
        int iBarcodeType;
        std::string barcodeCell;
        std::vector<int> sizeIds;
        std::vector<std::string> barcodeLog;
    };
    // Column 5 holds "L" (103), and type 4 cuts character 4 of "A1-S" to get "S" (101); a goods
    // barcode is logged only for size type 2 with barcode type 2 and a non-empty cell, and it is
    // trimmed first; unknown size type 9 adds no line and raises no error.
    const Case cases[] = {
        {"size name in a column", 2, 1, "6901", {103}, {}},
        {"size name with its goods barcode", 2, 2, " 6902 ", {103}, {"barcode 6902 A1-S 11 103"}},
        {"size name with an empty barcode cell", 2, 2, "", {103}, {}},
        {"fixed size", 3, 2, "6902", {102}, {}},
        {"size cut from the code", 4, 1, "", {101}, {}},
        {"unknown size type", 9, 1, "", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TFakeLookups lookups;
        // The code A1-S is made known, so no goods are created and only barcode entries matter.
        lookups.goods["A1-S"] = 1;
        TFakeBill bill;
        TImportBillRows rows(lookups, bill);
        TImportFormat f = UserFormat();
        f.SizeType = c.sizeType;
        f.PosSize = 5;
        f.PosSizeStar = 4;
        f.PosSizeEnd = 4;
        f.IBarcodeType = c.iBarcodeType;
        f.PosIBarcode = 6;
        MakeSheet(sheet, 6, {{"A1-S", "n", "红", "3", "L", c.barcodeCell}});
        rows.Run(sheet, f);
        std::vector<int> sizeIds;
        for (const TImportLine& l : bill.lines) {
            sizeIds.push_back(l.SizeId);
            EXPECT_EQ(l.Num, 3);
        }
        EXPECT_EQ(sizeIds, c.sizeIds);
        std::vector<std::string> barcodeLog;
        for (const std::string& e : lookups.log)
            if (e.rfind("barcode", 0) == 0) barcodeLog.push_back(e);
        EXPECT_EQ(barcodeLog, c.barcodeLog);
    }
}

TEST_F(ImportBillRowsTest, SizeColumnsBeyondTheSizesAreSkippedWhenEmptyAndRefusedWithAQuantity) {
    // Three sizes but four quantity columns (4 to 7), so column 7 lies past the last size.
    lookups.sizes = {101, 102, 103};
    TImportFormat f = UserFormat();
    f.SizeType = 1;
    f.PosNumStar = 4;
    f.PosNumEnd = 7;
    // A 0 or a blank in the column past the sizes is skipped, so each row still gives exactly
    // three lines.
    MakeSheet(sheet, 7, {{"A1", "n", "红", "1", "2", "3", "0"}, {"A1", "n", "蓝", "1", "", "", " "}});
    rows.Run(sheet, f);
    ASSERT_EQ(bill.lines.size(), 6u);
    EXPECT_EQ(bill.lines[2].SizeId, 103);
    EXPECT_EQ(bill.lines[5].ColorId, 12);

    bill.lines.clear();
    MakeSheet(sheet, 7, {{"A1", "n", "红", "1", "2", "3", "4"}});
    // Here column 7 holds a quantity, and the run must refuse it with an EDumoError before
    // TFakeLookups::SizeIdByPosition would throw out_of_range, which RunError does not catch.
    const std::string error = RunError(rows, sheet, f);
    EXPECT_NE(error.find("第 7 列"), std::string::npos) << error;
    EXPECT_EQ(bill.lines.size(), 3u);   // the sizes before it reached the bill; nothing on the first size
}

// ---------------------------------------------------------------- bad cells

TEST_F(ImportBillRowsTest, TextInANumberCellAndColumnsOutsideTheSheetStopTheRun) {
    MakeSheet(sheet, 4, {{"A1", "n", "红", "2件"}});
    // Text in the quantity cell stops the run with its row and column in the message.
    EXPECT_EQ(RunError(rows, sheet, UserFormat()), "第 1 行第 4 列不是数字：2件");
    TImportFormat f = UserFormat();
    // Column 9 does not exist in a four-column sheet, and the run refuses it before reading any
    // row.
    f.PosNumStar = 9;
    EXPECT_EQ(RunError(rows, sheet, f), "表格中没有第 9 列！");
    EXPECT_TRUE(bill.lines.empty());
}

// ---------------------------------------------------------------- terminal files

TEST_F(ImportBillRowsTest, TerminalFilesGiveOneUndiscountedLinePerBarcode) {
    struct Case { const char* what; bool withQuantity; std::string quantity; double num; };
    // Without a quantity column each barcode counts 1 whatever the second cell holds; a quantity
    // is trimmed, and text there gives 0 instead of stopping the run.
    const Case cases[] = {
        {"barcodes only", false, "7", 1},
        {"with quantity", true, " 7 ", 7},
        {"quantity not a number", true, "七", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TFakeBill bill;
        TImportBillRows rows(lookups, bill);
        // The second row has no barcode and adds no line, although its quantity cell is filled.
        MakeSheet(sheet, 2, {{" 6901 ", c.quantity}, {"", "3"}});
        rows.RunTerminal(sheet, c.withQuantity);
        ASSERT_EQ(bill.lines.size(), 1u);
        const TImportLine& l = bill.lines[0];
        EXPECT_EQ(std::make_tuple(l.CInvCode, l.ColorId, l.SizeId), std::make_tuple(std::string("A1"), 11, 102));
        EXPECT_EQ(l.Num, c.num);
        EXPECT_EQ(l.Money, -1);
        EXPECT_EQ(l.Discount, 1.0);
        // Terminal lines carry no prices at all.
        EXPECT_EQ(l.OPrice + l.CPrice + l.IPrice + l.SPrice, 0);
        EXPECT_TRUE(l.VipCardId.empty());
    }
    // Parsing barcodes adds no master data.
    EXPECT_TRUE(lookups.log.empty());   // nothing created
}

TEST_F(ImportBillRowsTest, TerminalFileWithQuantityNeedsTwoColumnsAndStopsAtAnUnknownBarcode) {
    // A single column cannot hold a quantity, so asking for one fails before any row is read.
    MakeSheet(sheet, 1, {{"6901"}});
    try {
        rows.RunTerminal(sheet, true);
        ADD_FAILURE() << "no error";
    } catch (const EDumoError& e) {
        EXPECT_STREQ(e.what(), "您的Excel格式不符合要求。\n\r 格式要求：第一列是条码，第二列是数量！");
    }
    // The first barcode gives a line, "0000" throws from ParseBarcode, and the third row is never
    // reached.
    MakeSheet(sheet, 1, {{"6901"}, {"0000"}, {"6901"}});
    EXPECT_THROW(rows.RunTerminal(sheet, false), EDumoError);
    // The failed run before this added no line, so the one line here comes from 6901.
    EXPECT_EQ(bill.lines.size(), 1u);
}

// Terminal files have no title row: the row that named the sheet's fields is a scanned barcode too, unless it
// does not read as one (a title someone typed above the barcodes).
TEST_F(ImportBillRowsTest, TerminalFileFirstRowIsALineUnlessItIsATitle) {
    struct Case { const char* what; std::vector<std::string> header; bool withQuantity; std::vector<double> nums; };
    // A barcode header becomes the first line, with quantity 1, or with its own trimmed quantity
    // 4; a title row gives no line; an empty header adds nothing.
    const Case cases[] = {
        {"barcode header", {"6901"}, false, {1, 1}},
        {"barcode and quantity header", {" 6901 ", "4"}, true, {4, 2}},
        {"title row", {"条码", "数量"}, true, {2}},
        {"no header", {}, false, {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TFakeBill bill;
        TImportBillRows rows(lookups, bill);
        MakeSheet(sheet, 2, {{"6901", "2"}});
        // The third argument is the header row that named the sheet's fields.
        rows.RunTerminal(sheet, c.withQuantity, c.header);
        std::vector<double> nums;
        for (const TImportLine& l : bill.lines) nums.push_back(l.Num);
        EXPECT_EQ(nums, c.nums);
        for (const TImportLine& l : bill.lines) EXPECT_EQ(l.CInvCode, "A1");
    }
}

// ---------------------------------------------------------------- character positions

TEST(ImportChars, CountsCharactersNotBytes) {
    struct Case { std::string text; int first, last; std::string result; };
    // Positions are 1-based and inclusive in UTF-8 characters, so "红色" is characters 3 to 4; a
    // last position past the end is cut to the end, a start past the end gives "", and a start of
    // 0 acts like 1.
    const Case cases[] = {
        {"AB红色XL", 3, 4, "红色"}, {"AB红色XL", 5, 9, "XL"}, {"AB红色XL", 7, 9, ""},
        {"AB红色XL", 0, 2, "AB"}, {"红", 1, 1, "红"}, {"", 1, 5, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ImportChars(c.text, c.first, c.last), c.result) << c.text << " " << c.first << ".." << c.last;
}

}  // namespace
