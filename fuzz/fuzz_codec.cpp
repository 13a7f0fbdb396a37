// Codecs and date parsing on arbitrary bytes: they either answer or raise EConvertError.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/Codec.h"
#include "core/DateTime.h"
#include "core/Errors.h"

namespace {
void Check(bool ok)
{
    if (!ok) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string in(reinterpret_cast<const char*>(data), size);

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
