/*
 * Turns stored size names, whose per-series labels are joined with "|", into label lists and
 * "/"-joined display text. It splits column titles into a group and the lines below it using the
 * same label reader. TSizeNaming builds a [size][series] label table once in its constructor.
 * ByLabel reads that table, SeriesOf and ByOnlyLabel call ByLabel once per series, and ByName
 * compares whole names instead.
 */
#include "core/SizeNames.h"

#include <algorithm>

#include "core/TextUtil.h"

namespace {

// Only spaces and tabs are trimmed; an all-blank text gives an empty view.
std::string_view Trimmed(std::string_view s)
{
    const size_t first = s.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

std::string Joined(const std::vector<std::string>& parts)
{
    std::string out;
    // The "/" is added only once out holds text; labels from SizeLabels are never empty, so this
    // puts one "/" between each pair.
    for (const std::string& p : parts) out += (out.empty() ? "" : "/") + p;
    return out;
}

}  // namespace

std::vector<std::string> SizeLabels(std::string_view stored)
{
    std::vector<std::string> labels;
    size_t start = 0;
    // Using <= runs one more pass after the last "|", so "S||36|" gives S, 36 and an empty text
    // gives no labels; empty pieces and "--" are dropped, which loses their series position.
    while (start <= stored.size()) {
        size_t bar = stored.find('|', start);
        if (bar == std::string_view::npos) bar = stored.size();
        const std::string_view label = Trimmed(stored.substr(start, bar - start));
        if (!label.empty() && label != "--") labels.emplace_back(label);
        start = bar + 1;
    }
    return labels;
}

std::string SizeDisplayName(std::string_view stored) { return Joined(SizeLabels(stored)); }

namespace {

// A title as its group and the lines below it.
struct TTitleParts {
    std::string group;
    std::vector<std::string> lines;
};

TTitleParts SplitColumnTitle(std::string_view title, bool sizeColumn)
{
    constexpr std::string_view kSizeGroup = "尺码|";
    if (sizeColumn) {
        const bool grouped = title.substr(0, kSizeGroup.size()) == kSizeGroup;
        std::vector<std::string> labels = SizeLabels(grouped ? title.substr(kSizeGroup.size()) : title);
        // The group is the prefix without its "|"; a size title with no labels left falls through
        // to the plain rules below.
        if (!labels.empty()) return {grouped ? std::string(title.substr(0, kSizeGroup.size() - 1)) : std::string(), labels};
    }
    const size_t bar = title.find('|');
    // A title without "|" is kept whole and untrimmed; one with only blanks or "--" after its
    // first "|" becomes its trimmed head with no group.
    if (bar == std::string_view::npos) return {{}, {std::string(title)}};
    std::vector<std::string> below = SizeLabels(title.substr(bar + 1));
    if (below.empty()) return {{}, {std::string(Trimmed(title.substr(0, bar)))}};
    return {std::string(title.substr(0, bar)), below};
}

}  // namespace

std::vector<std::string> ColumnTitleLines(std::string_view title, bool sizeColumn)
{
    return SplitColumnTitle(title, sizeColumn).lines;
}

std::string ColumnTitleGroup(std::string_view title, bool sizeColumn)
{
    return SplitColumnTitle(title, sizeColumn).group;
}

std::string FlatColumnTitle(std::string_view title, bool sizeColumn)
{
    return Joined(ColumnTitleLines(title, sizeColumn));
}

// Unlike SizeLabels, blanks and "--" stay as empty entries so each label keeps its series index:
// "M|--" stores M and "", and "  |38" stores "" and 38, putting 38 in series 1; series_ is the
// longest row.
TSizeNaming::TSizeNaming(std::vector<TSize> sizes) : sizes_(std::move(sizes))
{
    for (const TSize& size : sizes_) {
        std::vector<std::string> labels;
        std::string_view rest = size.Stored;
        for (;;) {
            const size_t bar = rest.find('|');
            const std::string_view label = Trimmed(rest.substr(0, bar));
            labels.emplace_back(label == "--" ? std::string_view() : label);
            if (bar == std::string_view::npos) break;
            rest.remove_prefix(bar + 1);
        }
        series_ = std::max(series_, labels.size());
        labels_.push_back(std::move(labels));
    }
}

int TSizeNaming::ByName(std::string_view text) const
{
    const std::string_view wanted = Trimmed(text);
    if (wanted.empty()) return 0;
    // The first size in order whose trimmed stored name or display name matches wins, so "m/29"
    // finds the size stored as "M|29".
    for (const TSize& s : sizes_)
        if (EqualsNoCase(Trimmed(s.Stored), wanted) || EqualsNoCase(SizeDisplayName(s.Stored), wanted)) return s.Id;
    return 0;
}

int TSizeNaming::SeriesOf(const std::vector<std::string>& labels) const
{
    int best = -1, bestCount = 0;
    for (size_t k = 0; k < series_; ++k) {
        int count = 0;
        for (const std::string& label : labels) count += ByLabel(label, static_cast<int>(k)) != 0;
        if (count > bestCount) {
            best = static_cast<int>(k);
            bestCount = count;
        }
    }
    return best;
}

int TSizeNaming::ByLabel(std::string_view label, int series) const
{
    const std::string_view wanted = Trimmed(label);
    if (wanted.empty() || series < 0) return 0;
    for (size_t i = 0; i < sizes_.size(); ++i) {
        const std::vector<std::string>& labels = labels_[i];
        // Rows shorter than the series are skipped, and their empty entries never match because a
        // blank label has already returned 0.
        if (static_cast<size_t>(series) < labels.size() && EqualsNoCase(labels[static_cast<size_t>(series)], wanted))
            return sizes_[i].Id;
    }
    return 0;
}

int TSizeNaming::ByOnlyLabel(std::string_view label) const
{
    int found = 0;
    for (size_t k = 0; k < series_; ++k)
        if (const int id = ByLabel(label, static_cast<int>(k)); id != 0) {
            // The same size found in two series counts once; two different sizes make the label
            // ambiguous and give 0.
            if (found != 0 && found != id) return 0;
            found = id;
        }
    return found;
}
