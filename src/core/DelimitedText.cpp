/*
 * Converts between a list of strings and one delimited line, and SplitDelimitedText reads back
 * what JoinDelimitedText writes, including quoted items and doubled quotes.
 */
#include "core/DelimitedText.h"

namespace {
bool IsBlankOrControl(char c)
{
    // Every byte up to space counts, so bytes of UTF-8 sequences are never taken for blanks.
    return static_cast<unsigned char>(c) <= ' ';
}
}  // namespace

std::vector<std::string> SplitDelimitedText(std::string_view text, char delimiter)
{
    std::vector<std::string> items;
    size_t p = 0;
    const size_t n = text.size();
    auto skipBlanks = [&] { while (p < n && IsBlankOrControl(text[p])) ++p; };
    skipBlanks();
    while (p < n) {
        std::string item;
        if (text[p] == '"') {
            ++p;
            while (p < n) {
                if (text[p] == '"') {
                    // A doubled quote inside quotes is one literal quote. A quoted item without a
                    // closing quote runs to the end of the text.
                    if (p + 1 < n && text[p + 1] == '"') {
                        item += '"';
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                item += text[p++];
            }
        } else {
            // An unquoted item stops at a blank as well as at the delimiter, so with ',' the text
            // "a b" splits into two items.
            size_t start = p;
            while (p < n && !IsBlankOrControl(text[p]) && text[p] != delimiter) ++p;
            item.assign(text.substr(start, p - start));
        }
        items.push_back(std::move(item));
        skipBlanks();
        // Without a delimiter, the next item starts right after the blanks. An item left empty
        // between two delimiters, as in "a,,b", becomes an empty string.
        if (p < n && text[p] == delimiter) {
            if (p + 1 == n) items.emplace_back();   // a delimiter at the very end gives one more empty item
            ++p;
            skipBlanks();
        }
    }
    return items;
}

std::string JoinDelimitedText(const std::vector<std::string>& items, char delimiter)
{
    // A lone empty item is written as "" because empty text would split into no items at all.
    if (items.size() == 1 && items[0].empty()) return "\"\"";
    std::string out;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i) out += delimiter;
        const std::string& s = items[i];
        bool quote = false;
        // Empty items in a longer list stay bare: {"a", ""} joins to "a,", which splits back into
        // two items through the trailing-delimiter rule.
        for (char c : s) quote = quote || IsBlankOrControl(c) || c == '"' || c == delimiter;
        if (!quote) {
            out += s;
            continue;
        }
        out += '"';
        for (char c : s) {
            if (c == '"') out += '"';
            out += c;
        }
        out += '"';
    }
    return out;
}
