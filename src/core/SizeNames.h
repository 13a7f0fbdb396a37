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
