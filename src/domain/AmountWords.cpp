/*
 * Converts a decimal amount text into Chinese capital-numeral words, and rounds a currency amount
 * to the fen for printing. MoneyToChineseWords splits the text at the dot and reads the integer
 * digits from the right. Each digit gets a place sign within its group of four, and each group
 * gets its own marker. The jiao and fen follow. PrintedAmount rounds first, then builds the words
 * from its own figure text, so both come from the same fen value.
 */
#include "domain/AmountWords.h"

#include "core/Errors.h"

namespace {

const char* const kDigits[] = {"零", "壹", "贰", "叁", "肆", "伍", "陆", "柒", "捌", "玖"};
const char* const kPlaces[] = {"", "拾", "佰", "仟"};
const char* const kGroups[] = {"圆", "万", "亿", "万"};

int DigitOf(char c, std::string_view text)
{
    // Digits are checked only here, as they are read, so a bad character anywhere throws with the
    // whole original text in the message.
    if (c < '0' || c > '9')
        throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
    return c - '0';
}

bool StartsWith(const std::string& s, std::string_view prefix)
{
    return s.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

std::string MoneyToChineseWords(std::string_view amountText)
{
    if (amountText.find_first_not_of(' ') == std::string_view::npos)
        return {};
    std::string_view text = amountText;
    bool negative = false;
    if (text.front() == '-') {
        negative = true;
        text.remove_prefix(1);
    }
    std::string_view intPart = text;
    std::string fraction;
    if (size_t dot = text.find('.'); dot != std::string_view::npos) {
        intPart = text.substr(0, dot);
        // Takes at most two fraction digits and pads a single one, so "12.5" reads as 50 fen and
        // any third digit is ignored.
        fraction = std::string(text.substr(dot + 1, 2));
        if (fraction.size() != 2)
            fraction += '0';
    }
    if (intPart == "0" && (fraction == "00" || fraction.empty()))
        return "人民币零圆整";
    if (intPart.size() > 16)
        throw EConvertError("'" + std::string(amountText) + "' has more than 16 integer digits");

    std::string words;
    if (intPart != "0") {
        int previous = 0;
        // i counts places from the right. Within a group, a zero adds 零 only when the digit to its
        // right was not zero. For example, "105" gives 伍圆, then 零, then 壹佰, which makes 壹佰零伍圆.
        for (size_t i = 0; i < intPart.size(); ++i) {
            const int d = DigitOf(intPart[intPart.size() - 1 - i], amountText);
            std::string step;
            if (i % 4 != 0) {
                if (d > 0)
                    step = std::string(kDigits[d]) + kPlaces[i % 4];
                else if (previous != 0)
                    step = kDigits[0];
            } else {
                const size_t g = i / 4;
                // An all-zero 万 group leaves no 万 before 亿.
                if (g == 2 && StartsWith(words, "万"))
                    words.erase(0, std::string_view("万").size());
                // Each group's marker is written even when its digit is zero. For "100", 圆 comes
                // from the first step and the two zeros add nothing.
                step = d > 0 ? std::string(kDigits[d]) + kGroups[g] : std::string(kGroups[g]);
            }
            words = step + words;
            previous = d;
        }
    }
    if (fraction.empty() || fraction == "00") {
        words += "整";
    } else {
        const int jiao = DigitOf(fraction[0], amountText);
        const int fen = DigitOf(fraction[1], amountText);
        if (jiao > 0)
            words += std::string(kDigits[jiao]) + "角";
        else if (intPart != "0")
            words += kDigits[0];
        if (fen > 0)
            words += std::string(kDigits[fen]) + "分";
    }
    return negative ? "负" + words : words;
}

TPrintedAmount PrintedAmount(Currency amount)
{
    constexpr int64_t fen = Currency::Scale / 100;
    const int64_t units = amount.Units();
    // Rounds the absolute value to whole fen, half away from zero, and then restores the sign.
    const int64_t fens = ((units < 0 ? -units : units) + fen / 2) / fen;
    TPrintedAmount printed;
    printed.Figure = Currency::FromUnits((units < 0 ? -fens : fens) * fen).ToString();
    // The words come from the figure: a figure of "49.9" reads as 肆拾玖圆玖角.
    printed.Words = MoneyToChineseWords(printed.Figure);
    return printed;
}
