#include "imports/ExcelHelper.h"

#include <algorithm>
#include <unordered_set>

#include "core/DataSet.h"
#include "core/LogFile.h"
#include "core/PacketFormat.h"
#include "core/TextUtil.h"
#include "workbook/WorkbookReader.h"

namespace {

const char* const kUnreadableSheet = "可能是Excel表头行数据不规范，请删除表头无关数据后再导入!";

// Text columns hold at least what a typed cell may grow to, so an edit in the import grid is not cut.
constexpr int kMinTextWidth = 255;

// A caption that cannot name a packet field keeps its letters: other characters become "_", and a name
// that would begin with a digit, "." or "-" gets "_" in front.
std::string PacketName(std::string_view caption)
{
    std::string name;
    for (char c : caption) {
        const unsigned char u = static_cast<unsigned char>(c);
        const bool ok = u >= 0x80 || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                        c == '_' || c == ':' || c == '.' || c == '-';
        name += ok ? c : '_';
    }
    if (IsPacketFieldName(name)) return name;
    std::string prefixed = "_";
    prefixed += name;
    return prefixed;
}

// Field names from the header row: empty captions are named by their column ("F1", "F2" ...) and a name
// already taken (letter case aside, as the packet compares them) gets "_1", "_2" ... so no column is lost.
std::vector<std::string> FieldNames(const std::vector<std::string>& header)
{
    std::vector<std::string> names;
    std::unordered_set<std::string> taken = {"rowstate"};   // the row attribute of the packet itself
    for (size_t i = 0; i < header.size(); ++i) {
        const std::string_view caption = TrimBlanks(header[i]);
        std::string base = "F";
        if (caption.empty())
            base += std::to_string(i + 1);
        else
            base = PacketName(caption);
        std::string name = base;
        for (int n = 1; taken.count(LowerAscii(name)); ++n) name = base + "_" + std::to_string(n);
        taken.insert(LowerAscii(name));
        names.push_back(std::move(name));
    }
    return names;
}

bool IsBlankRow(const std::vector<std::string>& row)
{
    return std::all_of(row.begin(), row.end(), [](const std::string& s) { return s.empty(); });
}

TDataPacket SheetPacket(TSheetCells cells, std::vector<int>* fileRows)
{
    if (fileRows) fileRows->clear();
    TDataSet ds;
    const std::vector<std::string> header = cells.Rows.empty() ? std::vector<std::string>(1) : cells.Rows.front();
    const std::vector<std::string> names = FieldNames(header);
    std::vector<int> widths(names.size(), kMinTextWidth);
    for (size_t r = 1; r < cells.Rows.size(); ++r)
        for (size_t c = 0; c < names.size(); ++c)
            widths[c] = std::max(widths[c], Utf8CharCount(cells.Rows[r][c]));
    for (size_t c = 0; c < names.size(); ++c) ds.AddFieldDef(names[c], FieldType::String, widths[c]);
    ds.CreateDataSet();
    ds.LogChanges = false;
    std::vector<Value> values(names.size());
    for (size_t r = 1; r < cells.Rows.size(); ++r) {
        auto& row = cells.Rows[r];
        if (IsBlankRow(row)) continue;
        if (fileRows) fileRows->push_back(cells.FirstRow + static_cast<int>(r) + 1);
        for (size_t c = 0; c < names.size(); ++c) values[c] = Value(std::move(row[c]));
        ds.AppendRecord(values);
    }
    ds.First();
    return ds.Data(false);
}

}  // namespace

void TExcelHelper::GetConnectionString(const std::string& fileName, std::string& text)
{
    const std::string kind = TWorkbookReader::KindOf(fileName);
    if (kind == ".xls")
        text = "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=\"" + fileName +
               "\";Extended Properties=\"Excel 8.0;HDR=yes;IMEX=1\";Persist Security Info=False";
    else if (kind == ".xlsx")
        text = "Provider=Microsoft.ACE.OLEDB.12.0;Password=\"\";Data Source=\"" + fileName +
               "\";IMEX=1;HDR=YES\";Persist Security Info=True;";
    else
        text.clear();
}

// The user sees the one message of an unreadable sheet; the reader's own reason goes to the log.
void TExcelHelper::GetSheetNames(const std::string& fileName, TStrings& items)
{
    if (fileName.empty()) return;
    TStringsUpdate update(items);
    items.Clear();
    try {
        TWorkbookReader book(fileName);
        for (const std::string& name : book.SheetNames()) items.Add(name);
    } catch (const std::exception& e) {
        WriteLog("Excel: " + std::string(e.what()));
        throw EDumoError(kUnreadableSheet);
    }
}

void TExcelHelper::ReadSheet(const std::string& fileName, const std::string& sheetName, TDataPacket& data,
                             std::vector<std::string>* header, std::vector<int>* fileRows)
{
    if (fileName.empty()) return;
    try {
        TWorkbookReader book(fileName);
        TSheetCells cells = book.ReadSheet(sheetName);
        if (header) *header = cells.Rows.empty() ? std::vector<std::string>() : cells.Rows.front();
        data = SheetPacket(std::move(cells), fileRows);
    } catch (const std::exception& e) {
        WriteLog("Excel: " + std::string(e.what()));
        throw EDumoError(kUnreadableSheet);
    }
}
