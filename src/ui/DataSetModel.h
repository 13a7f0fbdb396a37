#pragma once
// A table model over a dataset: one column per field, one row per visible row. It follows the dataset as an
// observer, and edits go through the dataset (edit, set, post), so the dataset's handlers and checks run.
#include <QAbstractTableModel>
#include <QColor>
#include <QStringList>
#include <functional>
#include <string>
#include <vector>

#include "core/DataSet.h"
#include "core/DataSetRowId.h"

// What a column shows besides its field.
struct TColumnInfo {
    QString Title;            // "" = the field's display label; "a|b" a two-level title
    bool ReadOnly = false;
    QColor Color;             // background of the whole column; invalid = none
    QStringList PickList;     // texts offered in the editor
    QStringList KeyList;      // stored values for the pick texts, same order; empty = the texts are stored
};

class TDataSetModel : public QAbstractTableModel, public IDataSetObserver {
    Q_OBJECT
public:
    explicit TDataSetModel(QObject* parent = nullptr);
    ~TDataSetModel() override;

    void SetDataSet(TDataSet* dataSet);
    TDataSet* DataSet() const { return dataSet_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    TField* FieldOf(int column) const;
    int ColumnOfField(std::string_view fieldName) const;   // without regard to case; -1 when none
    TColumnInfo& Column(int column);
    const TColumnInfo& Column(int column) const;
    // What the grid shows in a cell: pick texts of keys, else the field's text hook (OnGetText) run on that row,
    // else formats; the pending edit of the current row.
    QString DisplayText(int row, int column) const;
    // A value as the column shows it (pick texts of keys, number and date formats), without the text hook.
    QString ValueText(int column, const Value& value) const;
    QString TitleOf(int column) const;    // the lowest level of a grouped title

    QColor EvenRowColor;                                  // striped rows when valid (rows counted from 1)
    std::function<QColor(int row, int column)> CellColor; // per-cell background; invalid = default
    std::function<QColor(int row, int column)> CellTextColor; // per-cell text colour; invalid = default

    void DataSetChanged(TDataSet&) override;
    void RecordChanged(TDataSet&, int recNo) override;
    void Scrolled(TDataSet&) override;
    void DataSetDestroyed(TDataSet&) override;

    // The row of a new record not yet posted (shown where it will be placed); -1 when none.
    int PendingRow() const;
    Value CellValue(int row, int column) const;   // the value shown in the row (in the grid's order)
    // The record shown in a row, as an identity that follows it wherever the dataset moves it; the row it
    // stands in now (-1 when it is gone).
    TRowId RowIdOf(int row) const;
    int RowOfId(TRowId id) const;
    // A typed cell written into the record it was typed in, wherever that record stands now; false (nothing
    // written) when the record is gone or the cell takes no typing.
    bool SetRecordData(TRowId id, int column, const QVariant& value, int role = Qt::EditRole);

signals:
    void currentRowChanged(int row);
    void dataSetReset();
    void rowsRefreshed();   // values or the number of rows changed, the fields did not
    // The dataset shown is being destroyed (the model no longer points at it): the owner detaches now, with
    // its own signals blocked, since the dataset usually dies in the destructor of the window that showed it.
    void dataSetDestroyed();

private:
    int StoredRow(int row) const;   // the dataset row behind a model row; -1 for the pending one
    bool InEditBuffer(int row) const;   // the row shows the edit buffer: the one entered or edited
    void Rebuild();
    void Refresh();
    std::vector<std::string> FieldNames() const;

    TDataSet* dataSet_ = nullptr;
    std::vector<TColumnInfo> columns_;
    int fieldCount_ = 0;
    int rows_ = 0;
    std::vector<std::string> names_;
};

// The background of derived columns that are not typed in.
inline const QColor kInfoColor{0xFF, 0xFF, 0xE1};
