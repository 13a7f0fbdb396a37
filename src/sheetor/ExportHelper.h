#pragma once
// What goes into which cell when a data packet is written to a workbook.
#include <optional>
#include <string>
#include <string_view>

#include "core/Value.h"
#include "sheetor/XlsxSheet.h"

class TDataSet;

// The cell of a field value, decided by the field's type.
enum class TCellKind {
    Text,      // the field's text, always written
    Integer,   // a number, only when not 0
    Float,     // a number, only when not 0
    Boolean,   // a boolean, always written (null is false)
    DateTime,  // a date-time serial with a built-in date, time or date-time format, always written (null is 0)
};
TCellKind CellKindOf(FieldType type);

// Whether a date-time value can be a spreadsheet serial: the 1900 date system counts a 29 February 1900
// that never was, so serials before 1 March 1900 name another day than the value, and negative serials
// and those after 9999 show no date at all. Such values are written as text ("yyyy-MM-dd[ hh:nn:ss]").
bool IsSheetSerial(TDateTime value);
// Date only (or 0): date format; time without date: time format; both: date-time format.
TXlsxSheet::DateTimeFormat DateTimeFormatOf(TDateTime value);

// Writes one value in row/col by its kind; a skipped zero leaves the cell empty.
void WriteCell(TXlsxSheet& sheet, uint32_t row, uint32_t col, TCellKind kind, const Value& value);

// Writes every record of the dataset from firstRow on, one row per record and one column per field.
void WriteRecords(TXlsxSheet& sheet, uint32_t firstRow, TDataSet& data);

// The chosen file name with ".xlsx" appended unless its extension (from the last '.' of the last path
// part, without regard to case) already is ".xlsx".
std::string WithXlsxExtension(const std::string& fileName);

// The whole export after the file name is known: loads the packet (EPacketError when it cannot be read),
// writes the titles split as delimited text into the first row when given, the records below them, and
// saves the workbook as fileName. The workbook is written under a temporary name beside it and renamed
// over fileName at the end, so a failure never leaves a half-written file or spoils an earlier one.
void ExportPacketToXlsx(std::optional<std::string_view> titles, std::string_view packetXml,
                        const std::string& fileName);
