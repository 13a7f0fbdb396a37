#include "ui/GridPrintColumns.h"

#include <algorithm>
#include <numeric>

namespace {

int SumOf(const std::vector<TGridColumnNeed>& columns, const std::vector<size_t>& which) {
    int sum = 0;
    for (size_t c : which) sum += columns[c].Width;
    return sum;
}

// A part's widths: each column's need, and the room the page leaves shared in proportion to them, unless the part
// is a short last one, which keeps its columns as narrow as they need.
TGridPrintPart Spread(const std::vector<TGridColumnNeed>& columns, std::vector<size_t> which, int pageWidth,
                      bool stretch) {
    TGridPrintPart part;
    const int need = SumOf(columns, which);
    const int room = stretch ? std::max(0, pageWidth - need) : 0;
    int given = 0;
    for (size_t i = 0; i < which.size(); ++i) {
        const int own = columns[which[i]].Width;
        const int share = need > 0 ? static_cast<int>(static_cast<long long>(room) * own / need) : 0;
        part.Widths.push_back(own + share);
        given += share;
    }
    if (!part.Widths.empty()) part.Widths.back() += room - given;
    part.Columns = std::move(which);
    return part;
}

}  // namespace

int WidestGridPrintColumn(int pageWidth) { return std::max(1, pageWidth * 2 / 5); }

std::vector<TGridPrintPart> LayOutGridPrint(std::vector<TGridColumnNeed> columns, const std::vector<int>& groupWidths,
                                            size_t keys, int pageWidth) {
    const int widest = WidestGridPrintColumn(pageWidth);
    for (TGridColumnNeed& c : columns) c.Width = std::clamp(c.Width, 1, widest);
    // A group's title spans its columns: too narrow for it, they share the difference.
    for (size_t g = 0; g < groupWidths.size(); ++g) {
        std::vector<size_t> members;
        for (size_t c = 0; c < columns.size(); ++c)
            if (columns[c].Group == static_cast<int>(g)) members.push_back(c);
        const int lack = groupWidths[g] - SumOf(columns, members);
        if (members.empty() || lack <= 0) continue;
        for (size_t i = 0; i < members.size(); ++i)
            columns[members[i]].Width += lack / static_cast<int>(members.size()) +
                                         (i + 1 == members.size() ? lack % static_cast<int>(members.size()) : 0);
    }
    std::vector<size_t> all(columns.size());
    std::iota(all.begin(), all.end(), size_t{0});
    if (SumOf(columns, all) <= pageWidth) return {Spread(columns, all, pageWidth, true)};

    // Too wide: the key columns at the left of every part, while they leave half the page to the others.
    keys = std::min(keys, columns.size());
    std::vector<size_t> key(all.begin(), all.begin() + static_cast<long>(keys));
    if (SumOf(columns, key) > pageWidth / 2) key.clear();
    const int room = pageWidth - SumOf(columns, key);
    // The others in their units.
    std::vector<std::vector<size_t>> units;
    for (size_t c = key.size(); c < columns.size(); ++c) {
        if (!units.empty() && columns[c].Unit >= 0 && columns[units.back().back()].Unit == columns[c].Unit)
            units.back().push_back(c);
        else
            units.push_back({c});
    }
    std::vector<std::vector<size_t>> parts;
    int used = 0;
    for (const std::vector<size_t>& unit : units) {
        // A unit wider than a whole part goes column by column.
        const bool whole = SumOf(columns, unit) <= room;
        for (size_t i = 0; i < unit.size(); i += whole ? unit.size() : 1) {
            const std::vector<size_t> piece = whole ? unit : std::vector<size_t>{unit[i]};
            const int width = SumOf(columns, piece);
            if (parts.empty() || (used + width > room && used > 0)) {
                parts.emplace_back();
                used = 0;
            }
            parts.back().insert(parts.back().end(), piece.begin(), piece.end());
            used += width;
        }
    }
    std::vector<TGridPrintPart> laid;
    for (const std::vector<size_t>& own : parts) {
        std::vector<size_t> which = key;
        which.insert(which.end(), own.begin(), own.end());
        const bool full = SumOf(columns, which) * 3 >= pageWidth * 2;
        laid.push_back(Spread(columns, std::move(which), pageWidth, full));
    }
    return laid;
}
