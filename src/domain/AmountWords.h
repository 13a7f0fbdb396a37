#pragma once
// Amounts written in Chinese capital numerals, as printed bills show them.
#include <string>
#include <string_view>

#include "core/Currency.h"

// AmountText: an optional "-", digits, optionally "." and one or two digits ("12.05" -> "壹拾贰圆零伍分").
// Up to 16 integer digits; EConvertError on a character that is not a digit.
std::string MoneyToChineseWords(std::string_view amountText);

// A bill's amount as a print shows it: rounded to the fen, half a fen away from zero as Chinese bills round
// and as the templates' "0.00" figures do, the figure (shortest exact text, "49.9") and the words of that same
// fen, so the words never disagree with a figure printed beside them.
struct TPrintedAmount {
    std::string Figure;
    std::string Words;
};
TPrintedAmount PrintedAmount(Currency amount);
inline TPrintedAmount PrintedAmount(double amount) { return PrintedAmount(Currency::FromDouble(amount)); }
