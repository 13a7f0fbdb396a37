#pragma once
// TSheetor: the binding to the spreadsheet exporter. It loads libSheetor.so from the program's folder,
// resolves the exports by name and offers three exports: a whole dataset, a packet with column titles,
// and a grid as the user sees it. A result of false means the user cancelled (or there was no data);
// Sheetor shows its own errors, and a library that cannot be used raises EDumoError.
#include <functional>
#include <string>
#include <vector>

#include "core/DataSet.h"

// One grid column as the export sees it.
struct TSheetorColumn {
    std::string Title;                        // the title caption
    std::string FieldName;                    // the dataset field shown; "" for none
    bool HasPickList = false;                 // the column shows pick-list texts
    // What the grid shows in this column for the dataset's current row (formats and pick-list texts
    // applied); when empty, the field's own display text.
    std::function<std::string()> DisplayText;
};

class TSheetor {
public:
    // Loads ProgramFolder() + "libSheetor.so"; EDumoError "<path> 加载失败！不能使用此功能！" when it cannot.
    TSheetor();
    virtual ~TSheetor();
    TSheetor(const TSheetor&) = delete;
    TSheetor& operator=(const TSheetor&) = delete;

    const std::string& LibraryPath() const { return LibraryPath_; }

    virtual bool ExportDataSet(const TDataSet& dataSet);
    bool ExportToXlsx(const std::string& titles, const std::string& xml);
    // Writes what the grid shows: one text per cell of every row from the first, the captions as titles.
    // The dataset's current row, its controls and the cursor are restored afterwards.
    bool ExportGrid(TDataSet& dataSet, const std::vector<TSheetorColumn>& columns);

private:
    using ExportDataFn = unsigned char (*)(const char*);
    using ExportToXlsxFn = unsigned char (*)(const char*, const char*);
    [[noreturn]] void RaiseUnusable() const;

    std::string LibraryPath_;
    void* Handle_ = nullptr;
    ExportDataFn ExportData_ = nullptr;
    ExportToXlsxFn ExportToXlsx_ = nullptr;
    void* ExportToXlsxFile_ = nullptr;   // no such export exists; kept unresolved and never called
};

// The field type of the grid export's temporary dataset for a column showing field (null: no field):
// pick-list, string and text-handler columns are strings, integers stay integers (64-bit ones too),
// floats floats, dates date-times, anything else a string (as wide as the column's longest text).
FieldType GridExportFieldType(const TSheetorColumn& column, const TField* field);
