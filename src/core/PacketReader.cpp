#include "core/PacketReader.h"

#include <pugixml.hpp>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <exception>
#include <limits>
#include <map>

#include "core/Codec.h"
#include "core/DataSetImpl.h"
#include "core/PacketFormat.h"
#include "core/TextUtil.h"

namespace {

// Rows are parsed in pieces of about this size so the XML tree never holds the whole packet.
constexpr size_t kChunkBytes = 1 << 20;
constexpr unsigned kParseFlags = pugi::parse_escapes | pugi::parse_fragment;
// The row scanner makes the slots of this many rows at a time, not one by one.
constexpr uint32_t kSlotBatch = 4096;

[[noreturn]] void Fail(const std::string& what) { throw EPacketError("Invalid data packet: " + what); }

pugi::xml_attribute Attr(const pugi::xml_node& n, std::string_view name)
{
    for (pugi::xml_attribute a : n.attributes())
        if (EqualsNoCase(a.name(), name)) return a;
    return {};
}

pugi::xml_node Child(const pugi::xml_node& n, std::string_view name)
{
    for (pugi::xml_node c : n.children())
        if (c.type() == pugi::node_element && EqualsNoCase(c.name(), name)) return c;
    return {};
}

bool AttrTrue(const pugi::xml_node& n, std::string_view name)
{
    std::string_view v = TrimBlanks(Attr(n, name).value());
    return EqualsNoCase(v, "true") || v == "1";
}

int AttrInt(const pugi::xml_node& n, std::string_view name, const std::string& field)
{
    pugi::xml_attribute a = Attr(n, name);
    if (!a) return 0;
    std::string_view v = TrimBlanks(a.value());
    int out = 0;
    auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), out);
    if (ec != std::errc() || p != v.data() + v.size() || out < 0)
        Fail("bad " + std::string(name) + " '" + std::string(a.value()) + "' of field '" + field + "'");
    return out;
}

std::string XmlError(const pugi::xml_parse_result& r, size_t base)
{
    return std::string("not well-formed XML (") + r.description() + ") at offset " +
           std::to_string(base + static_cast<size_t>(r.offset));
}

// ---- value texts of the packet

bool ReadDigits(std::string_view s, size_t& p, int n, int& out)
{
    out = 0;
    for (int i = 0; i < n; ++i, ++p) {
        if (p >= s.size() || s[p] < '0' || s[p] > '9') return false;
        out = out * 10 + (s[p] - '0');
    }
    return true;
}

// "yyyymmdd"
bool ReadDate(std::string_view s, size_t& p, TDateTime& out)
{
    int y, m, d;
    return ReadDigits(s, p, 4, y) && ReadDigits(s, p, 2, m) && ReadDigits(s, p, 2, d) && y >= 1 &&
           TryEncodeDate(y, m, d, out);
}

// "hh:mm:ss" with the milliseconds appended ("10:20:30000"); the milliseconds may be missing.
bool ReadTime(std::string_view s, size_t& p, TDateTime& out)
{
    int h, n, sec, ms = 0;
    if (!ReadDigits(s, p, 2, h) || p >= s.size() || s[p++] != ':' || !ReadDigits(s, p, 2, n) || p >= s.size() ||
        s[p++] != ':' || !ReadDigits(s, p, 2, sec))
        return false;
    if (p < s.size() && s[p] == '.') ++p;
    if (p < s.size() && !ReadDigits(s, p, 3, ms)) return false;
    if (h > 23 || n > 59 || sec > 59) return false;
    out = EncodeTime(h, n, sec, ms);
    return true;
}

bool ParseDateTimeText(FieldType type, std::string_view s, TDateTime& out)
{
    size_t p = 0;
    TDateTime date = 0, time = 0;
    bool ok = false;
    if (type == FieldType::Date) {
        ok = ReadDate(s, p, date);
    } else if (type == FieldType::Time) {
        ok = ReadTime(s, p, time);
    } else {
        ok = ReadDate(s, p, date);
        if (ok && p < s.size()) ok = (s[p] == 'T' || s[p] == 't' || s[p] == ' ') && ReadTime(s, ++p, time);
    }
    if (ok && p == s.size()) {
        out = date < 0 ? date - time : date + time;
        return true;
    }
    // Wild packets sometimes carry the other common forms.
    try {
        out = ParseAnyDateTime(s);
        if (type == FieldType::Date) out = DateOf(out);
        return true;
    } catch (const EConvertError&) {
        return false;
    }
}

bool ParseBool(std::string_view s, bool& out)
{
    s = TrimBlanks(s);
    if (EqualsNoCase(s, "true") || s == "1") { out = true; return true; }
    if (EqualsNoCase(s, "false") || s == "0") { out = false; return true; }
    return false;
}

bool IsXmlBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The bytes that end a run of plain text in an attribute value for the row scanner.
constexpr std::array<bool, 256> MakeValueStops()
{
    std::array<bool, 256> t{};
    t['"'] = t['&'] = t['<'] = t[0] = true;
    return t;
}
constexpr auto kValueStop = MakeValueStops();

// The character a reference (between '&' and ';') stands for, as the XML reader decodes it; only the named
// ones and ASCII characters, so that one reference is one byte.
bool ReferenceChar(std::string_view name, char& out)
{
    static constexpr std::pair<std::string_view, char> kNamed[] = {
        {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
    for (const auto& [n, c] : kNamed)
        if (name == n) {
            out = c;
            return true;
        }
    if (name.size() < 2 || name[0] != '#') return false;
    const bool hex = name[1] == 'x';
    const std::string_view digits = name.substr(hex ? 2 : 1);
    unsigned code = 0;
    const auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), code, hex ? 16 : 10);
    if (digits.empty() || ec != std::errc() || p != digits.data() + digits.size() || code == 0 || code > 127)
        return false;
    out = static_cast<char>(code);
    return true;
}

class Loader {
public:
    using PieceSink = std::function<void(const TPacketPiece&)>;
    Loader(std::string_view xml, TableData& t, const PieceSink* onPiece = nullptr,
           TRowReading rowReading = TRowReading::Scan)
        : xml_(xml), t_(t), onPiece_(onPiece), rowReading_(rowReading) {}
    // The rows are parsed in the text's own buffer, which the caller gives up.
    Loader(std::string& xml, TableData& t) : xml_(xml), t_(t), onPiece_(nullptr), inPlace_(true) {}
    bool Scanned() const { return scanned_; }

    // false: streaming was asked for a packet that is not a plain list of rows
    bool Run()
    {
        if (xml_.size() >= 3 && static_cast<unsigned char>(xml_[0]) == 0xEF &&
            static_cast<unsigned char>(xml_[1]) == 0xBB && static_cast<unsigned char>(xml_[2]) == 0xBF)
            xml_.remove_prefix(3);
        if (TrimBlanks(xml_).empty()) {
            if (onPiece_) return false;
            Fail("the text is empty");
        }

        size_t rowsBegin = 0, rowsEnd = 0;
        std::string skeleton = Skeleton(rowsBegin, rowsEnd);
        ReadMetadata(skeleton);
        if (onPiece_) {
            if (!log_.empty() || xml_.substr(rowsBegin, rowsEnd - rowsBegin).find("RowState") != std::string_view::npos)
                return false;
            if (rowsEnd > rowsBegin) ReadRows(rowsBegin, rowsEnd);
            return true;
        }
        if (rowsEnd > rowsBegin) {
            scanned_ = rowReading_ == TRowReading::Scan && ScanRows(rowsBegin, rowsEnd);
            if (!scanned_) ReadRows(rowsBegin, rowsEnd);
        }
        BuildRows();
        for (Column& c : t_.cols) c.ShrinkToFit();
        return true;
    }

private:
    // The packet with the rows cut out ("<ROWDATA/>" in their place), for the metadata; the rows'
    // span is returned so they can be parsed piece by piece.
    std::string Skeleton(size_t& rowsBegin, size_t& rowsEnd)
    {
        size_t open = FindTag(0, "<ROWDATA");
        if (open == std::string_view::npos) return std::string(xml_);
        size_t gt = xml_.find('>', open);
        if (gt == std::string_view::npos) Fail("unterminated ROWDATA element");
        if (xml_[gt - 1] == '/') return std::string(xml_);
        size_t close = xml_.rfind("</ROWDATA");
        if (close == std::string_view::npos || close < gt) {
            close = RFindNoCase("</rowdata");
            if (close == std::string_view::npos || close < gt) Fail("ROWDATA is not closed");
        }
        size_t closeEnd = xml_.find('>', close);
        if (closeEnd == std::string_view::npos) Fail("ROWDATA is not closed");
        rowsBegin = gt + 1;
        rowsEnd = close;
        std::string s;
        s.reserve(open + (xml_.size() - closeEnd) + 16);
        s.append(xml_.substr(0, open));
        s += "<ROWDATA/>";
        s.append(xml_.substr(closeEnd + 1));
        return s;
    }

    size_t FindTag(size_t from, std::string_view tag) const
    {
        std::string lower = LowerAscii(tag);
        for (size_t p = xml_.find('<', from); p != std::string_view::npos; p = xml_.find('<', p + 1)) {
            if (!StartsWithNoCase(xml_.substr(p), tag)) continue;
            size_t after = p + tag.size();
            if (after < xml_.size() && (xml_[after] == '>' || xml_[after] == '/' || IsBlankChar(xml_[after])))
                return p;
        }
        return std::string_view::npos;
    }

    size_t RFindNoCase(std::string_view what) const
    {
        for (size_t p = xml_.size(); p-- > 0;)
            if (StartsWithNoCase(xml_.substr(p), what)) return p;
        return std::string_view::npos;
    }

    void ReadMetadata(const std::string& skeleton)
    {
        pugi::xml_document doc;
        pugi::xml_parse_result r = doc.load_buffer(skeleton.data(), skeleton.size(), pugi::parse_escapes,
                                                   pugi::encoding_utf8);
        if (!r) Fail(XmlError(r, 0));
        ReadMetadata(doc.document_element());
    }

public:
    // The packet's definitions from its root element (the rows are not in the tree).
    void ReadMetadata(const pugi::xml_node& root)
    {
        if (!root || !EqualsNoCase(root.name(), "DATAPACKET")) Fail("the root element is not DATAPACKET");
        pugi::xml_node meta = Child(root, "METADATA");
        if (!meta) Fail("no METADATA element");
        pugi::xml_node fieldsNode = Child(meta, "FIELDS");
        if (!fieldsNode) Fail("no FIELDS element");

        std::vector<TFieldDef> defs;
        for (pugi::xml_node f : fieldsNode.children()) {
            if (f.type() != pugi::node_element || !EqualsNoCase(f.name(), "FIELD")) continue;
            TFieldDef d;
            d.Name = Attr(f, "attrname").value();
            if (d.Name.empty()) Fail("a FIELD has no attrname");
            if (!IsPacketFieldName(d.Name)) Fail("invalid field name '" + d.Name + "'");
            for (const TFieldDef& other : defs)
                if (EqualsNoCase(other.Name, d.Name)) Fail("duplicate field '" + d.Name + "'");
            std::string_view type = Attr(f, "fieldtype").value();
            std::string_view sub = Attr(f, "SUBTYPE").value();
            d.DataType = FieldTypeOfPacket(TrimBlanks(type), TrimBlanks(sub));
            if (d.DataType == FieldType::Unknown)
                Fail("unknown field type '" + std::string(type) + "' of field '" + d.Name + "'");
            d.Size = AttrInt(f, "WIDTH", d.Name);
            d.Decimals = AttrInt(f, "DECIMALS", d.Name);
            if (d.DataType == FieldType::BCD || d.DataType == FieldType::FMTBcd) d.Precision = d.Size;
            d.Required = AttrTrue(f, "required");
            d.ReadOnly = AttrTrue(f, "readonly");
            defs.push_back(std::move(d));
        }
        t_.Build(std::move(defs));
        hasRowStateField_ = t_.FieldIndex("RowState") >= 0 && t_.defs[t_.FieldIndex("RowState")].Name == "RowState";

        pugi::xml_node params = Child(meta, "PARAMS");
        std::string_view log = Attr(params, "CHANGE_LOG").value();
        ReadChangeLog(log);
        std::string_view autoInc = TrimBlanks(Attr(params, "AUTOINCVALUE").value());
        if (!autoInc.empty()) {
            int64_t v = 0;
            auto [p, ec] = std::from_chars(autoInc.data(), autoInc.data() + autoInc.size(), v);
            if (ec != std::errc() || p != autoInc.data() + autoInc.size()) Fail("bad AUTOINCVALUE '" + std::string(autoInc) + "'");
            t_.autoIncNext = v;
        }
    }

    // ---- reading a packet whose text arrives piece by piece (TPacketStream)

    // The text the offsets below address, and where it stands in the whole packet text.
    void SetText(std::string_view xml, size_t offset)
    {
        xml_ = xml;
        offset_ = offset;
        streaming_ = true;
    }

    // The rows between begin and end of the text, after those read before: by the row scanner where it can,
    // else by the XML reader.
    void ReadMoreRows(size_t begin, size_t end)
    {
        const bool scanned = rowReading_ == TRowReading::Scan && ScanRows(begin, end);
        if (!scanned) ReadRows(begin, end);
    }

    // Sizes the columns for a whole of `total` bytes of rows from the `done` bytes read.
    void ReserveFor(size_t total, size_t done)
    {
        if (total > done && done > 0 && !states_.empty()) ReserveRest(total, done);
    }

    void FinishRows()
    {
        BuildRows();
        for (Column& c : t_.cols) c.ShrinkToFit();
    }

private:
    void ReadChangeLog(std::string_view s)
    {
        std::vector<int64_t> nums;
        size_t p = 0;
        while (p < s.size()) {
            if (IsBlankChar(s[p])) { ++p; continue; }
            int64_t v = 0;
            auto [q, ec] = std::from_chars(s.data() + p, s.data() + s.size(), v);
            if (ec != std::errc() || v < 0 || v > std::numeric_limits<int32_t>::max())
                Fail("bad CHANGE_LOG '" + std::string(s) + "'");
            nums.push_back(v);
            p = static_cast<size_t>(q - s.data());
        }
        if (nums.size() % 3 != 0) Fail("bad CHANGE_LOG '" + std::string(s) + "'");
        for (size_t i = 0; i < nums.size(); i += 3)
            log_.push_back({static_cast<int>(nums[i]), static_cast<int>(nums[i + 1]), static_cast<int>(nums[i + 2])});
    }

    // ---- rows

    void ReadRows(size_t begin, size_t end)
    {
        std::string_view region = xml_.substr(begin, end - begin);
        // Comments, CDATA or processing instructions could hide a "<ROW": then one piece.
        bool plain = region.find("<!") == std::string_view::npos && region.find("<?") == std::string_view::npos;
        size_t pos = 0;
        bool reserved = false;
        while (pos < region.size()) {
            size_t cut = plain ? NextCut(region, pos + kChunkBytes) : region.size();
            ParseChunk(region.substr(pos, cut - pos), begin + pos);
            if (onPiece_) {
                HandOverPiece();
                pos = cut;
                continue;
            }
            if (!streaming_ && !reserved && cut < region.size() && states_.size() > 0) {
                ReserveRest(region.size(), cut);
                reserved = true;
            }
            pos = cut;
        }
    }

    // Sizes the columns (rows and texts) from the rows read out of the first `done` bytes of `total` so they
    // grow once, not by doubling: a reply's texts of tens of megabytes are then not copied as they come.
    void ReserveRest(size_t total, size_t done)
    {
        const double scale = static_cast<double>(total) / static_cast<double>(done) * 1.02;
        const size_t rows = static_cast<size_t>(static_cast<double>(states_.size()) * scale) + 16;
        for (Column& c : t_.cols)
            c.Reserve(rows, std::min(static_cast<size_t>(static_cast<double>(c.TextBytes()) * scale), total));
        states_.reserve(rows);
    }

    // ---- rows in the form our own writers give them

    // Reads the rows straight from the text where they have the form our writers give them: "<ROW", the
    // non-null fields in field order as ' name="value"', "/>", blanks between rows; in a value no '<' and no
    // reference but &amp; &lt; &gt; &quot; &apos; and those of ASCII characters. The cells are those the XML
    // reader makes of the same rows, without a tree or a text per attribute. False at the first thing of
    // another form or at a value the XML reader would refuse: the rows read so far are then dropped, for the
    // XML reader to read the whole region again (and name any fault as it does).
    bool ScanRows(size_t begin, size_t end)
    {
        const size_t keep = states_.size();
        std::vector<size_t> textBytes;
        for (const Column& c : t_.cols) textBytes.push_back(c.TextBytes());
        try {
            if (ScanRowsUntilStrange(begin, end)) return true;
        } catch (const EPacketError&) {
        }
        for (size_t f = 0; f < t_.cols.size(); ++f) t_.cols[f].DropFrom(keep, textBytes[f]);
        t_.slotCount = static_cast<uint32_t>(keep);
        states_.resize(keep);
        return false;
    }

    bool ScanRowsUntilStrange(size_t begin, size_t end)
    {
        const char* const first = xml_.data() + begin;
        const char* const stop = xml_.data() + end;
        std::vector<std::string> marks;   // ' name="' of each field
        for (const TFieldDef& d : t_.defs) marks.push_back(" " + d.Name + "=\"");
        const size_t fields = marks.size();
        bool reserved = false;
        const char* p = first;
        for (;;) {
            while (p != stop && IsXmlBlank(*p)) ++p;
            if (p == stop) {
                t_.ResizeSlots(static_cast<uint32_t>(states_.size()));
                return true;
            }
            if (!streaming_ && !reserved && static_cast<size_t>(p - first) >= kChunkBytes) {
                ReserveRest(end - begin, static_cast<size_t>(p - first));
                reserved = true;
            }
            if (stop - p < 6 || std::memcmp(p, "<ROW", 4) != 0) return false;
            p += 4;
            const uint32_t slot = static_cast<uint32_t>(states_.size());
            if (slot == t_.slotCount) t_.ResizeSlots(slot + kSlotBatch);
            size_t next = 0;
            for (;;) {
                if (p == stop) return false;
                if (*p == '/') {
                    if (stop - p < 2 || p[1] != '>') return false;
                    p += 2;
                    break;
                }
                size_t f = next;
                while (f < fields && !(static_cast<size_t>(stop - p) > marks[f].size() &&
                                       std::memcmp(p, marks[f].data(), marks[f].size()) == 0))
                    ++f;
                if (f == fields) return false;
                p += marks[f].size();
                const char* q = p;
                while (q != stop && !kValueStop[static_cast<unsigned char>(*q)]) ++q;
                if (q == stop) return false;
                if (*q == '"') {
                    ReadCell(static_cast<int>(f), slot, std::string_view(p, static_cast<size_t>(q - p)));
                    p = q + 1;
                } else if (*q == '&') {
                    if (!Unescape(p, q, stop)) return false;
                    ReadCell(static_cast<int>(f), slot, scratch_);
                } else {
                    return false;
                }
                next = f + 1;
            }
            states_.push_back(0);
        }
    }

    // The value from p, whose first reference is at q, into scratch_; p then just after its closing quote.
    bool Unescape(const char*& p, const char* q, const char* stop)
    {
        scratch_.clear();
        for (;;) {
            scratch_.append(p, static_cast<size_t>(q - p));
            if (*q == '"') {
                p = q + 1;
                return true;
            }
            if (*q != '&') return false;
            const size_t room = std::min<size_t>(8, static_cast<size_t>(stop - q - 1));
            const void* semi = std::memchr(q + 1, ';', room);
            if (!semi) return false;
            char c = 0;
            if (!ReferenceChar(std::string_view(q + 1, static_cast<size_t>(static_cast<const char*>(semi) - q - 1)), c))
                return false;
            scratch_.push_back(c);
            p = q = static_cast<const char*>(semi) + 1;
            while (q != stop && !kValueStop[static_cast<unsigned char>(*q)]) ++q;
            if (q == stop) return false;
        }
    }

public:
    // The start of the first ROW element at or after `from` that follows a closing '>' (so not inside
    // a value); the end of the region when there is none.
    static size_t NextCut(std::string_view region, size_t from)
    {
        while (from < region.size()) {
            size_t p = region.find("<ROW", from);
            if (p == std::string_view::npos) return region.size();
            size_t after = p + 4;
            bool tagEnd = after < region.size() &&
                          (region[after] == '/' || region[after] == '>' || IsBlankChar(region[after]));
            size_t q = p;
            while (q > 0 && IsBlankChar(region[q - 1])) --q;
            if (tagEnd && q > 0 && region[q - 1] == '>') return p;
            from = p + 1;
        }
        return region.size();
    }

private:
    void ParseChunk(std::string_view chunk, size_t base)
    {
        char* text = nullptr;
        if (inPlace_) {
            text = const_cast<char*>(chunk.data());   // a view of the caller's own string, given up to us
        } else {
            buffer_.assign(chunk.begin(), chunk.end());
            text = buffer_.data();
        }
        pugi::xml_parse_result r = doc_.load_buffer_inplace(text, chunk.size(), kParseFlags, pugi::encoding_utf8);
        if (!r) Fail(XmlError(r, offset_ + base));
        for (pugi::xml_node row = doc_.first_child(); row; row = row.next_sibling()) {
            if (row.type() != pugi::node_element) continue;
            if (!EqualsNoCase(row.name(), "ROW")) continue;
            ReadRow(row);
        }
    }

    // The piece's rows are slots 0..n-1 in packet order; the columns start empty again after it.
    void HandOverPiece()
    {
        if (states_.empty()) return;
        (*onPiece_)(TPacketPiece(t_));
        rowsBefore_ += states_.size();
        states_.clear();
        std::vector<TFieldDef> defs = t_.defs;
        t_.Build(std::move(defs));
    }

    int FieldOfAttr(size_t position, const char* name)
    {
        if (position < attrCache_.size()) {
            int f = attrCache_[position];
            if (f >= 0 && t_.defs[f].Name == name) return f;
        } else {
            attrCache_.resize(position + 1, -1);
        }
        int f = t_.FieldIndex(name);
        attrCache_[position] = f;
        return f;
    }

    void ReadRow(const pugi::xml_node& row)
    {
        uint32_t slot = t_.NewSlot();
        int state = 0;
        size_t position = 0;
        for (pugi::xml_attribute a = row.first_attribute(); a; a = a.next_attribute(), ++position) {
            const char* name = a.name();
            if (std::strcmp(name, "RowState") == 0 && !hasRowStateField_) {
                state = ReadRowState(a.value());
                continue;
            }
            int f = FieldOfAttr(position, name);
            if (f < 0) {
                if (EqualsNoCase(name, "RowState")) state = ReadRowState(a.value());
                continue;   // an attribute of no field: ignored, as readers of the format do
            }
            ReadCell(f, slot, a.value());
        }
        states_.push_back(static_cast<uint8_t>(state));
    }

    int ReadRowState(std::string_view v)
    {
        v = TrimBlanks(v);
        int s = 0;
        auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), s);
        if (ec != std::errc() || p != v.data() + v.size() || s < 0 || s > 255)
            Fail("bad RowState '" + std::string(v) + "' in row " + std::to_string(rowsBefore_ + states_.size() + 1));
        return s;
    }

    [[noreturn]] void BadValue(int f, std::string_view text, const char* why = nullptr)
    {
        const TFieldDef& d = t_.defs[f];
        std::string shown(text.substr(0, 60));
        Fail("bad value '" + shown + "' for field '" + d.Name + "' (" + FieldTypeName(d.DataType) + ") in row " +
             std::to_string(rowsBefore_ + states_.size() + 1) + (why ? std::string(": ") + why : std::string()));
    }

    void ReadCell(int f, uint32_t slot, std::string_view s)
    {
        Column& col = t_.cols[f];
        const TFieldDef& def = t_.defs[f];
        CellStore store = col.store();
        if (store == CellStore::Text) {
            col.SetText(slot, s);
            return;
        }
        if (store == CellStore::Bytes) {
            try {
                col.SetText(slot, Base64Decode(s));
            } catch (const EConvertError& e) {
                BadValue(f, s, e.what());
            }
            return;
        }
        if (TrimBlanks(s).empty()) return;   // an empty text of a non-text field reads as null
        switch (store) {
            case CellStore::Int: {
                std::string_view v = TrimBlanks(s);
                if (!v.empty() && v.front() == '+') v.remove_prefix(1);
                int64_t i = 0;
                auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), i);
                if (ec != std::errc() || p != v.data() + v.size()) BadValue(f, s);
                if (!IntInRange(def.DataType, i)) BadValue(f, s, "out of range");
                col.SetInt(slot, i);
                break;
            }
            case CellStore::Bool: {
                bool b = false;
                if (!ParseBool(s, b)) BadValue(f, s);
                col.SetInt(slot, b ? 1 : 0);
                break;
            }
            case CellStore::Float: {
                double d = 0;
                if (!ParseDouble(s, d)) BadValue(f, s);
                col.SetDouble(slot, d);
                break;
            }
            case CellStore::Currency: {
                try {
                    col.SetInt(slot, Currency::Parse(TrimBlanks(s)).Units());
                } catch (const EConvertError&) {
                    BadValue(f, s);
                }
                break;
            }
            case CellStore::DateTime: {
                TDateTime dt = 0;
                if (!ParseDateTimeText(def.DataType, TrimBlanks(s), dt)) BadValue(f, s);
                col.SetDouble(slot, dt);
                break;
            }
            default: break;
        }
    }

    // Turns the entries of ROWDATA into rows: an original (1) and its new version (8) become one
    // modified row at the original's place; the change log gives each change its order.
    void BuildRows()
    {
        const int n = static_cast<int>(states_.size());
        std::vector<uint64_t> seqOf(static_cast<size_t>(n) + 1, 0);
        std::vector<int> partner(static_cast<size_t>(n) + 1, 0);
        uint64_t seq = 0;
        for (const LogEntry& e : log_) {
            ++seq;
            if (e.a < 1 || e.a > n || e.b < 0 || e.b > n) Fail("CHANGE_LOG names a row that is not there");
            if (seqOf[e.a] == 0) seqOf[e.a] = seq;
            if (e.b > 0 && seqOf[e.b] == 0) seqOf[e.b] = seq;
            if (e.kind & kRowModified && e.b > 0) {
                partner[e.a] = e.b;
                partner[e.b] = e.a;
            }
        }
        auto nextSeq = [&](int entry) { return seqOf[entry] ? seqOf[entry] : ++seq + static_cast<uint64_t>(n); };

        std::vector<int> rowOfEntry(static_cast<size_t>(n) + 1, -1);
        t_.rows.reserve(static_cast<size_t>(n));
        t_.order.reserve(static_cast<size_t>(n));
        int lastOriginal = 0;
        for (int e = 1; e <= n; ++e) {
            int st = states_[e - 1];
            uint32_t slot = static_cast<uint32_t>(e - 1);
            if (st & kRowDeleted) {
                AddRow(e, slot, UpdateStatus::Deleted, nextSeq(e), rowOfEntry);
            } else if (st & kRowInserted) {
                AddRow(e, slot, UpdateStatus::Inserted, nextSeq(e), rowOfEntry);
            } else if (st & kRowModified) {
                int orig = partner[e];
                if (orig == 0 || rowOfEntry[orig] < 0) orig = lastOriginal;
                if (orig > 0 && rowOfEntry[orig] >= 0 && t_.rows[rowOfEntry[orig]].status == UpdateStatus::Unmodified &&
                    (states_[orig - 1] & kRowOriginal)) {
                    RowRec& r = t_.rows[rowOfEntry[orig]];
                    r.orig = r.slot;
                    r.slot = slot;
                    r.status = UpdateStatus::Modified;
                    r.seq = nextSeq(e);
                    rowOfEntry[e] = rowOfEntry[orig];
                    if (orig == lastOriginal) lastOriginal = 0;
                } else {
                    // A new version without its original: keep the change, with itself as original.
                    AddRow(e, slot, UpdateStatus::Modified, nextSeq(e), rowOfEntry);
                    t_.rows.back().orig = t_.CopySlot(slot);
                }
            } else {
                AddRow(e, slot, UpdateStatus::Unmodified, 0, rowOfEntry);
                if (st & kRowOriginal) lastOriginal = e;
            }
        }
        t_.seq = seq + static_cast<uint64_t>(n);
        for (size_t f = 0; f < t_.defs.size(); ++f) {
            if (t_.defs[f].DataType != FieldType::AutoInc) continue;
            for (uint32_t s = 0; s < static_cast<uint32_t>(n); ++s)
                if (!t_.cols[f].IsNull(s)) t_.autoIncNext = std::max(t_.autoIncNext, t_.cols[f].Int(s) + 1);
        }
    }

    void AddRow(int entry, uint32_t slot, UpdateStatus status, uint64_t seq, std::vector<int>& rowOfEntry)
    {
        RowRec r;
        r.slot = slot;
        r.status = status;
        r.seq = status == UpdateStatus::Unmodified ? 0 : seq;
        t_.rows.push_back(r);
        rowOfEntry[entry] = static_cast<int>(t_.rows.size() - 1);
        t_.order.push_back(static_cast<uint32_t>(t_.rows.size() - 1));
    }

    struct LogEntry {
        int a, b, kind;
    };

    std::string_view xml_;
    size_t offset_ = 0;        // where xml_ begins in the whole packet text
    bool streaming_ = false;   // the text comes piece by piece: the room for the rows is made by the caller
    TableData& t_;
    const PieceSink* onPiece_;
    size_t rowsBefore_ = 0;   // rows of the pieces already handed over
    std::vector<LogEntry> log_;
    std::vector<uint8_t> states_;
    std::vector<int> attrCache_;
    bool hasRowStateField_ = false;
    bool inPlace_ = false;
    TRowReading rowReading_ = TRowReading::Scan;
    bool scanned_ = false;
    std::string scratch_;   // a value with its references replaced
    std::vector<char> buffer_;
    pugi::xml_document doc_;
};

} // namespace

namespace {
template <class F>
auto AsPacketErrors(F&& run)
{
    try {
        return run();
    } catch (const EPacketError&) {
        throw;
    } catch (const EDumoError& e) {
        Fail(e.what());
    } catch (const std::bad_alloc&) {
        Fail("out of memory");
    }
}
}  // namespace

bool ReadPacket(std::string_view xml, TableData& out, TRowReading rowReading)
{
    return AsPacketErrors([&] {
        Loader loader(xml, out, nullptr, rowReading);
        loader.Run();
        return loader.Scanned();
    });
}

void ReadPacketInPlace(std::string& xml, TableData& out)
{
    AsPacketErrors([&] { return Loader(xml, out).Run(); });
}

bool ReadPacketRows(std::string_view xml, const std::function<void(const TPacketPiece&)>& onPiece)
{
    // What the receiver of the rows raises is its own error, not a fault of the packet: it passes unchanged.
    struct SinkStopped {};
    std::exception_ptr sinkError;
    const Loader::PieceSink guarded = [&](const TPacketPiece& p) {
        try {
            onPiece(p);
        } catch (...) {
            sinkError = std::current_exception();
            throw SinkStopped{};
        }
    };
    TableData piece;
    try {
        return AsPacketErrors([&] { return Loader(xml, piece, &guarded).Run(); });
    } catch (const SinkStopped&) {
        std::rethrow_exception(sinkError);
    }
}

// ---------------------------------------------------------------- TPacketStream

namespace {

// The first "<ROWDATA" tag at or after `from`, as the whole-text reader finds it; npos when the text so far
// has none (or ends inside the name).
size_t FindRowDataTag(std::string_view text, size_t from)
{
    constexpr std::string_view tag = "<ROWDATA";
    for (size_t p = text.find('<', from); p != std::string_view::npos; p = text.find('<', p + 1)) {
        if (!StartsWithNoCase(text.substr(p), tag)) continue;
        const size_t after = p + tag.size();
        if (after < text.size() && (text[after] == '>' || text[after] == '/' || IsBlankChar(text[after]))) return p;
    }
    return std::string_view::npos;
}

// Rows that a comment, a text section, an instruction or a closing tag might stand among: where the rows end
// or what a comment hides shows only in the whole text.
bool MayHideRows(std::string_view rows)
{
    return rows.find("<!") != std::string_view::npos || rows.find("<?") != std::string_view::npos ||
           rows.find("</") != std::string_view::npos;
}

}  // namespace

struct TPacketStream::Impl {
    explicit Impl(size_t expectedBytes) : expected(expectedBytes) {}

    size_t expected;
    // Until the rows are read as they come: all the text so far. After: the rows not read yet and what follows.
    std::string text;
    bool keepText = false;    // the text is kept whole, to be read when loaded
    bool streaming = false;   // the rows are read as they come
    bool restAtEnd = false;   // streaming, but the rest of the rows are read at the end in one
    size_t searchFrom = 0;    // where to look for the ROWDATA tag next
    size_t rowDataAt = std::string::npos, rowsBegin = 0;   // the tag and the first byte after it
    // Streaming: the text before the ROWDATA tag, where `text` begins in the whole text (counted, as the
    // whole-text reader counts, after a byte-order mark), where the rows began, and whether their room is made.
    std::string head;
    size_t base = 0, rowsStart = 0;
    bool reserved = false;
    std::shared_ptr<TableData> table;
    std::unique_ptr<Loader> loader;
    std::string error;

    void Feed(std::string_view piece)
    {
        if (!error.empty()) return;
        text.append(piece);
        if (keepText) return;
        if (!streaming) {
            TryToStream();
            return;
        }
        if (!restAtEnd) Guarded([&] { ReadPieces(); });
    }

    template <class F>
    void Guarded(F&& run)
    {
        try {
            AsPacketErrors(run);
        } catch (const EPacketError& e) {
            error = e.what();
            text = std::string();
        }
    }

    // The rows are read as they come once there is a whole piece of them and the packet has its usual form.
    void TryToStream()
    {
        if (rowDataAt == std::string::npos) {
            rowDataAt = FindRowDataTag(text, searchFrom);
            if (rowDataAt == std::string::npos) {
                searchFrom = text.size() > 8 ? text.size() - 8 : 0;
                if (text.size() > 4 * kChunkBytes) keepText = true;   // no rows where a packet has them
                return;
            }
        }
        if (rowsBegin == 0) {
            const size_t gt = text.find('>', rowDataAt);
            if (gt == std::string::npos) return;
            if (text[gt - 1] == '/') {
                keepText = true;   // no rows
                return;
            }
            rowsBegin = gt + 1;
        }
        const std::string_view rows = std::string_view(text).substr(rowsBegin);
        const size_t cut = Loader::NextCut(rows, kChunkBytes);
        if (cut == rows.size()) return;
        if (MayHideRows(rows.substr(0, cut))) {
            keepText = true;
            return;
        }
        const size_t bom = text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xEF &&
                                   static_cast<unsigned char>(text[1]) == 0xBB &&
                                   static_cast<unsigned char>(text[2]) == 0xBF
                               ? 3
                               : 0;
        // The definitions from the text before the rows, when they are all there: the ROWDATA element directly
        // under the root, after the METADATA element.
        head = text.substr(bom, rowDataAt - bom);
        const std::string skeleton = head + "<ROWDATA/>";
        pugi::xml_document doc;
        const pugi::xml_parse_result r =
            doc.load_buffer(skeleton.data(), skeleton.size(), pugi::parse_escapes, pugi::encoding_utf8);
        const bool whole = r || (r.status == pugi::status_end_element_mismatch &&
                                 static_cast<size_t>(r.offset) + 1 >= skeleton.size());
        const pugi::xml_node root = doc.document_element();
        if (!whole || !root || !EqualsNoCase(root.name(), "DATAPACKET") ||
            std::string_view(root.last_child().name()) != "ROWDATA" || !Child(root, "METADATA")) {
            keepText = true;
            return;
        }
        table = std::make_shared<TableData>();
        loader = std::make_unique<Loader>(std::string_view(), *table);
        try {
            AsPacketErrors([&] { loader->ReadMetadata(root); return true; });
        } catch (const EPacketError&) {
            // Named when the text is loaded, as any fault of a packet's definitions.
            loader.reset();
            table.reset();
            keepText = true;
            return;
        }
        streaming = true;
        base = rowsStart = rowsBegin - bom;
        text.erase(0, rowsBegin);
        Guarded([&] { ReadPieces(); });
    }

    // Reads every whole piece of rows there is and drops its text.
    void ReadPieces()
    {
        for (;;) {
            const std::string_view rows(text);
            const size_t cut = Loader::NextCut(rows, kChunkBytes);
            if (cut == rows.size()) return;
            if (MayHideRows(rows.substr(0, cut))) {
                restAtEnd = true;
                return;
            }
            loader->SetText(rows, base);
            loader->ReadMoreRows(0, cut);
            base += cut;
            if (!reserved && expected > base) {
                loader->ReserveFor(expected - rowsStart, base - rowsStart);
                reserved = true;
            }
            text.erase(0, cut);
        }
    }

    TDataPacket Finish()
    {
        if (!streaming) return TDataPacket(std::move(text));
        if (error.empty()) Guarded([&] {
            size_t close = text.rfind("</ROWDATA");
            if (close == std::string::npos) {
                for (size_t p = text.size(); p-- > 0;)
                    if (StartsWithNoCase(std::string_view(text).substr(p), "</rowdata")) {
                        close = p;
                        break;
                    }
            }
            const size_t closeEnd = close == std::string::npos ? close : text.find('>', close);
            if (closeEnd == std::string::npos) Fail("ROWDATA is not closed");
            // The packet without its rows must be sound as a whole, as when it is read whole.
            const std::string skeleton = head + "<ROWDATA/>" + text.substr(closeEnd + 1);
            pugi::xml_document doc;
            const pugi::xml_parse_result r =
                doc.load_buffer(skeleton.data(), skeleton.size(), pugi::parse_escapes, pugi::encoding_utf8);
            if (!r) Fail(XmlError(r, 0));
            loader->SetText(text, base);
            if (close > 0) loader->ReadMoreRows(0, close);
            loader->FinishRows();
            return true;
        });
        loader.reset();
        text = std::string();
        if (!error.empty()) return TDataPacket::OfError(std::move(error));
        return TDataPacket::OfTable(std::move(table));
    }
};

TPacketStream::TPacketStream(size_t expectedBytes) : impl_(std::make_unique<Impl>(expectedBytes)) {}
TPacketStream::~TPacketStream() = default;
void TPacketStream::Feed(std::string_view text) { impl_->Feed(text); }
TDataPacket TPacketStream::Finish() { return impl_->Finish(); }

int TPacketPiece::FieldCount() const { return static_cast<int>(t_.defs.size()); }
const TFieldDef& TPacketPiece::Field(int i) const { return t_.defs[static_cast<size_t>(i)]; }
uint32_t TPacketPiece::RowCount() const { return t_.slotCount; }
Value TPacketPiece::Cell(uint32_t row, int field) const { return t_.cols[static_cast<size_t>(field)].Get(row); }
