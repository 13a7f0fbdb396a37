#include "ui/DumoGrid.h"

#include <algorithm>
#include <memory>
#include <string_view>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QMetaProperty>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

#include "dal/FuncDb.h"
#include "ui/DumoApplication.h"
#include "ui/LayoutStore.h"
#include "core/SizeColumn.h"
#include "core/TextUtil.h"

namespace {

// The property that marks a cell editor with the record it was opened on.
constexpr const char* kRecordProperty = "dumoRecord";

// Editors of the grid's cells: a pick list as a combo box (keys stored when the column has them), an
// ellipsis button beside the text when the column has one.
class TGridDelegate : public QStyledItemDelegate {
public:
    explicit TGridDelegate(TDumoGrid& grid) : QStyledItemDelegate(&grid), grid_(grid) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QWidget* editor = CreateCellEditor(parent, option, index);
        // The record typed in is kept with the editor: a refresh, a scan, a sort or the window's own work may
        // move the dataset's rows before the typing is posted, and the typed value still goes into it.
        if (editor) editor->setProperty(kRecordProperty, QVariant::fromValue<qulonglong>(grid_.Model()->RowIdOf(index.row())));
        return editor;
    }

    QWidget* CreateCellEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const
    {
        int column = index.column();
        const TGridColumn& col = grid_.Column(column);
        if (col.OnEditButtonDown) {
            bool handled = false;
            col.OnEditButtonDown(grid_, column, handled);
        }
        const TColumnInfo& info = grid_.ColumnInfo(column);
        if (!info.PickList.isEmpty()) {
            auto* combo = new QComboBox(parent);
            combo->setEditable(info.KeyList.isEmpty());
            combo->addItems(info.PickList);
            combo->setMaxVisibleItems(col.DropDownRows > 0 ? col.DropDownRows : 20);
            return combo;
        }
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto* edit = qobject_cast<QLineEdit*>(editor); edit && col.HasButton) {
            QAction* button = edit->addAction(QIcon(), QLineEdit::TrailingPosition);
            button->setText(QStringLiteral("…"));
            TDumoGrid* grid = &grid_;
            QObject::connect(button, &QAction::triggered, edit, [grid, column] {
                if (grid->Column(column).OnButtonClick) grid->Column(column).OnButtonClick(*grid, column);
            });
        }
        return editor;
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        // Rows refreshed under an open editor whose record has moved away (a sort, a line placed by a scan, a row
        // deleted above): the cell now shows another record, and what the editor holds stays its own record's.
        if (const QVariant record = editor->property(kRecordProperty);
            record.isValid() && grid_.Model()->RowOfId(record.value<qulonglong>()) != index.row())
            return;
        if (auto* combo = qobject_cast<QComboBox*>(editor)) {
            const TColumnInfo& info = grid_.ColumnInfo(index.column());
            QString value = index.data(Qt::EditRole).toString();
            int at = info.KeyList.isEmpty() ? info.PickList.indexOf(value) : info.KeyList.indexOf(value);
            if (at >= 0) combo->setCurrentIndex(at);
            else if (combo->isEditable()) combo->setEditText(value);
            return;
        }
        // The editor's own property is filled here rather than by the base class: a field whose handler refuses
        // the value throws, and an exception must not unwind through the toolkit's frames, which were built
        // without cleanups and would leak what they hold.
        const QByteArray property = editor->metaObject()->userProperty().name();
        if (property.isEmpty()) return QStyledItemDelegate::setEditorData(editor, index);
        QVariant value = index.data(Qt::EditRole);
        if (!value.isValid()) value = QVariant(editor->property(property).metaType());
        editor->setProperty(property, value);
    }

    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        if (auto* combo = qobject_cast<QComboBox*>(editor)) {
            const TColumnInfo& info = grid_.ColumnInfo(index.column());
            int at = combo->currentIndex();
            QString value = !info.KeyList.isEmpty() ? (at >= 0 && at < info.KeyList.size() ? info.KeyList[at] : QString())
                                                   : combo->currentText();
            Write(editor, model, index, value);
            return;
        }
        // As above: the dataset's refusal is thrown straight from here, not through the base class.
        const QByteArray property = editor->metaObject()->userProperty().name();
        if (property.isEmpty()) return QStyledItemDelegate::setModelData(editor, model, index);
        Write(editor, model, index, editor->property(property));
    }

private:
    // Into the record the editor was opened on, wherever it stands now; nowhere when it is gone.
    void Write(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index, const QVariant& value) const
    {
        const QVariant record = editor->property(kRecordProperty);
        if (model != grid_.Model() || !record.isValid()) {
            model->setData(index, value, Qt::EditRole);
            return;
        }
        grid_.Model()->SetRecordData(record.value<qulonglong>(), index.column(), value, Qt::EditRole);
    }

    TDumoGrid& grid_;
};

QString NumberText(double value, const TField* field)
{
    if (field && !field->DisplayFormat.empty()) {
        size_t dot = field->DisplayFormat.find('.');
        int decimals = dot == std::string::npos ? 0 : static_cast<int>(field->DisplayFormat.size() - dot - 1);
        return QString::number(value, 'f', decimals);
    }
    return QString::fromStdString(FormatDisplayDouble(value));
}

}  // namespace

TDumoGrid::TDumoGrid(QWidget* parent)
    : QWidget(parent), view_(new QTableView(this)), footer_(new QTableWidget(this)), model_(new TDataSetModel(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(view_);
    layout->addWidget(footer_);

    view_->setModel(model_);
    view_->setItemDelegate(new TGridDelegate(*this));
    view_->verticalHeader()->hide();
    view_->verticalHeader()->setDefaultSectionSize(21);
    view_->setSelectionBehavior(QAbstractItemView::SelectItems);
    view_->setSelectionMode(QAbstractItemView::SingleSelection);
    view_->horizontalHeader()->setSectionsClickable(true);
    view_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                           QAbstractItemView::AnyKeyPressed);

    footer_->horizontalHeader()->hide();
    footer_->verticalHeader()->hide();
    footer_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    footer_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    footer_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    footer_->setFocusPolicy(Qt::NoFocus);
    footer_->setSelectionMode(QAbstractItemView::NoSelection);
    footer_->verticalHeader()->setDefaultSectionSize(21);
    footer_->hide();

    connect(view_->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int section, int, int size) {
        footer_->setColumnWidth(section, size);
        if (frozen_ && section < frozenCount_) {
            frozen_->setColumnWidth(section, size);
            SyncFrozen();
        }
    });
    // A column moved (by a saved layout, or a window putting its columns in its own order) takes its footer along.
    connect(view_->horizontalHeader(), &QHeaderView::sectionMoved, this, [this] { SyncFooterOrder(); });
    // After a reset the header brings back its hidden sections and widths without telling: the frozen columns'
    // edge is measured again once the reset is over.
    connect(model_, &QAbstractItemModel::modelReset, this, [this] { SyncFrozen(); }, Qt::QueuedConnection);
    view_->installEventFilter(this);
    view_->viewport()->installEventFilter(this);
    connect(view_->horizontalScrollBar(), &QScrollBar::valueChanged, footer_->horizontalScrollBar(),
            &QScrollBar::setValue);
    connect(view_->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
        ClickTitle(section, (QApplication::keyboardModifiers() & Qt::ControlModifier) != 0);
    });
    connect(model_, &TDataSetModel::dataSetDestroyed, this, [this] { DetachQuietly(); });
    connect(model_, &TDataSetModel::dataSetReset, this, [this] {
        SyncColumns();
        UpdateFooters();
        FollowDataSetRow();
        ShowStatus();
    });
    // Every field set of a row refreshes the rows: the footer sums are worked out once, when the events run.
    auto footerPending = std::make_shared<bool>(false);
    connect(model_, &TDataSetModel::rowsRefreshed, this, [this, footerPending] {
        if (!*footerPending) {
            *footerPending = true;
            QMetaObject::invokeMethod(
                this,
                [this, footerPending] {
                    *footerPending = false;
                    UpdateFooters();
                },
                Qt::QueuedConnection);
        }
        FollowDataSetRow();
        ShowStatus();
    });
    connect(model_, &TDataSetModel::currentRowChanged, this, [this](int) {
        FollowDataSetRow();
        ShowStatus();
    });
    // A row the user moves to becomes the dataset's current row; leaving a row posts its edit.
    connect(view_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                TDataSet* ds = DataSet();
                if (following_ || !ds || !ds->Active() || !current.isValid()) return;
                if (current.row() == model_->PendingRow() || ds->RecNo() == current.row() + 1) return;
                int row = current.row();
                if (ds->State() == DataSetState::Insert && row > model_->PendingRow()) --row;
                ds->CheckBrowseMode();
                ds->SetRecNo(row + 1);
            });
}

// A grid is destroyed with its window, whose handlers connected to the grid's signals must not run by then.
TDumoGrid::~TDumoGrid() { DetachQuietly(); }

void TDumoGrid::DetachQuietly()
{
    const QSignalBlocker quiet(this);
    model_->SetDataSet(nullptr);
}

void TDumoGrid::SetDataSet(TDataSet* dataSet) { model_->SetDataSet(dataSet); }

TDataSet* TDumoGrid::DataSet() const { return model_->DataSet(); }

int TDumoGrid::ColumnCount() const { return model_->columnCount(); }

int TDumoGrid::ColumnOfField(std::string_view fieldName) const { return model_->ColumnOfField(fieldName); }

std::string TDumoGrid::FieldNameOf(int column) const
{
    TField* f = model_->FieldOf(column);
    return f ? f->FieldName() : std::string();
}

TGridColumn& TDumoGrid::Column(int column) { return columns_.at(static_cast<size_t>(column)); }

TColumnInfo& TDumoGrid::ColumnInfo(int column) { return model_->Column(column); }

bool TDumoGrid::ColumnVisible(int column) const { return !view_->isColumnHidden(column); }

void TDumoGrid::SetColumnVisible(int column, bool visible)
{
    view_->setColumnHidden(column, !visible);
    footer_->setColumnHidden(column, !visible);
    if (TField* f = model_->FieldOf(column)) f->Visible = visible;
    SyncFrozen();
}

int TDumoGrid::ColumnWidth(int column) const { return view_->columnWidth(column); }

void TDumoGrid::SetColumnWidth(int column, int width)
{
    view_->setColumnWidth(column, width);
    footer_->setColumnWidth(column, width);
}

void TDumoGrid::BeginColumnsUpdate()
{
    if (updating_++ == 0) view_->setUpdatesEnabled(false);
}

void TDumoGrid::EndColumnsUpdate()
{
    if (updating_ == 0 || --updating_ > 0) return;
    view_->setUpdatesEnabled(true);
    model_->headerDataChanged(Qt::Horizontal, 0, std::max(0, ColumnCount() - 1));
    UpdateFooters();
    view_->viewport()->update();
}

void TDumoGrid::SetAutoFit(bool on)
{
    autoFit_ = on;
    view_->horizontalHeader()->setSectionResizeMode(on ? QHeaderView::Stretch : QHeaderView::Interactive);
}

namespace {
// Pixels the widest line of a column's title needs in the view's header.
int TitleWidth(const QTableView& view, int column)
{
    const QHeaderView* header = view.horizontalHeader();
    int widest = 0;
    for (const QString& line : view.model()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString().split('\n'))
        widest = std::max(widest, header->fontMetrics().horizontalAdvance(line));
    return widest + 2 * view.style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header) + 4;
}
}  // namespace

// Columns follow the fields: a new structure gets fresh column settings, widths and visibility from the fields.
void TDumoGrid::SyncColumns()
{
    int n = ColumnCount();
    if (static_cast<int>(columns_.size()) != n) {
        columns_.assign(static_cast<size_t>(n), {});
        sortOrder_.clear();
    }
    footer_->setColumnCount(n);
    for (int c = 0; c < n; ++c) {
        TField* f = model_->FieldOf(c);
        view_->setColumnHidden(c, !f->Visible);
        footer_->setColumnHidden(c, !f->Visible);
        // A size column's width comes from the size matrix in characters (4), far below its title ("XXXL" over
        // the sizes of the other groups): it is made as wide as the widest line of its title.
        if (f->DisplayWidth > 0) SetColumnWidth(c, IsSizeField(f->FieldName()) ? std::max(f->DisplayWidth, TitleWidth(*view_, c))
                                                                               : f->DisplayWidth);
        else footer_->setColumnWidth(c, view_->columnWidth(c));
    }
    SetFooterRowCount(footerRows_);
    SyncFrozen();
}

void TDumoGrid::FollowDataSetRow()
{
    TDataSet* ds = DataSet();
    if (!ds || !ds->Active() || following_) return;
    int row = model_->PendingRow() >= 0 ? model_->PendingRow() : ds->RecNo() - 1;
    QModelIndex current = view_->currentIndex();
    // The cursor never stands in a hidden column: typing there would go into a field nobody sees.
    const bool shown = current.isValid() && !view_->isColumnHidden(current.column());
    if (row < 0 || row >= model_->rowCount() || (current.row() == row && shown)) return;
    const int column = shown ? current.column() : EntryColumn(row);
    following_ = true;
    view_->setCurrentIndex(model_->index(row, column < 0 ? 0 : column));
    following_ = false;
}

int TDumoGrid::EntryColumn(int row) const
{
    const QHeaderView* header = view_->horizontalHeader();
    int firstShown = -1;
    for (int at = 0; at < header->count(); ++at) {
        const int c = header->logicalIndex(at);
        if (view_->isColumnHidden(c)) continue;
        if (model_->flags(model_->index(row, c)) & Qt::ItemIsEditable) return c;
        if (firstShown < 0) firstShown = c;
    }
    return firstShown;
}

// ---- frozen columns: a second view over the same model, laid over the left edge of the grid

void TDumoGrid::SetFrozenColumns(int count)
{
    frozenCount_ = std::max(0, count);
    if (frozenCount_ == 0) {
        delete frozen_;
        frozen_ = nullptr;
        return;
    }
    if (!frozen_) {
        frozen_ = new QTableView(view_);
        frozen_->setModel(model_);
        frozen_->setSelectionModel(view_->selectionModel());
        frozen_->setItemDelegate(view_->itemDelegate());
        frozen_->setEditTriggers(view_->editTriggers());
        frozen_->verticalHeader()->hide();
        frozen_->verticalHeader()->setDefaultSectionSize(view_->verticalHeader()->defaultSectionSize());
        frozen_->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        frozen_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        frozen_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        frozen_->setFrameShape(QFrame::NoFrame);
        frozen_->setFocusPolicy(Qt::NoFocus);
        connect(frozen_->verticalScrollBar(), &QAbstractSlider::valueChanged, view_->verticalScrollBar(),
                &QAbstractSlider::setValue);
        connect(view_->verticalScrollBar(), &QAbstractSlider::valueChanged, frozen_->verticalScrollBar(),
                &QAbstractSlider::setValue);
        connect(frozen_->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
            ClickTitle(section, (QApplication::keyboardModifiers() & Qt::ControlModifier) != 0);
        });
        frozen_->show();
    }
    SyncFrozen();
}

void TDumoGrid::SyncFrozen()
{
    if (!frozen_) return;
    int width = 0;
    for (int c = 0; c < ColumnCount(); ++c) {
        bool shown = c < frozenCount_ && !view_->isColumnHidden(c);
        frozen_->setColumnHidden(c, !shown);
        if (!shown) continue;
        frozen_->setColumnWidth(c, view_->columnWidth(c));
        width += view_->columnWidth(c);
    }
    // Rows line up only under headers of one height (size columns have two-line titles).
    frozen_->horizontalHeader()->setFixedHeight(view_->horizontalHeader()->height());
    const int frame = view_->frameWidth();
    frozen_->setGeometry(frame, frame, width,
                         view_->viewport()->height() + view_->horizontalHeader()->height());
}

bool TDumoGrid::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == view_ && (event->type() == QEvent::Resize || event->type() == QEvent::Show)) SyncFrozen();
    // The header lays out its sections late (hidden sections and widths brought back after a reset): by the time
    // the rows are painted they are final.
    if (frozen_ && watched == view_->viewport() && event->type() == QEvent::Paint) SyncFrozen();
    if (AllowAppend && watched == view_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool plain = (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
        const int rows = model_->rowCount();
        const bool onLast = rows == 0 || view_->currentIndex().row() >= rows - 1;
        if (plain && key->key() == Qt::Key_Down && onLast) {
            BeginNewRow(true);
            return true;
        }
        if (plain && key->key() == Qt::Key_Insert) {
            BeginNewRow(false);
            return true;
        }
        // The first character typed into an empty grid begins the first row and goes into its first cell.
        if (rows == 0 && !key->text().isEmpty() && key->text().at(0).isPrint() &&
            (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) == 0)
            return !BeginNewRow(true);
    }
    if (AllowAppend && watched == view_->viewport() && event->type() == QEvent::MouseButtonDblClick &&
        !view_->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint()).isValid()) {
        BeginNewRow(true);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

bool TDumoGrid::BeginNewRow(bool atEnd)
{
    TDataSet* ds = DataSet();
    if (!AllowAppend || !ds || !ds->Active() || ds->ReadOnly || view_->editTriggers() == QAbstractItemView::NoEditTriggers)
        return false;
    // A new row left as it began is the one to fill: no second empty row under it.
    if (ds->State() == DataSetState::Insert && !ds->Modified()) return false;
    const bool begun = RunGuarded([&] {
        ds->CheckBrowseMode();
        if (atEnd || ds->IsEmpty()) ds->Append();
        else ds->Insert();
    });
    if (!begun) return false;
    const int row = model_->PendingRow();
    if (row < 0) return true;
    // the new row is entered from its first column that takes typing, as the columns stand on the screen
    const int column = EntryColumn(row);
    if (column < 0 || !(model_->flags(model_->index(row, column)) & Qt::ItemIsEditable)) return true;
    view_->setFocus();
    view_->setCurrentIndex(model_->index(row, column));
    return true;
}

void TDumoGrid::CommitTyping()
{
    for (QTableView* view : {view_, frozen_}) {
        if (!view) continue;
        // the cell editors open in the view (one, as the view opens them), whichever window has the focus
        for (QWidget* editor : view->viewport()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (!editor->property(kRecordProperty).isValid() || !editor->isVisible()) continue;
            // the view's own slots, as leaving the cell runs them: the delegate writes the cell, then it closes
            QMetaObject::invokeMethod(view, "commitData", Q_ARG(QWidget*, editor));
            QMetaObject::invokeMethod(view, "closeEditor", Q_ARG(QWidget*, editor),
                                      Q_ARG(QAbstractItemDelegate::EndEditHint, QAbstractItemDelegate::NoHint));
        }
    }
}

// ---- sorting

std::vector<int> TDumoGrid::SortMarkedColumns() const { return sortOrder_; }

void TDumoGrid::SetSortMarker(int column, TSortMarker marker, bool keepOthers)
{
    if (!keepOthers) {
        for (int c : sortOrder_) Column(c).SortMarker = TSortMarker::None;
        sortOrder_.clear();
    }
    std::erase(sortOrder_, column);
    Column(column).SortMarker = marker;
    if (marker != TSortMarker::None) sortOrder_.push_back(column);
    if (!sortOrder_.empty()) {
        int first = sortOrder_.front();
        view_->horizontalHeader()->setSortIndicatorShown(true);
        view_->horizontalHeader()->setSortIndicator(
            first, Column(first).SortMarker == TSortMarker::Up ? Qt::DescendingOrder : Qt::AscendingOrder);
    } else {
        view_->horizontalHeader()->setSortIndicatorShown(false);
    }
}

void TDumoGrid::SortDataSet(TDataSet& dataSet)
{
    if (!dataSet.Active()) return;
    std::string fields, desc, caseIns;
    auto add = [](std::string& list, const std::string& name) { list += (list.empty() ? "" : ";") + name; };
    for (int c : sortOrder_) {
        std::string name = FieldNameOf(c);
        add(fields, name);
        if (Column(c).SortMarker == TSortMarker::Up) add(desc, name);
        else add(caseIns, name);
    }
    if (dataSet.IndexName() == "index1") dataSet.SetIndexName("");
    for (const auto& n : dataSet.IndexNames())
        if (n == "index1") dataSet.DeleteIndex("index1");
    if (fields.empty()) return;
    dataSet.AddIndex("index1", fields, desc, caseIns);
    dataSet.SetIndexName("index1");
}

void TDumoGrid::ClickTitle(int column, bool add)
{
    if (column < 0 || column >= ColumnCount()) return;
    emit titleClicked(column);
    if (!AutoSortMarking || !Column(column).TitleButton) return;
    TSortMarker next = Column(column).SortMarker == TSortMarker::Down ? TSortMarker::Up : TSortMarker::Down;
    SetSortMarker(column, next, add && MultiSortMarking);
    if (SortLocal && DataSet()) SortDataSet(*DataSet());
    if (OnSortMarkingChanged) OnSortMarkingChanged(*this);
}

// ---- footer

void TDumoGrid::SetFooterRowCount(int rows)
{
    footerRows_ = std::max(0, rows);
    for (auto& c : columns_)
        if (static_cast<int>(c.Footers.size()) < footerRows_) c.Footers.resize(static_cast<size_t>(footerRows_));
    footer_->setRowCount(footerRows_);
    footer_->setVisible(footerRows_ > 0);
    SyncFooterGeometry();
    UpdateFooters();
}

// The footer's columns stand in the order the grid's columns stand on the screen, each sum under its own column.
void TDumoGrid::SyncFooterOrder()
{
    const QHeaderView* shown = view_->horizontalHeader();
    QHeaderView* footer = footer_->horizontalHeader();
    if (footer->count() != shown->count()) return;
    for (int at = 0; at < shown->count(); ++at)
        if (const int from = footer->visualIndex(shown->logicalIndex(at)); from != at) footer->moveSection(from, at);
}

void TDumoGrid::SyncFooterGeometry()
{
    footer_->setFixedHeight(footerRows_ * footer_->verticalHeader()->defaultSectionSize() + 2 * footer_->frameWidth());
}

void TDumoGrid::SetFooterColor(const QColor& color)
{
    QPalette p = footer_->palette();
    p.setColor(QPalette::Base, color);
    footer_->setPalette(p);
}

TFooterItem& TDumoGrid::Footer(int column, int row)
{
    if (row >= footerRows_) SetFooterRowCount(row + 1);
    return Column(column).Footers.at(static_cast<size_t>(row));
}

void TDumoGrid::SetFooterText(int column, int row, const QString& text, bool bold)
{
    TFooterItem& item = Footer(column, row);
    item.Kind = TFooterKind::Static;
    item.Text = text;
    item.Bold = bold;
    UpdateFooters();
}

QString TDumoGrid::FooterValue(int column, const TFooterItem& item) const
{
    TDataSet* ds = DataSet();
    switch (item.Kind) {
    case TFooterKind::Static:
        return item.Text;
    case TFooterKind::Count:
        return ds && ds->Active() ? QString::number(ds->RecordCount()) : QString();
    case TFooterKind::Sum:
        if (!ds || !ds->Active()) return {};
        return NumberText(ds->Sum(FieldNameOf(column)), model_->FieldOf(column));
    default:
        return {};
    }
}

QString TDumoGrid::FooterText(int column, int row) const
{
    if (column < 0 || column >= static_cast<int>(columns_.size()) || row < 0 || row >= footerRows_) return {};
    return FooterValue(column, columns_[static_cast<size_t>(column)].Footers[static_cast<size_t>(row)]);
}

void TDumoGrid::UpdateFooters()
{
    if (updating_ > 0 || footerRows_ == 0) return;
    for (int c = 0; c < static_cast<int>(columns_.size()); ++c) {
        for (int r = 0; r < footerRows_; ++r) {
            const TFooterItem& item = columns_[static_cast<size_t>(c)].Footers[static_cast<size_t>(r)];
            auto* cell = footer_->item(r, c);
            if (!cell) {
                cell = new QTableWidgetItem;
                footer_->setItem(r, c, cell);
            }
            // Each change of a cell repaints the footer: only what differs is set, since this runs at every
            // change of a row.
            const QString text = FooterValue(c, item);
            if (cell->text() != text) cell->setText(text);
            // The look last applied is kept in the cell, so that no font is built when it has not changed.
            const int look = (item.Bold ? 0x10000 : 0) | static_cast<int>(item.Alignment);
            if (cell->data(Qt::UserRole) != QVariant(look)) {
                QFont font = cell->font();
                font.setBold(item.Bold);
                cell->setFont(font);
                cell->setTextAlignment(item.Alignment);
                cell->setData(Qt::UserRole, look);
            }
        }
    }
}

// ---- filter, status, hooks

void TDumoGrid::SetFilterText(const std::string& filter)
{
    TDataSet* ds = DataSet();
    if (!ds) return;
    ds->SetFilter(filter);
    ds->SetFiltered(!filter.empty());
}

QString TDumoGrid::StatusText() const
{
    TDataSet* ds = DataSet();
    return ds ? QString::fromStdString(RecordPosText(*ds)) : QString();
}

void TDumoGrid::ShowStatus() { emit statusTextChanged(StatusText()); }

void TDumoGrid::SetEvenRowColor(const QColor& color)
{
    model_->EvenRowColor = color;
    view_->viewport()->update();
}

void TDumoGrid::SetCellColorHook(std::function<QColor(int row, int column)> hook)
{
    model_->CellColor = std::move(hook);
    view_->viewport()->update();
}

void TDumoGrid::SetCellTextColorHook(std::function<QColor(int row, int column)> hook)
{
    model_->CellTextColor = std::move(hook);
    view_->viewport()->update();
}

// ---- layout

namespace {
// A layout names the field of each column, so that it is applied to those fields only, wherever their columns now
// stand: one line per column as shown from the left, the field's name, its width and whether it is hidden.
constexpr std::string_view kLayoutHead = "fields\n";

struct TSavedColumn {
    std::string Field;
    int Width = 0;
    bool Hidden = false;
};

std::vector<TSavedColumn> ReadLayout(const QByteArray& state)
{
    std::vector<TSavedColumn> columns;
    if (!state.startsWith(QByteArray::fromRawData(kLayoutHead.data(), static_cast<int>(kLayoutHead.size())))) return columns;
    for (const QByteArray& line : state.mid(static_cast<int>(kLayoutHead.size())).split('\n')) {
        const QList<QByteArray> parts = line.split('\t');
        if (parts.size() != 3 || parts[0].isEmpty()) continue;
        columns.push_back({parts[0].toStdString(), std::max(0, parts[1].toInt()), parts[2] == "1"});
    }
    return columns;
}
}  // namespace

void TDumoGrid::SaveLayout(const std::string& window) const
{
    const QHeaderView* header = view_->horizontalHeader();
    QByteArray state(kLayoutHead.data(), static_cast<int>(kLayoutHead.size()));
    for (int at = 0; at < header->count(); ++at) {
        const int c = header->logicalIndex(at);
        const bool hidden = view_->isColumnHidden(c);
        state += QByteArray::fromStdString(FieldNameOf(c)) + '\t' + QByteArray::number(hidden ? 0 : header->sectionSize(c)) +
                 '\t' + (hidden ? "1" : "0") + '\n';
    }
    LayoutStore().SaveState(window, objectName().isEmpty() ? "Grid" : objectName().toStdString(), state);
}

bool TDumoGrid::RestoreLayout(const std::string& window)
{
    // A layout kept by an older program holds positions only, which fit another set of fields as well: the
    // columns keep their defaults.
    const std::vector<TSavedColumn> saved =
        ReadLayout(LayoutStore().ReadState(window, objectName().isEmpty() ? "Grid" : objectName().toStdString()));
    std::vector<int> columns;   // of the saved fields the grid shows, in the saved order
    std::vector<const TSavedColumn*> of;
    for (const TSavedColumn& s : saved) {
        const int c = ColumnOfField(s.Field);
        if (c < 0 || std::find(columns.begin(), columns.end(), c) != columns.end()) continue;
        columns.push_back(c);
        of.push_back(&s);
    }
    if (columns.empty()) return false;
    QHeaderView* header = view_->horizontalHeader();
    // The places the saved fields hold take them in the saved order; a column added since keeps its place.
    std::vector<int> order;
    for (int at = 0, next = 0; at < header->count(); ++at) {
        const int c = header->logicalIndex(at);
        order.push_back(std::find(columns.begin(), columns.end(), c) != columns.end() ? columns[static_cast<size_t>(next++)] : c);
    }
    for (int at = 0; at < static_cast<int>(order.size()); ++at)
        if (const int from = header->visualIndex(order[static_cast<size_t>(at)]); from != at) header->moveSection(from, at);
    for (size_t i = 0; i < columns.size(); ++i) {
        const int c = columns[i];
        // a column the window hides (its field not Visible: a right, a field permission) stays hidden
        const TField* f = model_->FieldOf(c);
        view_->setColumnHidden(c, of[i]->Hidden || (f && !f->Visible));
        if (of[i]->Width > 0) SetColumnWidth(c, of[i]->Width);
    }
    for (int c = 0; c < ColumnCount(); ++c) {
        footer_->setColumnHidden(c, view_->isColumnHidden(c));
        footer_->setColumnWidth(c, view_->columnWidth(c));
    }
    SyncFrozen();
    return true;
}

#include "moc_DumoGrid.cpp"
