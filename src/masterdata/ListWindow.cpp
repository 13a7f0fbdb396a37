/*
 * The shared master-data list window: the member description builds its toolbar, dataset hooks and
 * grid. Posting a row runs BeforePost, which checks the name and, unless ImportMode is set, sends
 * the row through InsertOrUpdate and writes back the returned id. Deleting a row calls the server
 * first. LoadRows fetches the rows and reapplies the columns and saved layout. ImportData replaces
 * the rows with the whole table and merges the sheet into it.
 */
#include "masterdata/ListWindow.h"

#include <QAction>
#include <QCloseEvent>
#include <QTableView>
#include <QVBoxLayout>

#include "masterdata/ActionGuard.h"
#include "dal/DalKind.h"
#include "dal/FuncDb.h"
#include "ui/GridHelpers.h"
#include "masterdata/ImportMerge.h"
#include "ui/Messages.h"
#include "core/TextUtil.h"
#include "masterdata/GridColumns.h"
#include "ui/GridExport.h"
#include "imports/frmImportExcel.h"

namespace {
// The colour is given as red, green and blue components.
const QColor kStripeColor(0xDA, 0xDE, 0xEB);   // $EBDEDA
}

TListWindow::TListWindow(TListMember member, QWidget* parent)
    : TDumoForm(parent), member_(std::move(member))
{
    // The object name is "frm" followed by the kind, for example "frmColor".
    setObjectName(QString::fromStdString("frm" + member_.Kind));
    if (!member_.LayoutSection.empty()) setProperty("layoutName", QString::fromStdString(member_.LayoutSection));
    setWindowTitle(QString::fromStdString(member_.Caption));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    toolbar_ = new QToolBar(this);
    layout->addWidget(toolbar_);
    grid_ = new TDumoGrid(this);
    layout->addWidget(grid_, 1);
    status_ = new QStatusBar(this);
    layout->addWidget(status_);
    connect(grid_, &TDumoGrid::statusTextChanged, status_, [this](const QString& t) { status_->showMessage(t); });

    // The captions this window knows; a toolbar caption that is not in this table gets no action.
    const std::vector<std::pair<std::string, std::function<void()>>> known = {
        {"新增", [this] { AddRow(); }},   {"新建", [this] { AddRow(); }},   {"编辑", [this] { EditRow(); }},
        {"删除", [this] { DeleteRow(); }}, {"保存", [this] { PostRow(); }},  {"取消", [this] { CancelRow(); }},
        {"导入", [this] { Import(); }},    {"导出", [this] { Export(); }},   {"停用的", [this] { ToggleStopped(); }},
        {"退出", [this] { close(); }},     {"关闭", [this] { close(); }},
    };
    // Toolbar order follows member_.Toolbar, and each known caption adds one action.
    for (const std::string& caption : member_.Toolbar) {
        for (const auto& [name, run] : known) {
            if (name != caption) continue;
            QAction* a = toolbar_->addAction(QString::fromStdString(caption));
            if (caption == "停用的") a->setCheckable(true);
            // run is copied into the lambda because known is destroyed when the constructor ends.
            connect(a, &QAction::triggered, this, [run = run] { RunGuarded(run); });
            actions_.insert(QString::fromStdString(caption), a);
        }
    }

    adsMain.BeforePost = [this](TDataSet& ds) { BeforePost(ds); };
    adsMain.BeforeDelete = [this](TDataSet& ds) {
        // The server delete takes the row's id, narrowed to int.
        dalkind::DeleteById(member_.Kind, static_cast<int>(ds.FieldByName(member_.IdField).AsInteger()));
    };
    if (member_.PresetNewRow)
        adsMain.OnNewRecord = [this](TDataSet& ds) {
            ds.FieldByName(member_.IdField).SetAsInteger(0);
            if (!member_.ClosedField.empty()) ds.FieldByName(member_.ClosedField).SetAsBoolean(false);
        };
    grid_->SetDataSet(&adsMain);
    EnableTitleButtons(*grid_);
    EnableGridSorting(*grid_, true);
    if (member_.Striped) SetStripedRows(*grid_, kStripeColor);
    connect(grid_->View(), &QTableView::doubleClicked, this, [this] { RunGuarded([this] { EditRow(); }); });
    if (member_.ActionsFollowState) {
        // The same handler on six events keeps the actions in step with the dataset's state.
        for (auto* event : {&adsMain.AfterEdit, &adsMain.AfterInsert, &adsMain.AfterPost, &adsMain.AfterCancel,
                            &adsMain.AfterDelete, &adsMain.AfterOpen})
            *event = [this](TDataSet&) { UpdateActions(); };
        UpdateActions();
    }
}

void TListWindow::UpdateActions()
{
    if (!member_.ActionsFollowState) return;
    const bool browsing = adsMain.State() == DataSetState::Browse;
    const bool rows = adsMain.Active() && !adsMain.IsEmpty();
    for (const char* caption : {"新增", "新建", "编辑"})
        if (QAction* a = Action(caption)) a->setEnabled(browsing);
    // Deleting needs both browsing and at least one row.
    if (QAction* a = Action("删除")) a->setEnabled(browsing && rows);
    for (const char* caption : {"保存", "取消"})
        if (QAction* a = Action(caption)) a->setEnabled(!browsing);
}

TListWindow::~TListWindow() = default;

QAction* TListWindow::Action(const std::string& caption) const
{
    return actions_.value(QString::fromStdString(caption), nullptr);
}

void TListWindow::LoadRows(bool stopped)
{
    showStopped_ = stopped;
    // the widths the user set survive a reload of the rows
    if (columnsShown_ && !member_.LayoutSection.empty()) grid_->SaveLayout(member_.LayoutSection);
    adsMain.SetData(member_.FetchRows ? member_.FetchRows(stopped) : dalkind::GetAll(member_.Kind, stopped, nullptr));
    // cdsTemp takes the list's structure for CurrentRowPacket.
    cdsTemp.CopyStructure(adsMain);
    ApplyColumns();
    if (!member_.LayoutSection.empty()) grid_->RestoreLayout(member_.LayoutSection);
    columnsShown_ = true;
    UpdateActions();
}

void TListWindow::ApplyColumns()
{
    std::vector<TShownColumn> shown;
    for (const auto& [name, title] : member_.Columns) shown.push_back({name, title, 0});
    ShowOnlyColumns(*grid_, shown);
    // Every column is read-only unless GridEditable is set.
    for (int c = 0; c < grid_->ColumnCount(); ++c) grid_->ColumnInfo(c).ReadOnly = !member_.GridEditable;
}

void TListWindow::BeforePost(TDataSet& ds)
{
    // An empty name is refused only when a message is set.
    if (!member_.EmptyNameMessage.empty() && ds.FieldByName(member_.NameField).AsString().empty()) {
        if (member_.EmptyNameWarns)
            ShowMsgBox({"提示", member_.EmptyNameMessage, TMsgIcon::Warning, mbOK, mbOK});
        else
            MsgPrompt(member_.EmptyNameMessage);
        // Abort throws EAbort, so the post stops before anything is saved.
        Abort();
    }
    // In ImportMode nothing is sent when a row is posted.
    if (ImportMode) return;
    SaveCurrentRow();
}

void TListWindow::SaveCurrentRow()
{
    // The packet holds only the current row; the returned id replaces the 0 of a new row.
    const int id = dalkind::InsertOrUpdate(member_.Kind, CurrentRowPacket(adsMain, cdsTemp));
    adsMain.FieldByName(member_.IdField).SetAsInteger(id);
}

void TListWindow::AddRow()
{
    // Typing still in the grid editor is committed before the dataset leaves its edit state.
    grid_->CommitTyping();
    adsMain.CheckBrowseMode();
    adsMain.Append();
    grid_->View()->setFocus();
}

void TListWindow::EditRow()
{
    if (adsMain.Active() && !adsMain.IsEmpty() && adsMain.State() == DataSetState::Browse) adsMain.Edit();
}

void TListWindow::DeleteRow()
{
    if (!adsMain.Active() || adsMain.IsEmpty()) return;
    // The question is asked only when AskBeforeDelete is set.
    if (member_.AskBeforeDelete && !MsgConfirm(member_.DeleteQuestion)) return;
    adsMain.Delete();
}

void TListWindow::PostRow()
{
    grid_->CommitTyping();
    // Post happens only in Edit or Insert state; while browsing this does nothing.
    if (adsMain.State() == DataSetState::Edit || adsMain.State() == DataSetState::Insert) adsMain.Post();
}

void TListWindow::CancelRow()
{
    if (adsMain.State() != DataSetState::Browse) adsMain.Cancel();
}

void TListWindow::ToggleStopped()
{
    adsMain.CheckBrowseMode();
    // Reloads with the flag flipped, then the checkable action shows the new flag.
    LoadRows(!showStopped_);
    if (QAction* a = Action("停用的")) a->setChecked(showStopped_);
}

void TListWindow::Import()
{
    adsMain.CheckBrowseMode();
    // The import window gets this list as its importer and runs modal.
    TfrmImportExcel window(this, member_.ImportClassId, this);
    window.exec();
}

TImportReport TListWindow::ImportData(const TDataPacket& sheet)
{
    // The kind is lowercased for SelectAll, and the whole table, stopped rows included, replaces
    // the loaded rows; showStopped_ is left as it was.
    adsMain.SetData(dalkind::SelectAll(LowerAscii(member_.Kind)));   // the kind's table, stopped rows too
    ApplyColumns();
    // Sheet column 0 is the name, and no second field is set.
    TImportMergeSpec shape{member_.IdField, member_.NameField, "", member_.ClosedField, member_.EmptyNameMessage};
    return MergeImportRows(adsMain, shape, SheetCells(sheet));
}

void TListWindow::Export()
{
    ExportGridToExcel(*grid_);
}

void TListWindow::closeEvent(QCloseEvent* event)
{
    // Closing is refused while a row is being typed, but only when KeepOpenWhileEditing is set.
    if (member_.KeepOpenWhileEditing && adsMain.State() != DataSetState::Browse) {
        event->ignore();
        MsgErr("数据已未保存，请保存或取消编辑后再退出！");
        return;
    }
    TDumoForm::closeEvent(event);
    // The layout is saved and OnClosed runs only when the base class accepted the close.
    if (event->isAccepted() && !member_.LayoutSection.empty()) grid_->SaveLayout(member_.LayoutSection);
    if (event->isAccepted() && OnClosed) RunGuarded(OnClosed);
}

#include "moc_ListWindow.cpp"
