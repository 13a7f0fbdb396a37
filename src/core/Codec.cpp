#include "core/Codec.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/Errors.h"
#include "core/UrlBase64.h"

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr size_t kLineChars = 76;

// 0..63 for the alphabet, 64 for "=", 255 for everything the decoder skips.
constexpr std::array<uint8_t, 256> MakeDecodeTable()
{
    std::array<uint8_t, 256> t{};
    for (auto& v : t) v = 255;
    for (int i = 0; i < 64; ++i) t[static_cast<uint8_t>(kAlphabet[i])] = static_cast<uint8_t>(i);
    t['='] = 64;
    return t;
}
constexpr auto kDecode = MakeDecodeTable();

constexpr std::array<bool, 256> MakeUrlSafeTable()
{
    std::array<bool, 256> t{};
    for (int c = 'A'; c <= 'Z'; ++c) t[c] = true;
    for (int c = 'a'; c <= 'z'; ++c) t[c] = true;
    for (int c = '0'; c <= '9'; ++c) t[c] = true;
    for (char c : std::string_view("*@._-$!'()")) t[static_cast<uint8_t>(c)] = true;
    return t;
}
constexpr auto kUrlSafe = MakeUrlSafeTable();

int HexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Length of the UTF-8 sequence starting at s[i] when it is well formed (shortest form, no
// surrogates, at most U+10FFFF); 0 otherwise.
size_t Utf8SequenceLength(std::string_view s, size_t i)
{
    const auto b = [&](size_t k) { return static_cast<uint8_t>(s[k]); };
    uint8_t c = b(i);
    if (c < 0x80) return 1;
    size_t n;
    uint32_t cp;
    if (c >= 0xC2 && c <= 0xDF) { n = 2; cp = c & 0x1F; }
    else if (c >= 0xE0 && c <= 0xEF) { n = 3; cp = c & 0x0F; }
    else if (c >= 0xF0 && c <= 0xF4) { n = 4; cp = c & 0x07; }
    else return 0;
    if (i + n > s.size()) return 0;
    for (size_t k = 1; k < n; ++k) {
        if ((b(i + k) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b(i + k) & 0x3F);
    }
    if ((n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000) || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return n;
}

// One conversion handle per thread and direction: iconv handles carry state and are not shareable.
class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Converter() { if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(cd_); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Converts the whole input. On a byte sequence it cannot convert, onBad decides: it returns the
    // number of input bytes to skip (after appending its replacement to out) or throws.
    template <typename OnBad>
    std::string Run(std::string_view in, OnBad onBad)
    {
        if (cd_ == reinterpret_cast<iconv_t>(-1)) throw EConvertError("the GBK text converter is not available");
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        std::string out;
        out.resize(in.size() * 2 + 16);
        char* src = const_cast<char*>(in.data());
        size_t srcLeft = in.size();
        size_t used = 0;
        while (srcLeft > 0) {
            char* dst = out.data() + used;
            size_t dstLeft = out.size() - used;
            size_t r = iconv(cd_, &src, &srcLeft, &dst, &dstLeft);
            used = out.size() - dstLeft;
            if (r != static_cast<size_t>(-1)) break;
            if (errno == E2BIG) {
                out.resize(out.size() * 2);
            } else {
                out.resize(used);
                size_t offset = in.size() - srcLeft;
                size_t skip = onBad(in, offset, out);
                used = out.size();
                out.resize(used + srcLeft * 2 + 16);
                src += skip;
                srcLeft -= skip;
                iconv(cd_, nullptr, nullptr, nullptr, nullptr);
            }
        }
        out.resize(used);
        return out;
    }

private:
    iconv_t cd_;
};

[[noreturn]] void BadBytes(const char* encoding, size_t offset)
{
    throw EConvertError(std::string("the text is not valid ") + encoding + " (byte " + std::to_string(offset + 1) + ")");
}

constexpr size_t kLineBytes = 57;   // input bytes of one full output line

// The encoders look up twelve bits at a time: two symbols per look-up halve the work per byte.
// Plain base64: the two symbols.
struct PlainSymbols {
    struct Pair { char text[2]; };
    static constexpr size_t kMaxPairChars = 2;
    static constexpr std::string_view kPad = "=";
    static constexpr std::string_view kBreak = "\r\n";

    static const std::array<Pair, 4096>& Table()
    {
        static constexpr auto table = [] {
            std::array<Pair, 4096> t{};
            for (int v = 0; v < 4096; ++v) t[v] = Pair{{kAlphabet[v >> 6], kAlphabet[v & 63]}};
            return t;
        }();
        return table;
    }
    static char* Put(char* o, uint32_t twelveBits)
    {
        std::memcpy(o, Table()[twelveBits].text, 2);
        return o + 2;
    }
};

// Base64 as it stands in a URL-encoded form: "+" and "/" as "%2B" and "%2F", "=" and CR LF escaped.
// Each entry holds up to six characters and their count in its last byte; it is stored whole, and
// the next store overwrites what lies past the count.
struct UrlSymbols {
    struct Pair { char text[7]; uint8_t len; };
    static constexpr size_t kMaxPairChars = 8;   // the whole entry is stored
    static constexpr std::string_view kPad = "%3D";
    static constexpr std::string_view kBreak = "%0D%0A";

    static const std::array<Pair, 4096>& Table()
    {
        static constexpr auto table = [] {
            std::array<Pair, 4096> t{};
            for (int v = 0; v < 4096; ++v) {
                Pair& p = t[v];
                for (int sextet : {v >> 6, v & 63}) {
                    const char c = kAlphabet[sextet];
                    const char* text = c == '+' ? "%2B" : c == '/' ? "%2F" : nullptr;
                    if (text) {
                        for (int k = 0; k < 3; ++k) p.text[p.len++] = text[k];
                    } else {
                        p.text[p.len++] = c;
                    }
                }
            }
            return t;
        }();
        return table;
    }
    static char* Put(char* o, uint32_t twelveBits)
    {
        const Pair& p = Table()[twelveBits];
        std::memcpy(o, &p, sizeof p);
        return o + p.len;
    }
};

// Base64 as it stands inside an XML attribute: the line breaks as character references.
struct XmlSymbols : PlainSymbols {
    static constexpr size_t kMaxPairChars = 2;
    static constexpr std::string_view kBreak = "&#13;&#10;";
};

uint64_t LoadBigEndian64(const uint8_t* p)
{
    uint64_t w;
    std::memcpy(&w, p, 8);
    if constexpr (std::endian::native == std::endian::little) w = __builtin_bswap64(w);
    return w;
}

// Encodes one line of up to 57 bytes, with the line break when the line is full (76 symbols,
// padding included); returns the new end. The output needs room for a whole entry past the end.
template <typename S>
char* EncodeLine(const uint8_t* in, size_t len, char* o)
{
    size_t i = 0;
    if (len == kLineBytes) {
        // Whole lines read eight bytes for two groups; the last read ends at byte 56 of the line.
        for (; i + 8 <= kLineBytes; i += 6) {
            const uint64_t w = LoadBigEndian64(in + i);
            o = S::Put(o, static_cast<uint32_t>(w >> 52));
            o = S::Put(o, static_cast<uint32_t>(w >> 40) & 0xFFF);
            o = S::Put(o, static_cast<uint32_t>(w >> 28) & 0xFFF);
            o = S::Put(o, static_cast<uint32_t>(w >> 16) & 0xFFF);
        }
    }
    for (; i + 3 <= len; i += 3) {
        const uint32_t v = (uint32_t(in[i]) << 16) | (uint32_t(in[i + 1]) << 8) | in[i + 2];
        o = S::Put(o, v >> 12);
        o = S::Put(o, v & 0xFFF);
    }
    if (i < len) {
        // One or two bytes left: the symbols they fill, the missing bits taken as zero, then padding.
        const uint32_t v = (uint32_t(in[i]) << 16) | (i + 1 < len ? uint32_t(in[i + 1]) << 8 : 0);
        o = S::Put(o, v >> 12);
        if (i + 1 < len) {
            // The third symbol: the last pair less its second symbol, an "A" from the zero bits.
            char pair[sizeof(typename S::Pair)];
            const size_t n = static_cast<size_t>(S::Put(pair, v & 0xFFF) - pair);
            std::memcpy(o, pair, n - 1);
            o += n - 1;
        } else {
            std::memcpy(o, S::kPad.data(), S::kPad.size());
            o += S::kPad.size();
        }
        std::memcpy(o, S::kPad.data(), S::kPad.size());
        o += S::kPad.size();
    }
    // 55 to 57 bytes fill the 76 symbols of a line, padding included.
    if (len >= kLineBytes - 2) {
        std::memcpy(o, S::kBreak.data(), S::kBreak.size());
        o += S::kBreak.size();
    }
    return o;
}

// The URL-encoded form of one line. Text such as XML (bytes below 0x80) gives "+" or "/" only from
// a byte ">", "?", "~" or DEL in the last place of a group, so on x86-64 a full line is encoded
// plainly first and redone with escapes only when it holds one of them.
char* EncodeUrlLine(const uint8_t* in, size_t len, char* o)
{
#if defined(__SSE2__)
    if (len == kLineBytes) {
        EncodeLine<PlainSymbols>(in, len, o);   // 76 symbols and a CR LF, replaced below
        const __m128i plus = _mm_set1_epi8('+'), slash = _mm_set1_epi8('/');
        __m128i found = _mm_setzero_si128();
        for (size_t k : {0, 16, 32, 48, 60}) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(o + k));
            found = _mm_or_si128(found, _mm_or_si128(_mm_cmpeq_epi8(x, plus), _mm_cmpeq_epi8(x, slash)));
        }
        if (_mm_movemask_epi8(found) == 0) {
            std::memcpy(o + kLineChars, UrlSymbols::kBreak.data(), UrlSymbols::kBreak.size());
            return o + kLineChars + UrlSymbols::kBreak.size();
        }
    }
#endif
    return EncodeLine<UrlSymbols>(in, len, o);
}

// Appends the encoding of bytes to out. Lines are encoded into a buffer on the stack and appended
// in blocks: sizing the string for direct writes would first fill it with zeros, a second pass over
// megabytes of output.
template <typename S>
void AppendBase64(std::string& out, std::string_view bytes)
{
    constexpr size_t kMaxLine = kLineBytes / 3 * 2 * S::kMaxPairChars + 2 * S::kPad.size() + S::kBreak.size();
    char buf[16384];
    char* const bufEnd = buf + sizeof buf;
    char* o = buf;
    const auto* in = reinterpret_cast<const uint8_t*>(bytes.data());
    const size_t n = bytes.size();
    for (size_t start = 0; start < n; start += kLineBytes) {
        if (static_cast<size_t>(bufEnd - o) < kMaxLine) {
            out.append(buf, static_cast<size_t>(o - buf));
            o = buf;
        }
        const size_t len = std::min(kLineBytes, n - start);
        if constexpr (std::is_same_v<S, UrlSymbols>) o = EncodeUrlLine(in + start, len, o);
        else o = EncodeLine<S>(in + start, len, o);
    }
    out.append(buf, static_cast<size_t>(o - buf));
}

// Plain base64 on one line, for texts that no line length limits.
struct UnbrokenSymbols : PlainSymbols {
    static constexpr std::string_view kBreak = "";
};

}  // namespace

void AppendUnbrokenBase64(std::string& out, std::string_view bytes)
{
    out.reserve(out.size() + (bytes.size() + 2) / 3 * 4);
    AppendBase64<UnbrokenSymbols>(out, bytes);
}

std::string Base64Encode(std::string_view bytes)
{
    const size_t chars = (bytes.size() + 2) / 3 * 4;
    std::string out;
    out.reserve(chars + (chars / kLineChars) * 2);
    AppendBase64<PlainSymbols>(out, bytes);
    return out;
}

void AppendXmlBase64(std::string& out, std::string_view bytes)
{
    const size_t chars = (bytes.size() + 2) / 3 * 4;
    out.reserve(out.size() + chars + (chars / kLineChars + 1) * XmlSymbols::kBreak.size());
    AppendBase64<XmlSymbols>(out, bytes);
}

void AppendUrlEncodedBase64(std::string& out, std::string_view bytes)
{
    // Reserved for one symbol in eight escaped; text (XML) escapes far fewer, and a string that
    // needs more grows.
    const size_t chars = (bytes.size() + 2) / 3 * 4;
    out.reserve(out.size() + chars + chars / 8 + (chars / kLineChars) * 6 + 16);
    AppendBase64<UrlSymbols>(out, bytes);
}

std::string UrlEncodedBase64(std::string_view bytes)
{
    std::string out;
    AppendUrlEncodedBase64(out, bytes);
    return out;
}

namespace {

// A URL-encoded text's blank ("+") is no symbol, and its "%" starts an escape: both leave the fast path.
constexpr std::array<uint8_t, 256> MakeUrlDecodeTable()
{
    auto t = MakeDecodeTable();
    t['+'] = 255;
    t['%'] = 255;
    return t;
}
constexpr auto kUrlDecode = MakeUrlDecodeTable();

// What a text of base64 symbols is written as: plain; URL-encoded ("%2B" for "+", "+" for a blank), undone on
// the way; or the text of an XML attribute, whose line breaks are the references "&#13;" and "&#10;".
enum class SymbolText { Plain, UrlEncoded, XmlAttribute };

// A line break of base64 in an XML attribute, at p with at least five characters: "&#13;" or "&#10;".
bool XmlLineBreakAt(const unsigned char* p)
{
    return p[1] == '#' && p[2] == '1' && (p[3] == '3' || p[3] == '0') && p[4] == ';';
}

// The line break the encoders write after every 76 symbols, as each kind of text writes it.
template <SymbolText kText>
constexpr std::string_view kWrittenBreak = kText == SymbolText::Plain        ? std::string_view("\r\n")
                                           : kText == SymbolText::UrlEncoded ? std::string_view("%0D%0A")
                                                                             : std::string_view("&#13;&#10;");

// A group of four symbols decodes as four look-ups and their OR: the table of each place in the group holds the
// symbol's six bits where they stand in the group's 24. What is no symbol there (a pad, a character to skip, a
// URL-encoded text's "+" and "%") holds kNoSymbol, which the OR keeps.
constexpr uint32_t kNoSymbol = 1u << 24;
using PlacedTable = std::array<std::array<uint32_t, 256>, 4>;
constexpr PlacedTable MakePlacedTable(const std::array<uint8_t, 256>& symbols)
{
    PlacedTable t{};
    for (int place = 0; place < 4; ++place)
        for (int c = 0; c < 256; ++c)
            t[place][c] = symbols[c] < 64 ? uint32_t{symbols[c]} << (6 * (3 - place)) : kNoSymbol;
    return t;
}
constexpr PlacedTable kPlaced = MakePlacedTable(kDecode);
constexpr PlacedTable kUrlPlaced = MakePlacedTable(kUrlDecode);

inline uint32_t PlacedGroup(const PlacedTable& t, const unsigned char* p)
{
    return t[0][p[0]] | t[1][p[1]] | t[2][p[2]] | t[3][p[3]];
}

// Stores the top bytes of a word in the order they stand, all eight (or four) of them: the caller keeps room.
inline void StoreBigEndian(char* o, uint64_t w)
{
    if constexpr (std::endian::native == std::endian::little) w = __builtin_bswap64(w);
    std::memcpy(o, &w, 8);
}

// Base64 symbols of text decoded after what out holds, with the state of a group left open between pieces; a
// URL-encoded text is URL-decoded on the way, in the same pass. Of an XML attribute's text the line breaks are
// skipped, and the decoding stops at any other "&" (and at a line break cut at the end of the text), which its
// caller reads: the offset it stopped at, the text's length when it took all. The bytes go after the first used
// bytes of out, whose size is room made before and written over (a buffer decoded into again and again is not
// filled with zeros each time); used becomes the end of what is decoded. textAt: where the text stands in all
// that came before, for the position a broken escape is named by.
template <SymbolText kText>
size_t DecodeBase64Into(std::string& out, size_t& used, uint32_t& acc, int& count, bool& padded, std::string_view text,
                        size_t textAt = 0)
{
    constexpr bool kUrlEncoded = kText == SymbolText::UrlEncoded;
    constexpr std::string_view kBreak = kWrittenBreak<kText>;
    // Room for the whole piece at most, and for the eight bytes stored for the last two groups.
    const size_t room = used + text.size() / 4 * 3 + 3 + 8;
    if (out.size() < room) {
        if (out.capacity() < room) out.reserve(std::max(room, out.capacity() * 2));
        out.resize(room);
    }
    char* o = out.data() + used;
    const auto* const begin = reinterpret_cast<const unsigned char*>(text.data());
    const auto* in = begin;
    const auto* const end = in + text.size();
    const PlacedTable& placed = kUrlEncoded ? kUrlPlaced : kPlaced;
    while (in < end) {
        // Between groups, symbols in a row (as almost all are) decode two groups at a time, then one; the line
        // break after them is passed over whole.
        if (count == 0 && !padded) {
            while (end - in >= 8) {
                const uint32_t x = PlacedGroup(placed, in), y = PlacedGroup(placed, in + 4);
                if ((x | y) & kNoSymbol) break;
                StoreBigEndian(o, (uint64_t{x} << 40) | (uint64_t{y} << 16));
                o += 6;
                in += 8;
            }
            if (end - in >= 4) {
                if (const uint32_t x = PlacedGroup(placed, in); !(x & kNoSymbol)) {
                    StoreBigEndian(o, uint64_t{x} << 40);
                    o += 3;
                    in += 4;
                    continue;
                }
            }
            if (static_cast<size_t>(end - in) >= kBreak.size() && std::memcmp(in, kBreak.data(), kBreak.size()) == 0) {
                in += kBreak.size();
                continue;
            }
            if (in == end) break;
        }
        unsigned char c = *in;
        if constexpr (kText == SymbolText::XmlAttribute) {
            if (c == '&') {
                if (end - in < 5 || !XmlLineBreakAt(in)) break;
                in += 5;
                continue;
            }
        }
        ++in;
        if constexpr (kUrlEncoded) {
            if (c == '+') continue;   // a blank
            if (c == '%') {
                const int hi = in < end ? HexValue(static_cast<char>(in[0])) : -1;
                const int lo = in + 1 < end ? HexValue(static_cast<char>(in[1])) : -1;
                if (hi < 0 || lo < 0) {
                    used = static_cast<size_t>(o - out.data());
                    throw EConvertError("invalid URL encoding: broken escape at position " +
                                        std::to_string(textAt + static_cast<size_t>(in - begin)));
                }
                c = static_cast<unsigned char>(hi * 16 + lo);
                in += 2;
            }
        }
        uint8_t v = kDecode[c];
        if (v == 255) continue;
        if (v == 64) {
            padded = true;
            continue;
        }
        if (padded) {
            used = static_cast<size_t>(o - out.data());
            throw EConvertError("invalid base64 text: data after the padding");
        }
        acc = (acc << 6) | v;
        if (++count == 4) {
            o[0] = static_cast<char>(acc >> 16);
            o[1] = static_cast<char>(acc >> 8);
            o[2] = static_cast<char>(acc);
            o += 3;
            acc = 0;
            count = 0;
        }
    }
    used = static_cast<size_t>(o - out.data());
    return static_cast<size_t>(in - begin);
}

// The bytes of a group left open at the end of the text; EConvertError for a lone symbol.
void FinishBase64(std::string& out, uint32_t acc, int count)
{
    switch (count) {
        case 0: break;
        case 1: throw EConvertError("invalid base64 text: a single character is left over at the end");
        case 2: out.push_back(static_cast<char>(acc >> 4)); break;
        case 3:
            out.push_back(static_cast<char>(acc >> 10));
            out.push_back(static_cast<char>(acc >> 2));
            break;
    }
}

}  // namespace

void TBase64Decoder::Feed(std::string_view text) { DecodeBase64Into<SymbolText::Plain>(out_, used_, acc_, count_, padded_, text); }

size_t TBase64Decoder::FeedXmlAttribute(std::string_view text)
{
    return DecodeBase64Into<SymbolText::XmlAttribute>(out_, used_, acc_, count_, padded_, text);
}

void TBase64Decoder::FeedUrlEncoded(std::string_view text)
{
    size_t at = fed_;   // where text stands in the whole text
    fed_ += text.size();
    // An escape cut at a piece's end waits for its digits while what came of them is hex; one that cannot be
    // whole any more is decoded at once, and refused at its place as the whole text would refuse it.
    const auto waits = [this] { return escape_.size() < 3 && (escape_.size() == 1 || HexValue(escape_.back()) >= 0); };
    if (!escape_.empty()) {
        const size_t escapeAt = at - escape_.size();
        while (waits() && !text.empty()) {
            escape_.push_back(text.front());
            text.remove_prefix(1);
            ++at;
        }
        if (waits()) return;
        DecodeBase64Into<SymbolText::UrlEncoded>(out_, used_, acc_, count_, padded_, escape_, escapeAt);
        escape_.clear();
    }
    // "%" is never a digit of an escape: one among the last two characters starts an escape that may go on.
    size_t whole = text.size();
    if (whole >= 1 && text[whole - 1] == '%') whole -= 1;
    else if (whole >= 2 && text[whole - 2] == '%' && HexValue(text[whole - 1]) >= 0) whole -= 2;
    DecodeBase64Into<SymbolText::UrlEncoded>(out_, used_, acc_, count_, padded_, text.substr(0, whole), at);
    escape_.assign(text.substr(whole));
}

std::string TBase64Decoder::Finish()
{
    if (!escape_.empty()) throw EConvertError("invalid URL encoding: broken escape at the end");
    out_.resize(used_);
    used_ = 0;
    FinishBase64(out_, acc_, count_);
    acc_ = 0;
    count_ = 0;
    padded_ = false;
    fed_ = 0;
    return std::move(out_);
}

std::string Base64Decode(std::string_view text)
{
    TBase64Decoder decoder;
    decoder.Feed(text);
    return decoder.Finish();
}

std::string Base64DecodeUrlEncoded(std::string_view text)
{
    std::string out;
    uint32_t acc = 0;
    int count = 0;
    bool padded = false;
    size_t used = 0;
    DecodeBase64Into<SymbolText::UrlEncoded>(out, used, acc, count, padded, text);
    out.resize(used);
    FinishBase64(out, acc, count);
    return out;
}

std::string UrlEncode(std::string_view bytes)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    // Sized exactly first: large bodies pass through here, and an oversized buffer costs more than
    // the counting pass.
    size_t escaped = 0;
    for (unsigned char c : bytes) escaped += !kUrlSafe[c] && c != ' ';
    std::string out;
    out.resize(bytes.size() + 2 * escaped);
    char* o = out.data();
    for (unsigned char c : bytes) {
        if (kUrlSafe[c]) {
            *o++ = static_cast<char>(c);
        } else if (c == ' ') {
            *o++ = '+';
        } else {
            o[0] = '%';
            o[1] = hex[c >> 4];
            o[2] = hex[c & 15];
            o += 3;
        }
    }
    return out;
}

std::string UrlDecode(std::string_view text)
{
    std::string out;
    out.resize(text.size());
    char* o = out.data();
    const size_t n = text.size();
    for (size_t i = 0; i < n; ++i) {
        char c = text[i];
        if (c == '+') {
            *o++ = ' ';
        } else if (c == '%') {
            int hi = i + 1 < n ? HexValue(text[i + 1]) : -1;
            int lo = i + 2 < n ? HexValue(text[i + 2]) : -1;
            if (hi < 0 || lo < 0)
                throw EConvertError("invalid URL encoding: broken escape at position " + std::to_string(i + 1));
            *o++ = static_cast<char>(hi * 16 + lo);
            i += 2;
        } else {
            *o++ = c;
        }
    }
    out.resize(static_cast<size_t>(o - out.data()));
    return out;
}

bool IsValidUtf8(std::string_view text)
{
    for (size_t i = 0; i < text.size();) {
        if (static_cast<uint8_t>(text[i]) < 0x80) { ++i; continue; }
        size_t n = Utf8SequenceLength(text, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

namespace {

// The bytes of the character at i when XML allows it; 0 when not.
size_t XmlCharLength(std::string_view s, size_t i)
{
    const uint8_t c = static_cast<uint8_t>(s[i]);
    if (c < 0x80) return c >= 0x20 || c == '\t' || c == '\n' || c == '\r' ? 1 : 0;
    const size_t n = Utf8SequenceLength(s, i);
    // U+FFFE and U+FFFF are EF BF BE and EF BF BF
    if (n == 3 && c == 0xEF && static_cast<uint8_t>(s[i + 1]) == 0xBF && static_cast<uint8_t>(s[i + 2]) >= 0xBE) return 0;
    return n;
}

}  // namespace

namespace {

#if defined(__SSE2__)
constexpr size_t kRunBlock = 16;

// Sixteen bytes at a time from i while they are XML: printable ASCII, tab, line feed, carriage return, and the
// three-byte characters U+1000 to U+CFFF (most Chinese text), which are whole in UTF-8 when every continuation
// byte follows a lead one or two places before it and none else. kMark: a block holding mark stops too. The
// offset of the first character of the block it stopped at, where the caller reads on one character at a time.
template <bool kMark>
size_t XmlCharsRun(std::string_view text, size_t i, char mark)
{
    const __m128i below = _mm_set1_epi8(0x20), tab = _mm_set1_epi8('\t'), lf = _mm_set1_epi8('\n'),
                  cr = _mm_set1_epi8('\r'), marks = _mm_set1_epi8(mark), all = _mm_set1_epi8(-1);
    // signed: a lead byte E1 to EC lies in -31 to -20, a continuation byte 80 to BF below -64
    const __m128i leadLow = _mm_set1_epi8(static_cast<char>(0xE0)), leadHigh = _mm_set1_epi8(static_cast<char>(0xED)),
                  contHigh = _mm_set1_epi8(static_cast<char>(0xC0));
    uint32_t owed = 0;   // continuation bytes the leads of the last block placed in this one
    for (; i + kRunBlock <= text.size(); i += kRunBlock) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
        __m128i ascii = _mm_or_si128(_mm_cmpeq_epi8(x, tab), _mm_or_si128(_mm_cmpeq_epi8(x, lf), _mm_cmpeq_epi8(x, cr)));
        ascii = _mm_or_si128(ascii, _mm_andnot_si128(_mm_cmplt_epi8(x, below), all));
        const auto lead = static_cast<uint32_t>(
            _mm_movemask_epi8(_mm_and_si128(_mm_cmpgt_epi8(x, leadLow), _mm_cmplt_epi8(x, leadHigh))));
        const auto cont = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmplt_epi8(x, contHigh)));
        const uint32_t placed = (lead << 1) | (lead << 2) | owed;
        bool stop = ((static_cast<uint32_t>(_mm_movemask_epi8(ascii)) | lead | cont) != 0xFFFF) || cont != (placed & 0xFFFF);
        if constexpr (kMark) stop = stop || _mm_movemask_epi8(_mm_cmpeq_epi8(x, marks)) != 0;
        if (stop) break;
        owed = placed >> 16;
    }
    return i - (owed & 2 ? 1 : owed ? 2 : 0);   // back to the lead of a character the block's end cut
}
#else
constexpr size_t kRunBlock = 8;

// Eight bytes at a time from i while they are printable ASCII (and no mark, for kMark); the offset it stopped at.
template <bool kMark>
size_t XmlCharsRun(std::string_view text, size_t i, char mark)
{
    constexpr uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
    const uint64_t marks = kOnes * static_cast<uint8_t>(mark);
    for (; i + kRunBlock <= text.size(); i += kRunBlock) {
        uint64_t w;
        std::memcpy(&w, text.data() + i, 8);
        // a byte at or above 0x80, or one below 0x20
        uint64_t stop = (w & kHigh) | ((w - 0x20 * kOnes) & ~w & kHigh);
        if constexpr (kMark) stop |= ((w ^ marks) - kOnes) & ~(w ^ marks) & kHigh;
        if (stop) break;
    }
    return i;
}
#endif

// FirstNonXmlChar from i on; kMark: also the first mark, an ASCII character.
template <bool kMark>
size_t FirstNonXmlCharFrom(std::string_view text, size_t i, char mark)
{
    const auto b = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
    while (i < text.size()) {
        // A block the run stopped at is read a character at a time; then the run goes on after it.
        i = XmlCharsRun<kMark>(text, i, mark);
        const size_t blockEnd = std::min(text.size(), i + kRunBlock);
        while (i < blockEnd) {
            if (kMark && text[i] == mark) return i;
            if (b(i) < 0x80) {
                if (b(i) < 0x20 && b(i) != '\t' && b(i) != '\n' && b(i) != '\r') return i;
                ++i;
                continue;
            }
            // Most text beyond ASCII is Chinese: U+1000 to U+CFFF, three bytes each, all of them XML.
            if (b(i) >= 0xE1 && b(i) <= 0xEC && i + 2 < text.size() && (b(i + 1) & 0xC0) == 0x80 &&
                (b(i + 2) & 0xC0) == 0x80) {
                i += 3;
                continue;
            }
            const size_t n = XmlCharLength(text, i);
            if (n == 0) return i;
            i += n;
        }
    }
    return std::string_view::npos;
}

}  // namespace

size_t FirstNonXmlChar(std::string_view text) { return FirstNonXmlCharFrom<false>(text, 0, 0); }

size_t FirstNonXmlCharOrMark(std::string_view text, size_t from, char mark)
{
    return FirstNonXmlCharFrom<true>(text, from, mark);
}

uint32_t CodePointAt(std::string_view utf8, size_t at)
{
    const size_t n = Utf8SequenceLength(utf8, at);
    const auto b = [&](size_t k) { return static_cast<uint32_t>(static_cast<uint8_t>(utf8[at + k])); };
    switch (n) {
    case 2: return (b(0) & 0x1F) << 6 | (b(1) & 0x3F);
    case 3: return (b(0) & 0x0F) << 12 | (b(1) & 0x3F) << 6 | (b(2) & 0x3F);
    case 4: return (b(0) & 0x07) << 18 | (b(1) & 0x3F) << 12 | (b(2) & 0x3F) << 6 | (b(3) & 0x3F);
    default: return b(0);
    }
}

std::string CodePointName(uint32_t cp)
{
    char name[16];
    std::snprintf(name, sizeof name, "U+%04X", cp);
    return name;
}

namespace {

struct CodeRange {
    uint32_t first, last;
};

// Beyond ASCII, in order: C1 controls, format characters (Unicode's Cf), the line and paragraph separators and
// the characters that show as nothing of their own (grapheme joiner, fillers, variation selectors).
constexpr CodeRange kSilentRanges[] = {
    {0x80, 0x9F},       {0xAD, 0xAD},       {0x34F, 0x34F},     {0x600, 0x605},     {0x61C, 0x61C},
    {0x6DD, 0x6DD},     {0x70F, 0x70F},     {0x890, 0x891},     {0x8E2, 0x8E2},     {0x115F, 0x1160},
    {0x17B4, 0x17B5},   {0x180B, 0x180F},   {0x200B, 0x200F},   {0x2028, 0x202E},   {0x2060, 0x2064},
    {0x2066, 0x206F},   {0x3164, 0x3164},   {0xFE00, 0xFE0F},   {0xFEFF, 0xFEFF},   {0xFFA0, 0xFFA0},
    {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD}, {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3},
    {0x1D173, 0x1D17A}, {0xE0001, 0xE0001}, {0xE0020, 0xE007F}, {0xE0100, 0xE01EF},
};

bool InRanges(const CodeRange* begin, const CodeRange* end, uint32_t cp)
{
    const CodeRange* r = std::upper_bound(begin, end, cp, [](uint32_t v, const CodeRange& x) { return v < x.first; });
    return r != begin && cp <= (r - 1)->last;
}

constexpr CodeRange kWhiteSpace[] = {
    {0x09, 0x0D}, {0x20, 0x20}, {0x85, 0x85}, {0xA0, 0xA0}, {0x1680, 0x1680}, {0x2000, 0x200A},
    {0x2028, 0x2029}, {0x202F, 0x202F}, {0x205F, 0x205F}, {0x3000, 0x3000},
};

bool IsWhiteSpace(uint32_t cp) { return InRanges(std::begin(kWhiteSpace), std::end(kWhiteSpace), cp); }

}  // namespace

size_t FirstSilentChar(std::string_view utf8)
{
    for (size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<uint8_t>(utf8[i]);
        if (c < 0x80) {
            if (c < 0x20 || c == 0x7F) return i;
            ++i;
            continue;
        }
        const size_t n = Utf8SequenceLength(utf8, i);
        if (n > 0 && InRanges(std::begin(kSilentRanges), std::end(kSilentRanges), CodePointAt(utf8, i))) return i;
        i += n == 0 ? 1 : n;
    }
    return std::string_view::npos;
}

std::string_view TrimUnicodeBlanks(std::string_view utf8)
{
    while (!utf8.empty()) {
        const size_t n = Utf8SequenceLength(utf8, 0);
        if (n == 0 || !IsWhiteSpace(CodePointAt(utf8, 0))) break;
        utf8.remove_prefix(n);
    }
    while (!utf8.empty()) {
        size_t at = utf8.size() - 1;
        while (at > 0 && at + 4 > utf8.size() && (static_cast<uint8_t>(utf8[at]) & 0xC0) == 0x80) --at;
        if (Utf8SequenceLength(utf8, at) != utf8.size() - at || !IsWhiteSpace(CodePointAt(utf8, at))) break;
        utf8.remove_suffix(utf8.size() - at);
    }
    return utf8;
}

std::string XmlCharsOnly(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const size_t n = XmlCharLength(text, i);
        if (n > 0) {
            out.append(text.data() + i, n);
            i += n;
            continue;
        }
        const uint8_t c = static_cast<uint8_t>(text[i]);
        if (c >= 0x80) out += "\xEF\xBF\xBD";
        // a non-character is three bytes long; a stray byte one
        i += c >= 0x80 && Utf8SequenceLength(text, i) == 3 ? 3 : 1;
    }
    return out;
}

std::string Utf8ToGbk(std::string_view utf8)
{
    thread_local Converter conv("GBK", "UTF-8");
    return conv.Run(utf8, [](std::string_view in, size_t offset, std::string& out) -> size_t {
        size_t n = Utf8SequenceLength(in, offset);
        if (n == 0) BadBytes("UTF-8", offset);
        out += '?';   // a character GBK lacks
        return n;
    });
}

std::string GbkToUtf8(std::string_view gbk)
{
    thread_local Converter conv("UTF-8", "GB18030");
    return conv.Run(gbk, [](std::string_view, size_t offset, std::string&) -> size_t { BadBytes("GBK", offset); });
}

size_t GbkByteLength(std::string_view utf8)
{
    // ASCII is one byte in GBK too: most texts measured (numbers, codes) need no conversion.
    bool ascii = true;
    for (char c : utf8) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii) return utf8.size();
    return Utf8ToGbk(utf8).size();
}

std::string CutToGbkBytes(std::string_view utf8, size_t maxBytes)
{
    // Utf8ToGbk turns each character into one GBK character (a "?" for those GBK lacks), so the
    // n-th GBK character stands for the n-th UTF-8 character.
    const std::string gbk = Utf8ToGbk(utf8);
    if (gbk.size() <= maxBytes) return std::string(utf8);
    size_t gbkPos = 0, utf8Pos = 0;
    while (gbkPos < gbk.size()) {
        auto lead = static_cast<uint8_t>(gbk[gbkPos]);
        size_t width = (lead >= 0x81 && lead <= 0xFE) ? 2 : 1;
        if (gbkPos + width > maxBytes) break;
        gbkPos += width;
        size_t n = Utf8SequenceLength(utf8, utf8Pos);
        utf8Pos += n == 0 ? 1 : n;
    }
    return std::string(utf8.substr(0, utf8Pos));
}
