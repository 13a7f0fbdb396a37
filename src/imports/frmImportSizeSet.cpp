/*
 * The size-rule window of the import maps a sheet's column numbers or size texts to size ids. It
 * keeps one keyed table whose rows the grid shows, and toolbar actions append, edit, post, delete
 * and cancel rows of that table. The constructor wires the actions to the table's data, attaches
 * the grid and sets the column hook before the first load.
 */
#include "imports/frmImportSizeSet.h"

#include <QAction>
#include <QLabel>
#include <QToolBar>

#include "dal/DalGlobals.h"
#include "dal/DalSize.h"
#include "ui/DumoGrid.h"
#include "ui/GridHelpers.h"
#include "dal/StringList.h"

TfrmImportSizeSet::TfrmImportSizeSet(QWidget* parent)
    : TImportGridWindow(parent, "TfrmImportSizeSet", QStringLiteral("导入时尺码对应规则")),
      table_("ImportSizeSet", {"SizeName", "SizeId"}, {"SizeName"})
{
    TDataSet& data = table_.Data;
    // The lambdas capture the table's dataset by reference; it lives in member table_ and so lasts
    // as long as the window.
    acNew = AddAction(QStringLiteral("新增"), [&data] { data.Append(); });
    acEdit = AddAction(QStringLiteral("编辑"), [&data] {
        // Edit only on a non-empty dataset that is browsing, so a row already being typed is not
        // re-entered.
        if (!data.IsEmpty() && data.State() == DataSetState::Browse) data.Edit();
    });
    acSave = AddAction(QStringLiteral("保存"), [this] { table_.PostPending(); });
    acDelete = AddAction(QStringLiteral("删除"), [this] { table_.DeleteCurrent(); });
    acCancel = AddAction(QStringLiteral("取消"), [this] { table_.CancelPending(); });
    ToolBar->addSeparator();
    acExit = AddAction(QStringLiteral("退出"), [this] { reject(); });

    DBGridEh1->SetDataSet(&data);
    table_.AfterLoad = [this] { SetupColumns(); };
    table_.Load();
    // The status text is read once, after the first load.
    StatusPanel0->setText(DBGridEh1->StatusText());
    resize(420, 420);
}

TfrmImportSizeSet::~TfrmImportSizeSet() = default;

// The size column shows and offers the size names, storing their ids.
void TfrmImportSizeSet::SetupColumns()
{
    // Titles and widths of the two columns.
    ApplyFieldAttribs(*DBGridEh1, {{"SizeName", "Excel列号或尺码名称", 180}, {"SizeId", "对应尺码", 120}}, false, false);
    const int sizeColumn = DBGridEh1->ColumnOfField("SizeId");
    // Without the size column or without the size DAL, the column gets no pick list.
    if (sizeColumn < 0 || !DalSize) return;
    TStringList keys, names;
    DalSize->GetKeyItems(keys, names);
    TColumnInfo& info = DBGridEh1->ColumnInfo(sizeColumn);
    info.PickList.clear();
    info.KeyList.clear();
    // Pairs are taken only up to the shorter of the two lists, so neither list is indexed past its
    // end.
    for (int i = 0; i < keys.Count() && i < names.Count(); ++i) {
        info.PickList << QString::fromStdString(names.Strings(i));
        info.KeyList << QString::fromStdString(keys.Strings(i));
    }
    // The size drop-down shows 30 rows.
    DBGridEh1->Column(sizeColumn).DropDownRows = 30;
}

#include "moc_frmImportSizeSet.cpp"
