/*
 * Opens an .xlsx package with libzip and parses its workbook, styles, optional shared strings and
 * first worksheet with pugixml, filling the sheet names and the cell map of TXlsxReadBack.
 * ReadPart pulls one part whole and ParsePart turns it into a document. ItemText and DecodeEscapes
 * turn string items into plain text. Each cell's number format is found through its style index
 * into the cellXfs list. RowOf and CellRef convert between references and row numbers. Any failure
 * surfaces as an exception after the archive has been discarded.
 */
#include "XlsxReadBack.h"

#include <zip.h>

#include <algorithm>
#include <pugixml.hpp>
#include <stdexcept>

namespace {

std::string ReadPart(zip_t* zip, const char* name) {
    zip_stat_t st;
    if (zip_stat(zip, name, 0, &st) != 0) throw std::runtime_error(std::string("missing part ") + name);
    zip_file_t* f = zip_fopen(zip, name, 0);
    if (!f) throw std::runtime_error(std::string("cannot open part ") + name);
    std::string bytes(static_cast<size_t>(st.size), '\0');
    zip_int64_t n = zip_fread(f, bytes.data(), st.size);
    zip_fclose(f);
    // A read that returns fewer bytes than the stat size throws, so a part is never parsed from a
    // truncated buffer.
    if (n != static_cast<zip_int64_t>(st.size)) throw std::runtime_error(std::string("short part ") + name);
    return bytes;
}

pugi::xml_document ParsePart(zip_t* zip, const char* name) {
    pugi::xml_document doc;
    const std::string bytes = ReadPart(zip, name);
    // parse_ws_pcdata keeps whitespace-only text nodes, so a cell holding only spaces reads back
    // as spaces rather than empty.
    if (!doc.load_buffer(bytes.data(), bytes.size(), pugi::parse_default | pugi::parse_ws_pcdata))
        throw std::runtime_error(std::string("bad XML in ") + name);
    return doc;
}

// Characters XML cannot hold are written as _xHHHH_ (control characters only, here).
std::string DecodeEscapes(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // A match needs "_x", exactly four hex digits, then "_" at i+6. For example, "_x0009_"
        // yields the character 9, and i += 6 plus the loop's ++i steps past the closing
        // underscore.
        if (text.compare(i, 2, "_x") == 0 && i + 6 < text.size() && text[i + 6] == '_' &&
            text.find_first_not_of("0123456789abcdefABCDEF", i + 2) == i + 6) {
            out += static_cast<char>(std::stoi(text.substr(i + 2, 4), nullptr, 16));
            i += 6;
            continue;
        }
        out += text[i];
    }
    return out;
}

// The text of a string item: its <t>, or the runs' <t>s joined.
std::string ItemText(pugi::xml_node item) {
    // A single <t> wins. Otherwise the runs are joined first and decoded after, so an escape split
    // across runs still decodes.
    if (auto t = item.child("t")) return DecodeEscapes(t.text().get());
    std::string text;
    for (auto r : item.children("r")) text += r.child("t").text().get();
    return DecodeEscapes(text);
}

// Skips the leading capital letters, so "AB12" gives 12.
int RowOf(const std::string& ref) {
    size_t i = 0;
    while (i < ref.size() && ref[i] >= 'A' && ref[i] <= 'Z') ++i;
    return std::stoi(ref.substr(i));
}

}  // namespace

std::string CellRef(int row, int col) {
    std::string letters;
    // Bijective base 26. Column 0 gives c=1, which is 'A'. Column 26 gives c=27, which yields 'A',
    // then c=1 yields another 'A', so "AA". Row 0 becomes "1".
    for (int c = col + 1; c > 0; c = (c - 1) / 26) letters.insert(letters.begin(), static_cast<char>('A' + (c - 1) % 26));
    return letters + std::to_string(row + 1);
}

TXlsxReadBack::TXlsxReadBack(const std::string& path) {
    int error = 0;
    zip_t* zip = zip_open(path.c_str(), ZIP_RDONLY, &error);
    if (!zip) throw std::runtime_error("not a zip package: " + path);
    try {
        auto workbook = ParsePart(zip, "xl/workbook.xml");
        for (auto sheet : workbook.child("workbook").child("sheets").children("sheet"))
            SheetNames.push_back(sheet.attribute("name").value());

        std::vector<int> styleFormats;
        auto styles = ParsePart(zip, "xl/styles.xml");
        for (auto xf : styles.child("styleSheet").child("cellXfs").children("xf"))
            styleFormats.push_back(xf.attribute("numFmtId").as_int());

        std::vector<std::string> shared;
        // The shared strings part is looked up first, so its absence leaves the list empty instead
        // of throwing like the required parts.
        if (zip_name_locate(zip, "xl/sharedStrings.xml", 0) >= 0) {
            auto sst = ParsePart(zip, "xl/sharedStrings.xml");
            for (auto si : sst.child("sst").children("si")) shared.push_back(ItemText(si));
        }

        // Only the first worksheet part is read, whatever SheetNames lists.
        auto sheet = ParsePart(zip, "xl/worksheets/sheet1.xml");
        for (auto row : sheet.child("worksheet").child("sheetData").children("row")) {
            for (auto c : row.children("c")) {
                TXlsxCell cell;
                cell.Type = c.attribute("t") ? c.attribute("t").value() : "n";
                const int style = c.attribute("s").as_int(0);
                // A missing s reads as style 0. An index past cellXfs falls back to 0, which is
                // General.
                cell.NumFmtId = style < static_cast<int>(styleFormats.size()) ? styleFormats[style] : 0;
                if (cell.Type == "inlineStr")
                    cell.Value = ItemText(c.child("is"));
                else if (cell.Type == "s")
                    cell.Value = shared.at(c.child("v").text().as_int());
                else
                    cell.Value = c.child("v").text().get();
                // A later cell with the same reference replaces the earlier one.
                Cells[c.attribute("r").value()] = cell;
            }
        }
    } catch (...) {
        // The archive is discarded on both the error path and the normal path, since it was opened
        // read-only and nothing needs writing.
        zip_discard(zip);
        throw;
    }
    zip_discard(zip);
}

const TXlsxCell* TXlsxReadBack::Cell(const std::string& ref) const {
    auto it = Cells.find(ref);
    return it == Cells.end() ? nullptr : &it->second;
}

int TXlsxReadBack::Rows() const {
    int rows = 0;
    // The map orders keys as strings ("A10" before "A2"), so the last key is not the last row.
    // Every reference is scanned for the maximum instead.
    for (const auto& [ref, cell] : Cells) rows = std::max(rows, RowOf(ref));
    return rows;
}
