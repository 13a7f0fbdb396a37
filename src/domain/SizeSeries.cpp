/*
 * Converts between the size table's names, which pack one label per series joined with "|", and a
 * grid with one row per series and one column per size position. Encoding is the reverse trip,
 * applying the blank and "--" fillers the table's names use.
 */
#include "domain/SizeSeries.h"

#include <algorithm>

int MaxSeparatorCount(const std::vector<std::string>& names)
{
    int most = 0;
    for (const auto& n : names) most = std::max(most, static_cast<int>(std::count(n.begin(), n.end(), '|')));
    return most;
}

std::vector<std::vector<std::string>> DecodeSizeSeries(const std::vector<std::string>& names)
{
    std::vector<std::string> rest = names;
    std::vector<std::vector<std::string>> rows;
    // Names "S|36" and "M" give a largest count of 1, so two rows: ["S","M"] and ["36",""].
    for (int r = 0, n = MaxSeparatorCount(names); r <= n; ++r) {
        std::vector<std::string> row;
        for (std::string& name : rest) {
            const size_t bar = name.find('|');
            if (bar == std::string::npos) {
                row.push_back(name);
                name.clear();
            } else {
                row.push_back(name.substr(0, bar));
                name.erase(0, bar + 1);
            }
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

bool IsBlankSizeColumn(const std::string& joined)
{
    return joined.find_first_not_of(" |") == std::string::npos;
}

std::vector<TSizeTableRow> EncodeSizeSeries(const std::vector<TSizeColumn>& columns)
{
    std::vector<TSizeTableRow> out;
    int position = 0;
    for (const TSizeColumn& c : columns) {
        ++position;
        std::string text;
        for (const std::string& label : c.Labels) {
            text += "|" + label;
            // Labels "S","","X" build "|S|  |X", which becomes "S|  |X" once the leading bar is
            // erased.
            if (text.back() == '|') text += "  ";
        }
        // Columns after the first blank one are dropped; position still counts every column up to
        // there.
        if (IsBlankSizeColumn(text)) break;
        text.erase(0, 1);
        const size_t last = text.find_last_not_of(' ');
        // Labels "S","" give "S|  ", whose last non-blank character is "|", so the name becomes
        // "S|--".
        if (last != std::string::npos && text[last] == '|') text = text.substr(0, last + 1) + "--";
        if (text.size() > 50) text.resize(50);
        out.push_back({c.SizeId, position, text});
    }
    return out;
}

std::vector<int> SizeFillerNumbers(int sizeCount)
{
    std::vector<int> out;
    if (sizeCount > 50) return out;
    // A count of 48 gives 50, 49, 48; a count of 51 gives none.
    for (int n = 50; n >= sizeCount; --n) out.push_back(n);
    return out;
}
