#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "core/Codec.h"
#include "core/Errors.h"
#include "core/UrlBase64.h"

namespace {

std::string Bytes(size_t n)
{
    std::string s;
    for (size_t i = 0; i < n; ++i) s += static_cast<char>((i * 7 + 3) & 0xFF);
    return s;
}

TEST(Base64, KnownValues)
{
    EXPECT_EQ(Base64Encode(""), "");
    EXPECT_EQ(Base64Encode("f"), "Zg==");
    EXPECT_EQ(Base64Encode("fo"), "Zm8=");
    EXPECT_EQ(Base64Encode("foo"), "Zm9v");
    EXPECT_EQ(Base64Encode("\xFB\xFF"), "+/8=");
}

struct LineCase { size_t bytes; size_t lines; size_t lastLineChars; };

TEST(Base64, LineBreaksAfterEvery76Characters)
{
    const LineCase cases[] = {
        {57, 1, 0},     // one full line, CR LF after it too
        {58, 1, 4},     // a full line and one padded group
        {56, 1, 0},     // 76 characters with padding: a full line as well
        {55, 1, 0},
        {54, 0, 72},
        {114, 2, 0},
        {1000, 17, 1000 / 3 * 4 - 17 * 76 + 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        std::string enc = Base64Encode(Bytes(c.bytes));
        size_t pos = 0;
        for (size_t l = 0; l < c.lines; ++l) {
            ASSERT_EQ(enc.substr(pos + 76, 2), "\r\n");
            EXPECT_EQ(enc.substr(pos, 76).find_first_of("\r\n"), std::string::npos);
            pos += 78;
        }
        EXPECT_EQ(enc.size() - pos, c.lastLineChars);
        EXPECT_EQ(Base64Decode(enc), Bytes(c.bytes));
    }
    std::string full = Base64Encode(Bytes(57));
    EXPECT_EQ(full.size(), 78u);
    EXPECT_EQ(full.substr(76), "\r\n");
}

TEST(Base64, DecoderSkipsCharactersOutsideTheAlphabet)
{
    EXPECT_EQ(Base64Decode("Zm9v\r\nYmFy"), "foobar");
    EXPECT_EQ(Base64Decode(" Z m 9 v * Y\tm\nF y ~"), "foobar");
    EXPECT_EQ(Base64Decode("Zm8"), "fo");   // padding may be missing
    EXPECT_EQ(Base64Decode("Zg=\n="), "f");
    EXPECT_EQ(Base64Decode("%%%"), "");
}

TEST(Base64, DecoderRejectsWhatCannotBeBase64)
{
    for (const char* bad : {"Z", "Zm9vY", "Zg==Zg==", "Zm9v\r\nY===", "Zg=a"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(Base64Decode(bad), EConvertError);
    }
}

// A text decoded as it arrives in pieces reads as the whole text does, wherever the pieces end (inside a group,
// between a symbol and its padding, in a line break), and refuses what the whole text refuses.
TEST(Base64, DecoderFedInPiecesReadsAsTheWholeText)
{
    const std::string lines = Base64Encode(Bytes(200));   // with its line breaks
    for (const std::string& text : {lines, std::string("Zm9v\r\nYmFy"), std::string("Zg=\n="), std::string("Zm8"),
                                   std::string(" Z m 9 v * Y\tm\nF y ~"), std::string("Zg==Zg=="), std::string("Zm9vY"),
                                   std::string("Zg=a"), std::string("")}) {
        SCOPED_TRACE(text);
        std::string whole;
        bool refused = false;
        try {
            whole = Base64Decode(text);
        } catch (const EConvertError&) {
            refused = true;
        }
        for (size_t piece : {size_t{1}, size_t{2}, size_t{3}, size_t{5}, size_t{7}}) {
            SCOPED_TRACE(piece);
            TBase64Decoder decoder;
            decoder.Reserve(piece == 7 ? text.size() : 0);
            try {
                for (size_t at = 0; at < text.size(); at += piece) decoder.Feed(std::string_view(text).substr(at, piece));
                const std::string bytes = decoder.Finish();
                EXPECT_FALSE(refused);
                EXPECT_EQ(bytes, whole);
            } catch (const EConvertError&) {
                EXPECT_TRUE(refused);
            }
        }
    }
}

// The base64 of an XML attribute: its line breaks ("&#13;&#10;", as AppendXmlBase64 writes them, or either alone)
// are skipped wherever the pieces cut them, and any other reference stops the decoding at its "&" for the caller.
TEST(Base64, XmlAttributeTextSkipsItsLineBreaksAndStopsAtOtherReferences)
{
    std::string lines;
    AppendXmlBase64(lines, Bytes(300));
    const struct {
        std::string text;
        size_t stop;          // where the decoding stops (npos: it takes the whole text)
        std::string decoded;  // the bytes of what it took
    } cases[] = {
        {lines, std::string::npos, Bytes(300)},
        {"Zm9v&#13;&#10;YmFy", std::string::npos, "foobar"},
        {"&#10;Zm9v&#13;YmFy&#10;", std::string::npos, "foobar"},
        {"Zm9v&amp;YmFy", 4, "foo"},
        {"Zm9vY&#65;==", 5, "foo"},
        {"Zm9v&#x0D;YmFy", 4, "foo"},
        {"Zm9v&#12;YmFy", 4, "foo"},
        {"Zm9v&#13", 4, "foo"},
        {"Zm9v&", 4, "foo"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TBase64Decoder whole;
        const size_t took = whole.FeedXmlAttribute(c.text);
        EXPECT_EQ(took, c.stop == std::string::npos ? c.text.size() : c.stop);
        EXPECT_EQ(whole.Decoded().substr(0, c.decoded.size()), c.decoded);
        if (c.stop != std::string::npos) continue;
        EXPECT_EQ(whole.Finish(), c.decoded);
        // In pieces, a line break cut at a piece's end is taken with the next piece.
        for (size_t piece : {size_t{1}, size_t{2}, size_t{3}, size_t{5}, size_t{7}}) {
            SCOPED_TRACE(piece);
            TBase64Decoder decoder;
            std::string carried;
            for (size_t at = 0; at < c.text.size(); at += piece) {
                carried += c.text.substr(at, piece);
                carried.erase(0, decoder.FeedXmlAttribute(carried));
            }
            EXPECT_EQ(carried, "");
            EXPECT_EQ(decoder.Finish(), c.decoded);
        }
    }
}

TEST(Base64, RoundTripsEveryLength)
{
    for (size_t n = 0; n < 300; ++n) ASSERT_EQ(Base64Decode(Base64Encode(Bytes(n))), Bytes(n)) << n;
}

// The one-line form is the broken form without its line breaks, after what the text held; the decoder reads
// it back at every length, whole groups and the padded ends alike.
TEST(Base64, UnbrokenFormIsOneLine)
{
    for (size_t n = 0; n < 300; ++n) {
        std::string broken = Base64Encode(Bytes(n));
        std::erase(broken, '\r');
        std::erase(broken, '\n');
        std::string out = "<x>";
        AppendUnbrokenBase64(out, Bytes(n));
        ASSERT_EQ(out, "<x>" + broken) << n;
        ASSERT_EQ(Base64Decode(out.substr(3)), Bytes(n)) << n;
    }
}

TEST(UrlEncode, PassSetAndEscapes)
{
    EXPECT_EQ(UrlEncode("AZaz09*@._-$!'()"), "AZaz09*@._-$!'()");
    EXPECT_EQ(UrlEncode("a b"), "a+b");
    EXPECT_EQ(UrlEncode("+/=\r\n"), "%2B%2F%3D%0D%0A");
    EXPECT_EQ(UrlEncode("~#&%?:,;\"<>"), "%7E%23%26%25%3F%3A%2C%3B%22%3C%3E");
    EXPECT_EQ(UrlEncode("\xE4\xB8\xAD"), "%E4%B8%AD");
    EXPECT_EQ(UrlEncode(std::string(1, '\0')), "%00");
    std::string all;
    for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
    EXPECT_EQ(UrlDecode(UrlEncode(all)), all);
}

// Base64 worked out one bit at a time, with a CR LF after every 76 characters.
std::string ReferenceBase64(const std::string& bytes)
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string symbols;
    for (size_t bit = 0; bit < bytes.size() * 8; bit += 6) {
        int v = 0;
        for (size_t b = bit; b < bit + 6; ++b) {
            int set = b < bytes.size() * 8 ? (static_cast<unsigned char>(bytes[b / 8]) >> (7 - b % 8)) & 1 : 0;
            v = v * 2 + set;
        }
        symbols += alphabet[v];
    }
    while (symbols.size() % 4 != 0) symbols += '=';
    std::string out;
    for (size_t i = 0; i < symbols.size(); i += 76) {
        out += symbols.substr(i, 76);
        if (i + 76 <= symbols.size()) out += "\r\n";
    }
    return out;
}

// Byte patterns that give every symbol, mostly "+" and "/", none of them (XML text) and zeros.
std::string Pattern(int kind, size_t n)
{
    std::string s = Bytes(n);
    for (size_t i = 0; i < n; ++i) {
        if (kind == 1) s[i] = static_cast<char>(0xFB + i % 5);
        if (kind == 2) s[i] = "<ROW a=\"Zm9v\"/>\n"[i % 16];
        if (kind == 3) s[i] = 0;
    }
    return s;
}

TEST(Base64, EncodersMatchAPlainReferenceForEveryLengthAcrossLines)
{
    for (int kind = 0; kind < 4; ++kind) {
        for (size_t n = 0; n <= 200; ++n) {
            SCOPED_TRACE(testing::Message() << "pattern " << kind << ", " << n << " bytes");
            const std::string bytes = Pattern(kind, n);
            const std::string expected = ReferenceBase64(bytes);
            ASSERT_EQ(Base64Encode(bytes), expected);
            ASSERT_EQ(UrlEncodedBase64(bytes), UrlEncode(expected));
            std::string body = "=";
            AppendUrlEncodedBase64(body, bytes);
            ASSERT_EQ(body, std::string("=").append(UrlEncode(expected)));
        }
    }
}

TEST(UrlEncode, FusedWithBase64IsTheSameAsBothInTurn)
{
    for (size_t n : {1000, 100000}) {
        SCOPED_TRACE(n);
        for (int kind = 0; kind < 4; ++kind) {
            const std::string bytes = Pattern(kind, n);
            EXPECT_EQ(UrlEncodedBase64(bytes), UrlEncode(Base64Encode(bytes)));
        }
    }
}

// The one-pass decode of a request body answers what URL-decoding and then base64-decoding answer, or
// refuses what either refuses: bodies as the client writes them, and texts of every symbol, escape and blank
// in random order (escapes of symbols, pads, line breaks, broken escapes, data after the padding).
TEST(UrlEncode, OnePassBase64DecodeIsBothInTurn)
{
    for (size_t n : {0, 1, 2, 3, 56, 57, 58, 1000, 100000})
        for (int kind = 0; kind < 4; ++kind) {
            const std::string bytes = Pattern(kind, n);
            ASSERT_EQ(Base64DecodeUrlEncoded(UrlEncodedBase64(bytes)), bytes) << n << " " << kind;
        }
    const std::string pieces[] = {"A", "z", "0", "+", "/", "=", "%2B", "%2b", "%2F", "%3D", "%0D%0A", "%41", "%", "%4",
                                  "%G1", " ", "\r\n", "%25", "QUJD", "QUJDRA"};
    uint32_t seed = 12345;
    const auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7FFF;
    };
    int agreed = 0;
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        const unsigned count = next() % 24;
        for (unsigned i = 0; i < count; ++i) text += pieces[next() % std::size(pieces)];
        std::optional<std::string> expected;
        try {
            expected = Base64Decode(UrlDecode(text));
        } catch (const EConvertError&) {
        }
        if (expected) {
            ASSERT_EQ(Base64DecodeUrlEncoded(text), *expected) << text;
            ++agreed;
        } else {
            ASSERT_THROW(Base64DecodeUrlEncoded(text), EConvertError) << text;
        }
    }
    EXPECT_GT(agreed, 1000);   // both outcomes were met often
}

// Each kind of base64 text, its line breaks as the encoders write them, fed as views cut from the whole text in
// pieces of every length up to three lines: the decoder reads each piece to its end and not a byte past it (a
// piece that ends on a whole group is followed by more symbols of the text), and the bytes are the whole text's.
TEST(Base64, PiecesCutFromTheWholeTextReadOnlyTheirOwnSymbols)
{
    const std::string bytes = Pattern(2, 150) + Pattern(1, 50);
    std::string xml;
    AppendXmlBase64(xml, bytes);
    const std::string plain = Base64Encode(bytes), url = UrlEncodedBase64(bytes);
    for (size_t piece = 1; piece <= 3 * 84; ++piece) {
        SCOPED_TRACE(piece);
        TBase64Decoder p, u, x;
        for (size_t at = 0; at < plain.size(); at += piece) p.Feed(std::string_view(plain).substr(at, piece));
        ASSERT_EQ(p.Finish(), bytes);
        for (size_t at = 0; at < url.size(); at += piece) u.FeedUrlEncoded(std::string_view(url).substr(at, piece));
        ASSERT_EQ(u.Finish(), bytes);
        // a line break cut at a piece's end is taken with the next piece
        for (size_t at = 0, end = 0; end < xml.size();) {
            end = std::min(xml.size(), end + piece);
            at += x.FeedXmlAttribute(std::string_view(xml).substr(at, end - at));
        }
        ASSERT_EQ(x.Finish(), bytes);
    }
}

// The three kinds of base64 text read one character at a time, as the decoders are specified: a character outside
// the alphabet skipped, "=" ends the symbols, a lone symbol at the end refused; of a URL-encoded text "+" is a blank
// and "%" needs two hex digits; an XML attribute's text skips "&#13;" and "&#10;" and ends at any other "&". nullopt
// for a refused text; `stop` is where it ended.
enum class Kind { Plain, UrlEncoded, XmlAttribute };
struct ReferenceDecode {
    std::optional<std::string> bytes;
    size_t stop = 0;
};
ReferenceDecode DecodeOneByOne(std::string_view text, Kind kind)
{
    static const std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const auto hex = [](char c) {
        const size_t at = std::string_view("0123456789abcdef").find(static_cast<char>(c | 0x20));
        return c >= '0' && at != std::string_view::npos ? static_cast<int>(at) : -1;
    };
    std::string out;
    uint32_t bits = 0;
    int count = 0;
    bool padded = false;
    size_t i = 0;
    while (i < text.size()) {
        if (kind == Kind::XmlAttribute && text[i] == '&') {
            if (text.substr(i, 5) != "&#13;" && text.substr(i, 5) != "&#10;") break;
            i += 5;
            continue;
        }
        char c = text[i++];
        if (kind == Kind::UrlEncoded && c == '+') continue;
        if (kind == Kind::UrlEncoded && c == '%') {
            if (i + 2 > text.size() || hex(text[i]) < 0 || hex(text[i + 1]) < 0) return {std::nullopt, i};
            c = static_cast<char>(hex(text[i]) * 16 + hex(text[i + 1]));
            i += 2;
        }
        if (c == '=') padded = true;
        if (c == '=' || alphabet.find(c) == std::string_view::npos) continue;
        if (padded) return {std::nullopt, i};
        bits = bits << 6 | static_cast<uint32_t>(alphabet.find(c));
        if (++count == 4) {
            out += {static_cast<char>(bits >> 16), static_cast<char>(bits >> 8), static_cast<char>(bits)};
            bits = 0;
            count = 0;
        }
    }
    if (count == 1) return {std::nullopt, i};
    if (count == 2) out += static_cast<char>(bits >> 4);
    if (count == 3) out += {static_cast<char>(bits >> 10), static_cast<char>(bits >> 2)};
    return {out, i};
}

// The decoders against the reference above, on texts strung at random from symbols, whole and broken escapes, line
// breaks of each kind, pads, references and stray bytes, long runs of symbols among them (which the decoders read
// groups at a time), fed whole or in pieces of random lengths, each piece in a buffer of its own exact size (so that
// the sanitizer run sees a read past a piece's end): each text gives the reference's bytes, or is refused as it is.
TEST(Base64, DecodersAgreeWithOneCharacterAtATimeOnRandomTexts)
{
    const std::string_view parts[] = {"A", "z", "9", "+", "/", "=", "==", "%2B", "%2b", "%2F", "%3D", "%3d", "%0D%0A",
                                      "%0d%0a", "%0D", "%41", "%", "%4", "%G1", "%%", " ", "\r\n", "\r", "\n", "%25",
                                      "&#13;", "&#10;", "&#13;&#10;", "&#12;", "&#x0D;", "&amp;", "&", "&#1", "&#13", std::string_view("\0", 1),
                                      "\x80", "\xFF", "QUJD", "QUJDRA", "ABCDEFGH", "abcdefghijklmnopqrstuvwx",
                                      "QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVphYmNkZWZnaGlqa2xtbm9wcXJzdHV2d3h5ejAxMjM0"};
    std::mt19937 random(20261217);
    const auto below = [&random](size_t n) { return static_cast<size_t>(random() % n); };
    int refused = 0, taken = 0;
    for (int round = 0; round < 30000; ++round) {
        std::string text;
        for (size_t n = below(40); n > 0; --n)
            text += below(6) == 0 ? std::string(1, static_cast<char>(below(256))) : std::string(parts[below(std::size(parts))]);
        const size_t longest = below(3) == 0 ? text.size() + 1 : 1 + below(below(2) ? 4 : 24);
        std::vector<std::string_view> pieces;   // of random lengths up to `longest`
        for (size_t at = 0; at < text.size();) {
            const size_t n = std::min(text.size() - at, 1 + below(longest));
            pieces.push_back(std::string_view(text).substr(at, n));
            at += n;
        }
        const auto feed = [](std::string_view piece, const auto& take) {
            const auto own = std::make_unique<char[]>(piece.size());
            std::copy(piece.begin(), piece.end(), own.get());
            return take(std::string_view(own.get(), piece.size()));
        };
        for (const Kind kind : {Kind::Plain, Kind::UrlEncoded, Kind::XmlAttribute}) {
            const auto what = [&] {
                return testing::Message() << "kind " << static_cast<int>(kind) << ", pieces up to " << longest << ": "
                                          << testing::PrintToString(text);
            };
            const ReferenceDecode expected = DecodeOneByOne(text, kind);
            TBase64Decoder decoder;
            std::optional<std::string> bytes;
            size_t stop = 0;
            try {
                std::string carried;   // of an XML attribute: a reference cut at a piece's end waits for the next
                for (const std::string_view piece : pieces) {
                    if (kind == Kind::Plain) feed(piece, [&](std::string_view p) { decoder.Feed(p); return 0; });
                    if (kind == Kind::UrlEncoded) feed(piece, [&](std::string_view p) { decoder.FeedUrlEncoded(p); return 0; });
                    if (kind != Kind::XmlAttribute) continue;
                    carried += piece;
                    const size_t took = feed(carried, [&](std::string_view p) { return decoder.FeedXmlAttribute(p); });
                    stop += took;
                    carried.erase(0, took);
                    if (carried.size() >= 5) break;   // a reference other than a line break: the decoding ends there
                }
                if (kind != Kind::XmlAttribute) stop = text.size();
                bytes = decoder.Finish();
            } catch (const EConvertError&) {
            }
            ASSERT_EQ(bytes, expected.bytes) << what();
            if (bytes) {
                ASSERT_EQ(stop, expected.stop) << what();
            }
            ++(bytes ? taken : refused);
        }
    }
    EXPECT_GT(refused, 10000);   // both outcomes were met often
    EXPECT_GT(taken, 10000);
}

// A broken escape is refused with the same words however the text is cut into pieces: one whose second or third
// character is no hex digit is named by its place even when a piece ends inside it, and only an escape that the
// text's end cuts short is named as broken at the end.
TEST(UrlEncode, ABrokenEscapeIsNamedAlikeWhereverThePiecesEnd)
{
    for (const std::string text : {"QUJD%", "QUJD%4", "QUJD%%", "QUJD%G", "QUJD%4%", "QUJD%4G", "QUJD%%41", "QUJD%G1QUJD",
                                   "QU%JD", "QUJD%41%", "QUJD%41%4", "QUJD%41%z"}) {
        std::string whole;
        try {
            TBase64Decoder decoder;
            decoder.FeedUrlEncoded(text);
            decoder.Finish();
        } catch (const EConvertError& e) {
            whole = e.what();
        }
        ASSERT_FALSE(whole.empty()) << text;
        for (size_t cut = 1; cut < text.size(); ++cut)
            for (size_t second = cut; second <= text.size(); ++second) {
                std::string pieces;
                try {
                    TBase64Decoder decoder;
                    decoder.FeedUrlEncoded(std::string_view(text).substr(0, cut));
                    decoder.FeedUrlEncoded(std::string_view(text).substr(cut, second - cut));
                    decoder.FeedUrlEncoded(std::string_view(text).substr(second));
                    decoder.Finish();
                } catch (const EConvertError& e) {
                    pieces = e.what();
                }
                ASSERT_EQ(pieces, whole) << text << " cut at " << cut << " and " << second;
            }
    }
}

TEST(UrlEncode, DecodeRejectsBrokenEscapes)
{
    EXPECT_EQ(UrlDecode("a+b%2f%2B"), "a b/+");
    for (const char* bad : {"%", "%2", "%G0", "abc%0"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(UrlDecode(bad), EConvertError);
    }
}

struct GbkCase { const char* utf8; const char* gbk; };

TEST(Gbk, RoundTripsChineseText)
{
    const GbkCase cases[] = {
        {"", ""},
        {"abc", "abc"},
        {"中文", "\xD6\xD0\xCE\xC4"},
        {"管理员", "\xB9\xDC\xC0\xED\xD4\xB1"},
        {"a中b", "a\xD6\xD0" "b"},
        {"网络错误，连接服务器失败！", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.utf8);
        std::string gbk = Utf8ToGbk(c.utf8);
        if (c.gbk) {
            EXPECT_EQ(gbk, c.gbk);
        }
        EXPECT_EQ(GbkToUtf8(gbk), c.utf8);
        EXPECT_EQ(GbkByteLength(c.utf8), gbk.size());
    }
}

TEST(Gbk, CharactersGbkLacksBecomeQuestionMarks)
{
    EXPECT_EQ(Utf8ToGbk("a\xF0\x9F\x98\x80" "b"), "a?b");        // an emoji
    EXPECT_EQ(GbkByteLength("\xF0\x9F\x98\x80中"), 3u);
}

TEST(Gbk, InvalidBytesRaise)
{
    EXPECT_THROW(Utf8ToGbk("a\xFF" "b"), EConvertError);
    EXPECT_THROW(Utf8ToGbk("\xE4\xB8"), EConvertError);               // cut sequence
    EXPECT_THROW(GbkToUtf8("\xD6"), EConvertError);                    // lone lead byte
    EXPECT_THROW(GbkToUtf8("\xD6\x20"), EConvertError);
    EXPECT_FALSE(IsValidUtf8("\xC0\xAF"));                             // overlong
    EXPECT_FALSE(IsValidUtf8("\xED\xA0\x80"));                         // surrogate
    EXPECT_TRUE(IsValidUtf8("中文 ok"));
}

struct CutCase { const char* text; size_t max; const char* expected; };

// Every code point, as UTF-8 between two letters, against the Char production of XML 1.0; then bytes that are
// no UTF-8 at all. What XML does not allow is found where it begins and left out (controls) or replaced by U+FFFD.
TEST(XmlChars, EveryCodePointAndBrokenBytes)
{
    const auto encode = [](uint32_t cp) {
        std::string s;
        if (cp < 0x80) {
            s += static_cast<char>(cp);
        } else if (cp < 0x800) {
            s += static_cast<char>(0xC0 | (cp >> 6));
            s += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            s += static_cast<char>(0xE0 | (cp >> 12));
            s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            s += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            s += static_cast<char>(0xF0 | (cp >> 18));
            s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            s += static_cast<char>(0x80 | (cp & 0x3F));
        }
        return s;
    };
    // [2] Char ::= #x9 | #xA | #xD | [#x20-#xD7FF] | [#xE000-#xFFFD] | [#x10000-#x10FFFF]
    const auto isChar = [](uint32_t c) {
        return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
               (c >= 0x10000 && c <= 0x10FFFF);
    };
    const std::string replacement = "\xEF\xBF\xBD";
    int wrong = 0;
    for (uint32_t cp = 0; cp <= 0x10FFFF && wrong < 5; ++cp) {
        if (cp >= 0xD800 && cp <= 0xDFFF) continue;   // no UTF-8 for these: among the broken bytes below
        const std::string text = "ab" + encode(cp) + "cd";
        const bool allowed = isChar(cp);
        const std::string clean = allowed ? text : "ab" + (cp < 0x80 ? std::string() : replacement) + "cd";
        if (FirstNonXmlChar(text) != (allowed ? std::string_view::npos : 2) || XmlCharsOnly(text) != clean) {
            ADD_FAILURE() << "U+" << std::hex << cp;
            ++wrong;
        }
    }
    const struct {
        const char* what;
        std::string text;
        size_t first;
        std::string clean;
    } broken[] = {
        {"a stray continuation byte", "a\x80" "b", 1, "a" + replacement + "b"},
        {"an overlong slash", "a\xC0\xAF" "b", 1, "a" + replacement + replacement + "b"},
        {"a surrogate", "a\xED\xA0\x80" "b", 1, "a" + replacement + replacement + replacement + "b"},
        {"a character cut at the end", "ab\xE4\xB8", 2, "ab" + replacement + replacement},
        {"a byte no UTF-8 uses", "\xFF", 0, replacement},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", 0, replacement + replacement + replacement + replacement},
        {"a long clean run, then a bell", std::string(40, 'x') + "\x07", 40, std::string(40, 'x')},
        {"Chinese, a tab and line breaks", "中文\t\r\n", std::string::npos, "中文\t\r\n"},
    };
    for (const auto& b : broken) {
        EXPECT_EQ(FirstNonXmlChar(b.text), b.first) << b.what;
        EXPECT_EQ(XmlCharsOnly(b.text), b.clean) << b.what;
    }
}

// Characters that print nothing are found where they begin, in any plane, beside Chinese, letters and broken bytes
// (which are not theirs to judge); blanks of every script are trimmed from both ends, and only from the ends.
TEST(SilentChars, FoundWhereTheyBeginAndBlanksOfEveryScriptTrimmed)
{
    const struct {
        const char* what;
        std::string text;
        size_t first;
        uint32_t code;
    } texts[] = {
        {"Chinese, letters and digits", "单据S5N-394893", std::string::npos, 0},
        {"a tab", "a\tb", 1, 0x09},
        {"delete", "ab\x7F", 2, 0x7F},
        {"a C1 control", "ab\u0085", 2, 0x85},
        {"a soft hyphen after Chinese", "单\u00ADx", 3, 0xAD},
        {"a zero-width space", "S5N\u200B-1", 3, 0x200B},
        {"a zero-width joiner", "a\u200Db", 1, 0x200D},
        {"a left-to-right embedding", "\u202Aa", 0, 0x202A},
        {"an isolate", "a\u2066", 1, 0x2066},
        {"a byte-order mark", "\uFEFFS5N", 0, 0xFEFF},
        {"a Hangul filler", "x\u3164", 1, 0x3164},
        {"a tag", "x\U000E0041", 1, 0xE0041},
        {"a variation selector beyond the first plane", "\U000E0100", 0, 0xE0100},
        {"a broken byte, then a joiner", "\xFF\u2060", 1, 0x2060},
        {"a cut character", "ab\xE2\x80", std::string::npos, 0},
        {"an emoji and a no-break space", "\U0001F455\u00A0", std::string::npos, 0},
    };
    for (const auto& t : texts) {
        EXPECT_EQ(FirstSilentChar(t.text), t.first) << t.what;
        if (t.first != std::string::npos) {
            EXPECT_EQ(CodePointAt(t.text, t.first), t.code) << t.what;
        }
    }
    EXPECT_EQ(CodePointAt("\xFF", 0), 0xFFu);
    const struct {
        std::string text, trimmed;
    } blanks[] = {
        {"\u3000S5N-1\u00A0", "S5N-1"},
        {" \t\u2003\u202F单据\u205F\u2028\n", "单据"},
        {"\u00A0a\u3000b\u00A0", "a\u3000b"},
        {"\u200BS5N\u200B", "\u200BS5N\u200B"},
        {"\u3000\u3000", ""},
        {"ab\xE3\x80", "ab\xE3\x80"},
        {"\x80\xA0", "\x80\xA0"},
    };
    for (const auto& b : blanks) EXPECT_EQ(TrimUnicodeBlanks(b.text), b.trimmed) << b.text;
}

// In long texts, read many bytes at a time: a character inserted at every offset of a text of ASCII and Chinese
// (so at every place of a block, cut by a block's end or not, after a Chinese character or in a run of ASCII) is
// found where it begins when XML does not allow it, and passed when it does; the "&" looked for is found the same.
TEST(XmlChars, EveryPlaceInALongText)
{
    const struct {
        const char* what;
        std::string text;
        bool allowed;
    } inserted[] = {
        {"a tab and line breaks", "\t\r\n", true},
        {"a DEL", "\x7F", true},
        {"two bytes", "\xC3\xA9", true},
        {"the first three-byte character", "\xE0\xA0\x80", true},
        {"Chinese", "\xE4\xB8\xAD\xE6\x96\x87", true},
        {"the last before the surrogates", "\xED\x9F\xBF", true},
        {"private use", "\xEE\x80\x80", true},
        {"the replacement character", "\xEF\xBF\xBD", true},
        {"four bytes", "\xF0\x9F\x91\x95", true},
        {"a bell", "\x07", false},
        {"a NUL", std::string(1, '\0'), false},
        {"U+FFFE", "\xEF\xBF\xBE", false},
        {"a surrogate", "\xED\xA0\x80", false},
        {"an overlong three-byte form", "\xE0\x80\xAF", false},
        {"a Chinese character cut", "\xE4\xB8", false},
        {"a stray continuation byte", "\x80", false},
        {"a continuation byte too many", "\xE4\xB8\xAD\xAD", false},
        {"a lead byte no UTF-8 uses", "\xFF", false},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", false},
    };
    std::string filler;
    while (filler.size() < 120) filler += "<ROW a=\"\xE7\x94\xB7\xE5\xA3\xAB 1\" b=\"\xE9\xA2\x9C\"/>";
    std::vector<size_t> places;   // every place a character may begin
    for (size_t i = 0; i <= 70; ++i)
        if ((static_cast<uint8_t>(filler[i]) & 0xC0) != 0x80) places.push_back(i);
    for (const auto& c : inserted)
        for (const size_t at : places) {
            SCOPED_TRACE(testing::Message() << c.what << " at " << at);
            const std::string text = filler.substr(0, at) + c.text + filler.substr(at);
            // "a continuation byte too many" is refused at its last byte
            const size_t bad = c.allowed ? std::string::npos : at + (c.text.size() == 4 && c.text[3] == '\xAD' ? 3 : 0);
            ASSERT_EQ(FirstNonXmlChar(text), bad);
            const std::string marked = text + std::string(40, 'x') + "&";
            ASSERT_EQ(FirstNonXmlCharOrMark(marked, 0, '&'), c.allowed ? marked.size() - 1 : bad);
            ASSERT_EQ(FirstNonXmlCharOrMark(marked, at + c.text.size(), '&'), marked.size() - 1);
        }
}

// The first character XML does not allow (or the first mark) from `from` on, read one character at a time: UTF-8 in
// its shortest form, no surrogate, at most U+10FFFF, and a code point of XML 1.0's Char production.
size_t FirstNonXmlCharOneByOne(std::string_view text, size_t from, std::optional<char> mark)
{
    for (size_t i = from; i < text.size();) {
        if (mark && text[i] == *mark) return i;
        const auto byte = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
        const size_t n = byte(i) < 0x80 ? 1 : byte(i) >= 0xC2 && byte(i) <= 0xDF ? 2 : byte(i) >= 0xE0 && byte(i) <= 0xEF ? 3
                                                 : byte(i) >= 0xF0 && byte(i) <= 0xF4 ? 4 : 0;
        if (n == 0 || i + n > text.size()) return i;
        uint32_t cp = n == 1 ? byte(i) : byte(i) & (0x7F >> n);
        for (size_t k = 1; k < n; ++k) {
            if ((byte(i + k) & 0xC0) != 0x80) return i;
            cp = cp << 6 | (byte(i + k) & 0x3F);
        }
        const bool shortest = n < 3 || cp >= (n == 3 ? 0x800u : 0x10000u);
        const bool isChar = cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) ||
                            (cp >= 0xE000 && cp <= 0xFFFD) || (cp >= 0x10000 && cp <= 0x10FFFF);
        if (!shortest || !isChar) return i;
        i += n;
    }
    return std::string_view::npos;
}

// The checks that read a block at a time against the one above, on texts strung at random from ASCII, Chinese,
// characters of every length, characters cut or broken, controls, non-characters and "&", each in a buffer of its
// own exact size, the mark looked for from a random character on.
TEST(XmlChars, BlocksAgreeWithOneCharacterAtATimeOnRandomTexts)
{
    const std::string_view parts[] = {"a", "Z", " ", "<ROW a=\"", "\"/>", "&", "&#1;", "\t", "\r\n", "\x7F", "\x01",
                                      std::string_view("\0", 1), "中", "中文中文中文中文", "\xE4\xB8", "\xB8", "\xAD",
                                      "\xE1\x80\x80", "\xEC\xBF\xBF", "\xED\x9F\xBF", "\xED\xA0\x80", "\xE0\xA0\x80",
                                      "\xE0\x80\xAF", "\xEF\xBF\xBE", "\xEF\xBF\xBD", "\xF0\x9F\x91\x95",
                                      "\xF4\x90\x80\x80", "\xC3\xA9", "\xC0\xAF", "\xFF", "abcdefghijklmnopq"};
    std::mt19937 random(20261217);
    const auto below = [&random](size_t n) { return static_cast<size_t>(random() % n); };
    int clean = 0;
    for (int round = 0; round < 50000; ++round) {
        std::string text;
        for (size_t n = below(60); n > 0; --n)
            text += below(10) == 0 ? std::string(1, static_cast<char>(below(256))) : std::string(parts[below(std::size(parts))]);
        const auto own = std::make_unique<char[]>(text.size());
        std::copy(text.begin(), text.end(), own.get());
        const std::string_view view(own.get(), text.size());
        size_t from = below(text.size() + 1);
        while (from < text.size() && (static_cast<uint8_t>(text[from]) & 0xC0) == 0x80) ++from;
        ASSERT_EQ(FirstNonXmlChar(view), FirstNonXmlCharOneByOne(view, 0, std::nullopt)) << testing::PrintToString(text);
        ASSERT_EQ(FirstNonXmlCharOrMark(view, from, '&'), FirstNonXmlCharOneByOne(view, from, '&'))
            << testing::PrintToString(text) << " from " << from;
        clean += FirstNonXmlChar(view) == std::string_view::npos;
    }
    EXPECT_GT(clean, 1000);   // texts that are all XML were met too
}

TEST(Gbk, CutNeverSplitsACharacter)
{
    const CutCase cases[] = {
        {"中文abc", 0, ""},
        {"中文abc", 1, ""},
        {"中文abc", 2, "中"},
        {"中文abc", 3, "中"},        // odd count: the second character would be split
        {"中文abc", 5, "中文a"},
        {"中文abc", 7, "中文abc"},
        {"中文abc", 100, "中文abc"},
        {"a中", 2, "a"},
        {"\xF0\x9F\x98\x80中", 1, "\xF0\x9F\x98\x80"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + std::to_string(c.max));
        EXPECT_EQ(CutToGbkBytes(c.text, c.max), c.expected);
    }
    std::string long4001(3999, 'x');
    long4001 += "中";
    EXPECT_EQ(GbkByteLength(long4001), 4001u);
    EXPECT_EQ(CutToGbkBytes(long4001, 4000), std::string(3999, 'x'));
}

}  // namespace
