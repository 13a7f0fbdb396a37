#include "Codec.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "Errors.h"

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

// Encodes up to 57 bytes as one output line, with the CR LF when the line is full (76 characters,
// padding included); returns the characters written.
size_t EncodeLine(const uint8_t* in, size_t len, char* out)
{
    char* o = out;
    size_t i = 0;
    for (; i + 3 <= len; i += 3, o += 4) {
        uint32_t v = (uint32_t(in[i]) << 16) | (uint32_t(in[i + 1]) << 8) | in[i + 2];
        o[0] = kAlphabet[v >> 18];
        o[1] = kAlphabet[(v >> 12) & 63];
        o[2] = kAlphabet[(v >> 6) & 63];
        o[3] = kAlphabet[v & 63];
    }
    if (i < len) {
        uint32_t v = uint32_t(in[i]) << 16;
        if (i + 1 < len) v |= uint32_t(in[i + 1]) << 8;
        o[0] = kAlphabet[v >> 18];
        o[1] = kAlphabet[(v >> 12) & 63];
        o[2] = i + 1 < len ? kAlphabet[(v >> 6) & 63] : '=';
        o[3] = '=';
        o += 4;
    }
    if (static_cast<size_t>(o - out) == kLineChars) {
        *o++ = '\r';
        *o++ = '\n';
    }
    return static_cast<size_t>(o - out);
}

}  // namespace

std::string Base64Encode(std::string_view bytes)
{
    const size_t n = bytes.size();
    const size_t chars = (n + 2) / 3 * 4;
    std::string out;
    out.resize(chars + (chars / kLineChars) * 2);
    const auto* in = reinterpret_cast<const uint8_t*>(bytes.data());
    char* o = out.data();
    for (size_t i = 0; i < n; i += kLineBytes) o += EncodeLine(in + i, std::min(kLineBytes, n - i), o);
    out.resize(static_cast<size_t>(o - out.data()));
    return out;
}

std::string UrlEncodedBase64(std::string_view bytes)
{
    // Each of the 64 symbols as it appears in the body: itself, or "%2B" / "%2F".
    struct Code { char text[4]; uint8_t len; };
    static const auto codes = [] {
        std::array<Code, 64> t{};
        for (int i = 0; i < 64; ++i) {
            char c = kAlphabet[i];
            t[i] = c == '+' ? Code{"%2B", 3} : c == '/' ? Code{"%2F", 3} : Code{{c, 0, 0, 0}, 1};
        }
        return t;
    }();
    const size_t n = bytes.size();
    const auto* in = reinterpret_cast<const uint8_t*>(bytes.data());
    // Sized for the usual share of escaped symbols and grown when a line might not fit: reserving
    // for the worst case (every symbol escaped) costs more than the encoding itself.
    constexpr size_t kMaxLine = kLineBytes / 3 * 12 + 12;
    std::string out;
    out.resize(n / 3 * 4 * 11 / 10 + (n / kLineBytes + 1) * 6 + kMaxLine);
    char* o = out.data();
    auto put = [&o](uint32_t sextet) {
        const Code& c = codes[sextet];
        std::memcpy(o, c.text, 4);
        o += c.len;
    };
    for (size_t start = 0; start < n; start += kLineBytes) {
        if (out.size() - static_cast<size_t>(o - out.data()) < kMaxLine) {
            const size_t used = static_cast<size_t>(o - out.data());
            out.resize(out.size() + out.size() / 2);
            o = out.data() + used;
        }
        const size_t end = std::min(n, start + kLineBytes);
        size_t i = start;
        for (; i + 3 <= end; i += 3) {
            uint32_t v = (uint32_t(in[i]) << 16) | (uint32_t(in[i + 1]) << 8) | in[i + 2];
            put(v >> 18);
            put((v >> 12) & 63);
            put((v >> 6) & 63);
            put(v & 63);
        }
        if (i < end) {
            uint32_t v = uint32_t(in[i]) << 16;
            if (i + 1 < end) v |= uint32_t(in[i + 1]) << 8;
            put(v >> 18);
            put((v >> 12) & 63);
            if (i + 1 < end) {
                put((v >> 6) & 63);
            } else {
                std::memcpy(o, "%3D", 3);
                o += 3;
            }
            std::memcpy(o, "%3D", 3);
            o += 3;
        }
        // 55 to 57 input bytes fill the 76 characters of a line, padding included.
        if (end - start >= kLineBytes - 2) {
            std::memcpy(o, "%0D%0A", 6);
            o += 6;
        }
    }
    out.resize(static_cast<size_t>(o - out.data()));
    return out;
}

std::string Base64Decode(std::string_view text)
{
    std::string out;
    out.resize(text.size() / 4 * 3 + 3);
    char* o = out.data();
    uint32_t acc = 0;
    int count = 0;
    bool padded = false;
    for (unsigned char c : text) {
        uint8_t v = kDecode[c];
        if (v == 255) continue;
        if (v == 64) {
            padded = true;
            continue;
        }
        if (padded) throw EConvertError("invalid base64 text: data after the padding");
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
    switch (count) {
        case 0: break;
        case 1: throw EConvertError("invalid base64 text: a single character is left over at the end");
        case 2: *o++ = static_cast<char>(acc >> 4); break;
        case 3:
            *o++ = static_cast<char>(acc >> 10);
            *o++ = static_cast<char>(acc >> 2);
            break;
    }
    out.resize(static_cast<size_t>(o - out.data()));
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
