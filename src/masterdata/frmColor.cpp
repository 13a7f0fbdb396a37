/*
 * Keeps the colour list in a grid whose rows are added and changed through one TfrmColorEdit
 * dialog bound to the same dataset. A name typed straight into the grid goes through that dialog's
 * duplicate question, and the dialog's own post sets a flag so the question is not asked twice. An
 * import merges a sheet into every server colour and sends all changes in one call. Closing
 * reloads the colour cache.
 */
#include "masterdata/frmColor.h"

#include <QTimer>

#include "core/Errors.h"

#include "masterdata/ActionGuard.h"
#include "dal/DalGlobals.h"
#include "dal/DalKind.h"
#include "masterdata/ImportMerge.h"
#include "ui/MdiForms.h"
#include "gateway/UserInfo.h"
#include "core/Rights.h"

TListMember ColorListMember()
{
    TListMember m;
    m.Kind = "Color";
    m.Caption = "颜色";
    m.IdField = "ColorId";
    m.NameField = "Name";
    m.ClosedField = "IsClosed";
    m.Columns = {{"Name", "名称"}, {"BarCode", "条码"}, {"IsClosed", "停用"}};
    m.Toolbar = {"新增", "编辑", "删除", "保存", "取消", "导入", "导出", "停用的", "退出"};
    m.EmptyNameMessage = "颜色名称不能为空！";
    m.ImportClassId = "103";
    return m;
}

TfrmColor::TfrmColor(QWidget* parent) : TListWindow(ColorListMember(), parent)
{
    // The editor works directly on adsMain, so whatever it posts is the grid's current row.
    editor_ = new TfrmColorEdit(adsMain, this);
    // A name typed into the grid meets the same duplicate question as one typed into the editor.
    adsMain.AfterOpen = [this](TDataSet& ds) {
        ds.FieldByName("Name").OnValidate = [this](TField& f) {
            // No question while an import merges rows, while the editor posts (it already asked),
            // or when the name equals its stored value.
            if (ImportMode || editor_->WritingRow() || f.AsString() == f.OldValue().AsString()) return;
            const std::string name = f.AsString();
            switch (editor_->AskNameDuplicate(name)) {
            case TfrmColorEdit::TNameAnswer::Keep:
                return;
            case TfrmColorEdit::TNameAnswer::TypeAgain:
                break;
            case TfrmColorEdit::TNameAnswer::OpenExisting:
                // the row cannot be dropped while its field is being set: once the edit is over
                QTimer::singleShot(0, this, [this, name] { RunGuarded([&] { editor_->OpenExisting(name); }); });
                break;
            }
            // TypeAgain and OpenExisting both reject the typed value; only Keep lets it through.
            throw EAbort();
        };
    };
    LoadRows(false);
    OnClosed = [] {
        if (DalColor) DalColor->LoadData();
    };
}

void TfrmColor::AddRow()
{
    // Any pending insert or edit is settled first, so Append starts from browse state.
    adsMain.CheckBrowseMode();
    adsMain.Append();
    editor_->ShowRow();
    detail::ExecModal(editor_);
}

void TfrmColor::EditRow()
{
    // With no open rows there is nothing to edit, so the dialog is not shown.
    if (!adsMain.Active() || adsMain.IsEmpty()) return;
    editor_->ShowRow();
    detail::ExecModal(editor_);
}

TImportReport TfrmColor::ImportData(const TDataPacket& sheet)
{
    // Clearing the change log first means ChangedRowsPacket later holds only the rows the merge
    // touched.
    adsMain.MergeChangeLog();
    adsMain.DisableControls();
    ImportMode = true;
    struct Restore {
        TfrmColor* w;
        ~Restore()
        {
            w->ImportMode = false;
            w->adsMain.EnableControls();
        }
    } restore{this};
    // Every colour, stopped ones included, so a sheet name that matches a stopped colour updates
    // it and does not add a second row.
    adsMain.SetData(dalkind::SelectAll("color"));
    TImportMergeSpec shape{"ColorId", "Name", "BarCode", "IsClosed", "颜色名称不能为空！"};
    const TImportReport report = MergeImportRows(adsMain, shape, SheetCells(sheet));
    dalkind::InsertOrUpdate("Color", ChangedRowsPacket(adsMain));
    // Afterwards the grid shows only the open colours again.
    adsMain.SetData(dalkind::GetAll("Color", false, nullptr));
    return report;
}

bool ShowColorListModal(QWidget* parent)
{
    // Without the colours right nothing opens and the caller gets false.
    if (!CurrentUser.CheckRight(rights::Colours)) return false;
    auto* w = new TfrmColor(parent);
    w->setWindowFlag(Qt::Window);
    w->setAttribute(Qt::WA_DeleteOnClose);
    detail::ExecModal(w);
    return true;
}

#include "moc_frmColor.cpp"
