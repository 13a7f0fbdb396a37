#pragma once
// What the bill grids' popup menu does to size-matrix rows, without the grid: which size columns hold
// nothing, the merge of DAT-file cells into a bill, and the sizes-down rows of the vertical export.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/DataPacket.h"
#include "core/DataSet.h"
#include "dal/StringList.h"

// A quantity as a whole number, halves to the even neighbour.
double RoundQuantity(double quantity);

// The fields among sizeFields whose every cell, rounded, is 0 (empty cells count 0). The cursor stays.
std::vector<std::string> EmptySizeColumns(TDataSet& dataSet, const std::vector<std::string>& sizeFields);

// One quantity of code and colour into the bill: the row of "cinvcode;colorid" (text without regard to case)
// gets it added to its size cell, or put there when the cell holds 1e-7 or less; without such a row one is
// appended with the code, colour, card number, position and the prices and discount above 1e-6. A size
// column the bill lacks is left alone.
void MergeDatCell(TDataSet& dataSet, const std::string& code, int colorId, int sizeId, double quantity,
                  double price, double costPrice, double salePrice, double discount, const std::string& position,
                  const std::string& vipCardId);

// Every non-zero size cell of every file row into the bill, for the sizes of the list (size names with their
// ids as tags); a size the file has no column for counts 0, and without a cInvCode field nothing is merged.
// Prices stay with the bill. afterCell runs after each merged cell. Answers the cells merged.
int MergeDatRows(TDataSet& bill, TDataSet& file, const TStringList& sizes,
                 const std::function<void()>& afterCell = {});

// One colour of the colour x size quick entry: the colour's name and the texts of its size cells ("S_<size id>").
struct TColorLine {
    std::string ColorName;
    std::vector<std::pair<std::string, std::string>> Cells;
};

// The quick entry's colours of one goods code into the bill's lines: each one line (a line being inserted takes
// the first), its goods code set while the code's change handler is held (it would open the quick entry again),
// its colour by name and its size cells, posted. A refused line leaves nothing half entered; the lines before it
// stay.
void WriteColorLines(TDataSet& lines, const std::string& code, const std::vector<TColorLine>& colors);

// barcode, cinvcode, cinvname, colorname, sizename (texts of 50), inum, iprice (floats); created empty.
void CreateVerticalSizeDataSet(TDataSet& dataSet);
// One row per size cell of the bill rows that rounds to a whole quantity other than 0, the barcode made by
// the rule: "0" goods + colour + size barcodes, "2" the registered goods barcode, anything else none. The
// bill must have cinvcode, cinvname, colorid and iprice.
void BuildVerticalSizeRows(const TDataPacket& data, const std::string& rule, TDataPacket& result);
// The barcode of one line of the vertical export under the rule.
std::string VerticalSizeBarcode(const std::string& rule, const std::string& code, int colorId, int sizeId);

inline constexpr const char* kVerticalSizeTitles = "条码,款号,货品名称,颜色,尺码,数量,单价";
