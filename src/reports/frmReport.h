#pragma once
// The report window: a criteria panel, one tab per result, a status bar, and the actions query, print and
// export, all laid out from the report's description.
#include <QPointer>
#include <map>
#include <memory>
#include <vector>

#include "ui/DumoForm.h"
#include "reports/ReportDef.h"

class QAction;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QHBoxLayout;
class QLineEdit;
class QMenu;
class QButtonGroup;
class QProgressBar;
class QPushButton;
class QTabWidget;
class TDumoGrid;

class TfrmReport : public TDumoForm {
    Q_OBJECT
public:
    explicit TfrmReport(const TReportDef& reportDef, QWidget* parent = nullptr);
    ~TfrmReport() override;

    const TReportDef& Def;

    virtual TCriteriaValues Values() const;
    // Criteria set from outside (a drill-down); lists take the row whose id is given.
    void SetCode(const std::string& code);
    void SetColor(int colorId);
    void SetDates(TDateTime begin, TDateTime end);
    void SetListValue(TCriterion kind, int id);
    void SetText(TCriterion kind, const std::string& text);   // a text box or an editable list

    void acQueryExecute();          // the current tab
    virtual void QueryTab(int tab);
    void RowAction(int item);       // an item of the current tab's row menu on its current row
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
    QString AuditedText() const;   // the sales reports' note on unaudited bills
    bool PrintAllowed() const;
    bool ExportAllowed() const;
    bool DrillAllowed() const { return drillAllowed_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void Progress(const char* text);
    void LetGoOfRows(TDataSet& ds);
    // The summary tab's dataset, built from its dictionary the first time.
    void EnsureSummary(int tab);
    // Line and size rows into a summary tab.
    virtual void Shape(int tab, TDataSet& lines, TDataSet& sizes);
    void QuerySummary(int tab, const TReportTab& call);
    bool Checked(TCriterion kind) const;
    // A summary tab grouped by goods code, or back to plain rows.
    void GroupSummary(int tab, bool on);
    QString CriterionText(TCriterion kind) const;
    QHBoxLayout* buttons_ = nullptr;
    QMenu* exportMenu_ = nullptr;
    QAction* acExport_ = nullptr;
    QAction* acExportV_ = nullptr;

private:
    void BuildCriteria();
    void FillList(QComboBox* combo, const TCriterionDef& def);
    void BuildTabs();
    void ApplyClerkRestriction();
    void QueryList(int tab);
    void QueryDetail(int tab);
    void QueryStoreMatrix(int tab);
    void QueryPartyMatrix(int tab);
    void ApplyColumns(int tab);
    void UpdateStatus();
    void TabChanged();
    void OpenLedgerOfRow(int tab);

    std::map<TCriterion, QWidget*> controls_;
    QPushButton* pickCustomer_ = nullptr;   // follows the customer list's enabled state
    QCheckBox* includeCash_ = nullptr;
    std::map<TCriterion, QCheckBox*> checks_;
    QButtonGroup* sumType_ = nullptr;
    QTabWidget* pages_ = nullptr;
    std::vector<TDumoGrid*> grids_;
    std::vector<std::unique_ptr<TDataSet>> data_;
    std::vector<bool> built_;
    QLabel* status_[3] = {nullptr, nullptr, nullptr};
    QProgressBar* progress_ = nullptr;
    QAction* acQuery_ = nullptr;
    QAction* acPrint_ = nullptr;
    bool drillAllowed_ = true;
};

// Opens the report window of a class at most once (brought to the front when open).
TfrmReport* ShowReport(const std::string& className);
// The report window of a class that is open, or nullptr.
TfrmReport* OpenReport(const std::string& className);
// The stock ledger of one goods code and colour in a store (0 all) up to a day, queried at once.
void OpenStockLedger(const std::string& code, int colorId, int storeId, TDateTime end);
