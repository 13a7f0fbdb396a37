/*
 * Edits the system dictionaries. Each has a header row holding the business code, name and size
 * position, plus a list of field rows with their display attributes. TfrmTblFieldAttribList lists
 * all dictionaries and hands back the chosen id, which is used both to open a dictionary and to
 * copy another one's field rows. The editor switches between browsing and editing through
 * SetEditState. Save posts both datasets and sends them together in one call, and the id the
 * service answers is written into the header and the field rows. Opening, creating and closing are
 * refused while changes are unsaved.
 */
#include "admin/frmTblFieldAttrib.h"

#include <QAction>
#include <QCloseEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

#include "admin/AdminWidgets.h"
#include "dal/CDSHelper.h"
#include "dal/DalWeb.h"
#include "ui/DumoApplication.h"
#include "ui/DumoGrid.h"
#include "core/Errors.h"
#include "masterdata/GridColumns.h"
#include "ui/GridHelpers.h"
#include "ui/MdiForms.h"
#include "ui/Messages.h"
#include "ui/UiUtils.h"
#include "admin/UserRights.h"
#include "gateway/WebHelper.h"

QPointer<TfrmTblFieldAttrib> frmTblFieldAttrib;

namespace {

const QColor kInfoBk(0xff, 0xff, 0xe1);
const QColor kSkyBlue(0xa6, 0xca, 0xf0);

bool Editing(const TDataSet& ds)
{
    return ds.State() == DataSetState::Edit || ds.State() == DataSetState::Insert;
}

}  // namespace

// Accepts text usable as one part of a file name. It rejects an empty text, any "..", control
// characters, DEL and both kinds of slash, so "8.5" passes while "a/b" and "v..1" fail.
bool IsPlainFileName(const std::string& text)
{
    if (text.empty() || text == "." || text == ".." || text.find("..") != std::string::npos) return false;
    for (unsigned char c : text)
        if (c < 0x20 || c == '/' || c == '\\' || c == 0x7f) return false;
    return true;
}

// ---- the chooser

TfrmTblFieldAttribList::TfrmTblFieldAttribList(QWidget* parent) : QDialog(parent)
{
    setObjectName("frmTblFieldAttribList");
    setWindowTitle(QStringLiteral("打开字典数据"));
    auto* layout = new QVBoxLayout(this);
    auto* refresh = new QPushButton(QStringLiteral("刷新"), this);
    layout->addWidget(refresh, 0, Qt::AlignLeft);
    DBGridEh1 = new TDumoGrid(this);
    DBGridEh1->setObjectName("DBGridEh1");
    layout->addWidget(DBGridEh1, 1);
    auto* status = new QStatusBar(this);
    layout->addWidget(status);
    connect(DBGridEh1, &TDumoGrid::statusTextChanged, status, [status](const QString& t) { status->showMessage(t); });
    connect(refresh, &QPushButton::clicked, this, [this] { RunGuarded([this] { LoadLists(); }); });
    connect(DBGridEh1->View(), &QTableView::doubleClicked, this, &QDialog::accept);
    DBGridEh1->View()->setSelectionBehavior(QAbstractItemView::SelectRows);
    LoadLists();
    resize(660, 480);
}

TfrmTblFieldAttribList::~TfrmTblFieldAttribList() = default;

void TfrmTblFieldAttribList::LoadLists()
{
    // Each load refetches every dictionary and rebinds the grid, so the refresh button picks up
    // changes on the service.
    adsList.SetData(DalSelectData("DALURL_TblList_GetAll"));
    DBGridEh1->SetDataSet(&adsList);
    ShowOnlyColumns(*DBGridEh1, {{"ListName", "业务编码", 176}, {"ListDispName", "业务名称", 361}, {"SizePos", "尺码位置", 80}});
    // The chooser is view-only, so every column is made read-only.
    for (int c = 0; c < DBGridEh1->ColumnCount(); ++c) DBGridEh1->ColumnInfo(c).ReadOnly = true;
    EnableTitleButtons(*DBGridEh1);
    EnableGridSorting(*DBGridEh1, true);
}

bool TfrmTblFieldAttribList::GetSelectedId(int& id)
{
    // Returns false and leaves id untouched when the list is closed or empty; otherwise it reads
    // tbllistid from the current row.
    if (!adsList.Active() || adsList.IsEmpty()) return false;
    id = static_cast<int>(adsList.FieldByName("tbllistid").AsInteger());
    return true;
}

// ---- the editor

TfrmTblFieldAttrib::TfrmTblFieldAttrib(QWidget* parent) : TDumoForm(parent)
{
    setObjectName("TblFieldAttrib");
    setWindowTitle(QStringLiteral("系统字典数据编辑"));
    // The chooser is created once, owned by this window, and reused both for opening and for
    // importing.
    frmTblFieldAttribList = new TfrmTblFieldAttribList(this);
    const TListFrame frame = MakeListFrame(this);
    ToolBar1 = frame.ToolBar;
    DBGridEh1 = frame.Grid;
    StatusBar1 = frame.Status;
    auto* header = new QFormLayout;
    edtListName = new QLineEdit(this);
    edtListDispName = new QLineEdit(this);
    edtSizePos = new QLineEdit(this);
    header->addRow(QStringLiteral("业务编码"), edtListName);
    header->addRow(QStringLiteral("名称"), edtListDispName);
    header->addRow(QStringLiteral("尺码位置"), edtSizePos);
    // The header boxes are inserted at position 1 of the frame's layout.
    frame.Layout->insertLayout(1, header);

    AddToolButtons(ToolBar1, {
        {"打开", [this] { OpenClick(); }},   {"新建", [this] { NewClick(); }},
        {"修改", [this] { EditClick(); }},   {"删除", [this] { DeleteClick(); }},
        {"保存", [this] { SaveClick(); }},   {"放弃", [this] { CancelClick(); }},
        {"全部导出", [this] {
             bool ok = false;
             const QString version = QInputDialog::getText(this, QStringLiteral("输入版本号"),
                                                           QStringLiteral("此功能为系统功能，普通用户不要使用！"),
                                                           QLineEdit::Normal, QString(), &ok);
             // A cancelled or blank answer ends the export silently; a version that is not a plain
             // file name gets a message instead.
             if (!ok || version.trimmed().isEmpty()) return;
             if (!IsPlainFileName(version.toStdString())) {
                 MsgInfo(kBadVersionText);
                 return;
             }
             std::string folder;
             if (SelectFolder(this, folder)) ExportAll(version.toStdString(), folder);
         }},
        {"退出", [this] { close(); }},
    });

    auto* menu = new QMenu(this);
    connect(menu->addAction(QStringLiteral("删除一行")), &QAction::triggered, this,
            [this] { RunGuarded([this] { DeleteFieldRow(); }); });
    connect(menu->addAction(QStringLiteral("从其它字典导入...")), &QAction::triggered, this, [this] {
        RunGuarded([this] {
            // Importing is only done while the header is being edited.
            if (!Editing(adsMain)) return;
            int id = 0;
            // The dialog must be accepted and a row selected before any rows are imported.
            if (detail::ExecModal(frmTblFieldAttribList) == QDialog::Accepted && frmTblFieldAttribList->GetSelectedId(id))
                ImportFromOtherList(id);
        });
    });
    DBGridEh1->View()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(DBGridEh1->View(), &QWidget::customContextMenuRequested, this,
            [this, menu](const QPoint& p) { menu->popup(DBGridEh1->View()->viewport()->mapToGlobal(p)); });

    // Hidden fields on the info colour, read-only ones on sky blue.
    DBGridEh1->SetCellColorHook([this](int row, int) -> QColor {
        // Hidden fields take precedence: a row with faVisible false gets the info colour even when
        // faColor is set. faVisible true with faColor true gives sky blue, and null values count
        // as neither.
        if (!cdsDetail.Active()) return {};
        const int visible = cdsDetail.FieldByName("faVisible").Index();
        const int coloured = cdsDetail.FieldByName("faColor").Index();
        const Value v = cdsDetail.CellAt(row, visible);
        if (!v.IsNull() && !v.AsBoolean()) return kInfoBk;
        const Value c = cdsDetail.CellAt(row, coloured);
        return !c.IsNull() && c.AsBoolean() ? kSkyBlue : QColor();
    });

    // The dataset fetched for id -1 gives the field rows' layout; LoadFields later copies the real
    // rows into it.
    cdsDetail.SetData(DalGetById("DALURL_TblFa_GetById", -1));
    for (auto& def : cdsDetail.FieldDefs()) def.ReadOnly = false;
    cdsDetail.OnNewRecord = [this](TDataSet& ds) {
        // A new field row takes the header's id, or 0 while the header has none; SaveClick later
        // replaces it with the answered id.
        ds.FieldByName("tbllistid").SetAsInteger(adsMain.Active() && !adsMain.FieldByName("tbllistid").IsNull()
                                                      ? adsMain.FieldByName("tbllistid").AsInteger()
                                                      : 0);
        // itemno is taken from the new row's record number.
        ds.FieldByName("itemno").SetAsInteger(ds.RecNo());
        ds.FieldByName("faListName").SetAsString(edtListName->text().toStdString());
        ds.FieldByName("faVisible").SetAsBoolean(true);
        ds.FieldByName("faBtn").SetAsBoolean(false);
        ds.FieldByName("faColor").SetAsBoolean(false);
        ds.FieldByName("faRequired").SetAsBoolean(false);
    };
    DBGridEh1->SetDataSet(&cdsDetail);
    ShowOnlyColumns(*DBGridEh1,
                    {{"itemno", "行号", 40}, {"faFieldName", "字段名", 100}, {"faDispName", "汉字名称", 100},
                     {"faVisible", "是否显示", 60}, {"faWidth", "显示宽度", 60}, {"faBtn", "弹出按钮", 60},
                     {"faColor", "只读字段", 60}, {"faType", "数据类型", 80}, {"faSize", "字段长度", 60},
                     {"faRequired", "是否必填", 60}, {"faOrderBy", "显示顺序", 60}});
    SetColumnPickList(*DBGridEh1, "faType", {"ftString", "ftFloat", "ftInteger", "ftDateTime", "ftBoolean"}, false);
    // Starts on the dictionary loaded for id -1, in browse mode.
    LoadList(-1);
    SetEditState(kBrowsing);
    resize(860, 560);
}

TfrmTblFieldAttrib::~TfrmTblFieldAttrib() = default;

QAction* TfrmTblFieldAttrib::Action(const QString& caption) const { return ToolAction(ToolBar1, caption); }

void TfrmTblFieldAttrib::LoadList(int id)
{
    adsMain.Close();
    // The header is reloaded with writable fields, and its BeforePost is attached again after each
    // load.
    adsMain.SetData(DalGetById("DALURL_TblList_GetById", id));
    for (auto& def : adsMain.FieldDefs()) def.ReadOnly = false;
    adsMain.SetData(adsMain.Data());
    adsMain.BeforePost = [](TDataSet& ds) {
        // A header whose size position is blank after trimming is refused with an error, so its
        // post fails.
        if (TrimBlanks(ds.FieldByName("SizePos").AsString()).empty()) throw EDumoError(kEmptySizePosText);
    };
    LoadFields(id);
    ShowHeader();
}

void TfrmTblFieldAttrib::LoadFields(int id)
{
    TDataSet fields;
    fields.SetData(DalGetById("DALURL_TblFa_GetById", id));
    // The field list is writable only while its rows are replaced, then made read-only.
    // SetEditState or ImportFromOtherList opens it again.
    cdsDetail.ReadOnly = false;
    cdsDetail.DisableControls();
    cdsDetail.EmptyDataSet();
    if (fields.Active()) TCDSHelper::CopyRows(fields, cdsDetail);
    // Merging the change log makes the copied rows count as unchanged, so CheckUnsaved does not
    // report them.
    cdsDetail.MergeChangeLog();
    cdsDetail.First();
    cdsDetail.EnableControls();
    cdsDetail.ReadOnly = true;
}

void TfrmTblFieldAttrib::ShowHeader()
{
    // When there is no header row to show (closed, or empty and not being edited), the boxes are
    // cleared.
    const bool row = adsMain.Active() && (Editing(adsMain) || !adsMain.IsEmpty());
    edtListName->setText(row ? QString::fromStdString(adsMain.FieldByName("ListName").AsString()) : QString());
    edtListDispName->setText(row ? QString::fromStdString(adsMain.FieldByName("ListDispName").AsString()) : QString());
    edtSizePos->setText(row ? QString::fromStdString(adsMain.FieldByName("SizePos").AsString()) : QString());
}

void TfrmTblFieldAttrib::WriteHeader()
{
    // The boxes are copied back only while the header is in edit or insert mode.
    if (!Editing(adsMain)) return;
    adsMain.FieldByName("ListName").SetAsString(edtListName->text().toStdString());
    adsMain.FieldByName("ListDispName").SetAsString(edtListDispName->text().toStdString());
    adsMain.FieldByName("SizePos").SetAsString(edtSizePos->text().toStdString());
}

void TfrmTblFieldAttrib::SetEditState(int state)
{
    EditState = state;
    const bool browsing = state == kBrowsing;
    // The toolbar actions are found by caption. Browsing enables open, new, edit and delete;
    // editing enables save and cancel and the header boxes.
    for (const char* c : {"打开", "新建", "修改", "删除"}) Action(QString::fromUtf8(c))->setEnabled(browsing);
    for (const char* c : {"保存", "放弃"}) Action(QString::fromUtf8(c))->setEnabled(!browsing);
    for (QLineEdit* e : {edtListName, edtListDispName, edtSizePos}) e->setEnabled(!browsing);
    cdsDetail.ReadOnly = browsing;
}

bool TfrmTblFieldAttrib::CheckUnsaved()
{
    // Counts as unsaved when the header is in edit or insert mode, the field list has logged
    // changes, or a field row is not in browse state. The user is told, and the caller stops.
    if (adsMain.Active() &&
        (Editing(adsMain) || cdsDetail.ChangeCount() > 0 || cdsDetail.State() != DataSetState::Browse)) {
        MsgInfo(kUnsavedText);
        return true;
    }
    return false;
}

void TfrmTblFieldAttrib::OpenClick()
{
    if (CheckUnsaved()) return;
    int id = 0;
    if (detail::ExecModal(frmTblFieldAttribList) != QDialog::Accepted || !frmTblFieldAttribList->GetSelectedId(id))
        return;
    LoadList(id);
    SetEditState(kBrowsing);
}

void TfrmTblFieldAttrib::NewClick()
{
    if (CheckUnsaved()) return;
    // A new dictionary starts from the id -1 load. Its size position gets "3", so the header check
    // passes unless the user clears it.
    LoadList(-1);
    adsMain.Append();
    adsMain.FieldByName("SizePos").SetAsString("3");
    ShowHeader();
    SetEditState(kEditing);
}

void TfrmTblFieldAttrib::EditClick()
{
    if (!adsMain.Active() || adsMain.IsEmpty()) return;
    adsMain.Edit();
    SetEditState(kEditing);
}

void TfrmTblFieldAttrib::DeleteClick()
{
    if (!adsMain.Active() || adsMain.IsEmpty()) return;
    if (!MsgConfirm(kDeleteListQuestion)) return;
    // After confirmation the dictionary is removed on the service, and the window returns to the
    // id -1 load.
    DalDeleteById("DALURL_TblList_DeleteById", static_cast<int>(adsMain.FieldByName("tbllistid").AsInteger()));
    LoadList(-1);
    SetEditState(kBrowsing);
}

void TfrmTblFieldAttrib::SaveClick()
{
    WriteHeader();
    // A failed post stops the save and leaves the window in edit mode.
    if (Editing(adsMain) && !PostDataSet(adsMain)) return;
    if (Editing(cdsDetail) && !PostDataSet(cdsDetail)) return;
    // The header and the field data are sent together in one call, header first.
    const std::vector<TDataPacket> packets = {adsMain.Data(), cdsDetail.Data()};
    const int id = TWebHelper::PostDataArray("DALURL_TblList_InsertOrUpdate", &packets);
    // The answered id goes into the header and the fields, so the next save updates this list.
    if (id > 0) {
        // Edit and Post here run the header's BeforePost check again.
        adsMain.Edit();
        adsMain.FieldByName("tbllistid").SetAsInteger(id);
        adsMain.Post();
        cdsDetail.DisableControls();
        // Rows that already carry the id are skipped. Others, such as rows of a new dictionary or
        // rows copied from another one, are rewritten.
        for (cdsDetail.First(); !cdsDetail.Eof(); cdsDetail.Next()) {
            if (cdsDetail.FieldByName("tbllistid").AsInteger() == id) continue;
            cdsDetail.Edit();
            cdsDetail.FieldByName("tbllistid").SetAsInteger(id);
            cdsDetail.Post();
        }
        cdsDetail.First();
        cdsDetail.EnableControls();
    }
    // Merging both change logs makes the saved state the clean one, so CheckUnsaved passes
    // afterwards.
    adsMain.MergeChangeLog();
    cdsDetail.MergeChangeLog();
    SetEditState(kBrowsing);
}

void TfrmTblFieldAttrib::CancelClick()
{
    if (Editing(adsMain)) adsMain.Cancel();
    if (Editing(cdsDetail)) cdsDetail.Cancel();
    // Besides leaving edit mode, every logged change of both datasets is undone, and the boxes
    // then show the restored header.
    adsMain.CancelUpdates();
    cdsDetail.CancelUpdates();
    ShowHeader();
    SetEditState(kBrowsing);
}

bool TfrmTblFieldAttrib::ExportAll(const std::string& version, const std::string& folder)
{
    // The version is checked again here because ExportAll is public. false means nothing was
    // written.
    if (TrimBlanks(version).empty() || !IsPlainFileName(version)) return false;
    std::string dir = folder;
    // A slash is added unless the folder already ends with one; "/tmp" and "8.5" give
    // "/tmp/8.5-List.dll" and "/tmp/8.5-Fa.dll".
    if (!dir.empty() && dir.back() != '/') dir += '/';
    TDataSet lists;
    // Every row of both tables is exported, not only the open dictionary.
    lists.SetData(DalSelectSql("select * from tblList"));
    lists.SaveToFile(dir + version + "-List.dll");
    TDataSet fields;
    fields.SetData(DalSelectSql("select * from tblfa"));
    fields.SaveToFile(dir + version + "-Fa.dll");
    return true;
}

void TfrmTblFieldAttrib::ImportFromOtherList(int id)
{
    if (!Editing(adsMain)) return;
    // The other dictionary's field rows replace the current ones, and the list stays writable for
    // further edits.
    LoadFields(id);
    cdsDetail.ReadOnly = false;
}

void TfrmTblFieldAttrib::DeleteFieldRow()
{
    // A field row can only be deleted in edit mode, and only when one exists.
    if (EditState != kEditing || !cdsDetail.Active() || cdsDetail.IsEmpty()) return;
    cdsDetail.Delete();
}

void TfrmTblFieldAttrib::closeEvent(QCloseEvent* event)
{
    // Closing is refused while changes are unsaved.
    if (CheckUnsaved()) {
        event->ignore();
        return;
    }
    TDumoForm::closeEvent(event);
}

#include "moc_frmTblFieldAttrib.cpp"
