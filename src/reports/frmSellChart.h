#pragma once
// The daily and monthly sales charts: five tabs (per day, per month, per store, per size, per colour), each
// with its data table and its charts, queried when the window opens and whenever the tab changes.
#include <QPointer>
#include <array>
#include <memory>

#include "core/DataSet.h"
#include "ui/DumoForm.h"

class QChart;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QTabWidget;
class TDumoGrid;

class TfrmSellReportForDay : public TDumoForm {
    Q_OBJECT
public:
    explicit TfrmSellReportForDay(QWidget* parent = nullptr);
    ~TfrmSellReportForDay() override;

    static constexpr int kTabs = 5;
    void QueryTab(int tab);
    void ShowTab(int tab);
    int CurrentTab() const;
    void SetDates(TDateTime begin, TDateTime end);
    TDataSet& Data(int tab) { return data_[static_cast<size_t>(tab)]; }
    TDumoGrid* Grid(int tab) const { return grids_[static_cast<size_t>(tab)]; }   // the tab's "数据表"
    // The tab's charts: bar tabs have the money chart (0) and the quantity chart (1), pie tabs one.
    QChart* Chart(int tab, int which) const;
    QWidget* ChartPage(int tab) const;
    void ShowCharts(int tab);   // the tab's "图形分析" page
    void acExportExecute();
    void ExportDatExecute();    // "导出为DAT格式": the table of the active tab

private:
    void BuildCriteria(QWidget* panel);
    void DrawBars(int tab);
    void DrawPie(int tab);

    QComboBox *store_ = nullptr, *brand_ = nullptr, *season_ = nullptr, *category_ = nullptr;
    QLineEdit* categoryText_ = nullptr;
    QDateEdit *begin_ = nullptr, *end_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    std::array<TDataSet, kTabs> data_;
    std::array<TDumoGrid*, kTabs> grids_{};
    std::array<std::array<QChart*, 2>, kTabs> charts_{};
    std::array<QWidget*, kTabs> chartPages_{};
    std::array<QTabWidget*, kTabs> pages_{};
    bool querying_ = false;
};

// Right 139, then the window (at most one).
TfrmSellReportForDay* ShowSellChart();
