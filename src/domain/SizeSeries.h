#pragma once
// The size series as the size table keeps them: each size position's name holds its label in every series,
// joined with "|"; an empty label inside is two blanks, an empty last label ends the name with "|--". The size
// series window shows one row per series and one column per size position.
#include <string>
#include <vector>

// The largest number of "|" in any name.
int MaxSeparatorCount(const std::vector<std::string>& names);
// rows[series][position]: MaxSeparatorCount + 1 rows; a name runs out into empty labels.
std::vector<std::vector<std::string>> DecodeSizeSeries(const std::vector<std::string>& names);

struct TSizeColumn {
    int SizeId = 0;                    // 0 for a position without a size yet
    std::vector<std::string> Labels;   // one per series row
};
struct TSizeTableRow {
    int SizeId = 0;
    int ItemNo = 0;                    // the column's position from 1
    std::string Name;                  // at most 50 characters
};
// A column whose joined text holds only blanks and "|".
bool IsBlankSizeColumn(const std::string& joined);
// The size table's rows for the columns from the left, up to the first column without any label.
std::vector<TSizeTableRow> EncodeSizeSeries(const std::vector<TSizeColumn>& columns);
// The filler positions after the sizes ("N_50" down to "N_" + count) while there are at most 50 sizes.
std::vector<int> SizeFillerNumbers(int sizeCount);
