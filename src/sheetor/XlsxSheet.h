#pragma once
// A workbook with the one worksheet "Sheet1", written row by row in libxlsxwriter's constant-memory mode
// (each row goes to a temporary file once a later row is begun, so memory stays flat in the row count).
// Rows must be written in ascending order. Every failure raises EDumoError with the reason.
#include <cstdint>
#include <string>
#include <string_view>

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

class TXlsxSheet {
public:
    // Built-in number formats of date-time cells.
    enum DateTimeFormat { fmtDate = 14, fmtTime = 20, fmtDateTime = 22 };

    explicit TXlsxSheet(const std::string& fileName);
    ~TXlsxSheet();   // without Save nothing is written
    TXlsxSheet(const TXlsxSheet&) = delete;
    TXlsxSheet& operator=(const TXlsxSheet&) = delete;

    // Text is made valid UTF-8 (a broken byte becomes U+FFFD) and cut to the 32767 characters a cell holds.
    // An empty text leaves the cell empty: the format has no empty text cell without a style.
    void WriteText(uint32_t row, uint32_t col, std::string_view text);
    void WriteNumber(uint32_t row, uint32_t col, double value);
    void WriteBoolean(uint32_t row, uint32_t col, bool value);
    void WriteDateTime(uint32_t row, uint32_t col, double serial, DateTimeFormat format);
    void Save();     // writes the file; the sheet can take no more cells

    static constexpr uint32_t kMaxRows = 1048576;
    static constexpr uint32_t kMaxColumns = 16384;
    static constexpr size_t kMaxTextLength = 32767;

private:
    void Check(int error, uint32_t row, uint32_t col) const;
    uint16_t Column(uint32_t row, uint32_t col) const;   // raises the range error beyond the last column
    lxw_workbook* workbook_ = nullptr;
    lxw_worksheet* sheet_ = nullptr;
    lxw_format* date_ = nullptr;
    lxw_format* time_ = nullptr;
    lxw_format* dateTime_ = nullptr;
    std::string fileName_;
};

// The text as valid UTF-8 of at most maxChars characters.
std::string CellText(std::string_view text, size_t maxChars);
