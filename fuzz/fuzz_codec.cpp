// Codecs and date parsing on arbitrary bytes: they either answer or raise EConvertError. A base64 text fed to the
// decoder in pieces (each in a buffer of its own size) reads as the whole text does, of each kind of text; the
// check for text XML cannot carry finds what a look for either finds first.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/Codec.h"
#include "core/DateTime.h"
#include "core/Errors.h"
#include "core/UrlBase64.h"

namespace {
void Check(bool ok)
{
    if (!ok) std::abort();
}
// The bytes a decode gave, or nothing when it refused the text.
std::optional<std::string> Decoded(const std::function<std::string()>& decode)
{
    try {
        return decode();
    } catch (const EConvertError&) {
        return std::nullopt;
    }
}

// Calls feed with the text in pieces of lengths taken from its own bytes, each piece in a buffer of its own size.
void InPieces(std::string_view text, const std::function<void(std::string_view)>& feed)
{
    for (size_t at = 0, k = 0; at < text.size(); ++k) {
        const size_t n = std::min<size_t>(text.size() - at, 1 + static_cast<uint8_t>(text[k % text.size()]) % 19);
        const auto piece = std::make_unique<char[]>(n);
        std::copy_n(text.data() + at, n, piece.get());
        feed(std::string_view(piece.get(), n));
        at += n;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string in(reinterpret_cast<const char*>(data), size);

    const auto whole = Decoded([&] { return Base64Decode(in); });
    Check(whole == Decoded([&] {
              TBase64Decoder d;
              InPieces(in, [&](std::string_view p) { d.Feed(p); });
              return d.Finish();
          }));
    const auto wholeUrl = Decoded([&] { return Base64DecodeUrlEncoded(in); });
    Check(wholeUrl == Decoded([&] {
              TBase64Decoder d;
              InPieces(in, [&](std::string_view p) { d.FeedUrlEncoded(p); });
              return d.Finish();
          }));
    // An XML attribute's text up to its first reference other than a line break, whole and in pieces (a reference
    // cut at a piece's end is taken again with the next piece).
    size_t stop = 0;
    const auto wholeXml = Decoded([&] {
        TBase64Decoder d;
        stop = d.FeedXmlAttribute(in);
        return d.Finish();
    });
    size_t took = 0;
    Check(wholeXml == Decoded([&] {
              TBase64Decoder d;
              std::string carried;
              bool ended = false;
              InPieces(in, [&](std::string_view p) {
                  if (ended) return;
                  carried += p;
                  const size_t n = d.FeedXmlAttribute(carried);
                  took += n;
                  carried.erase(0, n);
                  ended = carried.size() >= 5;
              });
              return d.Finish();
          }));
    Check(!wholeXml || took == stop);
    const size_t amp = in.find('&'), bad = FirstNonXmlChar(in);
    Check(FirstNonXmlCharOrMark(in, 0, '&') == std::min(amp, bad));

    Check(Base64Decode(Base64Encode(in)) == in);
    Check(UrlDecode(UrlEncode(in)) == in);
    Check(UrlEncodedBase64(in) == UrlEncode(Base64Encode(in)));
    try { Base64Decode(in); } catch (const EConvertError&) {}
    try { UrlDecode(in); } catch (const EConvertError&) {}
    try {
        std::string utf8 = GbkToUtf8(in);
        Check(IsValidUtf8(utf8));
    } catch (const EConvertError&) {}
    if (IsValidUtf8(in)) {
        size_t max = size ? data[0] : 0;
        std::string cut = CutToGbkBytes(in, max);
        Check(GbkByteLength(cut) <= max || cut == in);
        Check(in.compare(0, cut.size(), cut) == 0 && IsValidUtf8(cut));
    } else {
        try { Utf8ToGbk(in); Check(false); } catch (const EConvertError&) {}
    }
    try {
        TDateTime dt = ParseAnyDateTime(in);
        Check(dt > -700000 && dt < 3000000);
    } catch (const EConvertError&) {}
    try { ParseDateTime(in, kDateTimeFormat); } catch (const EConvertError&) {}
    return 0;
}
