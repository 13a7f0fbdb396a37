/*
 * Merges a sheet into a list by column caption. The class's caption map links each list field to
 * the sheet column of that caption, and one of those fields is the key. Each sheet row is located
 * by its trimmed key without regard to case. It is then edited or appended, its non-null cells are
 * assigned (through a converter where one is given) and it is posted. A failure in a row becomes
 * EImportRowError with the row's zero-based index, while EAbort passes through unchanged.
 */
#include "masterdata/CaptionImport.h"

#include <vector>

#include "core/DataSet.h"
#include "core/Errors.h"
#include "core/TextUtil.h"
#include "dal/DalImportSeting.h"

namespace {

// One mapped column: its caption, the sheet cell and list field it links, and an optional
// converter that points into the import's map, so the map must outlive the merge.
struct Column {
    std::string caption;
    TField* sheet;
    TField* target;
    const std::function<Value(const std::string&)>* convert;
};

}  // namespace

TImportReport MergeCaptionRows(TDataSet& list, const TCaptionImport& import, const TDataPacket& sheetPacket)
{
    TImportReport report;
    TDataSet sheet;
    sheet.SetData(sheetPacket);
    // A packet that does not open gives an empty report.
    if (!sheet.Active()) return report;
    std::vector<Column> columns;
    TField* keyCell = nullptr;
    std::string keyCaption;
    for (const TImportCaption& c : TDalImportSeting::ImportCaptionMaps(import.ClassId)) {
        TField* target = list.FindField(c.FieldName);
        const std::string caption(c.Caption);
        if (!target) continue;   // a caption of a field this list does not have
        TField* cell = sheet.FindField(caption);
        // The key is recognised by the list field's name, not by the caption, and it is kept out
        // of the assigned columns, so a found row's key is never rewritten.
        if (EqualsNoCase(target->FieldName(), import.KeyField)) {
            keyCaption = caption;
            keyCell = cell;
            continue;
        }
        if (!cell) continue;
        auto conv = import.Converters.find(std::string(c.FieldName));
        columns.push_back({caption, cell, target, conv == import.Converters.end() ? nullptr : &conv->second});
    }
    // keyCell stays null both when the sheet lacks the key's column and when the map names no key
    // field.
    if (!keyCell) throw EDumoError("Excel文件中没有“" + keyCaption + "”列！");

    LocateOptions noCase;
    noCase.CaseInsensitive = true;
    int row = 0;
    // row counts every sheet row from 0, skipped ones included, so reported indexes follow the
    // sheet's order.
    for (sheet.First(); !sheet.Eof(); sheet.Next(), ++row) {
        const std::string key(TrimBlanks(keyCell->AsString()));
        // A blank key is reported and skipped; it does not stop the merge.
        if (key.empty()) {
            report.Refused.push_back({row, keyCaption + "为空"});
            continue;
        }
        const bool found = list.Locate(import.KeyField, Value(key), noCase);
        try {
            if (found) {
                list.Edit();   // the stored key is kept as it is written
            } else {
                list.Append();
                // OnAppend runs after Append's own new-row defaults and before the key is set.
                if (import.OnAppend) import.OnAppend(list);
                try {
                    list.FieldByName(import.KeyField).SetAsString(key);
                } catch (const std::exception&) {   // a key the list refuses (an unknown goods code), told or not
                    throw EImportRowError(row, "在列 " + keyCaption + " 中有非法数据！");
                }
            }
            for (const Column& c : columns) {
                // A null cell leaves the field as it is: an edited row keeps its value and an
                // appended row keeps its default.
                if (c.sheet->IsNull()) continue;
                try {
                    const std::string text = c.sheet->AsString();
                    if (c.convert)
                        c.target->SetValue((*c.convert)(text));
                    else
                        c.target->SetAsString(text);
                } catch (const std::exception&) {   // also a check that told the user itself, then aborted
                    throw EImportRowError(row, "在列 " + c.caption + " 中有非法数据！");
                }
            }
            list.Post();
        } catch (const EAbort&) {
            throw;
        } catch (const EImportRowError&) {
            throw;
        } catch (const EDumoError& e) {   // the list's own check of the row, as it is posted
            throw EImportRowError(row, e.what());
        }
        // A row is counted only after its post succeeds.
        ++(found ? report.Changed : report.Added);
    }
    return report;
}
