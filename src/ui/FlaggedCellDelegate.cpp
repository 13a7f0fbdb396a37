/*
 * Paints the size cells that a caller-supplied test flags in bold red on yellow, and passes every
 * other cell and all editing to the delegate it wraps. Install takes the grid's current delegate
 * as the inner one and sets the wrapper on the main view, and on the frozen view when that view
 * shares the delegate. For each cell, IsFlagged reads the size id from the column's field name and
 * the goods code and colour from sibling columns. It then asks the optional Active switch and the
 * test. Sizing, editors and editor events go to the inner delegate, or to the base class when
 * there is none.
 */
#include "ui/FlaggedCellDelegate.h"

#include <QApplication>
#include <QPainter>
#include <QTableView>

#include "ui/DumoGrid.h"
#include "core/TextUtil.h"
#include "core/SizeColumn.h"

namespace {

// Another column of the same row, as the grid shows it (the pending edit of the current row included).
QString Sibling(const QModelIndex& index, const char* field)
{
    // Only a TDataSetModel can map a field name to a column; any other model gives an empty text,
    // which IsFlagged treats as a missing code or colour.
    const auto* model = qobject_cast<const TDataSetModel*>(index.model());
    if (!model) return {};
    const int column = model->ColumnOfField(field);
    // A field without a column gives an empty string instead of an invalid sibling; EditRole reads
    // the stored value rather than the displayed text.
    return column < 0 ? QString() : index.sibling(index.row(), column).data(Qt::EditRole).toString();
}

}  // namespace

TFlaggedCellDelegate::TFlaggedCellDelegate(TFlagTest isFlagged, QAbstractItemDelegate* inner, QObject* parent)
    : QStyledItemDelegate(parent), isFlagged_(std::move(isFlagged)), inner_(inner)
{
    if (!inner_) return;
    // The view only knows the wrapper, so the inner delegate's editor signals are relayed as the
    // wrapper's own; without this the view would never commit or close those editors.
    connect(inner_, &QAbstractItemDelegate::commitData, this, &QAbstractItemDelegate::commitData);
    connect(inner_, &QAbstractItemDelegate::closeEditor, this, &QAbstractItemDelegate::closeEditor);
    connect(inner_, &QAbstractItemDelegate::sizeHintChanged, this, &QAbstractItemDelegate::sizeHintChanged);
}

TFlaggedCellDelegate* TFlaggedCellDelegate::Install(TDumoGrid& grid, TFlagTest isFlagged, std::function<bool()> active)
{
    // The delegate already in place becomes the inner one, so its painting of unflagged cells and
    // its editors are kept.
    QAbstractItemDelegate* previous = grid.View()->itemDelegate();
    auto* delegate = new TFlaggedCellDelegate(std::move(isFlagged), previous, &grid);
    delegate->Active = std::move(active);
    grid.View()->setItemDelegate(delegate);
    // The frozen view is switched only when it used the same delegate; a frozen view with a
    // delegate of its own keeps it.
    if (QTableView* frozen = grid.FrozenView(); frozen && frozen->itemDelegate() == previous)
        frozen->setItemDelegate(delegate);
    return delegate;
}

bool TFlaggedCellDelegate::IsFlagged(const QModelIndex& index) const
{
    if (!index.isValid() || !isFlagged_) return false;
    const auto* model = qobject_cast<const TDataSetModel*>(index.model());
    if (!model) return false;
    const TField* field = model->FieldOf(index.column());
    const auto sizeColumn = field ? ParseSizeColumn(field->FieldName()) : std::nullopt;
    // Only a plain size column qualifies: a field name that does not parse as a size column, or
    // one that parses with a non-empty Block, is never flagged.
    if (!sizeColumn || !sizeColumn->Block.empty()) return false;
    bool colorOk = false;
    const int sizeId = sizeColumn->SizeId;
    const QString code = Sibling(index, "cinvcode");
    const int colorId = Sibling(index, "ColorID").toInt(&colorOk);
    // A colour that is not a whole number, or an empty goods code, leaves the cell unflagged
    // without calling the test.
    if (!colorOk || code.isEmpty()) return false;
    // Active is asked only after the field checks pass; an unset Active counts as on.
    if (Active && !Active()) return false;
    return isFlagged_(code.toStdString(), colorId, sizeId);
}

void TFlaggedCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (!IsFlagged(index)) {
        if (inner_) inner_->paint(painter, option, index);
        else QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem opt = option;
    // initStyleOption fills the cell's text, alignment and other model data into the copy before
    // the colours and font are overridden.
    initStyleOption(&opt, index);
    opt.backgroundBrush = QBrush(Qt::yellow);
    opt.font.setBold(true);
    opt.palette.setColor(QPalette::Text, Qt::red);
    // HighlightedText is set as well, so a selected flagged cell also draws red.
    opt.palette.setColor(QPalette::HighlightedText, Qt::red);
    // A flagged cell is drawn by the style directly, so the inner delegate's painting does not
    // apply to it.
    QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);
}

QSize TFlaggedCellDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // inner_ is a QPointer, so it reads null both when no delegate was given and after the inner
    // delegate is deleted; the base class then does the work.
    return inner_ ? inner_->sizeHint(option, index) : QStyledItemDelegate::sizeHint(option, index);
}

QWidget* TFlaggedCellDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                            const QModelIndex& index) const
{
    return inner_ ? inner_->createEditor(parent, option, index) : QStyledItemDelegate::createEditor(parent, option, index);
}

void TFlaggedCellDelegate::destroyEditor(QWidget* editor, const QModelIndex& index) const
{
    if (inner_) inner_->destroyEditor(editor, index);
    else QStyledItemDelegate::destroyEditor(editor, index);
}

void TFlaggedCellDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    if (inner_) inner_->setEditorData(editor, index);
    else QStyledItemDelegate::setEditorData(editor, index);
}

void TFlaggedCellDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    if (inner_) inner_->setModelData(editor, model, index);
    else QStyledItemDelegate::setModelData(editor, model, index);
}

void TFlaggedCellDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                                const QModelIndex& index) const
{
    if (inner_) inner_->updateEditorGeometry(editor, option, index);
    else QStyledItemDelegate::updateEditorGeometry(editor, option, index);
}

bool TFlaggedCellDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                       const QModelIndex& index)
{
    return inner_ ? inner_->editorEvent(event, model, option, index)
                  : QStyledItemDelegate::editorEvent(event, model, option, index);
}

#include "moc_FlaggedCellDelegate.cpp"
