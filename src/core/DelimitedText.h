#pragma once
// The delimited-text form of a string list: items joined by a delimiter, quoted with double quotes
// when they hold a blank, a control character, the delimiter or a quote.
#include <string>
#include <string_view>
#include <vector>

// Leading blanks and control characters are skipped; a quoted item runs to its closing quote ("" is
// one quote); an unquoted item ends at the delimiter or at a blank or control character.
std::vector<std::string> SplitDelimitedText(std::string_view text, char delimiter);
std::string JoinDelimitedText(const std::vector<std::string>& items, char delimiter);
