#pragma once
// Flagged size cells of a bill grid (short stock, more returned than bought) drawn bold red on yellow. It
// wraps the grid's delegate: editing and every other cell stay as that delegate does them.
#include <QPointer>
#include <QStyledItemDelegate>
#include <functional>
#include <string>

class TDumoGrid;

class TFlaggedCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    // Whether the cell of this goods code, colour and size is flagged (a THasList's Contains).
    using TFlagTest = std::function<bool(const std::string& code, int colorId, int sizeId)>;

    TFlaggedCellDelegate(TFlagTest isFlagged, QAbstractItemDelegate* inner, QObject* parent = nullptr);

    // Wraps the delegate of the grid's views (the frozen one too). Active, when set, says whether the flags
    // show at the moment (the retail sale shows them only while its lines are edited).
    static TFlaggedCellDelegate* Install(TDumoGrid& grid, TFlagTest isFlagged, std::function<bool()> active = {});

    std::function<bool()> Active;

    // A size column ("S_" + size id) whose row's goods code (cinvcode) and colour (ColorID) are flagged.
    bool IsFlagged(const QModelIndex& index) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void destroyEditor(QWidget* editor, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

    QAbstractItemDelegate* Inner() const { return inner_; }

private:
    TFlagTest isFlagged_;
    QPointer<QAbstractItemDelegate> inner_;
};
