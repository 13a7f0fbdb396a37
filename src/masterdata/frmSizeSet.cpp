/*
 * Edits the size series as a grid and saves them back as the whole size table. LoadGrid copies the
 * cached size rows into the in-memory dataset cds, with one string column per size id plus filler
 * columns. DecodeSizeSeries spreads the size names into rows there. Save reads cds column by
 * column into TSizeColumn lists, EncodeSizeSeries turns them back into size-table rows, and
 * SaveSizeTable writes them. Closing asks before dropping unsaved changes and then reloads the
 * size cache. TfrmSize binds a grid straight to the cached table, so the sizes' order and names
 * can be edited and saved in place.
 */
#include "masterdata/frmSizeSet.h"

#include <QFontMetrics>
#include <QHeaderView>

#include <QCloseEvent>
#include <QLabel>
#include <QStatusBar>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

#include "core/TextUtil.h"
#include "dal/DalGlobals.h"
#include "dal/DalSize.h"
#include "domain/SizeSeries.h"
#include "masterdata/ActionGuard.h"
#include "masterdata/GridColumns.h"
#include "ui/DataSetModel.h"
#include "ui/DumoGrid.h"
#include "ui/MdiForms.h"
#include "ui/Messages.h"
#include "core/SizeColumn.h"

namespace {

// Throws EDumoError when the size cache is absent, so no caller ever dereferences a null DalSize.
TDalSize& Sizes()
{
    if (!DalSize) throw EDumoError("尺码资料未载入！");
    return *DalSize;
}

}  // namespace

TfrmSizeSet::TfrmSizeSet(QWidget* parent) : TDumoForm(parent)
{
    setObjectName("frmSizeSet");
    setWindowTitle("尺码系列设置");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    toolbar = new QToolBar(this);
    layout->addWidget(toolbar);
    // Each action runs through RunGuarded. The init-capture copies the std::function into the
    // slot, because the local vector is gone once the constructor returns.
    const std::vector<std::pair<const char*, std::function<void()>>> actions = {
        {"新增一行", [this] { AddSeries(); }}, {"保存", [this] { Save(); }},     {"删除一行", [this] { DeleteSeries(); }},
        {"尺码排序", [this] { SortSizes(); }}, {"关闭", [this] { close(); }}};
    for (const auto& [caption, run] : actions)
        connect(toolbar->addAction(caption), &QAction::triggered, this, [run = run] { RunGuarded(run); });
    auto* info = new QLabel("说明：请从最左侧开始连续设置，一行为一个尺码系列，可以设置多个系列。\n"
                            "如果已存在该尺码的货品，请不要删除此尺码。如果某一列的各行均为空，则后面的设置无效。\n"
                            "尺码序列投入使用后，请不要再向中间插入尺码，只能从最后添加，但可以使用“尺码排序”功能排列顺序！",
                            this);
    info->setStyleSheet("background: #ffffe1;");
    layout->addWidget(info);
    grid = new TDumoGrid(this);
    layout->addWidget(grid, 1);
    auto* status = new QStatusBar(this);
    lblColumn = new QLabel("列：", status);
    status->addPermanentWidget(lblColumn);
    layout->addWidget(status);
    connect(grid, &TDumoGrid::statusTextChanged, status, [status](const QString& t) { status->showMessage(t); });
    LoadGrid();
}

TfrmSizeSet::~TfrmSizeSet() = default;

void TfrmSizeSet::LoadGrid()
{
    // The grid is detached first so that it never shows cds while its fields are being dropped and
    // rebuilt.
    grid->SetDataSet(nullptr);
    TDalSize& sizes = Sizes();
    std::vector<std::string> names;
    std::vector<int> ids;
    TDataSet copy;
    // The loop walks a separate dataset rather than moving the cursor of SizeTableData itself.
    copy.SetData(sizes.SizeTableData.Data());
    for (copy.First(); !copy.Eof(); copy.Next()) {
        ids.push_back(static_cast<int>(copy.FieldByName("SizeId").AsInteger()));
        names.push_back(copy.FieldByName("Name").AsString());
    }
    cds.Close();
    cds.FieldDefs().clear();
    // Size columns are named by SizeColumnName(id). Filler columns are named "N_" plus each number
    // that SizeFillerNumbers gives for the id count. Save later tells the two kinds apart with
    // ParseSizeColumn.
    for (int id : ids) cds.AddFieldDef(SizeColumnName(id), FieldType::String, 30);
    for (int n : SizeFillerNumbers(static_cast<int>(ids.size()))) cds.AddFieldDef("N_" + std::to_string(n), FieldType::String, 30);
    cds.CreateDataSet();
    for (const auto& row : DecodeSizeSeries(names)) {
        cds.Append();
        for (size_t c = 0; c < row.size(); ++c) cds.Fields(static_cast<int>(c)).SetAsString(row[c]);
        cds.Post();
    }
    // The loaded rows are merged into the base data, so HasUnsavedChanges reports nothing right
    // after a load.
    cds.MergeChangeLog();
    cds.First();
    grid->SetDataSet(&cds);
    // No title row and no indicator: the fields' names mean nothing to the user. A column is 35 pixels wide, or
    // as wide as its longest label, so that XXXL reads whole.
    grid->View()->horizontalHeader()->hide();
    grid->View()->verticalHeader()->hide();
    const QFontMetrics metrics(grid->View()->font());
    // Each column takes the wider of 35 px and its widest label plus 12. For example, a label 30
    // px wide gives a 42 px column.
    for (int c = 0; c < grid->ColumnCount(); ++c) {
        int width = 35;
        for (int r = 0; r < grid->Model()->rowCount(); ++r)
            width = std::max(width, metrics.horizontalAdvance(grid->Model()->index(r, c).data().toString()) + 12);
        grid->SetColumnWidth(c, width);
    }
    // The status label is 1-based: the cursor in column index 2 shows "列：3".
    connect(grid->View()->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& now) { lblColumn->setText("列：" + QString::number(now.column() + 1)); });
}

void TfrmSizeSet::AddSeries()
{
    // CheckBrowseMode posts any pending edit before the empty row is appended and posted, so the
    // new row counts as a change.
    cds.CheckBrowseMode();
    cds.Append();
    cds.Post();
}

void TfrmSizeSet::DeleteSeries()
{
    // The question comes before the empty check, so an empty grid still asks and then does
    // nothing.
    if (MessageDlg("您确实要删除尺码系列吗？删除后保存需要“保存设置”才能生效！", TMsgDlgType::Warning, mbOK | mbCancel) != mbOK)
        return;
    if (cds.IsEmpty()) return;
    cds.Delete();
    // The deletion is merged at once, so it is not counted by HasUnsavedChanges even though it has
    // not been saved.
    cds.MergeChangeLog();
}

void TfrmSizeSet::Save()
{
    // The cell being typed is committed and posted first; otherwise the last keystrokes would be
    // missing from the saved labels.
    grid->CommitTyping();
    cds.CheckBrowseMode();
    std::vector<TSizeColumn> columns;
    for (int c = 0; c < cds.FieldCount(); ++c) {
        const std::string name = cds.Fields(c).FieldName();
        const auto parsed = ParseSizeColumn(name);
        // Only a column that parses with an empty Block keeps its size id; filler columns and
        // unparsed names get 0. The labels are taken in row order.
        TSizeColumn col{parsed && parsed->Block.empty() ? parsed->SizeId : 0, {}};
        for (int r = 0; r < cds.RecordCount(); ++r) col.Labels.push_back(cds.CellAt(r, c).AsString());
        columns.push_back(std::move(col));
    }
    // Builds the packet SaveSizeTable takes: SizeID, ItemNo, Name and Barcode, with Barcode left
    // empty on every row.
    TDataSet result;
    result.AddFieldDef("SizeID", FieldType::Integer);
    result.AddFieldDef("ItemNo", FieldType::Integer);
    result.AddFieldDef("Name", FieldType::String, 50);
    result.AddFieldDef("Barcode", FieldType::String, 50);
    result.CreateDataSet();
    for (const TSizeTableRow& row : EncodeSizeSeries(columns))
        result.AppendRecord({Value(row.SizeId), Value(row.ItemNo), Value(row.Name), Value()});
    Sizes().SaveSizeTable(result.Data());
    // The change log is merged only after SaveSizeTable returns. If the save throws, the edits
    // still count as unsaved and closing will warn.
    cds.MergeChangeLog();
    MsgInfo("尺码设置保存成功！");
}

void TfrmSizeSet::SortSizes()
{
    // After sorting, the grid is rebuilt from the cache, which replaces any unsaved edits in cds.
    TfrmSize window(this);
    detail::ExecModal(&window);
    LoadGrid();
}

bool TfrmSizeSet::HasUnsavedChanges()
{
    // Posts a pending edit first, so a cell still being typed counts as a change.
    cds.CheckBrowseMode();
    return cds.ChangeCount() > 0;
}

void TfrmSizeSet::closeEvent(QCloseEvent* event)
{
    // keep becomes true only when there are changes and the answer is not Yes; then the close is
    // refused.
    bool keep = false;
    RunGuarded([&] {
        if (HasUnsavedChanges() &&
            MessageDlg("尺码设置未保存，您确实要放弃此次修改吗？", TMsgDlgType::Confirmation, mbYes | mbNo) != mbYes)
            keep = true;
    });
    if (keep) {
        event->ignore();
        return;
    }
    // Every close that goes ahead reloads the size cache from storage, which drops anything
    // unsaved left in SizeTableData.
    RunGuarded([] { Sizes().LoadData(); });
    TDumoForm::closeEvent(event);
}

TfrmSize::TfrmSize(QWidget* parent) : QDialog(parent)
{
    setObjectName("frmSize");
    setWindowTitle("尺码排序");
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QToolBar(this);
    layout->addWidget(bar);
    grid = new TDumoGrid(this);
    layout->addWidget(grid, 1);
    // The grid is bound to the cache's own dataset, so edits land directly in SizeTableData.
    grid->SetDataSet(&Sizes().SizeTableData);
    // The id stays as the service gave it; the order and the names are typed.
    ShowOnlyColumns(*grid, {{"sizeid", "Id"}, {"itemno", "尺码显示顺序"}, {"name", "名称"}});
    // The id column stays read-only and coloured with kInfoColor, provided ShowOnlyColumns kept
    // it.
    if (const int id = grid->ColumnOfField("sizeid"); id >= 0) {
        grid->ColumnInfo(id).ReadOnly = true;
        grid->ColumnInfo(id).Color = kInfoColor;
    }
    auto* status = new QStatusBar(this);
    layout->addWidget(status);
    connect(grid, &TDumoGrid::statusTextChanged, status, [status](const QString& t) { status->showMessage(t); });
    connect(bar->addAction("保存"), &QAction::triggered, this, [this] { RunGuarded([this] { Save(); }); });
    connect(bar->addAction("退出"), &QAction::triggered, this, &QDialog::reject);
}

TfrmSize::~TfrmSize() = default;

void TfrmSize::Save()
{
    // Unlike TfrmSizeSet::Save, this passes no packet; the pending edit is posted first so it is
    // included.
    Sizes().SizeTableData.CheckBrowseMode();
    Sizes().SaveSizeTable(std::nullopt);
}

#include "moc_frmSizeSet.cpp"
