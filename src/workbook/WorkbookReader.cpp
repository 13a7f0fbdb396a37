/*
 * Reads .xlsx and .xls workbooks into per-sheet grids of cell text, within size limits.
 * TWorkbookReader picks a Book by file extension; building it lists the sheet names, and ReadSheet
 * finds a sheet by name and asks the Book to read that index. XlsxBook opens the zip with libzip
 * and follows the package relationships to the workbook, sheets, shared strings and styles. It
 * parses parts with pugixml, loading shared strings and date styles on the first Read. XlsBook
 * runs freexl in a forked child at construction and keeps the piped cells until each sheet is
 * read. Both feed SheetBuilder, which crops to the smallest box around the non-empty cells and
 * enforces MaxCells.
 */
#include "workbook/WorkbookReader.h"

#include <freexl.h>
#include <pugixml.hpp>
#include <zip.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <map>

#include "core/DateTime.h"
#include "core/TextUtil.h"
#include "core/XmlNames.h"

// ---------------------------------------------------------------- shared by both kinds

class TWorkbookReader::Book {
public:
    virtual ~Book() = default;
    // XlsBook moves the cells out when it reads a sheet, so a second Read of the same index
    // returns an empty sheet there.
    virtual TSheetCells Read(size_t index) = 0;
    std::vector<std::string> names;
};

namespace {

// These are exclusive bounds for 0-based indices. They also seed top_ and left_ so that the first
// cell lowers both.
constexpr int kMaxRows = 1048576;   // the largest sheet Excel writes
constexpr int kMaxColumns = 16384;

[[noreturn]] void Fail(const std::string& what) { throw EWorkbookError(what); }

// Collects the cells that hold text and lays them out in their smallest box.
class SheetBuilder {
public:
    explicit SheetBuilder(const TWorkbookLimits& limits) : limits_(limits) {}

    void Add(int row, int column, std::string text)
    {
        if (text.empty()) return;
        // MaxCells is checked twice: here against the count of non-empty cells, and in Finish
        // against the area of the box.
        if (cells_.size() >= limits_.MaxCells) TooLarge();
        top_ = std::min(top_, row);
        bottom_ = std::max(bottom_, row);
        left_ = std::min(left_, column);
        right_ = std::max(right_, column);
        cells_.push_back({row, column, std::move(text)});
    }

    TSheetCells Finish()
    {
        TSheetCells out;
        if (cells_.empty()) return out;
        // Example: cells at (2,1) and (4,3) give a 3 by 3 box of 9 strings, and the 7 positions
        // without a cell stay "".
        const uint64_t height = static_cast<uint64_t>(bottom_ - top_) + 1;
        const uint64_t width = static_cast<uint64_t>(right_ - left_) + 1;
        if (height * width > limits_.MaxCells) TooLarge();
        out.FirstRow = top_;
        out.FirstColumn = left_;
        out.Rows.assign(height, std::vector<std::string>(width));
        // Texts are moved out and cells_ is cleared, so each builder yields its cells once.
        for (Cell& c : cells_) out.Rows[c.row - top_][c.column - left_] = std::move(c.text);
        cells_.clear();
        return out;
    }

private:
    [[noreturn]] void TooLarge()
    {
        Fail("the sheet has more than " + std::to_string(limits_.MaxCells) + " cells");
    }
    struct Cell {
        int row, column;
        std::string text;
    };
    const TWorkbookLimits& limits_;
    std::vector<Cell> cells_;
    int top_ = kMaxRows, bottom_ = -1, left_ = kMaxColumns, right_ = -1;
};

std::string NumberText(double v)
{
    // -0.0 compares equal to 0, so this assignment turns it into +0.0.
    if (v == 0) v = 0;   // no "-0"
    return FormatDouble(v);
}

// A moment as the system writes it: "yyyy-MM-dd", with " hh:nn:ss" when it has a time, or the bare
// "hh:nn:ss" of a time without a day. Seconds rounded, as the sheet shows them.
std::string MomentText(TDateTime dt, bool timeOnly)
{
    // Rounding to the nearest second keeps the day and time parts non-negative for the
    // non-negative values callers pass. Example: 45000.5 gives day 45000 and time 43200, shown as
    // "12:00:00".
    const int64_t seconds = std::llround(dt * 86400.0);
    const int64_t day = seconds / 86400;
    const int64_t time = seconds % 86400;
    char clock[16];
    std::snprintf(clock, sizeof clock, "%02d:%02d:%02d", static_cast<int>(time / 3600),
                  static_cast<int>(time / 60 % 60), static_cast<int>(time % 60));
    // A time-only value that rounds to midnight falls through and is shown as its date.
    if (timeOnly && time != 0) return clock;
    std::string text = DateToStr(static_cast<double>(day));
    if (time != 0) text += std::string(" ") + clock;
    return text;
}

// A date serial of the sheet (1900 or 1904 system); the number itself outside the years 1900 to 9999.
std::string SerialText(double serial, bool date1904)
{
    if (!std::isfinite(serial) || serial < 0 || serial >= 2958466) return NumberText(serial);
    // A serial under 1 has no day part, so only the clock is shown.
    const bool timeOnly = serial < 1;
    // The 1900 system counts the non-existent 1900-02-29 as day 60; serials before it are one day off.
    if (date1904)
        serial += 1462;
    else if (serial < 60)
        serial += 1;
    return MomentText(serial, timeOnly);
}

bool IsDateFormatId(int id)
{
    // These built-in format ids count as dates. LoadStyles lets a custom numFmt with the same id
    // override this.
    return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) || (id >= 50 && id <= 58);
}

// A custom number format shows a date or time when, outside quoted text, brackets and escapes, it uses a
// year, month, day, hour or second letter.
bool IsDateFormatCode(std::string_view code)
{
    for (size_t i = 0; i < code.size(); ++i) {
        const char c = code[i];
        if (c == '"') {
            const size_t end = code.find('"', i + 1);
            // A quote that is never closed means the code is not treated as a date.
            if (end == std::string_view::npos) return false;
            i = end;
        } else if (c == '[') {
            const size_t end = code.find(']', i + 1);
            if (end == std::string_view::npos) return false;
            // elapsed-time sections: [h], [mm], [ss]
            const std::string_view inner = code.substr(i + 1, end - i - 1);
            // "[h]:mm" is a date right here. "[Red]0.00" and "[$-409]" contain other letters and
            // are skipped.
            if (!inner.empty() && inner.find_first_not_of("hHmMsS") == std::string_view::npos) return true;
            i = end;
        } else if (c == '\\' || c == '_' || c == '*') {
            // A backslash, a padding "_" or a fill "*" consumes the next character, so "0\d" shows
            // no date.
            ++i;
        } else if (std::string_view("yYmMdDhHsS").find(c) != std::string_view::npos) {
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------- .xlsx

std::string_view LocalName(const char* name) { return XmlLocalName(name); }
pugi::xml_node Child(pugi::xml_node parent, std::string_view local) { return XmlChild(parent, local); }

// Prefixed attributes (r:id) are matched by their local name too.
pugi::xml_attribute Attr(pugi::xml_node node, std::string_view local)
{
    // The first attribute with a matching local name wins.
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute())
        if (LocalName(a.name()) == local) return a;
    return {};
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

void AppendUtf8(std::string& out, uint32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// The code unit of an "_xHHHH_" escape at i, or -1.
int EscapeAt(std::string_view s, size_t i)
{
    // An escape takes exactly seven characters: "_x", four hex digits and "_". For example
    // "_x000D_" gives 13.
    if (i + 7 > s.size() || s[i] != '_' || s[i + 1] != 'x' || s[i + 6] != '_') return -1;
    int v = 0;
    for (size_t k = i + 2; k < i + 6; ++k) {
        const int d = HexDigit(s[k]);
        if (d < 0) return -1;
        v = v * 16 + d;
    }
    return v;
}

// Characters XML cannot carry are written as "_xHHHH_" (UTF-16 code units) in the sheet's strings.
std::string DecodeEscapes(std::string_view s)
{
    // Text without "_x" is returned as it is, without a character-by-character copy.
    if (s.find("_x") == std::string_view::npos) return std::string(s);
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        const int unit = EscapeAt(s, i);
        if (unit < 0) {
            out += s[i++];
            continue;
        }
        i += 7;
        uint32_t cp = static_cast<uint32_t>(unit);
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            const int low = EscapeAt(s, i);
            // A high surrogate joins a low one that follows directly: "_xD83D__xDE00_" gives
            // U+1F600. A surrogate without its partner becomes U+FFFD.
            if (low >= 0xDC00 && low <= 0xDFFF) {
                cp = 0x10000 + ((cp - 0xD800) << 10) + (static_cast<uint32_t>(low) - 0xDC00);
                i += 7;
            } else {
                cp = 0xFFFD;
            }
        } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        AppendUtf8(out, cp);
    }
    return out;
}

// A string item (<si>, <is>): its text, or its rich-text runs joined; phonetic runs left out.
std::string StringItemText(pugi::xml_node item)
{
    std::string text;
    for (pugi::xml_node c = item.first_child(); c; c = c.next_sibling()) {
        // Only "t" and "r" children contribute text, which leaves out phonetic runs and other
        // elements.
        if (c.type() != pugi::node_element) continue;
        const std::string_view name = LocalName(c.name());
        if (name == "t") {
            text += c.text().get();
        } else if (name == "r") {
            // Only the first "t" of each run is taken.
            if (pugi::xml_node t = Child(c, "t")) text += t.text().get();
        }
    }
    return DecodeEscapes(text);
}

std::string PercentDecode(std::string_view s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        // A "%" needs two hex digits after it to be decoded, as in "%20" becoming a space. Any
        // other "%" is kept as it is.
        if (s[i] == '%' && i + 2 < s.size() && HexDigit(s[i + 1]) >= 0 && HexDigit(s[i + 2]) >= 0) {
            out += static_cast<char>(HexDigit(s[i + 1]) * 16 + HexDigit(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// A relationship target against the folder of the part that names it, as a zip entry name.
std::string ResolveTarget(const std::string& sourcePart, std::string_view target)
{
    std::string path = PercentDecode(target);
    std::string base;
    // An absolute target loses its leading slash. A relative one is joined to the folder of the
    // naming part, for example "worksheets/sheet1.xml" from "xl/workbook.xml" gives
    // "xl/worksheets/sheet1.xml".
    if (!path.empty() && path.front() == '/') {
        path.erase(0, 1);
    } else {
        const size_t slash = sourcePart.rfind('/');
        if (slash != std::string::npos) base = sourcePart.substr(0, slash + 1);
    }
    std::vector<std::string> parts;
    std::string joined = base + path;
    size_t start = 0;
    // Empty pieces and "." are dropped. ".." removes the last piece, or nothing at the top, so
    // "../x.xml" from "xl/workbook.xml" gives "x.xml".
    while (start <= joined.size()) {
        size_t end = joined.find('/', start);
        if (end == std::string::npos) end = joined.size();
        const std::string piece = joined.substr(start, end - start);
        if (piece == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!piece.empty() && piece != ".") {
            parts.push_back(piece);
        }
        start = end + 1;
    }
    std::string out;
    for (const std::string& p : parts) out += (out.empty() ? "" : "/") + p;
    return out;
}

std::string RelsPartOf(const std::string& part)
{
    const size_t slash = part.rfind('/');
    // For example "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels".
    if (slash == std::string::npos) return "_rels/" + part + ".rels";
    return part.substr(0, slash + 1) + "_rels/" + part.substr(slash + 1) + ".rels";
}

bool EndsWith(std::string_view s, std::string_view suffix)
{
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

struct Relationship {
    std::string type;     // the last piece of the type URI: "worksheet", "sharedStrings" ...
    std::string target;   // zip entry name
};

class XlsxBook : public TWorkbookReader::Book {
public:
    XlsxBook(const std::string& fileName, const TWorkbookLimits& limits) : limits_(limits)
    {
        int error = 0;
        zip_ = zip_open(fileName.c_str(), ZIP_RDONLY, &error);
        if (!zip_) {
            zip_error_t e;
            zip_error_init_with_code(&e, error);
            std::string why = zip_error_strerror(&e);
            zip_error_fini(&e);
            Fail("cannot open " + fileName + " as a workbook: " + why);
        }
        try {
            Open();
        } catch (...) {
            zip_discard(zip_);
            throw;
        }
    }
    ~XlsxBook() override { zip_discard(zip_); }

    TSheetCells Read(size_t index) override
    {
        LoadShared();
        // at() throws for an index past the sheets. ReadSheet passes only indices it found in
        // names.
        std::string xml = ReadPart(sheetParts_.at(index), true);
        pugi::xml_document doc;
        Parse(doc, xml, sheetParts_[index]);
        SheetBuilder builder(limits_);
        const pugi::xml_node data = Child(doc.document_element(), "sheetData");
        // The first row without a number becomes row 0.
        int row = -1;   // rows and cells without a reference follow the one before
        for (pugi::xml_node r = data.first_child(); r; r = r.next_sibling()) {
            if (r.type() != pugi::node_element || LocalName(r.name()) != "row") continue;
            const pugi::xml_attribute rowNumber = Attr(r, "r");
            // The "r" attribute is 1-based and converted to a 0-based row.
            row = rowNumber ? Number(rowNumber.value(), 1, kMaxRows, "row number") - 1 : row + 1;
            if (row >= kMaxRows) Fail("row beyond the last row of a sheet");
            int column = -1;
            for (pugi::xml_node c = r.first_child(); c; c = c.next_sibling()) {
                if (c.type() != pugi::node_element || LocalName(c.name()) != "c") continue;
                int cellRow = row;
                if (const pugi::xml_attribute ref = Attr(c, "r")) {
                    // The cell's own reference sets both its row and the running column; the next
                    // unreferenced cell continues from that column.
                    CellRef(ref.value(), cellRow, column);
                } else if (++column >= kMaxColumns) {
                    Fail("cell beyond the last column of a sheet");
                }
                builder.Add(cellRow, column, CellText(c));
            }
        }
        return builder.Finish();
    }

private:
    void Open()
    {
        std::string workbook = "xl/workbook.xml";
        // The package's officeDocument relationship names the workbook part; the last one found
        // wins, and the default path is used when there is none.
        for (const auto& [id, rel] : Relationships(""))
            if (rel.type == "officeDocument") workbook = rel.target;
        std::string xml = ReadPart(workbook, true);
        pugi::xml_document doc;
        Parse(doc, xml, workbook);
        const pugi::xml_node root = doc.document_element();
        if (LocalName(root.name()) != "workbook") Fail(workbook + " is no workbook");
        // A missing workbookPr or attribute gives "", which means the 1900 system.
        const std::string_view mode = Attr(Child(root, "workbookPr"), "date1904").value();
        date1904_ = mode == "1" || mode == "true";

        const auto rels = Relationships(workbook);
        for (const auto& [id, rel] : rels) {
            if (rel.type == "sharedStrings") sharedPart_ = rel.target;
            if (rel.type == "styles") stylesPart_ = rel.target;
        }
        for (pugi::xml_node s = Child(Child(root, "sheets"), "sheet"); s; s = s.next_sibling()) {
            // Sheets whose relationship is missing or is not a worksheet are skipped, so names and
            // sheetParts_ stay index for index.
            if (s.type() != pugi::node_element || LocalName(s.name()) != "sheet") continue;
            const auto it = rels.find(Attr(s, "id").value());
            if (it == rels.end() || it->second.type != "worksheet") continue;
            names.push_back(Attr(s, "name").value());
            sheetParts_.push_back(it->second.target);
        }
    }

    // Relationships of a part ("" for the package), by id; a missing rels part has none.
    std::map<std::string, Relationship, std::less<>> Relationships(const std::string& part)
    {
        std::map<std::string, Relationship, std::less<>> out;
        const std::string relsPart = part.empty() ? "_rels/.rels" : RelsPartOf(part);
        std::string xml = ReadPart(relsPart, false);
        // A missing rels part reads as "", and so does an empty one; both mean no relationships.
        if (xml.empty()) return out;
        pugi::xml_document doc;
        Parse(doc, xml, relsPart);
        for (pugi::xml_node r = doc.document_element().first_child(); r; r = r.next_sibling()) {
            if (r.type() != pugi::node_element || LocalName(r.name()) != "Relationship") continue;
            // External targets are not zip entries and are never read.
            if (std::string_view(Attr(r, "TargetMode").value()) == "External") continue;
            std::string_view type = Attr(r, "Type").value();
            const size_t slash = type.rfind('/');
            // Only the text after the last "/" of the Type is kept, for example "worksheet".
            if (slash != std::string_view::npos) type.remove_prefix(slash + 1);
            out[Attr(r, "Id").value()] = {std::string(type), ResolveTarget(part, Attr(r, "Target").value())};
        }
        return out;
    }

    void LoadShared()
    {
        if (sharedLoaded_) return;
        // The flag is set before loading, so the strings and styles are loaded on the first Read
        // only.
        sharedLoaded_ = true;
        if (!sharedPart_.empty()) {
            std::string xml = ReadPart(sharedPart_, false);
            pugi::xml_document doc;
            if (!xml.empty()) Parse(doc, xml, sharedPart_);
            // When the part is empty, doc stays empty and the loop finds no node.
            for (pugi::xml_node si = doc.document_element().first_child(); si; si = si.next_sibling())
                if (si.type() == pugi::node_element && LocalName(si.name()) == "si")
                    shared_.push_back(StringItemText(si));
        }
        if (!stylesPart_.empty()) LoadStyles();
    }

    void LoadStyles()
    {
        std::string xml = ReadPart(stylesPart_, false);
        if (xml.empty()) return;
        pugi::xml_document doc;
        Parse(doc, xml, stylesPart_);
        const pugi::xml_node root = doc.document_element();
        // Custom formats are collected first so that their ids can override the built-in list
        // below.
        std::map<int, bool> custom;   // format id -> shows a date
        for (pugi::xml_node f = Child(Child(root, "numFmts"), "numFmt"); f; f = f.next_sibling())
            if (f.type() == pugi::node_element)
                custom[Attr(f, "numFmtId").as_int(-1)] = IsDateFormatCode(Attr(f, "formatCode").value());
        for (pugi::xml_node xf = Child(Child(root, "cellXfs"), "xf"); xf; xf = xf.next_sibling()) {
            if (xf.type() != pugi::node_element) continue;
            // An xf without numFmtId counts as format 0.
            const int id = Attr(xf, "numFmtId").as_int(0);
            const auto it = custom.find(id);
            // dateStyles_ is indexed by position in cellXfs, which is the number a cell's "s"
            // attribute gives.
            dateStyles_.push_back(it != custom.end() ? it->second : IsDateFormatId(id));
        }
    }

    std::string CellText(pugi::xml_node c) const
    {
        const std::string_view type = Attr(c, "t").value();
        // The "t" attribute selects how the value is read; without one the cell holds a number.
        if (type == "inlineStr") return StringItemText(Child(c, "is"));
        const std::string_view v = Child(c, "v").text().get();
        if (type == "s") {
            // The index must be a whole number below the count of shared strings, or the read
            // fails.
            const int index = Number(v, 0, INT32_MAX, "shared string index");
            if (static_cast<size_t>(index) >= shared_.size()) Fail("shared string " + std::string(v) + " missing");
            return shared_[index];
        }
        if (type == "str" || type == "e") return DecodeEscapes(v);
        // Only "1", after trimming, gives "True"; any other value gives "False".
        if (type == "b") return TrimBlanks(v) == "1" ? "True" : "False";
        if (type == "d") {
            TDateTime dt = 0;
            try {
                dt = ParseAnyDateTime(TrimBlanks(v));
            } catch (const EConvertError&) {
                return std::string(v);
            }
            // A date that does not parse, or one before 0, keeps the text as written.
            return dt >= 0 ? MomentText(dt, false) : std::string(v);
        }
        double number = 0;
        // Text that is not a finite number is kept as written.
        if (!ParseDouble(v, number) || !std::isfinite(number)) return std::string(v);
        const size_t style = Attr(c, "s").as_uint(0);
        // A style index beyond cellXfs is shown as a plain number.
        if (style < dateStyles_.size() && dateStyles_[style]) return SerialText(number, date1904_);
        return NumberText(number);
    }

    // "B3": column 1, row 2.
    static void CellRef(std::string_view ref, int& row, int& column)
    {
        size_t i = 0;
        int col = 0;
        while (i < ref.size() && ((ref[i] >= 'A' && ref[i] <= 'Z') || (ref[i] >= 'a' && ref[i] <= 'z'))) {
            // Letters are read case-insensitively, in base 26 with A as 1. "AA10" gives column 26,
            // row 9, and a column past 16384 fails at once.
            col = col * 26 + (LowerAscii(ref[i]) - 'a' + 1);
            if (col > kMaxColumns) Fail("bad cell reference " + std::string(ref));
            ++i;
        }
        if (col == 0) Fail("bad cell reference " + std::string(ref));
        column = col - 1;
        row = Number(ref.substr(i), 1, kMaxRows, "cell reference") - 1;
    }

    static int Number(std::string_view text, int low, int high, const char* what)
    {
        const std::string_view t = TrimBlanks(text);
        int v = 0;
        // The whole trimmed text must be a decimal number between low and high; the text is quoted
        // as given in the error.
        auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
        if (ec != std::errc() || p != t.data() + t.size() || v < low || v > high)
            Fail(std::string("bad ") + what + " '" + std::string(text) + "'");
        return v;
    }

    void Parse(pugi::xml_document& doc, std::string& xml, const std::string& part) const
    {
        // The document is parsed inside the xml buffer, so that buffer must outlive doc.
        // parse_ws_pcdata_single keeps whitespace-only text when it is the only child, so a cell
        // holding " " is kept.
        const pugi::xml_parse_result r =
            doc.load_buffer_inplace(xml.data(), xml.size(), pugi::parse_default | pugi::parse_ws_pcdata_single);
        if (!r) Fail(part + " is not well-formed XML (" + r.description() + ")");
    }

    // An entry unpacked, never beyond the size limit whatever its header claims.
    std::string ReadPart(const std::string& name, bool required) const
    {
        // Part names are matched without regard to case.
        const zip_int64_t index = zip_name_locate(zip_, name.c_str(), ZIP_FL_NOCASE);
        if (index < 0) {
            if (required) Fail("the workbook has no part " + name);
            return {};
        }
        zip_stat_t st;
        zip_stat_init(&st);
        // The header's size gives an early refusal. The loop below still counts the bytes actually
        // unpacked.
        if (zip_stat_index(zip_, index, 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE) && st.size > limits_.MaxPartBytes)
            PartTooLarge(name);
        zip_file_t* f = zip_fopen_index(zip_, index, 0);
        if (!f) Fail("cannot unpack " + name + ": " + zip_strerror(zip_));
        std::string out;
        // The reservation happens only once the header size has passed the limit check.
        if (st.valid & ZIP_STAT_SIZE) out.reserve(static_cast<size_t>(st.size));
        char buffer[1 << 16];
        zip_int64_t n = 0;
        while ((n = zip_fread(f, buffer, sizeof buffer)) > 0) {
            out.append(buffer, static_cast<size_t>(n));
            if (out.size() > limits_.MaxPartBytes) {
                // The file is closed before the error is thrown.
                zip_fclose(f);
                PartTooLarge(name);
            }
        }
        // The error text is read before zip_fclose, since f is invalid afterwards.
        const std::string why = n < 0 ? zip_file_strerror(f) : "";
        zip_fclose(f);
        if (n < 0) Fail("cannot unpack " + name + ": " + why);
        return out;
    }

    [[noreturn]] void PartTooLarge(const std::string& name) const
    {
        Fail(name + " unpacks to more than " + std::to_string(limits_.MaxPartBytes) + " bytes");
    }

    const TWorkbookLimits limits_;
    zip_t* zip_ = nullptr;
    std::vector<std::string> sheetParts_;
    std::string sharedPart_, stylesPart_;
    bool date1904_ = false;
    bool sharedLoaded_ = false;
    std::vector<std::string> shared_;
    std::vector<bool> dateStyles_;   // by cell style index
};

// ---------------------------------------------------------------- .xls

// freexl is not safe on every hostile file (a damaged one can corrupt its memory), so it runs in a child
// process that writes what it read to a pipe: a file that kills or hangs the child is refused like any
// unreadable workbook, and the program itself never runs the library. The pipe carries records of
// 32-bit little-endian numbers and length-prefixed texts.
constexpr unsigned kXlsSeconds = 60;
// Each answer starts with one tag byte: the names, a sheet's cells, a sheet that was not read, or
// a failure of the whole file.
constexpr char kNames = 'N', kSheet = 'S', kSheetError = 'X', kError = 'E';

class PipeWriter {
public:
    explicit PipeWriter(int fd) : fd_(fd) {}
    ~PipeWriter() { Flush(); }
    void Byte(char c) { buffer_ += c; }
    void Number(uint32_t v)
    {
        // The least significant byte comes first, so 258 is sent as 02 01 00 00.
        for (int i = 0; i < 4; ++i) buffer_ += static_cast<char>((v >> (8 * i)) & 0xFF);
    }
    void Text(std::string_view t)
    {
        Number(static_cast<uint32_t>(t.size()));
        buffer_ += t;
        // Only Text flushes, once the buffer passes 64 KiB; the rest goes out in the destructor.
        if (buffer_.size() > (1 << 16)) Flush();
    }
    void Flush()
    {
        size_t done = 0;
        while (done < buffer_.size()) {
            const ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
            // On a failed write the unsent rest is dropped. The parent then finds the answer cut
            // short.
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        buffer_.clear();
    }

private:
    int fd_;
    std::string buffer_;
};

class PipeReader {
public:
    explicit PipeReader(std::string_view data) : data_(data) {}
    bool AtEnd() const { return at_ == data_.size(); }
    char Byte()
    {
        Need(1);
        return data_[at_++];
    }
    uint32_t Number()
    {
        Need(4);
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<unsigned char>(data_[at_++])) << (8 * i);
        return v;
    }
    std::string Text()
    {
        const uint32_t n = Number();
        Need(n);
        std::string t(data_.substr(at_, n));
        at_ += n;
        return t;
    }

private:
    void Need(size_t n)
    {
        // at_ never passes data_.size(), so the subtraction cannot wrap.
        if (data_.size() - at_ < n) Fail("the .xls reader stopped in the middle of its answer");
    }
    std::string_view data_;
    size_t at_ = 0;
};

std::string XlsCellText(const FreeXL_CellValue& cell)
{
    switch (cell.type) {
        case FREEXL_CELL_INT: return std::to_string(cell.value.int_value);
        case FREEXL_CELL_DOUBLE:
            // An infinite or NaN value gives "", and the caller drops it.
            return std::isfinite(cell.value.double_value) ? NumberText(cell.value.double_value) : "";
        case FREEXL_CELL_TEXT:
        case FREEXL_CELL_SST_TEXT:
        case FREEXL_CELL_DATE:
        case FREEXL_CELL_TIME: return cell.value.text_value ? cell.value.text_value : "";
        case FREEXL_CELL_DATETIME: {
            std::string text = cell.value.text_value ? cell.value.text_value : "";
            // A date-time ending in " 00:00:00" loses those nine characters and shows only its
            // date.
            if (EndsWith(text, " 00:00:00")) text.resize(text.size() - 9);
            return text;
        }
        default: return {};
    }
}

// The child's side: every sheet's name, then every sheet's cells that hold text (or why it was not read).
void ReadXlsInto(PipeWriter& out, const std::string& fileName, const TWorkbookLimits& limits)
{
    const void* handle = nullptr;
    const int rc = freexl_open(fileName.c_str(), &handle);
    if (rc != FREEXL_OK) {
        // The handle is closed even when opening failed.
        freexl_close(handle);
        out.Byte(kError);
        out.Text("cannot read " + fileName + " as a workbook (" + std::to_string(rc) + ")");
        return;
    }
    unsigned int count = 0;
    freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &count);
    std::vector<std::string> names;
    // The cap matches the unsigned short index that freexl takes.
    for (unsigned int i = 0; i < count && i < 0xFFFF; ++i) {
        const char* name = nullptr;
        // The first name that cannot be read ends the list, so later sheets are not reported.
        if (freexl_get_worksheet_name(handle, static_cast<unsigned short>(i), &name) != FREEXL_OK) break;
        names.push_back(name ? name : "");
    }
    out.Byte(kNames);
    out.Number(static_cast<uint32_t>(names.size()));
    for (const std::string& n : names) out.Text(n);
    for (size_t i = 0; i < names.size(); ++i) {
        unsigned int rows = 0;
        unsigned short columns = 0;
        if (freexl_select_active_worksheet(handle, static_cast<unsigned short>(i)) != FREEXL_OK ||
            freexl_worksheet_dimensions(handle, &rows, &columns) != FREEXL_OK) {
            out.Byte(kSheetError);
            out.Text("cannot read sheet " + names[i]);
            continue;
        }
        // The full sheet size is checked before any cell is read.
        if (static_cast<uint64_t>(rows) * columns > limits.MaxCells) {
            out.Byte(kSheetError);
            out.Text("the sheet has more than " + std::to_string(limits.MaxCells) + " cells");
            continue;
        }
        out.Byte(kSheet);
        for (unsigned int r = 0; r < rows; ++r)
            for (unsigned short c = 0; c < columns; ++c) {
                FreeXL_CellValue cell;
                if (freexl_get_cell_value(handle, r, c, &cell) != FREEXL_OK) continue;
                const std::string text = XlsCellText(cell);
                if (text.empty()) continue;
                out.Number(r);
                out.Number(c);
                out.Text(text);
            }
        // UINT32_MAX can never be a row here, because rows stay below the sheet size that passed
        // the limit check.
        out.Number(UINT32_MAX);   // end of the sheet
    }
    freexl_close(handle);
}

class XlsBook : public TWorkbookReader::Book {
public:
    XlsBook(const std::string& fileName, const TWorkbookLimits& limits) : limits_(limits)
    {
        struct stat st {};
        if (::stat(fileName.c_str(), &st) != 0) Fail("cannot open " + fileName);
        // The file size is bounded before any child is started.
        if (static_cast<uint64_t>(st.st_size) > limits_.MaxPartBytes)
            Fail(fileName + " is larger than " + std::to_string(limits_.MaxPartBytes) + " bytes");
        Parse(RunChild(fileName));
    }

    TSheetCells Read(size_t index) override
    {
        // at() throws for an index past the sheets. A sheet that failed in the child raises its
        // own message only when it is read.
        if (!errors_.at(index).empty()) Fail(errors_[index]);
        SheetBuilder builder(limits_);
        // The texts are moved out and the cells cleared, which frees the memory once the sheet is
        // built.
        for (Cell& c : cells_[index]) builder.Add(static_cast<int>(c.row), static_cast<int>(c.column), std::move(c.text));
        cells_[index].clear();
        return builder.Finish();
    }

private:
    struct Cell {
        uint32_t row, column;
        std::string text;
    };

    std::string RunChild(const std::string& fileName)
    {
        int fds[2];
        if (::pipe(fds) != 0) Fail("cannot start the .xls reader");
        const pid_t pid = ::fork();
        if (pid < 0) {
            ::close(fds[0]);
            ::close(fds[1]);
            Fail("cannot start the .xls reader");
        }
        // In the child, SIGALRM is reset to its default and an alarm is set, so a hang past
        // kXlsSeconds kills the child. Exceptions are swallowed, the writer flushes when it leaves
        // scope, and _exit skips the parent's exit handlers.
        if (pid == 0) {
            ::close(fds[0]);
            ::signal(SIGALRM, SIG_DFL);
            ::alarm(kXlsSeconds);
            try {
                PipeWriter out(fds[1]);
                ReadXlsInto(out, fileName, limits_);
            } catch (...) {
            }
            ::_exit(0);
        }
        ::close(fds[1]);
        // Far more than a sheet within the limits can say; a child that talks on is stopped.
        const uint64_t cap = 4 * limits_.MaxPartBytes + 64 * limits_.MaxCells;
        std::string data;
        char buffer[1 << 16];
        bool tooMuch = false;
        for (;;) {
            const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
            // EINTR is retried; a read of 0 means the child closed its end.
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            data.append(buffer, static_cast<size_t>(n));
            if (data.size() > cap) {
                tooMuch = true;
                ::kill(pid, SIGKILL);
                break;
            }
        }
        ::close(fds[0]);
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        if (tooMuch) Fail(fileName + " holds more text than a workbook within the limits");
        // A child killed by the alarm or a signal, or one that exits with a non-zero status, is
        // refused here. The child's own read errors come back as answers and surface in Parse.
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) Fail("the .xls reader failed on " + fileName);
        return data;
    }

    void Parse(const std::string& data)
    {
        PipeReader in(data);
        // An empty answer also covers a child that died before it wrote anything.
        if (in.AtEnd()) Fail("the .xls reader gave no answer");
        const char kind = in.Byte();
        if (kind == kError) Fail(in.Text());
        if (kind != kNames) Fail("the .xls reader gave a bad answer");
        const uint32_t count = in.Number();
        for (uint32_t i = 0; i < count; ++i) names.push_back(in.Text());
        for (uint32_t i = 0; i < count; ++i) {
            cells_.emplace_back();
            errors_.emplace_back();
            // When the answer ends before a sheet's record, that sheet gets an error and the rest
            // of the workbook stays usable.
            const char sheet = in.AtEnd() ? kSheetError : in.Byte();
            if (sheet != kSheet) {
                errors_.back() = sheet == kSheetError && !in.AtEnd() ? in.Text() : "cannot read sheet " + names[i];
                continue;
            }
            for (uint32_t row = in.Number(); row != UINT32_MAX; row = in.Number()) {
                const uint32_t column = in.Number();
                // The bounds are checked again because the child's answer is not taken on trust,
                // and rows are later cast to int.
                if (row >= static_cast<uint32_t>(kMaxRows) || column >= static_cast<uint32_t>(kMaxColumns))
                    Fail("the .xls reader gave a bad answer");
                cells_.back().push_back({row, column, in.Text()});
            }
        }
    }

    const TWorkbookLimits limits_;
    std::vector<std::vector<Cell>> cells_;   // by sheet
    std::vector<std::string> errors_;       // by sheet; "" when it was read
};

}  // namespace

// ---------------------------------------------------------------- the reader

std::string TWorkbookReader::KindOf(const std::string& fileName)
{
    const size_t dot = fileName.rfind('.');
    const size_t slash = fileName.rfind('/');
    // The extension is taken after the last dot, and only when that dot lies after the last slash.
    // "/a.xls/data" gives "", while "data.XLSX" gives ".xlsx".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    const std::string ext = LowerAscii(std::string_view(fileName).substr(dot));
    return ext == ".xlsx" || ext == ".xls" ? ext : std::string();
}

TWorkbookReader::TWorkbookReader(const std::string& fileName, const TWorkbookLimits& limits)
{
    const std::string kind = KindOf(fileName);
    // Only the two known extensions pick a Book; any other name fails before the file is opened.
    if (kind == ".xlsx")
        book_ = std::make_unique<XlsxBook>(fileName, limits);
    else if (kind == ".xls")
        book_ = std::make_unique<XlsBook>(fileName, limits);
    else
        Fail(fileName + " is no .xls or .xlsx workbook");
}

TWorkbookReader::~TWorkbookReader() = default;

const std::vector<std::string>& TWorkbookReader::SheetNames() const
{
    return book_->names;
}

TSheetCells TWorkbookReader::ReadSheet(const std::string& sheetName)
{
    const auto& names = book_->names;
    // With duplicate names, the first sheet that matches is read.
    const auto it = std::find(names.begin(), names.end(), sheetName);
    if (it == names.end()) Fail("the workbook has no sheet " + sheetName);
    return book_->Read(static_cast<size_t>(it - names.begin()));
}
