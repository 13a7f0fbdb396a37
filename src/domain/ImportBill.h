#pragma once
// What the import of bill lines from a spreadsheet hands to a bill window: one line at a time, merged by the
// window into its size matrix.
#include <string>

struct TImportLine {
    std::string CInvCode;   // at most 100 characters
    int ColorId = 0;
    int SizeId = 0;
    double Num = 0;
    double OPrice = 0;     // tag price; a price of 0 means the sheet gave none
    double CPrice = 0;     // cost price
    double IPrice = 0;     // purchase price
    double Discount = 1.0;  // multiplier, 1.0 = no discount
    double SPrice = 0;     // sale price
    double Money = -1;     // line amount, -1 when not given
    std::string VipCardId;  // at most 100 characters, empty when none
};

// Implemented by every bill window that takes imported lines.
class IImportBill {
public:
    virtual ~IImportBill() = default;
    // The line is valid only during the call.
    virtual void AddLine(const TImportLine& line) = 0;
    // Around the lines of one import run, so that a bill can merge many lines without redoing per line what
    // once at the end does (finding the line, totals, redrawing). Finished is called also when the run fails.
    virtual void ImportStarting() {}
    virtual void ImportFinished() {}
    // 0 purchase receipt, 1 purchase return, 2 wholesale sale, 3 sales return, 4 transfer, 5 gain/loss,
    // 6 purchase order, 7 sales order, 8 stock-count sheet, 9 retail sale.
    virtual int BillKind() const = 0;
};
