#pragma once
// Sheet rows to bill lines: every row of a sheet read by an import format becomes one or more lines handed to
// the bill, with missing goods, colours and goods barcodes created on the way. Also the two stock-taking
// terminal layouts (barcode, or barcode and quantity) and the two built-in formats of this system's own sheets.
#include <functional>
#include <string>
#include <vector>

#include "dal/DalImportOption.h"
#include "domain/ImportBill.h"
#include "domain/ImportLookups.h"

class TDataSet;

class TImportBillRows {
public:
    TImportBillRows(IImportLookups& lookups, IImportBill& bill) : lookups_(lookups), bill_(bill) {}

    // The layout of the grid export with sizes across (code, name, colour, one column per size), with the
    // price two columns after the sizes chosen by the bill's kind.
    static TImportFormat DefaultExcelH(int sizeCount, int billKind);
    // Sizes down: code, name, colour, size name, quantity.
    static TImportFormat DefaultExcelV();

    // Every visible row of the sheet, from the first, by the format. Columns count from 1 over the sheet's
    // fields. Stops at the first failing row with its message; the lines already handed over stay in the bill.
    void Run(const TDataSet& sheet, const TImportFormat& format);
    // A terminal file: a barcode in the first column, with withQuantity the quantity in the second. Such files
    // have no title row, so the sheet's first row (headerRow, which named the fields) is a line too when its
    // first cell reads as a barcode; a row that does not is a title and is left out.
    void RunTerminal(const TDataSet& sheet, bool withQuantity, const std::vector<std::string>& headerRow = {});

    int LinesAdded() const { return linesAdded_; }

    // A row refused with its message; Row is RowNumber of the sheet's row.
    struct TRowRefusal {
        int Row = 0;
        std::string Text;
    };
    // With it set, a failing row is noted and the run goes on with the next one, so that every refused row can
    // be named at once; without it the run stops at the first.
    bool CollectRefusals = false;
    const std::vector<TRowRefusal>& Refusals() const { return refusals_; }
    // The number a refusal gives the sheet's row at index (from 0); unset, the rows count from 1 as the import
    // grid shows them.
    std::function<int(int index)> RowNumber;

private:
    template <class Step>
    void RunOneRow(int row, const Step& step);
    void RunRow(const TDataSet& sheet, int row, const TImportFormat& format, TImportLine& line);
    int ColorOf(const TDataSet& sheet, int row, const TImportFormat& format, const std::string& codeCell);
    int ColorByName(const std::string& name, bool mayAdd);
    int ColorByBarcode(const std::string& barcode);
    void AddSizeLines(const TDataSet& sheet, int row, const TImportFormat& format, TImportLine& line);
    void Add(const TImportLine& line);

    IImportLookups& lookups_;
    IImportBill& bill_;
    int linesAdded_ = 0;
    std::vector<TRowRefusal> refusals_;
};
