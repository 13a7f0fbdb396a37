#pragma once
// Reads back what a test wrote: the first worksheet's cells of an .xlsx file with their types, values
// and number formats, straight from the package's XML parts.
#include <map>
#include <string>
#include <vector>

struct TXlsxCell {
    std::string Type;    // the cell's t: "n" for numbers, "b", "s" (shared), "inlineStr", "str"
    std::string Value;   // the number or boolean as written, or the text
    int NumFmtId = 0;    // of the cell's style; 0 is General
    double Number() const { return std::stod(Value); }
    bool IsText() const { return Type == "s" || Type == "inlineStr" || Type == "str"; }
};

class TXlsxReadBack {
public:
    explicit TXlsxReadBack(const std::string& path);   // std::runtime_error when it cannot be read
    std::vector<std::string> SheetNames;
    std::map<std::string, TXlsxCell> Cells;             // by reference: "A1", "B2" ...
    const TXlsxCell* Cell(const std::string& ref) const;
    int Rows() const;                                   // the last row that has a cell, 1-based; 0 for none
};

// "A1" style reference of a 0-based row and column.
std::string CellRef(int row, int col);
