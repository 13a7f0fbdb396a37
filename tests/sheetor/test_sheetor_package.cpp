// The workbook file itself: the zip it is packed in, texts that XML cannot carry as they are, the order cells
// must come in, and workbooks that read back cell for cell as those of the earlier writer (files kept in data/)
// through the reader the imports use.
#include <gtest/gtest.h>
#include <zip.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>

#include <pugixml.hpp>

#include "core/Errors.h"
#include "sheetor/ExportHelper.h"
#include "sheetor/XlsxSheet.h"
#include "sheetor/ZipWriter.h"
#include "workbook/WorkbookReader.h"
#include "XlsxReadBack.h"

namespace fs = std::filesystem;

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string Fixture(const std::string& name) { return std::string(DUMO_TEST_DATA) + "/" + name; }

class SheetorPackageTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("sheetor-package-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string Path(const std::string& name) const { return (dir_ / name).string(); }
    fs::path dir_;
};

// Every entry of a zip file by name, unpacked by libzip (which checks each entry's checksum).
std::map<std::string, std::string> Unzip(const std::string& path) {
    int error = 0;
    zip_t* zip = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!zip) throw std::runtime_error("not a zip file, error " + std::to_string(error));
    std::map<std::string, std::string> entries;
    for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(zip, i, 0, &st);
        std::string bytes(st.size, '\0');
        zip_file_t* f = zip_fopen_index(zip, i, 0);
        const zip_int64_t n = f ? zip_fread(f, bytes.data(), st.size) : -1;
        const bool crcOk = f && zip_fread(f, nullptr, 0) == 0;   // the checksum is checked at the end of the entry
        if (f) zip_fclose(f);
        if (n != static_cast<zip_int64_t>(st.size) || !crcOk) throw std::runtime_error(std::string("bad entry ") + st.name);
        entries[st.name] = bytes;
    }
    zip_discard(zip);
    return entries;
}

}  // namespace

TEST_F(SheetorPackageTest, ZipEntriesReadBackByteForByte) {
    // more than one round of the writer's buffers, some of it not compressible at all
    std::mt19937 random(19);
    std::string noise(3 << 20, '\0');
    for (char& c : noise) c = static_cast<char>(random());
    std::string rows;
    for (int i = 0; i < 200000; ++i) rows += "<row r=\"" + std::to_string(i) + "\"/>";

    const std::string file = Path("entries.zip");
    TZipWriter zip(file, 1);
    zip.AddEntry("small.xml", "<a/>");
    zip.AddEntry("empty", "");
    zip.BeginEntry("dir/streamed.bin");
    for (size_t at = 0; at < noise.size(); at += 70001) zip.Write(noise.data() + at, std::min<size_t>(70001, noise.size() - at));
    zip.Write(rows.data(), rows.size());
    zip.EndEntry();
    zip.Finish();

    const auto entries = Unzip(file);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries.at("small.xml"), "<a/>");
    EXPECT_EQ(entries.at("empty"), "");
    EXPECT_TRUE(entries.at("dir/streamed.bin") == noise + rows);

    EXPECT_THROW(TZipWriter(Path("no/such/folder/x.zip"), 1), EDumoError);
}

// Texts written as they are would be lost or change on the way through XML: each reads back unchanged through
// the imports' reader.
TEST_F(SheetorPackageTest, TextsXmlCannotCarryAsTheyAreReadBackUnchanged) {
    const std::string texts[] = {
        "  blanks at both ends  ",
        "\ttab first",
        "line\r\nbreaks\r",
        "bell\x07 and \x01 and \x1f and delete \x7f",
        "_x0041_ looks like an escape",
        "tail _x00",
        "a_b__c_x_",
        "noncharacters \xEF\xBF\xBE \xEF\xBF\xBF",
        "<tag attr=\"v\"> & 'q' ]]>",
        "表情😀衫",
    };
    const std::string file = Path("texts.xlsx");
    {
        TXlsxSheet sheet(file);
        uint32_t row = 0;
        for (const std::string& t : texts) sheet.WriteText(row++, 0, t);
        sheet.Save();
    }
    TWorkbookReader imports(file);
    const TSheetCells cells = imports.ReadSheet("Sheet1");
    ASSERT_EQ(cells.Rows.size(), std::size(texts));
    for (size_t i = 0; i < std::size(texts); ++i) EXPECT_EQ(cells.Rows[i][0], texts[i]);
}

TEST_F(SheetorPackageTest, CellsMustComeInOrder) {
    TXlsxSheet sheet(Path("order.xlsx"));
    sheet.WriteNumber(1, 1, 1);
    sheet.WriteNumber(1, 3, 1);
    EXPECT_THROW(sheet.WriteNumber(1, 3, 2), EDumoError);   // the same cell again
    EXPECT_THROW(sheet.WriteNumber(1, 2, 2), EDumoError);   // left of the last one
    EXPECT_THROW(sheet.WriteText(0, 5, "x"), EDumoError);   // a row above
    sheet.WriteText(2, 0, "ok");
    sheet.Save();
    EXPECT_THROW(sheet.WriteNumber(3, 0, 1), EDumoError);
    EXPECT_THROW(sheet.Save(), EDumoError);
    TXlsxReadBack book(Path("order.xlsx"));
    EXPECT_EQ(book.Cells.size(), 3u);
}

// Cells of a missing date, time, date-time or Boolean, as "A1" references: the earlier writer put 1899-12-30
// or FALSE there, where there is nothing now.
std::set<std::string> MissingDatesAndFlags(const std::string& packetXml, int firstRow) {
    pugi::xml_document doc;
    if (!doc.load_string(packetXml.c_str())) throw std::runtime_error("bad packet");
    std::vector<std::pair<int, std::string>> columns;
    int c = 0;
    for (const pugi::xpath_node& n : doc.select_nodes("/DATAPACKET/METADATA/FIELDS/FIELD")) {
        const std::string type = n.node().attribute("fieldtype").as_string();
        if (type == "date" || type == "time" || type == "datetime" || type == "boolean")
            columns.emplace_back(c, n.node().attribute("attrname").as_string());
        ++c;
    }
    std::set<std::string> refs;
    int r = firstRow;
    for (const pugi::xpath_node& row : doc.select_nodes("/DATAPACKET/ROWDATA/ROW")) {
        for (const auto& [col, name] : columns)
            if (!row.node().attribute(name.c_str())) refs.insert(CellRef(r, col));
        ++r;
    }
    return refs;
}

// The files in data/ were written from the same packets by the earlier writer (a general spreadsheet library):
// the new files hold the same cells with the same types and number formats, less the missing dates and
// Booleans that it filled in.
TEST_F(SheetorPackageTest, CellsAsTheEarlierWriterWroteThem) {
    struct Case {
        const char* Packet;
        const char* Titles;
        const char* Before;
    } cases[] = {
        {"all_types.xml", nullptr, "all_types_before.xlsx"},
        {"shop_rows.xml", "款号,名称,颜色,尺码,数量,单价,金额,折扣,日期,制单时间,审核,单号,备注", "shop_rows_before.xlsx"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Packet);
        const std::string file = Path("now.xlsx");
        std::optional<std::string_view> titles;
        if (c.Titles) titles = c.Titles;
        const std::string packet = ReadFile(Fixture(c.Packet));
        ExportPacketToXlsx(titles, packet, file);
        const std::set<std::string> missing = MissingDatesAndFlags(packet, c.Titles ? 1 : 0);
        ASSERT_FALSE(missing.empty());

        TWorkbookReader nowBook(file);
        TWorkbookReader beforeBook(Fixture(c.Before));
        EXPECT_EQ(nowBook.SheetNames(), beforeBook.SheetNames());
        const TSheetCells now = nowBook.ReadSheet("Sheet1");
        const TSheetCells before = beforeBook.ReadSheet("Sheet1");
        EXPECT_EQ(now.FirstRow, before.FirstRow);
        EXPECT_EQ(now.FirstColumn, before.FirstColumn);
        ASSERT_EQ(now.Rows.size(), before.Rows.size());
        ASSERT_GT(now.Rows.size(), 4u);
        for (size_t r = 0; r < now.Rows.size(); ++r) {
            ASSERT_EQ(now.Rows[r].size(), before.Rows[r].size()) << "row " << r;
            for (size_t col = 0; col < now.Rows[r].size(); ++col) {
                const std::string ref = CellRef(now.FirstRow + int(r), now.FirstColumn + int(col));
                if (missing.count(ref)) EXPECT_EQ(now.Rows[r][col], "") << ref;
                else EXPECT_EQ(now.Rows[r][col], before.Rows[r][col]) << ref;
            }
        }

        const TXlsxReadBack nowCells(file);
        const TXlsxReadBack beforeCells(Fixture(c.Before));
        for (const std::string& ref : missing) {
            EXPECT_EQ(nowCells.Cell(ref), nullptr) << ref;
            EXPECT_NE(beforeCells.Cell(ref), nullptr) << ref;
        }
        EXPECT_EQ(nowCells.Cells.size() + missing.size(), beforeCells.Cells.size());
        for (const auto& [ref, cell] : beforeCells.Cells) {
            if (missing.count(ref)) continue;
            SCOPED_TRACE(ref);
            const TXlsxCell* mine = nowCells.Cell(ref);
            ASSERT_NE(mine, nullptr);
            EXPECT_EQ(mine->Type, cell.Type);
            EXPECT_EQ(mine->NumFmtId, cell.NumFmtId);
            if (cell.Type == "n")
                EXPECT_DOUBLE_EQ(mine->Number(), cell.Number());
            else
                EXPECT_EQ(mine->Value, cell.Value);
        }
    }
}
