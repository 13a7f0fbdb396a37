/*
 * Streams a one-sheet xlsx workbook into a zip. The constructor adds the fixed package parts
 * whole, then opens the worksheet as the one streamed entry and leaves its head in xml_. Each
 * Write call goes through BeginCell, which checks range and order, closes the previous row when
 * the row changes and opens the cell; the call then appends the value and closes the cell. xml_
 * goes to the zip only at a row change once it holds kFlushBytes, and at Save, which closes the
 * XML, ends the entry and writes the zip's directory.
 */
#include "sheetor/XlsxSheet.h"

#include <charconv>
#include <cmath>

#include "core/Errors.h"
#include "sheetor/ZipWriter.h"

namespace {

// Level 1: the sheet's XML repeats itself so much that slower levels make the file only a little smaller
// (100,000 rows x 12: 7.2 MB here, 5.2 MB at zlib's default) at up to three times the export's time.
constexpr int kDeflateLevel = 1;
// xml_ is handed on at the first row change after it reaches this size, so it can exceed it by up
// to one row's XML.
constexpr size_t kFlushBytes = 256 * 1024;

constexpr std::string_view kXmlHead = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
constexpr std::string_view kMainNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr std::string_view kRelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// Style indexes of cellXfs in the styles part below.
constexpr std::string_view kDateStyle = " s=\"1\"";
constexpr std::string_view kTimeStyle = " s=\"2\"";
constexpr std::string_view kDateTimeStyle = " s=\"3\"";

std::string Part(std::initializer_list<std::string_view> pieces) {
    std::string s(kXmlHead);
    for (std::string_view p : pieces) s += p;
    return s;
}

std::string ContentTypes() {
    return Part({"<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                 "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                 "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                 "<Override PartName=\"/xl/workbook.xml\" "
                 "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
                 "<Override PartName=\"/xl/worksheets/sheet1.xml\" "
                 "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
                 "<Override PartName=\"/xl/styles.xml\" "
                 "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
                 "</Types>"});
}

std::string PackageRels() {
    return Part({"<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                 "<Relationship Id=\"rId1\" "
                 "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
                 "Target=\"xl/workbook.xml\"/></Relationships>"});
}

// The sheet's r:id rId1 is resolved through WorkbookRels, whose rId1 targets
// worksheets/sheet1.xml, so the two must agree.
std::string Workbook() {
    return Part({"<workbook xmlns=\"", kMainNs, "\" xmlns:r=\"", kRelNs, "\">",
                 "<bookViews><workbookView/></bookViews>"
                 "<sheets><sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"});
}

std::string WorkbookRels() {
    return Part({"<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                 "<Relationship Id=\"rId1\" Type=\"",
                 kRelNs, "/worksheet\" Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId2\" Type=\"", kRelNs,
                 "/styles\" Target=\"styles.xml\"/></Relationships>"});
}

// The default style and the three date-time formats, in the order of the style indexes above.
std::string Styles() {
    const std::string xf = "fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>";
    // cellXfs has four records, so s="0" to s="3" exist; 1, 2 and 3 carry numFmtId 14, 20 and 22,
    // the values of DateTimeFormat.
    return Part({"<styleSheet xmlns=\"", kMainNs, "\">",
                 "<fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/></font></fonts>"
                 "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
                 "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
                 "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
                 "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
                 "<cellXfs count=\"4\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"
                 "<xf numFmtId=\"14\" ", xf, "<xf numFmtId=\"20\" ", xf, "<xf numFmtId=\"22\" ", xf,
                 "</cellXfs><cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
                 "</styleSheet>"});
}

// Length of the UTF-8 sequence starting at s[i], 0 when it is not a valid one (overlong forms,
// surrogates and values above U+10FFFF included).
size_t Utf8SequenceLength(std::string_view s, size_t i) {
    // cont also checks the bound, so a sequence cut short by the end of s counts as invalid
    // instead of being read past.
    auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    auto cont = [&](size_t k) { return k < s.size() && (b(k) & 0xC0) == 0x80; };
    unsigned char c = b(i);
    if (c < 0x80) return 1;
    // Leads 0x80 to 0xC1 reach the last return: continuation bytes cannot start a sequence, and
    // 0xC0 and 0xC1 would only start overlong forms.
    if (c >= 0xC2 && c <= 0xDF) return cont(i + 1) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        if (!cont(i + 1) || !cont(i + 2)) return 0;
        if (c == 0xE0 && b(i + 1) < 0xA0) return 0;
        if (c == 0xED && b(i + 1) >= 0xA0) return 0;
        return 3;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        if (!cont(i + 1) || !cont(i + 2) || !cont(i + 3)) return 0;
        if (c == 0xF0 && b(i + 1) < 0x90) return 0;
        if (c == 0xF4 && b(i + 1) >= 0x90) return 0;
        return 4;
    }
    return 0;
}

bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Whether text at i reads as an escape "_xHHHH_", which a reader would turn into its character.
bool LooksLikeEscape(std::string_view s, size_t i) {
    // i is the position of the '_'; seven bytes are needed ('_', 'x', four hex digits, '_'), so
    // _x00e9_ matches and _x00g9_ does not.
    return i + 7 <= s.size() && s[i + 1] == 'x' && s[i + 6] == '_' && IsHex(s[i + 2]) && IsHex(s[i + 3]) &&
           IsHex(s[i + 4]) && IsHex(s[i + 5]);
}

void AppendEscape(std::string& out, unsigned code) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    // Four uppercase hex digits of the low 16 bits: 0x1F gives _x001F_ and '_' (0x5F) gives
    // _x005F_.
    const char e[7] = {'_', 'x', kHex[(code >> 12) & 15], kHex[(code >> 8) & 15], kHex[(code >> 4) & 15], kHex[code & 15], '_'};
    out.append(e, 7);
}

// The text as valid UTF-8 of at most maxChars characters, appended to out; asXml also escapes it for an
// element's content: markup characters as entities, and what XML cannot carry (control characters, U+FFFE,
// U+FFFF) as the spreadsheet's "_xHHHH_", with a '_' that would read as the start of one escaped too.
void AppendCellText(std::string& out, std::string_view text, size_t maxChars, bool asXml) {
    static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
    // chars counts code points: an ASCII byte, a valid sequence or a broken byte replaced by
    // U+FFFD each count one, however long the escaped form; text past maxChars is dropped.
    size_t chars = 0;
    for (size_t i = 0; i < text.size() && chars < maxChars; ++chars) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            ++i;
            if (!asXml) {
                out += static_cast<char>(c);
                continue;
            }
            switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '\t':
            // Tab and newline are the only controls kept raw; '\r', the other bytes below 0x20 and
            // 0x7F reach the default branch and become escapes.
            case '\n': out += static_cast<char>(c); break;
            case '_':
                // Such a '_' becomes _x005F_, so the text _x0041_ goes out as _x005F_x0041_ and
                // reads back as typed.
                if (LooksLikeEscape(text, i - 1))
                    AppendEscape(out, '_');
                else
                    out += '_';
                break;
            default:
                if (c < 0x20 || c == 0x7F)
                    AppendEscape(out, c);
                else
                    out += static_cast<char>(c);
            }
            continue;
        }
        // A valid sequence is copied whole; otherwise only its first byte becomes U+FFFD and the
        // next byte is tried as a new start, so byte 0xC3 followed by '(' gives U+FFFD then '('.
        const size_t n = Utf8SequenceLength(text, i);
        if (n == 0) {
            out += kReplacement;
            ++i;
            continue;
        }
        // EF BF BE and EF BF BF are U+FFFE and U+FFFF; 0xFFFE plus the last byte's distance from
        // 0xBE gives the escape's code. Without asXml they are copied as they are.
        if (asXml && n == 3 && c == 0xEF && static_cast<unsigned char>(text[i + 1]) == 0xBF &&
            static_cast<unsigned char>(text[i + 2]) >= 0xBE)
            AppendEscape(out, 0xFFFEu + (static_cast<unsigned char>(text[i + 2]) - 0xBEu));
        else
            out.append(text, i, n);
        i += n;
    }
}

// A number cell's value and the cell's end; doubles in their shortest form that reads back exactly.
template <class Number>
void AppendValue(std::string& xml, Number value) {
    char text[32];
    const char* end = std::to_chars(text, text + sizeof text, value).ptr;
    xml += "<v>";
    xml.append(text, static_cast<size_t>(end - text));
    xml += "</v></c>";
}

bool IsXmlBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

}  // namespace

// The reserve fits the output unless broken bytes, each becoming the three bytes of U+FFFD, make
// it longer.
std::string CellText(std::string_view text, size_t maxChars) {
    std::string out;
    out.reserve(text.size());
    AppendCellText(out, text, maxChars, false);
    return out;
}

TXlsxSheet::TXlsxSheet(const std::string& fileName) : fileName_(fileName) {
    // The fixed parts go in whole before the sheet, since once a streamed entry begins no other
    // entry can start until EndEntry in Save.
    zip_ = std::make_unique<TZipWriter>(fileName, kDeflateLevel);
    zip_->AddEntry("[Content_Types].xml", ContentTypes());
    zip_->AddEntry("_rels/.rels", PackageRels());
    zip_->AddEntry("xl/workbook.xml", Workbook());
    zip_->AddEntry("xl/_rels/workbook.xml.rels", WorkbookRels());
    zip_->AddEntry("xl/styles.xml", Styles());
    zip_->BeginEntry("xl/worksheets/sheet1.xml");
    xml_ = Part({"<worksheet xmlns=\"", kMainNs, "\" xmlns:r=\"", kRelNs, "\">",
                 "<sheetViews><sheetView tabSelected=\"1\" workbookViewId=\"0\"/></sheetViews>"
                 "<sheetFormatPr defaultRowHeight=\"15\"/><sheetData>"});
    xml_.reserve(kFlushBytes + 64 * 1024);
}

TXlsxSheet::~TXlsxSheet() = default;

// Letters in bijective base 26, cached: 0 is A, 25 is Z, 26 is AA. The cache grows one name at a
// time up to col. For col 27, c = 28 yields 'B', then c = 27 / 26 = 1 yields 'A', giving AB.
const std::string& TXlsxSheet::ColumnName(uint32_t col) {
    while (columnNames_.size() <= col) {
        std::string letters;
        for (uint32_t c = static_cast<uint32_t>(columnNames_.size()) + 1; c > 0; c = (c - 1) / 26)
            letters.insert(letters.begin(), static_cast<char>('A' + (c - 1) % 26));
        columnNames_.push_back(std::move(letters));
    }
    return columnNames_[col];
}

void TXlsxSheet::Flush() {
    zip_->Write(xml_.data(), xml_.size());
    xml_.clear();
}

void TXlsxSheet::BeginCell(uint32_t row, uint32_t col, std::string_view typeAndStyle) {
    if (saved_) throw EDumoError("Excel工作簿已经保存：" + fileName_);
    if (row >= kMaxRows || col >= kMaxColumns)
        throw EDumoError("数据超出Excel工作表的范围（最多" + std::to_string(kMaxRows) + "行，" +
                         std::to_string(kMaxColumns) + "列）：第" + std::to_string(row + 1) + "行，第" +
                         std::to_string(col + 1) + "列");
    // row_ and col_ start at -1, so any first cell passes; writing the same cell twice fails like
    // going backwards. col_ is compared only within the open row, so it needs no reset at a new
    // row.
    if (row < row_ || (row == row_ && col <= col_))
        throw EDumoError("Excel单元格写入失败：第" + std::to_string(row + 1) + "行，第" + std::to_string(col + 1) +
                         "列不在已写单元格之后");
    if (row != row_) {
        // The flush comes after the previous row is closed, so xml_ is handed on only between
        // rows.
        if (row_ >= 0) xml_ += "</row>";
        if (xml_.size() >= kFlushBytes) Flush();
        row_ = row;
        rowNumber_ = std::to_string(row + 1);
        xml_ += "<row r=\"";
        xml_ += rowNumber_;
        xml_ += "\">";
    }
    col_ = col;
    xml_ += "<c r=\"";
    xml_ += ColumnName(col);
    xml_ += rowNumber_;
    xml_ += '"';
    xml_ += typeAndStyle;
    xml_ += '>';
}

void TXlsxSheet::WriteText(uint32_t row, uint32_t col, std::string_view text) {
    if (text.empty()) {
        // No cell is written and row_ and col_ stay as they were; only an out-of-range position
        // still raises, through BeginCell.
        if (row >= kMaxRows || col >= kMaxColumns) BeginCell(row, col, "");   // the range error
        return;
    }
    BeginCell(row, col, " t=\"inlineStr\"");
    // Blanks at either end would be dropped by readers without the preserve mark; '\r' goes out escaped.
    xml_ += IsXmlBlank(text.front()) || IsXmlBlank(text.back()) ? "<is><t xml:space=\"preserve\">" : "<is><t>";
    AppendCellText(xml_, text, kMaxTextLength, true);
    xml_ += "</t></is></c>";
}

void TXlsxSheet::WriteNumber(uint32_t row, uint32_t col, double value) {
    if (!std::isfinite(value)) {   // a sheet number cannot hold these
        WriteText(row, col, std::isnan(value) ? "NaN" : value > 0 ? "INF" : "-INF");
        return;
    }
    BeginCell(row, col, "");
    AppendValue(xml_, value);
}

void TXlsxSheet::WriteInteger(uint32_t row, uint32_t col, int64_t value) {
    BeginCell(row, col, "");
    AppendValue(xml_, value);
}

void TXlsxSheet::WriteBoolean(uint32_t row, uint32_t col, bool value) {
    BeginCell(row, col, " t=\"b\"");
    xml_ += value ? "<v>1</v></c>" : "<v>0</v></c>";
}

void TXlsxSheet::WriteDateTime(uint32_t row, uint32_t col, double serial, DateTimeFormat format) {
    // Any format other than fmtDate and fmtTime takes the date-time style; the serial is written
    // as a plain number, and only the style marks it as a date or time.
    const std::string_view style = format == fmtDate ? kDateStyle : format == fmtTime ? kTimeStyle : kDateTimeStyle;
    BeginCell(row, col, style);
    AppendValue(xml_, serial);
}

void TXlsxSheet::Save() {
    if (saved_) throw EDumoError("Excel工作簿已经保存：" + fileName_);
    // Set before any writing, so a second Save, or a cell after a Save that raised, also raises.
    saved_ = true;
    if (row_ >= 0) xml_ += "</row>";
    xml_ += "</sheetData><pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" "
            "footer=\"0.3\"/></worksheet>";
    // EndEntry finishes the deflate stream and rewrites the sheet's local header with its sizes;
    // Finish writes the directory and closes the file.
    Flush();
    zip_->EndEntry();
    zip_->Finish();
}
