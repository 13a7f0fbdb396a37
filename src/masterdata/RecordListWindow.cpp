/*
 * Ties a TRecordForm to the list window's dataset adsMain, so the editor shows and saves the
 * list's current row. The new-row and before-post hooks wrap any handlers already set on adsMain.
 * The import loads every server row, merges the sheet into them, sends only the changed rows, and
 * then reloads the list whether that succeeds or throws.
 */
#include "masterdata/RecordListWindow.h"

#include "core/DataSet.h"
#include "core/TextUtil.h"
#include "core/Errors.h"
#include "dal/DalKind.h"
#include "masterdata/GridColumns.h"
#include "masterdata/ImportMerge.h"
#include "ui/MdiForms.h"

void SetChoiceColumn(TDumoGrid& grid, const char* field, const std::vector<std::pair<std::string, std::string>>& choices)
{
    TStringList keys, items;
    for (const auto& [value, text] : choices) {
        keys.Add(value);
        items.Add(text);
    }
    SetKeyPickList(grid, field, keys, items);
}

TRecordListWindow::TRecordListWindow(TListMember list, TRecordShape editor, QWidget* parent)
    : TListWindow(std::move(list), parent)
{
    editor_ = new TRecordForm(adsMain, std::move(editor), this);
    editor_->AppendRow = [this] {
        adsMain.CheckBrowseMode();
        adsMain.Append();
    };
    // The earlier handler is kept and runs first, so NewRowDefaults and the new code can override
    // what it set.
    auto preset = adsMain.OnNewRecord;
    adsMain.OnNewRecord = [this, preset](TDataSet& ds) {
        if (preset) preset(ds);
        if (NewRowDefaults) NewRowDefaults(ds);
        if (!NewCodeField.empty() && !ImportMode)
            ds.FieldByName(NewCodeField).SetAsString(dalkind::GetNewCode(member_.Kind));
    };
    AllRows = [this] { return dalkind::SelectAll(LowerAscii(member_.Kind)); };
    // A row typed into the grid meets the editor's required fields and rules before it is saved.
    auto save = adsMain.BeforePost;
    adsMain.BeforePost = [this, save](TDataSet& ds) {
        // CheckRow tests the same dataset's current row, so a row typed into the grid must meet
        // the dialog's required fields. A refusal throws EAbort before the earlier BeforePost
        // runs.
        if (!editor_->CheckRow()) throw EAbort();
        if (save) save(ds);
    };
}

void TRecordListWindow::AddRow()
{
    adsMain.CheckBrowseMode();
    adsMain.Append();
    editor_->ShowRow();
    detail::ExecModal(editor_);
}

void TRecordListWindow::EditRow()
{
    if (!adsMain.Active() || adsMain.IsEmpty()) return;
    editor_->ShowRow();
    detail::ExecModal(editor_);
}

TImportReport TRecordListWindow::ImportData(const TDataPacket& sheet)
{
    adsMain.CheckBrowseMode();
    adsMain.DisableControls();
    ImportMode = true;
    // Restore runs on every exit, returned or thrown. On the failure path, the catch block's
    // reload therefore happens while controls are still disabled and ImportMode is still set.
    struct Restore {
        TRecordListWindow* w;
        ~Restore()
        {
            w->ImportMode = false;
            w->adsMain.EnableControls();
        }
    } restore{this};
    TImportReport report;
    try {
        adsMain.SetData(AllRows());
        // The merge runs against the full table, stopped rows included, so the sheet's rows can be
        // matched to existing ones.
        report = MergeCaptionRows(adsMain, CaptionImport, sheet);
        dalkind::InsertOrUpdate(member_.Kind, ChangedRowsPacket(adsMain));
    } catch (...) {
        // nothing of the sheet was sent: the list shows the server's rows again
        if (adsMain.State() != DataSetState::Browse) adsMain.Cancel();
        // Both paths reload with the list's current stopped-rows setting.
        LoadRows(ShowStopped());
        throw;
    }
    LoadRows(ShowStopped());
    return report;
}

#include "moc_RecordListWindow.cpp"
