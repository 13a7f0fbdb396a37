// Workbook reading speed: a 50,000-row x 10-column .xlsx (shared strings, numbers, dates) read as cells, against
// unpacking its parts and parsing them with a bare pugixml DOM in the same run. Prints figures; asserts nothing.
#include <pugixml.hpp>
#include <unistd.h>
#include <zip.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "BenchTiming.h"
#include "workbook/WorkbookReader.h"

namespace {

// Rows of data below the header row; the sheet's last row number is kRows + 1, and the rows/s
// figure divides by this count.
const int kRows = BenchSize(50'000, 500);
constexpr int kColumns = 10;

// Gives one letter counted from 'A', so only c in 0..25 gives a valid column name. With kColumns
// at 10 the names run from A to J (c = 9 gives "J").
std::string ColumnName(int c)
{
    return std::string(1, static_cast<char>('A' + c));
}

// The parts a spreadsheet program writes for such a sheet: a header row, then per row two shared strings
// (goods code, colour), six numbers, a date cell and an inline text.
std::map<std::string, std::string> Parts(size_t& unpacked)
{
    const std::string main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    const std::string pkg = "http://schemas.openxmlformats.org/package/2006/relationships";
    std::map<std::string, std::string> p;
    p["_rels/.rels"] = "<Relationships xmlns=\"" + pkg + "\"><Relationship Id=\"rId1\" Type=\"" + rel +
                       "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>";
    p["xl/workbook.xml"] = "<workbook xmlns=\"" + main + "\" xmlns:r=\"" + rel +
                           "\"><sheets><sheet name=\"明细\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
    p["xl/_rels/workbook.xml.rels"] =
        "<Relationships xmlns=\"" + pkg + "\"><Relationship Id=\"rId1\" Type=\"" + rel +
        "/worksheet\" Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId2\" Type=\"" + rel +
        "/sharedStrings\" Target=\"sharedStrings.xml\"/><Relationship Id=\"rId3\" Type=\"" + rel +
        "/styles\" Target=\"styles.xml\"/></Relationships>";
    p["xl/styles.xml"] = "<styleSheet xmlns=\"" + main + "\"><cellXfs count=\"2\"><xf numFmtId=\"0\"/>"
                         "<xf numFmtId=\"14\"/></cellXfs></styleSheet>";
    std::string sst = "<sst xmlns=\"" + main + "\">";
    // The first 5000 shared-string entries are goods codes, and the five colours follow at indices
    // 5000 to 5004.
    const int codes = 5000;
    for (int i = 0; i < codes; ++i) sst += "<si><t>KX" + std::to_string(10000 + i) + "</t></si>";
    for (const char* colour : {"红色", "深蓝", "米白", "黑色", "卡其"}) sst += std::string("<si><t>") + colour + "</t></si>";
    sst += "</sst>";
    std::string sheet = "<worksheet xmlns=\"" + main + "\"><sheetData><row r=\"1\">";
    for (int c = 0; c < kColumns; ++c)
        sheet += "<c r=\"" + ColumnName(c) + "1\" t=\"inlineStr\"><is><t>列" + std::to_string(c + 1) + "</t></is></c>";
    sheet += "</row>";
    // Data rows start at 2 because row 1 holds the inline-text headers.
    for (int r = 2; r <= kRows + 1; ++r) {
        const std::string row = std::to_string(r);
        sheet += "<row r=\"" + row + "\">";
        // r % codes stays within the code entries: row 2 refers to entry 2, and row 5001 wraps
        // round to entry 1.
        sheet += "<c r=\"A" + row + "\" t=\"s\"><v>" + std::to_string(r % codes) + "</v></c>";
        // codes + r % 5 always lands on a colour entry; row 2 gives 5002.
        sheet += "<c r=\"B" + row + "\" t=\"s\"><v>" + std::to_string(codes + r % 5) + "</v></c>";
        // Columns C to H hold decimals built from row and column: row 3 with c = 2 (column C)
        // gives "6.2".
        for (int c = 2; c < 8; ++c)
            sheet += "<c r=\"" + ColumnName(c) + row + "\"><v>" + std::to_string(r * c) + "." + std::to_string(c) + "</v></c>";
        // s="1" selects the second xf in styles.xml, numFmtId 14, one of the built-in date
        // formats, so the serial 45000 + r % 700 reads as a date.
        sheet += "<c r=\"I" + row + "\" s=\"1\"><v>" + std::to_string(45000 + r % 700) + "</v></c>";
        sheet += "<c r=\"J" + row + "\" t=\"inlineStr\"><is><t>备注" + row + "</t></is></c></row>";
    }
    sheet += "</sheetData></worksheet>";
    p["xl/sharedStrings.xml"] = sst;
    p["xl/worksheets/sheet1.xml"] = sheet;
    // The sum of the uncompressed part sizes, which main turns into the MB-of-XML figures.
    unpacked = 0;
    for (const auto& [name, data] : p) unpacked += data.size();
    return p;
}

bool WriteZip(const std::string& path, const std::map<std::string, std::string>& parts)
{
    int error = 0;
    // ZIP_TRUNCATE empties any file already at this path instead of adding to it.
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!z) return false;
    // With freep 0, zip_source_buffer neither copies nor frees the strings, and libzip reads them
    // only when zip_close writes the archive. The parts must therefore outlive that call, as the
    // temporary from Parts does in main.
    for (const auto& [name, data] : parts)
        if (zip_file_add(z, name.c_str(), zip_source_buffer(z, data.data(), data.size(), 0), ZIP_FL_ENC_UTF_8) < 0)
            return false;
    return zip_close(z) == 0;
}

// The baseline: every part unpacked and parsed into a DOM, nothing made of it.
size_t UnzipAndParse(const std::string& path)
{
    int error = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_RDONLY, &error);
    size_t nodes = 0;
    for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(z, i, 0, &st);
        std::string data(st.size, '\0');
        zip_file_t* f = zip_fopen_index(z, i, 0);
        zip_fread(f, data.data(), data.size());
        zip_fclose(f);
        pugi::xml_document doc;
        // load_buffer_inplace parses inside data and leaves node text pointing into it, so data
        // has to stay alive as long as doc; both live until the iteration ends.
        doc.load_buffer_inplace(data.data(), data.size());
        // Counts parts whose text parsed to a root element; main prints this as the parts figure.
        nodes += doc.document_element() ? 1 : 0;
    }
    // zip_discard closes the read-only archive without writing anything.
    zip_discard(z);
    return nodes;
}

}  // namespace

int main()
{
    // The process id in the name keeps runs that overlap from writing to the same file.
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("dumo-bench-workbook-" + std::to_string(::getpid()) + ".xlsx")).string();
    size_t unpacked = 0;
    if (!WriteZip(path, Parts(unpacked))) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return 1;
    }
    const double fileMb = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
    const double xmlMb = static_cast<double>(unpacked) / 1e6;

    size_t cells = 0;
    // The reader is built inside the timed lambda, so opening the workbook counts toward the read
    // time as well as reading the sheet.
    const double read = BestSeconds(3, [&] {
        TWorkbookReader book(path);
        const TSheetCells sheet = book.ReadSheet("明细");
        // This counts the box of rows times sheet width, not only the cells that hold a value.
        cells = sheet.Rows.size() * static_cast<size_t>(sheet.Width());
    });
    size_t parsed = 0;
    const double baseline = BestSeconds(3, [&] { parsed = UnzipAndParse(path); });
    // Removed once both timings are done, since each of them reads this same file.
    std::filesystem::remove(path);

    std::printf("workbook: %d rows x %d columns, %.1f MB file, %.1f MB of XML, %zu cells read (%zu parts)\n", kRows,
                kColumns, fileMb, xmlMb, cells, parsed);
    std::printf("read as cells:       %.3f s  %.1f MB/s of file  %.1f MB/s of XML  %.0f rows/s\n", read,
                fileMb / read, xmlMb / read, kRows / read);
    std::printf("unzip + DOM parse:   %.3f s  %.1f MB/s of XML\n", baseline, xmlMb / baseline);
    // A value above 1 means reading as cells costs more than unpacking plus bare DOM parsing; for
    // example, 0.9 s against 0.6 s prints 1.50.
    std::printf("ratio read / baseline: %.2f\n", read / baseline);
    return 0;
}
