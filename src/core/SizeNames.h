#pragma once
// How a size is shown to a user. The size table keeps a size's labels in every series joined with "|", blanks
// for a series without that size and "--" for an empty last label; a user sees the labels it has.
#include <string>
#include <string_view>
#include <vector>

// The labels a stored size name holds, in series order: "S|36|28" -> S, 36, 28; "M|--" -> M; "  |38" -> 38.
std::vector<std::string> SizeLabels(std::string_view stored);
// The labels joined with "/": "S/36/28"; a name without "|" as it is, trimmed.
std::string SizeDisplayName(std::string_view stored);

// The lines of a column title for a place without the title's group row. A size column ("尺码|S|36|28", or
// "S|36|28" as the dictionary layouts title it) gives the size's labels one a line (S, 36, 28); another grouped
// title ("销售|数量", "尺码|合计") the levels below its group; a title without group, or without anything below
// it, is one line.
std::vector<std::string> ColumnTitleLines(std::string_view title, bool sizeColumn);
// The group title those lines stand under where the place has a group row ("尺码" of "尺码|S|36|28", "销售" of
// "销售|数量"); empty for a title without a group or with nothing below it ("款号", "S|36|28", "尺码|  |--").
std::string ColumnTitleGroup(std::string_view title, bool sizeColumn);
// Those lines on one line, as a size name is shown: "S/36/28".
std::string FlatColumnTitle(std::string_view title, bool sizeColumn);

// How an imported sheet names a size: by its stored name ("M|29"), by its name as shown ("M/29"), or by its own
// label in a series ("M" or "29"; series k holds piece k of every stored name). A label that several series hold
// names the size of the series the goods' other sizes are in. Texts compare trimmed, without regard to case;
// 0 stands for no size.
class TSizeNaming {
public:
    struct TSize {
        int Id = 0;
        std::string Stored;
    };
    explicit TSizeNaming(std::vector<TSize> sizes = {});   // in size order

    int ByName(std::string_view text) const;
    // The series (counted from 0) holding most of these labels, the first of those holding as many; -1 when
    // none holds any of them.
    int SeriesOf(const std::vector<std::string>& labels) const;
    int ByLabel(std::string_view label, int series) const;
    // The size when exactly one holds the label, in whatever series.
    int ByOnlyLabel(std::string_view label) const;

private:
    std::vector<TSize> sizes_;
    std::vector<std::vector<std::string>> labels_;   // [size][series], trimmed; "" for none
    size_t series_ = 0;
};
