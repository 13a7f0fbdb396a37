#pragma once
// A workbook with the one worksheet "Sheet1", written row by row: the sheet's XML goes through deflate into
// the file as the cells come, so memory stays flat in the row count. Cells must come in order (rows
// ascending, columns ascending within a row). Every failure raises EDumoError with the reason.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TZipWriter;

class TXlsxSheet {
public:
    // Built-in number formats of date-time cells.
    enum DateTimeFormat { fmtDate = 14, fmtTime = 20, fmtDateTime = 22 };

    explicit TXlsxSheet(const std::string& fileName);
    ~TXlsxSheet();   // without Save the file is left incomplete
    TXlsxSheet(const TXlsxSheet&) = delete;
    TXlsxSheet& operator=(const TXlsxSheet&) = delete;

    // Text is made valid UTF-8 (a broken byte becomes U+FFFD) and cut to the 32767 characters a cell holds.
    // An empty text leaves the cell empty.
    void WriteText(uint32_t row, uint32_t col, std::string_view text);
    void WriteNumber(uint32_t row, uint32_t col, double value);
    void WriteInteger(uint32_t row, uint32_t col, int64_t value);   // exact up to 2^53 only, as any number
    void WriteBoolean(uint32_t row, uint32_t col, bool value);
    void WriteDateTime(uint32_t row, uint32_t col, double serial, DateTimeFormat format);
    void Save();     // writes the rest of the file; the sheet can take no more cells

    static constexpr uint32_t kMaxRows = 1048576;
    static constexpr uint32_t kMaxColumns = 16384;
    static constexpr size_t kMaxTextLength = 32767;

private:
    // Opens the cell's <c> (its row first when the row is new) with its type and style; checks the order.
    void BeginCell(uint32_t row, uint32_t col, std::string_view typeAndStyle);
    void Flush();
    const std::string& ColumnName(uint32_t col);

    std::unique_ptr<TZipWriter> zip_;
    std::string xml_;            // sheet XML not yet handed to the zip
    std::vector<std::string> columnNames_;
    std::string rowNumber_;      // the open row's number as text
    int64_t row_ = -1;           // the open row, -1 before the first
    int64_t col_ = -1;           // the last column written in the open row
    bool saved_ = false;
    std::string fileName_;
};

// The text as valid UTF-8 of at most maxChars characters.
std::string CellText(std::string_view text, size_t maxChars);
