#include "sheetor/XlsxSheet.h"

#include <xlsxwriter.h>

#include "core/Errors.h"

namespace {

// Length of the UTF-8 sequence starting at s[i], 0 when it is not a valid one (overlong forms,
// surrogates and values above U+10FFFF included).
size_t Utf8SequenceLength(std::string_view s, size_t i) {
    auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    auto cont = [&](size_t k) { return k < s.size() && (b(k) & 0xC0) == 0x80; };
    unsigned char c = b(i);
    if (c < 0x80) return 1;
    if (c >= 0xC2 && c <= 0xDF) return cont(i + 1) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        if (!cont(i + 1) || !cont(i + 2)) return 0;
        if (c == 0xE0 && b(i + 1) < 0xA0) return 0;
        if (c == 0xED && b(i + 1) >= 0xA0) return 0;
        return 3;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        if (!cont(i + 1) || !cont(i + 2) || !cont(i + 3)) return 0;
        if (c == 0xF0 && b(i + 1) < 0x90) return 0;
        if (c == 0xF4 && b(i + 1) >= 0x90) return 0;
        return 4;
    }
    return 0;
}

}  // namespace

std::string CellText(std::string_view text, size_t maxChars) {
    static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(text.size());
    size_t chars = 0;
    for (size_t i = 0; i < text.size() && chars < maxChars; ++chars) {
        size_t n = Utf8SequenceLength(text, i);
        if (n == 0) {
            out += kReplacement;
            ++i;
        } else {
            out.append(text, i, n);
            i += n;
        }
    }
    return out;
}

TXlsxSheet::TXlsxSheet(const std::string& fileName) : fileName_(fileName) {
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    workbook_ = workbook_new_opt(fileName_.c_str(), &options);
    if (!workbook_) throw EDumoError("不能创建Excel工作簿：" + fileName_);
    sheet_ = workbook_add_worksheet(workbook_, "Sheet1");
    date_ = workbook_add_format(workbook_);
    time_ = workbook_add_format(workbook_);
    dateTime_ = workbook_add_format(workbook_);
    if (!sheet_ || !date_ || !time_ || !dateTime_) {
        lxw_workbook_free(workbook_);
        throw EDumoError("不能创建Excel工作簿：" + fileName_);
    }
    format_set_num_format_index(date_, fmtDate);
    format_set_num_format_index(time_, fmtTime);
    format_set_num_format_index(dateTime_, fmtDateTime);
}

TXlsxSheet::~TXlsxSheet() {
    if (workbook_) lxw_workbook_free(workbook_);
}

void TXlsxSheet::Check(int error, uint32_t row, uint32_t col) const {
    if (error == LXW_NO_ERROR) return;
    if (error == LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE)
        throw EDumoError("数据超出Excel工作表的范围（最多" + std::to_string(kMaxRows) + "行，" +
                         std::to_string(kMaxColumns) + "列）：第" + std::to_string(row + 1) + "行，第" +
                         std::to_string(col + 1) + "列");
    throw EDumoError(std::string("Excel单元格写入失败：") + lxw_strerror(static_cast<lxw_error>(error)));
}

lxw_col_t TXlsxSheet::Column(uint32_t row, uint32_t col) const {
    if (col >= kMaxColumns) Check(LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE, row, col);
    return static_cast<lxw_col_t>(col);
}

void TXlsxSheet::WriteText(uint32_t row, uint32_t col, std::string_view text) {
    const std::string cell = CellText(text, kMaxTextLength);
    Check(worksheet_write_string(sheet_, row, Column(row, col), cell.c_str(), nullptr), row, col);
}

void TXlsxSheet::WriteNumber(uint32_t row, uint32_t col, double value) {
    Check(worksheet_write_number(sheet_, row, Column(row, col), value, nullptr), row, col);
}

void TXlsxSheet::WriteBoolean(uint32_t row, uint32_t col, bool value) {
    Check(worksheet_write_boolean(sheet_, row, Column(row, col), value ? 1 : 0, nullptr), row, col);
}

void TXlsxSheet::WriteDateTime(uint32_t row, uint32_t col, double serial, DateTimeFormat format) {
    lxw_format* f = format == fmtDate ? date_ : format == fmtTime ? time_ : dateTime_;
    Check(worksheet_write_number(sheet_, row, Column(row, col), serial, f), row, col);
}

void TXlsxSheet::Save() {
    if (!workbook_) throw EDumoError("Excel工作簿已经保存：" + fileName_);
    lxw_workbook* wb = workbook_;
    workbook_ = nullptr;   // workbook_close frees it whatever the outcome
    lxw_error error = workbook_close(wb);
    if (error != LXW_NO_ERROR)
        throw EDumoError("Excel文件 " + fileName_ + " 写入失败：" + lxw_strerror(error));
}
