/*
 * Maps data-packet fields to workbook cells and runs a whole export. CellKindOf picks a cell kind
 * from the field type. WriteCell writes one value by that kind and leaves zero numbers and null
 * flags or dates empty. WriteRows and WriteRecords lay out one row per record and one column per
 * field, starting at firstRow. ExportPacketToXlsx writes an optional title row, then either
 * streams the packet piece by piece through ReadPacketRows or loads it into a TDataSet. It saves
 * under a temporary name and renames that file onto the target.
 */
#include "sheetor/ExportHelper.h"

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/DataSet.h"
#include "core/DelimitedText.h"
#include "core/PacketReader.h"
#include "core/TextUtil.h"

namespace {

// Integers beyond this are not exact as spreadsheet numbers (doubles); they are written as text.
constexpr int64_t kExactIntegerLimit = int64_t{1} << 53;
// Serials below 61 fall before this day. There, the extra leap day of the 1900 date system shifts
// the day shown.
constexpr TDateTime kFirstTrueSerial = 61;        // 1900-03-01
// This is one past the last serial of year 9999, so the range check below uses >=.
constexpr TDateTime kLastSerialEnd = 2958466;     // 10000-01-01

}  // namespace

TCellKind CellKindOf(FieldType type) {
    switch (type) {
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::Word:
    case FieldType::AutoInc:
    case FieldType::LargeInt:
        // Any type not listed in this switch falls to Text.
        return TCellKind::Integer;
    case FieldType::Float:
    case FieldType::Currency:
    case FieldType::BCD:
    case FieldType::FMTBcd:
        return TCellKind::Float;
    case FieldType::Boolean:
        return TCellKind::Boolean;
    case FieldType::Date:
    case FieldType::Time:
    case FieldType::DateTime:
        return TCellKind::DateTime;
    default:
        return TCellKind::Text;
    }
}

bool IsSheetSerial(TDateTime value) {
    // For example, 0.5 (a time only) and 45000 are true; 30 and -1 are false.
    if (value < 0 || value >= kLastSerialEnd) return false;
    return value < 1 || value >= kFirstTrueSerial;
}

TXlsxSheet::DateTimeFormat DateTimeFormatOf(TDateTime value) {
    double days = 0;
    // modf splits 45000.25 into 45000 days and 0.25, giving date-time format; 0.25 gives time
    // format; 45000 gives date format.
    double time = std::modf(value, &days);
    if (time == 0) return TXlsxSheet::fmtDate;
    return days == 0 ? TXlsxSheet::fmtTime : TXlsxSheet::fmtDateTime;
}

void WriteCell(TXlsxSheet& sheet, uint32_t row, uint32_t col, TCellKind kind, const Value& value) {
    switch (kind) {
    case TCellKind::Text:
        sheet.WriteText(row, col, value.AsString());
        return;
    case TCellKind::Integer: {
        int64_t n = value.AsInteger();
        // A zero returns before anything is written, so the cell stays empty.
        if (n == 0) return;
        // The bounds are exclusive. 9007199254740993 is written as the text "9007199254740993".
        if (n > -kExactIntegerLimit && n < kExactIntegerLimit)
            sheet.WriteInteger(row, col, n);
        else
            sheet.WriteText(row, col, std::to_string(n));
        return;
    }
    case TCellKind::Float: {
        double d = value.AsFloat();
        // -0.0 compares equal to 0, so it is skipped as well.
        if (d != 0) sheet.WriteNumber(row, col, d);
        return;
    }
    case TCellKind::Boolean:
        // A missing flag or date is an empty cell, not FALSE or 1899-12-30.
        if (!value.IsNull()) sheet.WriteBoolean(row, col, value.AsBoolean());
        return;
    case TCellKind::DateTime: {
        if (value.IsNull()) return;
        TDateTime t = value.AsDateTime();
        // A value such as 30 (1900-01-29) fails the check and is written as text by DateTimeToStr.
        if (IsSheetSerial(t))
            sheet.WriteDateTime(row, col, t, DateTimeFormatOf(t));
        else
            sheet.WriteText(row, col, DateTimeToStr(t));
        return;
    }
    }
}

namespace {

// rows x kinds.size() cells from cell(row, column), the first in firstRow
template <class CellFn>
void WriteRows(TXlsxSheet& sheet, uint32_t firstRow, const std::vector<TCellKind>& kinds, uint32_t rows, CellFn&& cell) {
    // The kinds fix each column's cell kind for every row written by this call.
    for (uint32_t r = 0; r < rows; ++r)
        for (size_t c = 0; c < kinds.size(); ++c)
            WriteCell(sheet, firstRow + r, static_cast<uint32_t>(c), kinds[c], cell(r, static_cast<int>(c)));
}

}  // namespace

void WriteRecords(TXlsxSheet& sheet, uint32_t firstRow, TDataSet& data) {
    // An inactive dataset writes nothing, not even an empty row.
    if (!data.Active()) return;
    std::vector<TCellKind> kinds;
    for (int c = 0; c < data.FieldCount(); ++c) kinds.push_back(CellKindOf(data.Fields(c).DataType()));
    WriteRows(sheet, firstRow, kinds, static_cast<uint32_t>(data.RecordCount()),
              [&](uint32_t r, int c) { return data.CellAt(static_cast<int>(r), c); });
}

std::string WithXlsxExtension(const std::string& fileName) {
    // This finds whichever of '.' or '/' comes last. "dir.xlsx/report" finds the '/', so it
    // becomes "dir.xlsx/report.xlsx"; "a.XLSX" is kept as it is.
    const size_t dot = fileName.find_last_of("./");
    const bool hasXlsx = dot != std::string::npos && fileName[dot] == '.' &&
                         EqualsNoCase(std::string_view(fileName).substr(dot), ".xlsx");
    return hasXlsx ? fileName : fileName + ".xlsx";
}

void ExportPacketToXlsx(std::optional<std::string_view> titles, std::string_view packetXml,
                        const std::string& fileName) {
    // The temporary file sits beside the target and carries the process id. For "out.xlsx" and pid
    // 1234 it is "out.xlsx.~1234.tmp".
    const std::string temp = fileName + ".~" + std::to_string(getpid()) + ".tmp";
    try {
        TXlsxSheet sheet(temp);
        uint32_t firstRow = 0;
        if (titles) {
            const auto items = SplitDelimitedText(*titles, ',');
            for (size_t j = 0; j < items.size(); ++j) sheet.WriteText(0, static_cast<uint32_t>(j), items[j]);
            firstRow = 1;
        }
        // A plain list of rows goes from the packet's text into the sheet piece by piece, without a dataset,
        // so memory does not grow with the rows; a delta (or the null packet) is loaded as a dataset first.
        uint32_t next = firstRow;
        std::vector<TCellKind> kinds;
        // Column kinds come from the first piece only. next moves down by each piece's row count,
        // so the pieces stack without gaps.
        const bool streamed = ReadPacketRows(packetXml, [&](const TPacketPiece& piece) {
            if (kinds.empty())
                for (int c = 0; c < piece.FieldCount(); ++c) kinds.push_back(CellKindOf(piece.Field(c).DataType));
            WriteRows(sheet, next, kinds, piece.RowCount(), [&](uint32_t r, int c) { return piece.Cell(r, c); });
            next += piece.RowCount();
        });
        // When the packet could not be streamed, the whole packet is loaded, and its rows start at
        // firstRow below any titles.
        if (!streamed) {
            TDataSet data;
            data.SetData(TDataPacket(std::string(packetXml)));
            WriteRecords(sheet, firstRow, data);
        }
        sheet.Save();
    } catch (...) {
        std::remove(temp.c_str());
        throw;
    }
    // errno is saved before remove, which may change it, so the message names the rename's own
    // error.
    if (std::rename(temp.c_str(), fileName.c_str()) != 0) {
        const int error = errno;
        std::remove(temp.c_str());
        throw EDumoError("Excel文件 " + fileName + " 保存失败：" + std::strerror(error));
    }
}
