#pragma once
// The cells of Excel workbooks as text, for the imports: .xlsx (a zip of XML parts) and .xls (BIFF).
// Numbers come in their shortest decimal form, date-formatted numbers as "yyyy-MM-dd" or
// "yyyy-MM-dd hh:nn:ss" ("hh:nn:ss" for a bare time), booleans as "True" / "False". Files from outside
// are bounded: an unpacked part or an .xls file larger than MaxPartBytes, or a sheet whose cell box is
// larger than MaxCells, is refused rather than read.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/Errors.h"

class EWorkbookError : public EDumoError {
public:
    using EDumoError::EDumoError;
};

struct TWorkbookLimits {
    uint64_t MaxPartBytes = uint64_t(128) << 20;
    uint64_t MaxCells = 5'000'000;
};

// The smallest box that holds every cell with text; every row of Rows is as wide as the box.
struct TSheetCells {
    int FirstRow = 0;      // 0-based sheet position of Rows[0][0]
    int FirstColumn = 0;
    std::vector<std::vector<std::string>> Rows;
    int Width() const { return Rows.empty() ? 0 : static_cast<int>(Rows.front().size()); }
};

class TWorkbookReader {
public:
    // The kind follows the extension, compared in lower case: ".xlsx" or ".xls"; any other is refused.
    // EWorkbookError when the file cannot be opened or is no workbook of that kind.
    explicit TWorkbookReader(const std::string& fileName, const TWorkbookLimits& limits = {});
    ~TWorkbookReader();
    TWorkbookReader(const TWorkbookReader&) = delete;
    TWorkbookReader& operator=(const TWorkbookReader&) = delete;

    // Worksheets in workbook order (chart sheets left out).
    const std::vector<std::string>& SheetNames() const;
    // EWorkbookError for a name the workbook has not (exact match) and for a sheet that cannot be read.
    TSheetCells ReadSheet(const std::string& sheetName);

    // ".xlsx", ".xls", or "" for any other name; the extension in lower case.
    static std::string KindOf(const std::string& fileName);

    class Book;   // one per file kind

private:
    std::unique_ptr<Book> book_;
};
