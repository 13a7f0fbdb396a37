#pragma once
// How a grid's columns share a printed page: every column as wide as the widest text it prints, the room left over
// shared out in proportion. A grid wider than the page prints in parts, each as wide as the page at most: the columns
// that name a row (the grid's frozen ones) stand at the left of every part, the others follow part after part, and
// the columns of one unit stay in one part. Widths in the device's units.
#include <cstddef>
#include <vector>

struct TGridColumnNeed {
    int Width = 0;    // the widest text the column prints, with the gaps beside it
    int Group = -1;   // the title group the column stands under, -1 for none
    int Unit = -1;    // neighbours of one unit (a title group, a figure and its sizes) print in one part; -1 alone
};

struct TGridPrintPart {
    std::vector<size_t> Columns;   // indexes into the needs, left to right
    std::vector<int> Widths;       // of each of them
};

// groupWidths: the width each title group's own title takes, by group. A column is never given more than two
// fifths of the page for its text: a longer text wraps in its cell.
std::vector<TGridPrintPart> LayOutGridPrint(std::vector<TGridColumnNeed> columns, const std::vector<int>& groupWidths,
                                            size_t keys, int pageWidth);

// The widest a column is made for its texts on a page of this width.
int WidestGridPrintColumn(int pageWidth);
