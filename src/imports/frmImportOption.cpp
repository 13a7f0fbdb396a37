/*
 * Lists the user's import formats. The list dataset belongs to the TfrmImportOptionEdit created
 * with this window, so the grid, the actions and the editor all share the same rows and the same
 * current row. New appends a row and opens the editor on it; edit and double-click open it on the
 * current row; delete asks first and then removes the current row. Two more actions open the
 * size-name table and the code-name dictionary as modal windows.
 */
#include "imports/frmImportOption.h"

#include <QAction>
#include <QLabel>
#include <QTableView>
#include <QToolBar>

#include "ui/DumoApplication.h"
#include "ui/DumoGrid.h"
#include "ui/GridHelpers.h"
#include "ui/Messages.h"
#include "imports/frmImportDictEdit.h"
#include "imports/frmImportOptionEdit.h"
#include "imports/frmImportSizeSet.h"

TfrmImportOption::TfrmImportOption(QWidget* parent)
    : TImportGridWindow(parent, "TfrmImportOption", QStringLiteral("定义Excel导入格式")),
      editor_(new TfrmImportOptionEdit(this))
{
    TDataSet& formats = editor_->cdsMain;
    // formats refers into editor_, a child of this window, so it stays valid for as long as the
    // actions can fire.
    acNew = AddAction(QStringLiteral("新增"), [this, &formats] {
        formats.Append();
        ShowEditor();
    });
    acEdit = AddAction(QStringLiteral("编辑"), [this, &formats] {
        // On an empty list nothing opens.
        if (!formats.IsEmpty()) ShowEditor();
    });
    acDelete = AddAction(QStringLiteral("删除"), [this] { Delete(); });
    ToolBar->addSeparator();
    acSizeSet = AddAction(QStringLiteral("尺码对照表"), [this] {
        TfrmImportSizeSet w(this);
        w.exec();
    });
    acDict = AddAction(QStringLiteral("名称对照表"), [this] {
        TfrmImportDictEdit w(this);
        w.exec();
    });
    acDict->setToolTip(QStringLiteral("代码名称对照表"));
    ToolBar->addSeparator();
    acExit = AddAction(QStringLiteral("退出"), [this] { reject(); });

    DBGridEh1->View()->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGridEh1->View()->setSelectionMode(QAbstractItemView::SingleSelection);
    // The grid is read-only; rows change only through the editor.
    DBGridEh1->View()->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGridEh1->SetDataSet(&formats);
    SetupColumns();
    // The editor reloads its dataset after each save, so the columns are set up again after every
    // reload.
    editor_->AfterLoad = [this] { SetupColumns(); };
    StatusPanel0->setText(DBGridEh1->StatusText());
    connect(DBGridEh1->View(), &QTableView::doubleClicked, this, [this] { acEdit->trigger(); });
    resize(560, 400);
}

TfrmImportOption::~TfrmImportOption() = default;

void TfrmImportOption::SetupColumns()
{
    ApplyFieldAttribs(*DBGridEh1, {{"ItemName", "格式名称", 200}, {"ColorType", "颜色导入类型", 140},
                                   {"SizeType", "尺码导入类型", 140}},
                      false, false);
    for (const char* field : {"ColorType", "SizeType"})
        if (const int column = DBGridEh1->ColumnOfField(field); column >= 0) DBGridEh1->ColumnInfo(column).KeyList.clear();
    // The stored kinds run from 1 upward (the editor stores the combo index + 1), in the order of
    // these captions.
    SetColumnPickList(*DBGridEh1, "ColorType", {"颜色名称", "颜色代码值", "不导入颜色", "从款号截取颜色代码"}, true);
    SetColumnPickList(*DBGridEh1, "SizeType", {"横向排列", "纵向排列", "不导入尺码", "从款号截取尺码代码"}, true);
}

void TfrmImportOption::ShowEditor()
{
    editor_->ShowRow();
    editor_->exec();
}

void TfrmImportOption::Delete()
{
    TDataSet& formats = editor_->cdsMain;
    if (formats.IsEmpty()) return;
    if (!MsgConfirm("您确实要删除当前记录吗？")) return;
    // This triggers the editor's BeforeDelete hook, which deletes the row on the server by its Id
    // before it leaves the list.
    formats.Delete();
}

void ShowImportOptionWindow(QWidget* parent)
{
    // A stack object, freed when exec returns.
    TfrmImportOption w(parent);
    w.exec();
}

#include "moc_frmImportOption.cpp"
