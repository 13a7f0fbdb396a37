/*
 * Splits one purchase order's lines among stores. The upper grid shows the order's lines by goods
 * code and color with their size quantities, read-only; the lower grid holds the per-store size
 * quantities for the line currently selected there. Moving to another line stores the shown line's
 * edits in unsaved_, keyed by code and color, and then tries to save all stored lines;
 * LoadAllotment prefers a stored copy over the server's. Footers show each size's remaining
 * quantity, in red when below zero. An exported order's allocations are read-only, and closing or
 * Esc goes through MayLeave.
 */
#include "orders/frmAllot.h"

#include <QAction>
#include <algorithm>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include "core/Errors.h"
#include "core/TextUtil.h"
#include "dal/DalBillHelper.h"
#include "dal/DalGlobals.h"
#include "dal/DalOrders.h"
#include "dal/DataHelper.h"
#include "dal/StringList.h"
#include "documents/BillService.h"
#include "documents/OrderDocKinds.h"
#include "orders/frmOrders.h"
#include "stock/frmStockBillList.h"
#include "ui/DumoApplication.h"
#include "ui/DumoGrid.h"
#include "ui/GridHelpers.h"
#include "ui/Messages.h"
#include "core/SizeColumn.h"

namespace {

const char* const kExportDone = "导出操作执行完毕,请到\"采购入库单\"和\"调拨单\"模块检查确认相关单据!";

// Open stores by name: names for the pick list, ids as text for the key list.
void StoreLists(QStringList& names, QStringList& keys)
{
    // The stores are sorted by name, then by id, and both output lists are filled in that order,
    // so index i in one matches index i in the other. Both stay empty without DalStore.
    TStringList stores;
    if (DalStore) DalStore->GetItems(stores);
    std::vector<std::pair<std::string, int>> sorted;
    for (int i = 0; i < stores.Count(); ++i) sorted.emplace_back(stores.Strings(i), static_cast<int>(stores.Objects(i)));
    std::sort(sorted.begin(), sorted.end());
    for (const auto& [name, id] : sorted) {
        names << QString::fromStdString(name);
        keys << QString::number(id);
    }
}


// Draws a column's texts left-aligned and leaves its editing to the grid's own delegate: the store column
// holds store ids but shows their names.
class TLeftAlignedColumn : public QStyledItemDelegate {
public:
    // editing_ is the view's previous delegate. It is not owned here and must outlive this one;
    // all editing calls are forwarded to it.
    TLeftAlignedColumn(QAbstractItemDelegate* editing, QObject* parent) : QStyledItemDelegate(parent), editing_(editing) {}
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        return editing_->createEditor(parent, option, index);
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override { editing_->setEditorData(editor, index); }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        editing_->setModelData(editor, model, index);
    }

protected:
    // Only the alignment changes; the displayed text is still the model's display role, for
    // example the store name for a store id.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        option->displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    }

private:
    QAbstractItemDelegate* editing_;
};

// Size columns no narrower than their titles, so a long size name is not cut off.
void WidenSizeColumnsToTitles(TDumoGrid& grid)
{
    // Each line of a header title is measured separately with the header's font and given 10
    // pixels of padding. Columns are only widened, never narrowed.
    const QFontMetrics metrics = grid.View()->horizontalHeader()->fontMetrics();
    for (int c = 0; c < grid.ColumnCount(); ++c) {
        if (!IsSizeField(grid.FieldNameOf(c))) continue;
        int wanted = 0;
        for (const QString& line : grid.Model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString().split('\n'))
            wanted = std::max(wanted, metrics.horizontalAdvance(line) + 10);
        if (grid.ColumnWidth(c) < wanted) grid.SetColumnWidth(c, wanted);
    }
}

// The goods name column as wide as the longest name of the order's lines: its width from the bill's layout
// left names cut to their first two characters.
void WidenNameColumnToNames(TDumoGrid& grid)
{
    // Measures the display text of every row in the view's font plus 12 pixels, and only ever
    // widens the column; without a cInvName column it does nothing.
    const int c = grid.ColumnOfField("cInvName");
    if (c < 0) return;
    const QFontMetrics metrics = grid.View()->fontMetrics();
    const QAbstractItemModel& model = *grid.Model();
    int wanted = 0;
    for (int r = 0; r < model.rowCount(); ++r)
        wanted = std::max(wanted, metrics.horizontalAdvance(model.index(r, c).data(Qt::DisplayRole).toString()) + 12);
    if (grid.ColumnWidth(c) < wanted) grid.SetColumnWidth(c, wanted);
}

}  // namespace

TfrmAllot::TfrmAllot(QWidget* parent) : QDialog(parent)
{
    setWindowTitle("采购订单分配");
    auto* layout = new QVBoxLayout(this);
    ToolBar1 = new QToolBar(this);
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Each action is added to the dialog itself, so its shortcut works while the dialog has focus,
    // and its handler runs inside RunGuarded.
    auto action = [this](const char* name, const char* caption, const char* key, void (TfrmAllot::*run)()) {
        auto* a = new QAction(QString::fromUtf8(caption), this);
        a->setObjectName(name);
        if (key) a->setShortcut(QKeySequence(QString::fromLatin1(key)));
        connect(a, &QAction::triggered, this, [this, run] { RunGuarded([this, run] { (this->*run)(); }); });
        addAction(a);
        return a;
    };
    acOpen = action("acOpen", "打开采购订单", nullptr, &TfrmAllot::acOpenExecute);
    acInsert = action("acInsert", "增加一行", "Ctrl+A", &TfrmAllot::acInsertExecute);
    acDelete = action("acDelete", "删除一行", "Ctrl+D", &TfrmAllot::acDeleteExecute);
    acSave = action("acSave", "保存", "Ctrl+S", &TfrmAllot::acSaveExecute);
    acHide = action("acHide", "隐藏分配表头", nullptr, &TfrmAllot::acHideExecute);
    // Starts checked, so the lower grid's header is hidden once BuildAllotDataSet calls
    // acHideExecute.
    acHide->setCheckable(true);
    acHide->setChecked(true);
    acExport = new QAction("导出为入库单和调拨单", this);
    acExport->setObjectName("acExport");
    acExport->setToolTip("订单导出为采购入库单，分配情况导出为调拨单");
    connect(acExport, &QAction::triggered, this, [this] { RunGuarded([this] { acExportExecute(); }); });
    acClose = new QAction("关闭", this);
    // Goes through closeEvent, so it is subject to MayLeave.
    connect(acClose, &QAction::triggered, this, &QDialog::close);
    ToolBar1->addAction(acOpen);
    ToolBar1->addSeparator();
    for (QAction* a : {acInsert, acDelete, acSave}) ToolBar1->addAction(a);
    ToolBar1->addSeparator();
    ToolBar1->addAction(acHide);
    ToolBar1->addAction(acExport);
    ToolBar1->addSeparator();
    ToolBar1->addAction(acClose);
    layout->addWidget(ToolBar1);

    auto* splitter = new QSplitter(Qt::Vertical, this);
    DBGridEh1 = new TDumoGrid(splitter);
    DBGridEh2 = new TDumoGrid(splitter);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 2);
    layout->addWidget(splitter, 1);
    StatusBar1 = new QLabel(this);
    layout->addWidget(StatusBar1);

    // The order lines: read-only, whole rows, sums of the numbers; price and amount are not the stores' concern.
    TFieldArr attribs;
    TDataHelper::BuildBillDataSet(cdsBill, attribs, 0);
    for (TFieldAttrib& a : attribs)
        if (EqualsNoCase(a.FieldName, "iPrice") || EqualsNoCase(a.FieldName, "iMoney")) a.Visible = false;
    // The order lines are writable only while SetOrder loads them.
    cdsBill.ReadOnly = true;
    DBGridEh1->SetDataSet(&cdsBill);
    ApplyFieldAttribs(*DBGridEh1, attribs, false, false);
    DBGridEh1->View()->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGridEh1->View()->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The color column shows color names sorted by name, with the color ids as keys.
    if (const int c = DBGridEh1->ColumnOfField("ColorID"); c >= 0) {
        TColumnInfo& info = DBGridEh1->ColumnInfo(c);
        TStringList colors;
        if (DalColor) DalColor->GetItems(colors);
        std::vector<std::pair<std::string, int>> sorted;
        for (int i = 0; i < colors.Count(); ++i) sorted.emplace_back(colors.Strings(i), static_cast<int>(colors.Objects(i)));
        std::sort(sorted.begin(), sorted.end());
        for (const auto& [name, id] : sorted) {
            info.PickList << QString::fromStdString(name);
            info.KeyList << QString::number(id);
        }
        DBGridEh1->Column(c).DropDownRows = 30;
    }
    SetupGridFooter(*DBGridEh1, {"ColorID"});
    WidenSizeColumnsToTitles(*DBGridEh1);
    // The line left is saved as the user leaves it; a refused save keeps its changes in the window, and the line
    // moved to is shown all the same.
    cdsBill.AfterScroll = [this](TDataSet&) {
        // loading_ skips this while SetOrder fills the lines; SetOrder calls LoadAllotment itself
        // once the load is finished.
        if (loading_) return;
        RunGuarded([this] { SaveIfChanged(); });
        RunGuarded([this] { LoadAllotment(); });
    };

    BuildAllotDataSet();
    UpdateActions();
    resize(980, 620);
}

TfrmAllot::~TfrmAllot()
{
    // No reload while the datasets go.
    cdsBill.AfterScroll = nullptr;
}

// Column 0 is StoreID, followed by one column per size in DalSize's order, then iNum, cInvCode and
// ColorID. Size column width example: a grid 900 wide with 6 sizes gives (900 + 91 - 370) / 6 =
// 103 in integer division; anything below 30 becomes 30.
void TfrmAllot::BuildAllotDataSet()
{
    TFieldArr attribs;
    attribs.push_back({"StoreID", "仓库(商场)", 203, true, false, false, FieldType::Integer, 0, false});
    // The sizes of the order lines above, in the same order.
    TStringList sizes;
    if (DalSize) sizes = DalSize->IdNameList;
    const int sizeWidth = sizes.Count() > 0 ? std::max(30, (DBGridEh1->width() + 91 - 370) / sizes.Count()) : 30;
    for (int i = 0; i < sizes.Count(); ++i)
        attribs.push_back({SizeColumnName(sizes.Names(i)), "尺码|" + sizes.ValueFromIndex(i), sizeWidth, true, false, false,
                           FieldType::Float, 0, false});
    attribs.push_back({"iNum", "尺码|合计", 50, true, false, true, FieldType::Float, 0, false});
    attribs.push_back({"cInvCode", "款号", 50, false, false, false, FieldType::String, 50, false});
    attribs.push_back({"ColorID", "颜色", 50, false, false, false, FieldType::Integer, 0, false});
    // The field definitions are cleared first, so a second call rebuilds the dataset instead of
    // adding duplicate fields.
    cdsAllot.FieldDefs().clear();
    for (const TFieldAttrib& a : attribs) cdsAllot.AddFieldDef(a.FieldName, a.DataType, a.Size);
    cdsAllot.CreateDataSet();
    DBGridEh2->SetDataSet(&cdsAllot);
    ApplyFieldAttribs(*DBGridEh2, attribs, false, false);
    TColumnInfo& store = DBGridEh2->ColumnInfo(0);
    StoreLists(store.PickList, store.KeyList);
    DBGridEh2->Column(0).DropDownRows = 20;
    QTableView* view = DBGridEh2->View();
    // The wrapper is installed only once, so a later call never wraps the wrapper itself.
    if (!dynamic_cast<TLeftAlignedColumn*>(view->itemDelegateForColumn(0)))
        view->setItemDelegateForColumn(0, new TLeftAlignedColumn(view->itemDelegate(), view));
    SetupBillGridFooter(*DBGridEh2, {});
    WidenSizeColumnsToTitles(*DBGridEh2);
    SetColumnsReadOnly(*DBGridEh2, {"iNum"}, true);
    // Footer row 0 carries the allotted sums and row 1 the remaining quantities, which
    // ShowUnallotted fills column by column.
    DBGridEh2->SetFooterText(0, 0, "已分配合计", true);
    DBGridEh2->SetFooterText(0, 1, "未分配数量", true);
    DBGridEh2->Footer(0, 0).Alignment = DBGridEh2->Footer(0, 1).Alignment = Qt::AlignLeft | Qt::AlignVCenter;
    TDataHelper::SetSizeFieldsOnChange(cdsAllot, {}, [this](TField& f) { AllotSizeChanged(f); });
    // New store rows take the shown line's code and color, so their cells belong to that line when
    // they are saved.
    cdsAllot.OnNewRecord = [this](TDataSet& ds) {
        ds.FieldByName("cInvCode").SetAsString(shownCode_);
        ds.FieldByName("ColorID").SetAsInteger(shownColor_);
    };
    cdsAllot.AfterPost = cdsAllot.AfterDelete = [this](TDataSet&) { ShowUnallotted(); };
    acHideExecute();
}

void TfrmAllot::AllotSizeChanged(TField&)
{
    // iNum is recomputed from the current row's size fields whenever one of them changes.
    cdsAllot.FieldByName("iNum").SetAsFloat(TDataHelper::SumSizeFields(cdsAllot));
    ShowUnallotted();
}

void TfrmAllot::SetOrder(int orderId)
{
    // Saves the previous order's stored lines under the old OrderId before anything changes. If
    // that save throws, the new order is not opened, so it never inherits the old order's lines.
    SaveIfChanged();
    TWebBillService orders(PurOrderDocKind());
    const TBillPackets bill = orders.Load(orderId);
    TDataSet header;
    header.SetData(bill.Header);
    // A missing order throws before OrderId, the export flag or the grids change.
    if (!header.Active() || header.IsEmpty()) throw EDumoError("采购订单不存在，可能已被删除！");
    header.First();
    OrderId = orderId;
    const TField& flag = header.FieldByName("iFlag");
    // An order whose iFlag is 3 counts as already exported.
    exported_ = !flag.IsNull() && flag.AsInteger() == 3;
    loading_ = true;
    // The guard resets loading_ even when the load throws, so AfterScroll does not stay switched
    // off.
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{loading_};
    cdsBill.ReadOnly = false;
    TDalBillHelper::LoadSizeMatrix(cdsBill, bill.Lines, bill.Sizes);
    cdsBill.MergeChangeLog();
    cdsBill.ReadOnly = true;
    if (!cdsBill.IsEmpty()) cdsBill.First();
    DBGridEh1->UpdateFooters();
    WidenNameColumnToNames(*DBGridEh1);
    loading_ = false;
    orderCode_ = header.FieldByName("cCode").AsString();
    LoadAllotment();
}

// With no order or no lines, the lower grid is filled empty and is read-only.
void TfrmAllot::LoadAllotment()
{
    shownCode_.clear();
    shownColor_ = 0;
    std::vector<TAllotCell> cells;
    if (OrderId != 0 && cdsBill.Active() && !cdsBill.IsEmpty()) {
        shownCode_ = cdsBill.FieldByName("cInvCode").AsString();
        shownColor_ = static_cast<int>(cdsBill.FieldByName("ColorID").AsInteger());
        // A line that still has unsaved edits shows those edits instead of the server's data.
        const auto kept = unsaved_.find({shownCode_, shownColor_});
        cells = kept != unsaved_.end() ? kept->second
                                       : Allotment::Load(Allotment::kPurchaseOrder, OrderId, shownCode_, shownColor_);
    }
    cdsAllot.ReadOnly = false;
    FillAllotment(cdsAllot, cells, shownCode_, shownColor_);
    cdsAllot.ReadOnly = exported_ || shownCode_.empty();
    ShowUnallotted();
    UpdateActions();
    ShowStatus();
}

// Works from column 1, skipping StoreID, over each size column and iNum. Example: 10 ordered and 4
// + 8 allotted gives -2, shown in red in footer row 1.
void TfrmAllot::ShowUnallotted()
{
    if (!cdsAllot.Active()) return;
    std::vector<std::pair<int, bool>> negative;
    for (int c = 1; c < DBGridEh2->ColumnCount(); ++c) {
        const std::string field = DBGridEh2->FieldNameOf(c);
        if (!IsSizeField(field) && !EqualsNoCase(field, "iNum")) continue;
        const double left = Unallotted(cdsBill, cdsAllot, field);
        TFooterItem& item = DBGridEh2->Footer(c, 1);
        item.Kind = TFooterKind::Static;
        item.Text = QString::fromStdString(FormatDisplayDouble(left));
        negative.emplace_back(c, left < 0);
    }
    DBGridEh2->UpdateFooters();
    // More allocated than ordered shows red; the save is not refused.
    if (auto* footer = DBGridEh2->findChild<QTableWidget*>())
        for (const auto& [column, red] : negative)
            if (QTableWidgetItem* cell = footer->item(1, column)) cell->setForeground(red ? Qt::red : Qt::black);
}

void TfrmAllot::acOpenExecute()
{
    TfrmStockBillList picker(PurOrderListKind(), this);
    // The picker runs its query before it is shown, so the orders are already listed.
    picker.btnQueryClick();
    // RunModal, when set, replaces exec for showing the picker.
    if ((RunModal ? RunModal(picker) : picker.exec()) != QDialog::Accepted) return;
    int id = 0;
    if (picker.GetSelected(id)) SetOrder(id);
}

void TfrmAllot::acInsertExecute()
{
    // Does nothing while allocations are read-only, which is the case after export or when no line
    // is shown.
    if (!cdsAllot.Active() || cdsAllot.ReadOnly) return;
    AppendNewRecord(cdsAllot);
    DBGridEh2->View()->setFocus();
}

void TfrmAllot::acDeleteExecute()
{
    if (!cdsAllot.Active() || cdsAllot.IsEmpty() || cdsAllot.ReadOnly) return;
    if (!MsgConfirm("您确实要删除当前商场的分配记录吗？")) return;
    // AfterDelete refreshes the footers; the deletion is stored with the line's other edits when
    // the line is left.
    cdsAllot.Delete();
}

void TfrmAllot::acSaveExecute()
{
    if (OrderId == 0) return;
    // A pending edit must post first; if PostDataSet refuses it, nothing is saved.
    if (cdsAllot.Active() && cdsAllot.State() != DataSetState::Browse && !PostDataSet(cdsAllot)) return;
    SaveIfChanged();
}

void TfrmAllot::KeepShownLine()
{
    if (!cdsAllot.Active() || shownCode_.empty()) return;
    // Posts any open edit so it is part of the stored copy.
    cdsAllot.CheckBrowseMode();
    if (cdsAllot.ChangeCount() == 0) return;
    unsaved_[{shownCode_, shownColor_}] = AllotmentCells(cdsAllot);
    // Merging the log resets ChangeCount, so unchanged visits do not store the line again, and a
    // later cancel cannot undo edits that are already stored.
    cdsAllot.MergeChangeLog();
    ShowStatus();
}

void TfrmAllot::SaveIfChanged()
{
    KeepShownLine();
    if (OrderId == 0 || unsaved_.empty()) return;
    std::vector<Allotment::TLine> lines;
    for (const auto& [line, cells] : unsaved_) lines.push_back({line.first, line.second, cells});
    // All stored lines go to the server in one call. unsaved_ is cleared only after that call
    // returns, so a failure keeps them for a retry.
    Allotment::Save(Allotment::kPurchaseOrder, OrderId, lines);
    unsaved_.clear();
    ShowStatus();
}

void TfrmAllot::ShowStatus()
{
    std::string text = orderCode_.empty() ? std::string() : "采购订单：" + orderCode_;
    if (exported_) text += "  (已导出，分配不能再修改)";
    if (!unsaved_.empty()) text += "  未保存的分配：" + std::to_string(unsaved_.size()) + " 行";
    StatusBar1->setText(QString::fromStdString(text));
}

void TfrmAllot::acHideExecute()
{
    DBGridEh2->View()->horizontalHeader()->setVisible(!acHide->isChecked());
}

bool TfrmAllot::acExportExecute()
{
    // Does nothing without an order, or when it is already exported.
    if (OrderId == 0 || exported_) return false;
    // Saves first; if the save throws, the export dialog is never shown.
    SaveIfChanged();
    TfrmExportToPurchase dialog(OrderId, Allotment::kPurchaseOrder, this);
    if ((RunModal ? RunModal(dialog) : dialog.exec()) != QDialog::Accepted) return false;
    // On acceptance the order is marked exported locally, without reloading it.
    exported_ = true;
    cdsAllot.ReadOnly = true;
    UpdateActions();
    ShowStatus();
    return true;
}

void TfrmAllot::UpdateActions()
{
    // Line editing also needs a shown line, but export needs only an unexported order.
    const bool editable = OrderId != 0 && !exported_ && !shownCode_.empty();
    acInsert->setEnabled(editable);
    acDelete->setEnabled(editable);
    acSave->setEnabled(editable);
    acExport->setEnabled(OrderId != 0 && !exported_);
}

bool TfrmAllot::MayLeave()
{
    for (;;) {
        std::string why;
        try {
            SaveIfChanged();
            return true;
        } catch (const std::exception& e) {
            why = e.what();
        } catch (...) {
            why = "未知错误";
        }
        // At least 1, so the message never reports 0 lines, for example when posting the open edit
        // fails before anything was stored.
        const size_t lines = std::max<size_t>(1, unsaved_.size());
        TMsgBox box;
        box.Title = "确认";
        box.Icon = TMsgIcon::Question;
        box.Text = "分配未能保存" + (why.empty() ? std::string() : "：" + why) + "\n" + std::to_string(lines) +
                   " 行的分配修改还没有保存。\n\n是：再次保存\n否：放弃这些修改，关闭窗口\n取消：留在窗口中";
        box.Buttons = mbYes | mbNo | mbCancel;
        box.Default = mbCancel;
        const TMsgButton answer = ShowMsgBox(box);
        if (answer == mbYes) continue;
        // Cancel, or closing the box any other way, keeps the window open.
        if (answer != mbNo) return false;
        unsaved_.clear();
        if (cdsAllot.Active()) {
            // Drops the open edit and reverts the logged changes of the shown line, along with all
            // stored lines.
            cdsAllot.Cancel();
            cdsAllot.CancelUpdates();
        }
        ShowStatus();
        return true;
    }
}

void TfrmAllot::reject()
{
    // Esc leaves like closing.
    if (MayLeave()) QDialog::reject();
}

void TfrmAllot::closeEvent(QCloseEvent* event)
{
    if (!MayLeave()) {
        // Ignoring the event keeps the dialog open.
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// ---------------------------------------------------------------- export

TfrmExportToPurchase::TfrmExportToPurchase(int orderId, int, QWidget* parent) : QDialog(parent), orderId_(orderId)
{
    setWindowTitle("分配情况导出");
    auto* layout = new QVBoxLayout(this);
    auto* store = new QHBoxLayout;
    store->addWidget(new QLabel("整个订单导出为\"采购入库单\",收货仓为:", this));
    ComboBox1 = new QComboBox(this);
    QStringList names, keys;
    StoreLists(names, keys);
    // Each item's data holds the store id, in the same name order as StoreLists.
    for (int i = 0; i < names.size(); ++i) ComboBox1->addItem(names[i], keys[i].toInt());
    // No store is preselected; btnStartClick refuses to start until one is chosen.
    ComboBox1->setCurrentIndex(-1);
    store->addWidget(ComboBox1, 1);
    layout->addLayout(store);
    for (const char* line : {"分配情况导出为调拨单,生成的新单据为未审核,不影响库存,",
                             "请您分别到\"采购入库单\"模块和\"调拨单\"模块打开相应单据,",
                             "核对无误后点击\"审核\"按钮登帐,登帐后库存会自动计算!"})
        layout->addWidget(new QLabel(QString::fromUtf8(line), this));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* start = new QPushButton("开始导出", this);
    auto* close = new QPushButton("关闭", this);
    buttons->addWidget(start);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    connect(start, &QPushButton::clicked, this, [this] { RunGuarded([this] { btnStartClick(); }); });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    // Fixed to its natural size, but never smaller than 460 by 180.
    setFixedSize(sizeHint().expandedTo(QSize(460, 180)));
}

void TfrmExportToPurchase::btnStartClick()
{
    // Without a receiving store there is nothing to receive into.
    if (ComboBox1->currentIndex() < 0) throw EDumoError("请选择收货仓！");
    Allotment::ExportToPurchase(orderId_, ComboBox1->currentData().toInt());
    MsgInfo(kExportDone);
    // Accepting tells the allocation window that the export succeeded.
    accept();
}

#include "moc_frmAllot.cpp"
