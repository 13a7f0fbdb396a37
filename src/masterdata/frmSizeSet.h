#pragma once
// "尺码系列设置": the size series as a grid, one row per series and one column per size position; "尺码排序"
// edits the sizes' order and names. Saving writes the whole size table; closing reloads the size cache.
#include <QDialog>

#include "core/DataSet.h"
#include "ui/DumoForm.h"

class QLabel;
class QToolBar;
class TDumoGrid;

class TfrmSizeSet : public TDumoForm {
    Q_OBJECT
public:
    explicit TfrmSizeSet(QWidget* parent = nullptr);
    ~TfrmSizeSet() override;
    TDataSet cds;
    TDumoGrid* grid;
    QToolBar* toolbar;
    QLabel* lblColumn;   // "列：" and the column the cursor is in

    void LoadGrid();     // from the size cache
    void AddSeries();
    void DeleteSeries();
    void Save();
    void SortSizes();
    bool HasUnsavedChanges();

protected:
    void closeEvent(QCloseEvent* event) override;
};

class TfrmSize : public QDialog {
    Q_OBJECT
public:
    explicit TfrmSize(QWidget* parent = nullptr);
    ~TfrmSize() override;
    TDumoGrid* grid;
    void Save();
};
