/*
 * Maps Chinese characters to pinyin initials by looking up their two-byte GBK code in a table of
 * contiguous ranges, one range per initial. GetPinyinCode converts the UTF-8 text to GBK, walks it
 * one character at a time and lower-cases what GetPinyinInitial returns for each.
 */
#include "domain/Pinyin.h"

#include <algorithm>
#include <cctype>

#include "core/Codec.h"

namespace {

struct InitialRange {
    int first;
    char initial;
};

// Start code of each initial's range; a range ends where the next begins, the last at 55289.
constexpr InitialRange kRanges[] = {
    {45217, 'A'}, {45253, 'B'}, {45761, 'C'}, {46318, 'D'}, {46826, 'E'}, {47010, 'F'}, {47297, 'G'},
    {47614, 'H'}, {48119, 'J'}, {49062, 'K'}, {49324, 'L'}, {49896, 'M'}, {50371, 'N'}, {50614, 'O'},
    {50622, 'P'}, {50906, 'Q'}, {51387, 'R'}, {51446, 'S'}, {52218, 'T'}, {52698, 'W'}, {52980, 'X'},
    {53689, 'Y'}, {54481, 'Z'},
};
constexpr int kLastCode = 55289;
constexpr int kExtraG = 60593;   // 毂, outside level 1

char InitialOfCode(int code)
{
    if (code == kExtraG)
        return 'G';
    // A return of 0 means no initial; InitialOfCode gives it for codes outside the table's span.
    if (code < kRanges[0].first || code > kLastCode)
        return 0;
    // upper_bound finds the first range that starts above the code, so the range before it holds
    // the code. For example, 45300 lies after 45253 and before 45761, which gives 'B'.
    auto it = std::upper_bound(std::begin(kRanges), std::end(kRanges), code,
                               [](int c, const InitialRange& r) { return c < r.first; });
    return std::prev(it)->initial;
}

}  // namespace

std::string GetPinyinInitial(std::string_view gbkChar)
{
    if (gbkChar.empty())
        return {};
    const auto b0 = static_cast<unsigned char>(gbkChar[0]);
    if (b0 < 0x80)
        return std::isalnum(b0) ? std::string(gbkChar) : std::string();
    if (gbkChar.size() < 2)
        return {};
    // The lead byte forms the high half of the code and the trail byte the low half.
    const int code = b0 * 256 + static_cast<unsigned char>(gbkChar[1]);
    const char initial = InitialOfCode(code);
    return initial ? std::string(1, initial) : std::string();
}

std::string GetPinyinCode(std::string_view utf8Text)
{
    const std::string gbk = Utf8ToGbk(utf8Text);
    std::string code;
    for (size_t i = 0; i < gbk.size();) {
        // GBK: ASCII bytes stand alone, any other lead byte starts a two-byte character.
        const size_t len = static_cast<unsigned char>(gbk[i]) < 0x80 ? 1 : 2;
        // A lead byte at the very end yields a one-byte view, and GetPinyinInitial turns that into
        // an empty string.
        const std::string initial = GetPinyinInitial(std::string_view(gbk).substr(i, len));
        for (char c : initial)
            code += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        i += len;
    }
    return code;
}
