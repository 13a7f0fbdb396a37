#pragma once
// The data grid of every list, document and report window: a table view over a dataset with column titles
// in one or two levels, a footer of sums, counts and texts under the columns, sort marking by title click
// that sorts the dataset, filtering, the record-position text, pick lists and ellipsis buttons in the
// editors, and its column layout kept per window.
#include <QColor>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "ui/DataSetModel.h"

class QTableView;
class QTableWidget;
class TDumoGrid;

enum class TFooterKind { None, Sum, Count, Static };

struct TFooterItem {
    TFooterKind Kind = TFooterKind::None;
    QString Text;                 // the text of a static item
    bool Bold = false;
    Qt::Alignment Alignment = Qt::AlignRight | Qt::AlignVCenter;
};

// Up marks a descending sort, Down an ascending one, as the title arrows show them.
enum class TSortMarker { None, Up, Down };

struct TGridColumn {
    bool TitleButton = false;     // a title click marks the column for sorting
    bool HasButton = false;       // ellipsis button in the editor
    int ButtonWidth = 18;
    int DropDownRows = 0;         // rows of the pick list; 0 = the default
    bool AutoDropDown = false;
    std::function<void(TDumoGrid&, int column)> OnButtonClick;
    // Runs when the pick list is about to drop down (the editor opens), before its items are read.
    std::function<void(TDumoGrid&, int column, bool& handled)> OnEditButtonDown;
    std::vector<TFooterItem> Footers;   // one per footer row
    TSortMarker SortMarker = TSortMarker::None;
};

class TDumoGrid : public QWidget {
    Q_OBJECT
public:
    explicit TDumoGrid(QWidget* parent = nullptr);
    ~TDumoGrid() override;

    void SetDataSet(TDataSet* dataSet);
    TDataSet* DataSet() const;
    TDataSetModel* Model() const { return model_; }
    QTableView* View() const { return view_; }

    // ---- columns (one per field, in field order)
    int ColumnCount() const;
    int ColumnOfField(std::string_view fieldName) const;   // -1 when no column shows it
    std::string FieldNameOf(int column) const;
    TGridColumn& Column(int column);
    TColumnInfo& ColumnInfo(int column);
    bool ColumnVisible(int column) const;
    void SetColumnVisible(int column, bool visible);
    int ColumnWidth(int column) const;
    void SetColumnWidth(int column, int width);
    // Changes between the two calls are shown once, at the end.
    void BeginColumnsUpdate();
    void EndColumnsUpdate();
    void SetAutoFit(bool on);
    bool AutoFit() const { return autoFit_; }
    // The first count columns stay in place while the others scroll sideways (0: none).
    void SetFrozenColumns(int count);
    int FrozenColumns() const { return frozenCount_; }
    QTableView* FrozenView() const { return frozen_; }

    // ---- sorting
    bool AutoSortMarking = false;
    bool MultiSortMarking = false;   // Ctrl + click adds a column to the marks
    bool SortLocal = false;          // the marks sort the dataset itself (client index "index1")
    std::vector<int> SortMarkedColumns() const;   // in marking order
    void SetSortMarker(int column, TSortMarker marker, bool keepOthers = false);
    // Rebuilds the dataset's index "index1" from the marks (descending for Up, case-blind otherwise).
    void SortDataSet(TDataSet& dataSet);
    // Called after the marks changed by a title click (after the local sort).
    std::function<void(TDumoGrid&)> OnSortMarkingChanged;

    // ---- footer
    void SetFooterRowCount(int rows);
    int FooterRowCount() const { return footerRows_; }
    void SetFooterColor(const QColor& color);
    TFooterItem& Footer(int column, int row);   // the row is made when missing
    void SetFooterText(int column, int row, const QString& text, bool bold = false);
    QString FooterText(int column, int row) const;   // as shown
    void UpdateFooters();

    // ---- filter, status, paint hooks
    void SetFilterText(const std::string& filter);   // "" removes the filter
    QString StatusText() const;                      // "第3行，共120行"
    void SetEvenRowColor(const QColor& color);
    void SetCellColorHook(std::function<QColor(int row, int column)> hook);
    void SetCellTextColorHook(std::function<QColor(int row, int column)> hook);

    // ---- layout of the columns, kept under the window's name in the layout store
    void SaveLayout(const std::string& window) const;
    // The widths, the order and the hidden columns saved; a column the window hides (its field not Visible: a
    // right, a field permission) stays hidden whatever the layout, which another user of the computer may have
    // saved.
    bool RestoreLayout(const std::string& window);

    void ClickTitle(int column, bool add);   // what a title click does

    // ---- new rows by hand: Down on the last row (or in an empty grid), Insert, typing into an empty grid and a
    // double click below the rows begin a new row, while the grid is editable (its view has edit triggers)
    bool AllowAppend = false;
    bool BeginNewRow(bool atEnd);   // false when the grid takes no new row now

    // The cell being typed (or its pick list chosen) written into its record and closed, as leaving the cell would:
    // a toolbar button takes no focus, so its action would post the record without what the open cell holds.
    void CommitTyping();

signals:
    void statusTextChanged(const QString& text);
    void titleClicked(int column);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Shows no dataset, telling nobody outside the grid (the window may be half destroyed).
    void DetachQuietly();
    void SyncColumns();
    void SyncFrozen();
    // The view's current row follows the dataset's (the new record while one is entered).
    void FollowDataSetRow();
    // The row's first column, as the columns stand on the screen, that takes typing; else its first shown column;
    // -1 when none is shown.
    int EntryColumn(int row) const;
    void SyncFooterGeometry();
    void SyncFooterOrder();
    void ShowStatus();
    QString FooterValue(int column, const TFooterItem& item) const;

    QTableView* view_;
    QTableWidget* footer_;
    TDataSetModel* model_;
    std::vector<TGridColumn> columns_;
    std::vector<int> sortOrder_;   // marked columns in marking order
    QTableView* frozen_ = nullptr;
    int frozenCount_ = 0;
    int footerRows_ = 0;
    int updating_ = 0;
    bool following_ = false;
    bool autoFit_ = false;
};
