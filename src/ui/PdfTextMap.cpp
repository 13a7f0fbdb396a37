/*
 * Repairs the ToUnicode text maps of a PDF so that copying text from it gives the ideographs that
 * were printed, not the radical, stroke or extension A code points that a font draws with the same
 * glyph. RepairPdfTextMaps reads the classic cross-reference tables and finds every non-stream
 * object with a /ToUnicode reference. It inflates each referenced map and expands its bfchar and
 * bfrange sections into one entry per code. Each single-code-point target is then passed to a
 * lookup, and every changed map is written back as bfchar sections in an incremental update
 * appended to the file. Lookups find shared glyphs through fontconfig and FreeType, with results
 * cached per PostScript name.
 */
#include "ui/PdfTextMap.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <zlib.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <sstream>
#include <vector>

#include "core/Errors.h"

namespace {

// Blocks whose characters stand for parts of ideographs: CJK radicals supplement, Kangxi radicals, strokes.
bool IsRadicalOrStroke(char32_t c) { return (c >= 0x2E80 && c <= 0x2FDF) || (c >= 0x31C0 && c <= 0x31EF); }
// Code points below the unified ideographs that a font may draw with an ideograph's glyph: the radicals and
// strokes, and the rare ideographs of extension A (U+3B35 shares "胶").
bool IsStandIn(char32_t c) { return IsRadicalOrStroke(c) || (c >= 0x3400 && c <= 0x4DBF); }

// Stand-in -> the ideograph drawn with the same glyph, for one font face.
using TGlyphShares = std::map<char32_t, char32_t>;

// A font face of the system found by its PostScript name, with its Unicode character map.
class TSystemFace {
public:
    // On any failure (no match, FreeType not started, face not opened, no Unicode charmap) face_
    // stays null, so Found() is false and Glyph() answers 0.
    explicit TSystemFace(const std::string& postScriptName) {
        std::string file;
        int index = 0;
        FcPattern* pattern = FcPatternCreate();
        FcPatternAddString(pattern, FC_POSTSCRIPT_NAME, reinterpret_cast<const FcChar8*>(postScriptName.c_str()));
        FcObjectSet* objects = FcObjectSetBuild(FC_FILE, FC_INDEX, nullptr);
        FcFontSet* fonts = FcFontList(nullptr, pattern, objects);
        FcChar8* path = nullptr;
        // The first listed match is used; its index stays 0 when the pattern carries none.
        if (fonts && fonts->nfont > 0 && FcPatternGetString(fonts->fonts[0], FC_FILE, 0, &path) == FcResultMatch) {
            file = reinterpret_cast<const char*>(path);
            FcPatternGetInteger(fonts->fonts[0], FC_INDEX, 0, &index);
        }
        // The path points into the font set, so it is copied into file before the set is
        // destroyed.
        if (fonts) FcFontSetDestroy(fonts);
        FcObjectSetDestroy(objects);
        FcPatternDestroy(pattern);
        if (file.empty() || FT_Init_FreeType(&library_) != 0) return;
        if (FT_New_Face(library_, file.c_str(), index, &face_) != 0) {
            face_ = nullptr;
        } else if (FT_Select_Charmap(face_, FT_ENCODING_UNICODE) != 0) {
            FT_Done_Face(face_);
            face_ = nullptr;
        }
    }
    ~TSystemFace() {
        if (face_) FT_Done_Face(face_);
        if (library_) FT_Done_FreeType(library_);
    }
    // The destructor frees the face and the library, so a copy would free them twice.
    TSystemFace(const TSystemFace&) = delete;
    TSystemFace& operator=(const TSystemFace&) = delete;

    bool Found() const { return face_ != nullptr; }
    // 0 when the font has no glyph for it (or was not found).
    FT_UInt Glyph(char32_t c) const { return face_ ? FT_Get_Char_Index(face_, c) : 0; }

private:
    FT_Library library_ = nullptr;
    FT_Face face_ = nullptr;
};

// Maps glyph to code points for every radical, stroke and extension A character, then scans the
// ideograph ranges in order. The first ideograph drawn with one of those glyphs claims it, and the
// glyph is erased so later ranges cannot override. For example, if a radical and a unified
// ideograph both map to glyph 57, the radical maps to that ideograph. A missing font gives an
// empty map.
TGlyphShares ReadGlyphShares(const std::string& postScriptName) {
    TGlyphShares shares;
    const TSystemFace face(postScriptName);
    if (!face.Found()) return shares;
    std::map<FT_UInt, std::vector<char32_t>> wanted;   // glyph -> stand-ins drawn with it
    // Glyph 0 means the font lacks the character, so such code points are not wanted.
    for (char32_t c = 0x2E80; c <= 0x4DBF; ++c)
        if (IsStandIn(c))
            if (const FT_UInt g = face.Glyph(c)) wanted[g].push_back(c);
    // The unified ideographs first; for a radical or stroke without one, extension A or B.
    const std::pair<char32_t, char32_t> ranges[] = {{0x4E00, 0x9FFF}, {0x3400, 0x4DBF}, {0x20000, 0x2A6DF}};
    // The scan stops early once every wanted glyph has been claimed.
    for (const auto& [from, to] : ranges)
        for (char32_t u = from; u <= to && !wanted.empty(); ++u) {
            const auto it = wanted.find(face.Glyph(u));
            if (it == wanted.end()) continue;
            for (char32_t c : it->second)
                if (c != u && (from == 0x4E00 || IsRadicalOrStroke(c))) shares[c] = u;
            wanted.erase(it);
        }
    return shares;
}

// ---- the file's objects

struct TPdf {
    std::string bytes;
    // Only entries marked in use; emplace keeps the first, and the newest section is read first,
    // so newer offsets win.
    std::map<int, size_t> offsets;   // object number -> offset of "N G obj"
    size_t startXref = 0;
    // Kept from the newest section only; the update copies /Size, /Root and /Info from it.
    std::string trailer;             // the text between "<<" and ">>" of the last trailer
};

// Skips blanks, reads decimal digits and leaves at after them; throws when no digit follows.
size_t ParseNumber(const std::string& s, size_t& at) {
    while (at < s.size() && (s[at] == ' ' || s[at] == '\r' || s[at] == '\n' || s[at] == '\t')) ++at;
    size_t n = 0;
    const size_t start = at;
    while (at < s.size() && s[at] >= '0' && s[at] <= '9') n = n * 10 + size_t(s[at++] - '0');
    if (at == start) throw EDumoError("PDF文件格式无法识别：缺少数字");
    return n;
}

TPdf ReadPdf(const std::string& fileName) {
    TPdf pdf;
    std::ifstream in(fileName, std::ios::binary);
    if (!in) throw EDumoError("无法读取文件 " + fileName);
    std::ostringstream all;
    all << in.rdbuf();
    pdf.bytes = all.str();
    const std::string& b = pdf.bytes;
    const size_t sx = b.rfind("startxref");
    if (sx == std::string::npos) throw EDumoError("PDF文件格式无法识别：没有 startxref");
    // 9 is the length of "startxref".
    size_t at = sx + 9;
    pdf.startXref = ParseNumber(b, at);
    // Classic cross-reference tables, as the writer makes them (subsections of 20-byte entries), the newest
    // first and the older ones of earlier updates after it.
    for (size_t section = pdf.startXref, rounds = 0; rounds < 100; ++rounds) {
        at = section;
        if (at >= b.size() || b.compare(at, 4, "xref") != 0) throw EDumoError("PDF文件格式无法识别：交叉引用表");
        at += 4;
        for (;;) {
            while (at < b.size() && (b[at] == ' ' || b[at] == '\r' || b[at] == '\n')) ++at;
            if (at >= b.size()) throw EDumoError("PDF文件格式无法识别：交叉引用表不完整");
            if (b.compare(at, 7, "trailer") == 0) break;
            // A subsection header is "first count"; "trailer" ends the table.
            const size_t first = ParseNumber(b, at), count = ParseNumber(b, at);
            while (at < b.size() && (b[at] == ' ' || b[at] == '\r' || b[at] == '\n')) ++at;
            // Each entry is 20 bytes: a 10-digit offset, a space, a 5-digit generation, a space,
            // then 'n' or 'f' at byte 17 and a two-byte end of line. So "0000012345 00000 n \r\n"
            // gives offset 12345.
            for (size_t i = 0; i < count; ++i, at += 20) {
                if (at + 20 > b.size()) throw EDumoError("PDF文件格式无法识别：交叉引用表不完整");
                if (b[at + 17] == 'n') pdf.offsets.emplace(int(first + i), size_t(std::stoull(b.substr(at, 10))));
            }
        }
        const size_t open = b.find("<<", at), close = b.find(">>", open);
        if (open == std::string::npos || close == std::string::npos) throw EDumoError("PDF文件格式无法识别：trailer");
        const std::string trailer = b.substr(open + 2, close - open - 2);
        if (rounds == 0) pdf.trailer = trailer;
        const size_t prev = trailer.find("/Prev");
        if (prev == std::string::npos) break;
        size_t p = prev + 5;
        // /Prev holds the offset of the older table, read in the next round.
        section = ParseNumber(trailer, p);
    }
    return pdf;
}

// The dictionary text of object n (up to "stream" or "endobj"), and where its stream data starts.
struct TObject {
    std::string dict;
    std::optional<size_t> streamAt;
};

// The object's text runs from "obj" to "endobj". A "stream" keyword before "endobj" marks a
// stream, whose dictionary ends at that keyword.
TObject ObjectAt(const TPdf& pdf, int n) {
    const auto it = pdf.offsets.find(n);
    if (it == pdf.offsets.end()) throw EDumoError("PDF文件格式无法识别：缺少对象 " + std::to_string(n));
    const std::string& b = pdf.bytes;
    const size_t body = b.find("obj", it->second);
    const size_t end = body == std::string::npos ? body : b.find("endobj", body);
    if (end == std::string::npos) throw EDumoError("PDF文件格式无法识别：对象 " + std::to_string(n) + " 不完整");
    const size_t stream = b.find("stream", body);
    TObject o;
    if (stream != std::string::npos && stream < end) {
        o.dict = b.substr(body + 3, stream - body - 3);
        size_t data = stream + 6;
        // The end of line after "stream" is CRLF or a single LF or CR, and the data begins after
        // it.
        if (b.compare(data, 2, "\r\n") == 0) data += 2;
        else if (data < b.size() && (b[data] == '\n' || b[data] == '\r')) ++data;
        o.streamAt = data;
    } else {
        o.dict = b.substr(body + 3, end - body - 3);
    }
    return o;
}

// The value after a key of a dictionary: "15 0 R", "/FlateDecode", "26888" ...
std::string ValueOf(const std::string& dict, const std::string& key) {
    // Skips matches that run on into a longer key, such as "/Length1" when "/Length" is asked.
    size_t at = dict.find(key);
    while (at != std::string::npos) {
        const size_t after = at + key.size();
        // "/Length" is not "/Length1"
        if (after < dict.size() && (std::isalnum(static_cast<unsigned char>(dict[after])) == 0)) break;
        at = dict.find(key, after);
    }
    if (at == std::string::npos) return {};
    size_t v = at + key.size();
    while (v < dict.size() && std::isspace(static_cast<unsigned char>(dict[v]))) ++v;
    size_t e = v;
    // A name value keeps its own leading '/', which would otherwise end the token at once.
    if (e < dict.size() && dict[e] == '/') ++e;
    while (e < dict.size() && !std::isspace(static_cast<unsigned char>(dict[e])) && dict[e] != '/' && dict[e] != '>' &&
           dict[e] != '[' && dict[e] != '<')
        ++e;
    // An indirect reference "15 0 R" is three tokens.
    size_t r = e;
    while (r < dict.size() && std::isspace(static_cast<unsigned char>(dict[r]))) ++r;
    // When the token is followed by digits and then R, the whole "15 0 R" is returned, so
    // Reference can recognise it.
    size_t g = r;
    while (g < dict.size() && std::isdigit(static_cast<unsigned char>(dict[g]))) ++g;
    if (g > r) {
        size_t k = g;
        while (k < dict.size() && std::isspace(static_cast<unsigned char>(dict[k]))) ++k;
        if (k < dict.size() && dict[k] == 'R') return dict.substr(v, k + 1 - v);
    }
    return dict.substr(v, e - v);
}

// std::stoi reads the object number at the front: "15 0 R" gives 15; any value not ending in R,
// empty included, gives -1.
int Reference(const std::string& value) {
    return value.size() > 1 && value.back() == 'R' ? std::stoi(value) : -1;
}

// Inflates in 64 KiB chunks while zlib answers Z_OK; only Z_STREAM_END counts as success, so
// corrupt or truncated data throws.
std::string Inflate(const std::string& data) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) throw EDumoError("PDF文件的数据无法解压");
    std::string out;
    char buffer[65536];
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = uInt(data.size());
    int rc = Z_OK;
    while (rc == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        rc = inflate(&z, Z_NO_FLUSH);
        out.append(buffer, sizeof buffer - z.avail_out);
    }
    inflateEnd(&z);
    if (rc != Z_STREAM_END) throw EDumoError("PDF文件的数据无法解压");
    return out;
}

// The stream data of object n, decompressed.
std::string StreamOf(const TPdf& pdf, int n) {
    const TObject o = ObjectAt(pdf, n);
    if (!o.streamAt) throw EDumoError("PDF文件格式无法识别：对象 " + std::to_string(n) + " 不是数据流");
    std::string length = ValueOf(o.dict, "/Length");
    // An indirect length is found in the referenced object's body text, where ParseNumber skips
    // the leading blanks.
    if (const int ref = Reference(length); ref >= 0) length = ObjectAt(pdf, ref).dict;
    size_t at = 0;
    const size_t size = ParseNumber(length, at);
    // Checked before substr so a length past the end of the file throws instead of reading short.
    if (*o.streamAt + size > pdf.bytes.size()) throw EDumoError("PDF文件格式无法识别：数据流不完整");
    std::string data = pdf.bytes.substr(*o.streamAt, size);
    const std::string filter = ValueOf(o.dict, "/Filter");
    // Only FlateDecode or no filter is accepted; any other filter throws.
    if (filter == "/FlateDecode") return Inflate(data);
    if (!filter.empty()) throw EDumoError("PDF文件的数据流编码无法识别：" + filter);
    return data;
}

// ---- text maps

struct TMapEntry {
    // Kept as written so the code's width (two or four hex digits) survives the rewrite.
    std::string source;               // the code as written, hex digits
    std::vector<char16_t> target;     // UTF-16
};

// Each four hex digits make one unit, and a shorter tail is dropped: "4E2D" gives one unit,
// "D840DC00" a surrogate pair.
std::vector<char16_t> Utf16(const std::string& hex) {
    std::vector<char16_t> units;
    for (size_t i = 0; i + 4 <= hex.size(); i += 4) units.push_back(char16_t(std::stoul(hex.substr(i, 4), nullptr, 16)));
    return units;
}

// Uppercase, zero-padded to the given width: Hex(0x1F, 4) is "001F".
std::string Hex(unsigned value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

std::string HexOf(const std::vector<char16_t>& units) {
    std::string s;
    for (char16_t u : units) s += Hex(u, 4);
    return s;
}

// Tokens of a CMap body: "<hex>", "[", "]", and words.
std::vector<std::string> Tokens(const std::string& text) {
    std::vector<std::string> out;
    for (size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
        } else if (c == '<' && i + 1 < text.size() && text[i + 1] != '<') {
            const size_t e = text.find('>', i);
            if (e == std::string::npos) throw EDumoError("PDF文件的字符映射无法识别");
            out.push_back(text.substr(i, e + 1 - i));
            i = e + 1;
        } else if (c == '[' || c == ']') {
            out.emplace_back(1, c);
            ++i;
        } else {
            size_t e = i;
            while (e < text.size() && !std::isspace(static_cast<unsigned char>(text[e])) && text[e] != '<' &&
                   text[e] != '[' && text[e] != ']')
                ++e;
            // A character that stops a word at once is taken alone, so the loop always advances.
            if (e == i) e = i + 1;
            out.push_back(text.substr(i, e - i));
            i = e;
        }
    }
    return out;
}

// Strips the delimiters: "<0041>" gives "0041".
std::string Inner(const std::string& token) { return token.size() >= 2 ? token.substr(1, token.size() - 2) : ""; }

// The map's entries one code each, from its bfchar and bfrange sections; `head` and `tail` are the text
// before the first and after the last section.
struct TTextMap {
    // The head and tail are copied verbatim, keeping the codespace ranges and the CMap wrapper.
    std::string head, tail;
    std::vector<TMapEntry> entries;
};

TTextMap ParseTextMap(const std::string& cmap) {
    TTextMap map;
    // npos is the largest size_t, so the minimum picks whichever keyword exists, or npos when
    // neither does.
    const size_t first = std::min(cmap.find("beginbfchar"), cmap.find("beginbfrange"));
    if (first == std::string::npos) {
        map.head = cmap;
        return map;
    }
    // The count before the keyword belongs to the section.
    size_t headEnd = cmap.rfind('\n', first);
    // The head ends after the newline before the first keyword's line, dropping that line's count,
    // which WriteTextMap writes anew.
    headEnd = headEnd == std::string::npos ? 0 : headEnd + 1;
    // 9 and 10 are the lengths of "endbfchar" and "endbfrange"; the later of the two ends the
    // parsed body.
    const size_t lastChar = cmap.rfind("endbfchar"), lastRange = cmap.rfind("endbfrange");
    size_t tailStart = 0;
    if (lastChar != std::string::npos) tailStart = lastChar + 9;
    if (lastRange != std::string::npos) tailStart = std::max(tailStart, lastRange + 10);
    map.head = cmap.substr(0, headEnd);
    map.tail = cmap.substr(tailStart);
    const std::vector<std::string> t = Tokens(cmap.substr(headEnd, tailStart - headEnd));
    enum { None, Chars, Ranges } section = None;
    for (size_t i = 0; i < t.size();) {
        if (t[i] == "beginbfchar") section = Chars, ++i;
        else if (t[i] == "beginbfrange") section = Ranges, ++i;
        else if (t[i] == "endbfchar" || t[i] == "endbfrange") section = None, ++i;
        else if (section == Chars && t[i][0] == '<' && i + 1 < t.size()) {
            map.entries.push_back({Inner(t[i]), Utf16(Inner(t[i + 1]))});
            i += 2;
        } else if (section == Ranges && t[i][0] == '<' && i + 2 < t.size()) {
            const std::string lo = Inner(t[i]);
            const unsigned from = unsigned(std::stoul(lo, nullptr, 16)), to = unsigned(std::stoul(Inner(t[i + 1]), nullptr, 16));
            // The source width follows the low code, so "<0100>" produces four-digit codes.
            const int digits = int(lo.size());
            if (t[i + 2] == "[") {
                size_t k = i + 3;
                // One target per code until either the codes or the array run out; codes without a
                // target get no entry, and parsing resumes after "]".
                for (unsigned code = from; code <= to && k < t.size() && t[k] != "]"; ++code, ++k)
                    map.entries.push_back({Hex(code, digits), Utf16(Inner(t[k]))});
                while (k < t.size() && t[k] != "]") ++k;
                i = k + 1;
            } else {
                // Consecutive targets: the last unit counts up.
                std::vector<char16_t> target = Utf16(Inner(t[i + 2]));
                // For example, <0010> <0012> <4E00> gives 0010 to 4E00, 0011 to 4E01 and 0012 to
                // 4E02; an empty target adds nothing.
                for (unsigned code = from; code <= to && !target.empty(); ++code) {
                    map.entries.push_back({Hex(code, digits), target});
                    ++target.back();
                }
                i += 3;
            }
        } else {
            // This also covers the section counts and tokens outside any section.
            ++i;   // section counts and anything else
        }
    }
    return map;
}

// Every entry becomes bfchar, in blocks of at most 100, so 250 entries give blocks of 100, 100 and
// 50; ranges are not rebuilt.
std::string WriteTextMap(const TTextMap& map) {
    std::string out = map.head;
    for (size_t i = 0; i < map.entries.size(); i += 100) {
        const size_t n = std::min<size_t>(100, map.entries.size() - i);
        out += std::to_string(n) + " beginbfchar\n";
        for (size_t k = i; k < i + n; ++k)
            out += "<" + map.entries[k].source + "> <" + HexOf(map.entries[k].target) + ">\n";
        out += "endbfchar\n";
    }
    return out + map.tail;
}

// Only one non-surrogate unit or one well-formed pair counts; multi-character targets are left as
// they are. D840 DC00 gives 0x20000.
std::optional<char32_t> SingleCodePoint(const std::vector<char16_t>& units) {
    if (units.size() == 1 && (units[0] < 0xD800 || units[0] > 0xDFFF)) return units[0];
    if (units.size() == 2 && units[0] >= 0xD800 && units[0] <= 0xDBFF && units[1] >= 0xDC00 && units[1] <= 0xDFFF)
        return 0x10000 + ((char32_t(units[0]) - 0xD800) << 10) + (char32_t(units[1]) - 0xDC00);
    return std::nullopt;
}

// The inverse of SingleCodePoint: 0x20000 gives D840 DC00.
std::vector<char16_t> Utf16Of(char32_t c) {
    if (c < 0x10000) return {char16_t(c)};
    c -= 0x10000;
    return {char16_t(0xD800 + (c >> 10)), char16_t(0xDC00 + (c & 0x3FF))};
}

}  // namespace

// Each font's table is built once, on first use, and kept for the program's life, including the
// empty table of a font not found. The whole scan runs under the lock, so concurrent callers wait
// for it.
char32_t IdeographSharingGlyph(const std::string& postScriptName, char32_t codePoint) {
    static std::mutex mutex;
    static std::map<std::string, TGlyphShares> fonts;
    std::lock_guard<std::mutex> lock(mutex);
    auto it = fonts.find(postScriptName);
    if (it == fonts.end()) it = fonts.emplace(postScriptName, ReadGlyphShares(postScriptName)).first;
    const auto found = it->second.find(codePoint);
    return found == it->second.end() ? 0 : found->second;
}

// Returns 0 for a character the caller printed, since it is already right. Otherwise, if the font
// draws the code point with the glyph of a printed character, that character is returned; failing
// both, it falls back to IdeographSharingGlyph. Copies of the returned function share one state,
// which opens each face lazily and keeps it open.
TSharedGlyphLookup PrintedCharacterLookup(const std::u32string& printed) {
    struct TFont {
        std::unique_ptr<TSystemFace> face;
        // emplace keeps the first, so the character printed earliest wins a shared glyph.
        std::unordered_map<FT_UInt, char32_t> printedByGlyph;   // the first printed character of each glyph
    };
    struct TState {
        std::set<char32_t> printed;
        std::map<std::string, TFont> fonts;
    };
    auto state = std::make_shared<TState>();
    state->printed.insert(printed.begin(), printed.end());
    return [state, order = printed](const std::string& postScriptName, char32_t codePoint) -> char32_t {
        if (state->printed.count(codePoint)) return 0;
        auto it = state->fonts.find(postScriptName);
        if (it == state->fonts.end()) {
            TFont font{std::make_unique<TSystemFace>(postScriptName), {}};
            // The original order is walked, not the set, so that earliest-first rule holds.
            for (char32_t c : order)
                if (const FT_UInt g = font.face->Glyph(c)) font.printedByGlyph.emplace(g, c);
            it = state->fonts.emplace(postScriptName, std::move(font)).first;
        }
        if (const FT_UInt g = it->second.face->Glyph(codePoint)) {
            const auto found = it->second.printedByGlyph.find(g);
            if (found != it->second.printedByGlyph.end()) return found->second;
        }
        return IdeographSharingGlyph(postScriptName, codePoint);
    };
}

namespace {
int RepairTextMaps(const std::string& fileName, const TSharedGlyphLookup& lookup);
}  // namespace

// Errors of the program's own kind pass through; any other standard exception, such as those of
// std::stoi or std::stoul on malformed text, is rewrapped with the file name.
int RepairPdfTextMaps(const std::string& fileName, const TSharedGlyphLookup& lookup) {
    try {
        return RepairTextMaps(fileName, lookup);
    } catch (const EDumoError&) {
        throw;
    } catch (const std::exception& e) {
        throw EDumoError("PDF文件的文字映射无法修正：" + fileName + "：" + e.what());
    }
}

namespace {

int RepairTextMaps(const std::string& fileName, const TSharedGlyphLookup& lookup) {
    const TPdf pdf = ReadPdf(fileName);
    // Each font's text map once, with the font's name as the writer gave it (a subset prefix "ABCDEF+" off).
    std::map<int, std::string> maps;
    // Every in-use object is parsed; each non-stream object with a /ToUnicode reference is taken
    // as a font.
    for (const auto& [n, offset] : pdf.offsets) {
        (void)offset;
        const TObject o = ObjectAt(pdf, n);
        if (o.streamAt) continue;
        const int map = Reference(ValueOf(o.dict, "/ToUnicode"));
        if (map < 0) continue;
        std::string name = ValueOf(o.dict, "/BaseFont");
        if (!name.empty() && name[0] == '/') name.erase(0, 1);
        // A six-letter subset prefix is removed: "ABCDEF+Name" becomes "Name".
        if (name.size() > 7 && name[6] == '+') name.erase(0, 7);
        // Keyed by the map's object; when fonts share one map, the name of the lowest-numbered
        // font is kept.
        maps.emplace(map, name);
    }
    std::map<int, std::string> rewritten;
    int changed = 0;
    for (const auto& [n, font] : maps) {
        TTextMap map = ParseTextMap(StreamOf(pdf, n));
        int here = 0;
        for (TMapEntry& e : map.entries) {
            const std::optional<char32_t> c = SingleCodePoint(e.target);
            if (!c) continue;
            // An answer of 0 or of the same code point leaves the entry unchanged.
            if (const char32_t printed = lookup(font, *c); printed && printed != *c) {
                e.target = Utf16Of(printed);
                ++here;
            }
        }
        if (here == 0) continue;
        changed += here;
        rewritten[n] = WriteTextMap(map);
    }
    // When nothing changed, the file is left untouched; otherwise the count of rewritten entries
    // is returned.
    if (rewritten.empty()) return 0;

    // An incremental update: the new objects, their cross-reference section and a trailer naming the old one.
    std::string update = pdf.bytes.empty() || pdf.bytes.back() == '\n' ? "" : "\n";
    std::map<int, size_t> at;
    for (const auto& [n, text] : rewritten) {
        at[n] = pdf.bytes.size() + update.size();
        // Each map keeps its object number at generation 0. It is written uncompressed, so /Length
        // is the text size, and the newline before endstream is not counted.
        update += std::to_string(n) + " 0 obj\n<< /Length " + std::to_string(text.size()) + " >>\nstream\n" + text +
                  "\nendstream\nendobj\n";
    }
    const size_t xref = pdf.bytes.size() + update.size();
    update += "xref\n";
    // One subsection per object; "%010zu" and " 00000 n \n" make exactly 20 bytes.
    for (const auto& [n, offset] : at) {
        char entry[32];
        std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
        update += std::to_string(n) + " 1\n" + entry;
    }
    std::string keep;
    // /Size stays as it was because no object number is new; /Prev chains to the old table, so
    // readers still find the unchanged objects.
    for (const char* key : {"/Size", "/Root", "/Info"})
        if (const std::string v = ValueOf(pdf.trailer, key); !v.empty()) keep += std::string(key) + " " + v + "\n";
    update += "trailer\n<<\n" + keep + "/Prev " + std::to_string(pdf.startXref) + "\n>>\nstartxref\n" +
              std::to_string(xref) + "\n%%EOF\n";
    // Opened for appending, so the original bytes and their offsets stay as they were.
    std::ofstream out(fileName, std::ios::binary | std::ios::app);
    out << update;
    out.close();
    // The state after close catches both a failed open and a failed write.
    if (!out) throw EDumoError("无法写入文件 " + fileName);
    return changed;
}

}  // namespace
