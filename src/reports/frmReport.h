#pragma once
// The report window: a criteria panel, one tab per result, a status bar, and the actions query, print and
// export, all laid out from the report's description.
#include <QPointer>
#include <map>
#include <memory>
#include <vector>

#include "ui/DumoForm.h"
#include "reports/ReportSpec.h"

class QAction;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QButtonGroup;
class QPushButton;
class QTabWidget;
class TDumoGrid;

class TfrmReport : public TDumoForm {
    Q_OBJECT
public:
    explicit TfrmReport(const TReportSpec& reportDef, QWidget* parent = nullptr);
    ~TfrmReport() override;

    const TReportSpec& Def;

    TCriteriaValues Values() const;
    // Criteria set from outside (a drill-down); lists take the row whose id is given.
    void SetCode(const std::string& code);
    void SetColor(int colorId);
    void SetDates(TDateTime begin, TDateTime end);
    void SetListValue(TCriterion kind, int id);

    void acQueryExecute();          // the current tab
    void QueryTab(int tab);
    void acPrintExecute();
    void acExportExecute();
    void acExportVExecute();
    void SummaryDblClick();         // drill down from the current summary row
    void DetailDblClick();          // open the current row's document

    int CurrentTab() const;
    void ShowTab(int tab);
    TDumoGrid* Grid(int tab) const { return grids_.at(static_cast<size_t>(tab)); }
    TDataSet& Data(int tab) const { return *data_.at(static_cast<size_t>(tab)); }
    QString ProgressText() const;
    QString RecordText() const;
    bool PrintAllowed() const;
    bool ExportAllowed() const;
    bool DrillAllowed() const { return drillAllowed_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildCriteria();
    void FillList(QComboBox* combo, const TCriterionDef& def);
    void BuildTabs();
    void ApplyClerkRestriction();
    void Progress(const char* text);
    void QueryList(int tab);
    void QuerySummary(int tab);
    void QueryDetail(int tab);
    void ApplyColumns(int tab);
    void UpdateStatus();
    void TabChanged();

    std::map<TCriterion, QWidget*> controls_;
    QCheckBox* includeCash_ = nullptr;
    QButtonGroup* sumType_ = nullptr;
    QTabWidget* pages_ = nullptr;
    std::vector<TDumoGrid*> grids_;
    std::vector<std::unique_ptr<TDataSet>> data_;
    std::vector<bool> built_;
    QLabel* status_[2] = {nullptr, nullptr};
    QAction* acQuery_ = nullptr;
    QAction* acPrint_ = nullptr;
    QAction* acExport_ = nullptr;
    QAction* acExportV_ = nullptr;
    bool drillAllowed_ = true;
};

// Opens the report window of a class at most once (brought to the front when open).
TfrmReport* ShowReport(const std::string& className);
