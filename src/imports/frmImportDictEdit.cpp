/*
 * Edits the import code-to-name dictionary in a grid window. The ImportDict table is loaded once
 * here, and again after each save, with the column setup reapplied on every load. Each toolbar
 * action works on the table's dataset and then refreshes the delete action, which is enabled only
 * while there are rows. The ClassId of the last saved row is kept and written into each new row,
 * so several rows of one class can be entered in a run.
 */
#include "imports/frmImportDictEdit.h"

#include <QAction>
#include <QLabel>
#include <QTimer>
#include <QToolBar>

#include "ui/DumoGrid.h"
#include "ui/GridHelpers.h"
#include "domain/ImportOptionRules.h"

TfrmImportDictEdit::TfrmImportDictEdit(QWidget* parent)
    : TImportGridWindow(parent, "TfrmImportDictEdit", QStringLiteral("代码名称对照表")),
      table_("ImportDict", {"ClassId", "RefCode", "RefCaption"}, {"ClassId", "RefCode"})
{
    acAppend = AddAction(QStringLiteral("增行"), [this] {
        table_.Data.Append();
        UpdateActions();
    });
    acDelete = AddAction(QStringLiteral("删行"), [this] {
        table_.DeleteCurrent();
        UpdateActions();
    });
    acSave = AddAction(QStringLiteral("保存"), [this] {
        // Pending edits are posted before the reload, so the reload shows the stored rows
        // including them.
        table_.PostPending();
        table_.Load();
        UpdateActions();
    });
    ToolBar->addSeparator();
    acExit = AddAction(QStringLiteral("退出"), [this] { reject(); });

    TDataSet& data = table_.Data;
    table_.CheckRow = CheckImportDictRow;
    table_.AfterSave = [this](TDataSet& ds) {
        lastClassId_ = ds.FieldByName("ClassId").AsString();
        // Reloaded once the edit that saved the row is over, so the rows stand in class order again.
        QTimer::singleShot(0, this, [this] {
            // If the user has already started editing or inserting another row when the timer
            // fires, the reload is skipped so that edit is not lost.
            if (table_.Data.State() == DataSetState::Browse) table_.Load();
        });
    };
    data.OnNewRecord = [this](TDataSet& ds) {
        // Empty until the first save in this window, so the first new rows start with no class.
        if (!lastClassId_.empty()) ds.FieldByName("ClassId").SetAsString(lastClassId_);
    };
    DBGridEh1->SetDataSet(&data);
    // Runs after every Load, including the reloads that follow a save.
    table_.AfterLoad = [this] {
        ApplyFieldAttribs(*DBGridEh1, {{"ClassId", "类别", 160}, {"RefCode", "代码", 100}, {"RefCaption", "汉字名称", 200}},
                          false, false);
    };
    table_.Load();
    StatusPanel0->setText(DBGridEh1->StatusText());
    // The delete action follows the grid's status, so appending or deleting rows through the grid
    // also updates it.
    connect(DBGridEh1, &TDumoGrid::statusTextChanged, this, [this] { UpdateActions(); });
    UpdateActions();
    resize(520, 420);
}

TfrmImportDictEdit::~TfrmImportDictEdit() = default;

void TfrmImportDictEdit::UpdateActions() { acDelete->setEnabled(!table_.Data.IsEmpty()); }

#include "moc_frmImportDictEdit.cpp"
