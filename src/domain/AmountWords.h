#pragma once
// Amounts written in Chinese capital numerals, as printed bills show them.
#include <string>
#include <string_view>

// AmountText: an optional "-", digits, optionally "." and one or two digits ("12.05" -> "壹拾贰圆零伍分").
// Up to 16 integer digits; EConvertError on a character that is not a digit.
std::string MoneyToChineseWords(std::string_view amountText);
