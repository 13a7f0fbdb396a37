#include "ui/SheetorBridge.h"

#include <dlfcn.h>

#include <algorithm>

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>

#include "core/AppPaths.h"
#include "core/DelimitedText.h"
#include "core/Errors.h"
#include "core/TextUtil.h"

namespace {

constexpr const char* kLibraryName = "libSheetor.so";

// The hourglass while the grid is read; restored however the export ends.
class TBusyCursor {
public:
    TBusyCursor() : active_(qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr) {
        if (active_) QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~TBusyCursor() {
        if (active_) QGuiApplication::restoreOverrideCursor();
    }
    TBusyCursor(const TBusyCursor&) = delete;
    TBusyCursor& operator=(const TBusyCursor&) = delete;

private:
    bool active_;
};

class TControlsDisabled {
public:
    explicit TControlsDisabled(TDataSet& dataSet) : dataSet_(dataSet) { dataSet_.DisableControls(); }
    ~TControlsDisabled() { dataSet_.EnableControls(); }
    TControlsDisabled(const TControlsDisabled&) = delete;
    TControlsDisabled& operator=(const TControlsDisabled&) = delete;

private:
    TDataSet& dataSet_;
};

// Keeps the window painted during a long export; user input waits, so nothing can change the grid
// or close its window under the export.
void ProcessPendingEvents() {
    if (QCoreApplication::instance()) QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// What the grid shows in a cell of the current row.
std::string CellText(const TSheetorColumn& column, TField* field) {
    if (column.DisplayText) return column.DisplayText();
    return field ? field->DisplayText() : std::string();
}

// Characters of each column's longest text, so that a text field is made wide enough for every text and none
// reaches the workbook cut. The texts themselves are not kept: they are read again as the rows are copied.
std::vector<int> ReadGridWidths(TDataSet& source, const std::vector<TSheetorColumn>& columns,
                                const std::vector<TField*>& fields) {
    std::vector<int> widths(columns.size(), 0);
    for (source.First(); !source.Eof(); source.Next()) {
        for (size_t i = 0; i < columns.size(); ++i)
            widths[i] = std::max(widths[i], Utf8CharCount(CellText(columns[i], fields[i])));
        ProcessPendingEvents();
    }
    return widths;
}

void DefineGridFields(TDataSet& temp, const std::vector<FieldType>& types, const std::vector<int>& widths) {
    for (size_t i = 0; i < types.size(); ++i) {
        const bool text = types[i] == FieldType::String;
        std::string name = "F";
        name += std::to_string(i);
        temp.AddFieldDef(name, types[i], text ? std::max(1, widths[i]) : 0);
    }
    temp.LogChanges = false;
    temp.CreateDataSet();
}

// Copies what the grid shows into temp. A display text that does not convert to its column's type (a formatted
// number, say) is taken from the column's field value instead: only columns with a field have a type other than text.
void FillGridRows(TDataSet& source, TDataSet& temp, const std::vector<TSheetorColumn>& columns,
                  const std::vector<TField*>& fields) {
    for (source.First(); !source.Eof(); source.Next()) {
        temp.Append();
        for (size_t i = 0; i < columns.size(); ++i) {
            TField& target = temp.Fields(static_cast<int>(i));
            try {
                target.SetAsString(CellText(columns[i], fields[i]));
            } catch (const EConvertError&) {
                if (!fields[i]) throw;
                target.SetValue(fields[i]->AsValue());
            }
        }
        temp.Post();
        ProcessPendingEvents();
    }
}

}  // namespace

TSheetor::TSheetor() : LibraryPath_(ProgramFolder() + kLibraryName) {
    // Never unloaded: the library keeps Qt objects' code alive for as long as the process may use them.
    Handle_ = dlopen(LibraryPath_.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!Handle_) RaiseUnusable();
    ExportData_ = reinterpret_cast<ExportDataFn>(dlsym(Handle_, "ExportData"));
    ExportToXlsx_ = reinterpret_cast<ExportToXlsxFn>(dlsym(Handle_, "ExportToXlsx"));
    ExportToXlsxFile_ = dlsym(Handle_, "ExportToXlsxFile");
}

TSheetor::~TSheetor() {
    if (Handle_) dlclose(Handle_);
}

void TSheetor::RaiseUnusable() const {
    throw EDumoError(LibraryPath_ + " 加载失败！不能使用此功能！");
}

bool TSheetor::ExportDataSet(const TDataSet& dataSet) {
    if (!ExportData_) RaiseUnusable();
    const std::string xml = dataSet.XmlData();
    return ExportData_(xml.c_str()) != 0;
}

bool TSheetor::ExportToXlsx(const std::string& titles, const std::string& xml) {
    if (!ExportToXlsx_) RaiseUnusable();
    return ExportToXlsx_(titles.c_str(), xml.c_str()) != 0;
}

bool TSheetor::ExportGrid(TDataSet& dataSet, const std::vector<TSheetorColumn>& columns) {
    const TDataSet::Bookmark bookmark = dataSet.GetBookmark();
    bool result = false;
    {
        TControlsDisabled controls(dataSet);
        TBusyCursor cursor;
        std::vector<TField*> fields;
        std::vector<FieldType> types;
        std::vector<std::string> captions;
        for (const TSheetorColumn& column : columns) {
            TField* field = column.FieldName.empty() ? nullptr : dataSet.FindField(column.FieldName);
            fields.push_back(field);
            types.push_back(GridExportFieldType(column, field));
            captions.push_back(column.Title);
        }
        TDataSet temp;
        DefineGridFields(temp, types, ReadGridWidths(dataSet, columns, fields));
        FillGridRows(dataSet, temp, columns, fields);
        // Quoted where needed, so a caption with blanks or commas stays one title over its own column.
        result = ExportToXlsx(JoinDelimitedText(captions, ','), temp.XmlData());
    }
    if (bookmark != 0 && dataSet.BookmarkValid(bookmark)) dataSet.GotoBookmark(bookmark);
    return result;
}

FieldType GridExportFieldType(const TSheetorColumn& column, const TField* field) {
    if (!field || column.HasPickList || field->OnGetText) return FieldType::String;
    switch (field->DataType()) {
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::Word:
    case FieldType::AutoInc:
        return FieldType::Integer;
    case FieldType::LargeInt:
        return FieldType::LargeInt;
    case FieldType::Float:
    case FieldType::Currency:
    case FieldType::BCD:
    case FieldType::FMTBcd:
        return FieldType::Float;
    case FieldType::Date:
    case FieldType::Time:
    case FieldType::DateTime:
        return FieldType::DateTime;
    default:
        return FieldType::String;
    }
}
