#pragma once
// The reports on the wholesale customers' shops: the report window with a radio group choosing the kind of
// result (its tab bar hidden), the customer box and its picker enabled only for the kinds that take a
// customer, the customers shown by name, and the sales analysis's own queries.
#include "reports/frmReport.h"

class QButtonGroup;
class QPushButton;

class TfrmCusReport : public TfrmReport {
    Q_OBJECT
public:
    explicit TfrmCusReport(const TReportDef& reportDef, QWidget* parent = nullptr);

    TCriteriaValues Values() const override;
    void QueryTab(int tab) override;
    void SetKind(int kind);          // a click on the radio group
    int Kind() const { return CurrentTab(); }
    bool CustomerEnabled() const;

protected:
    void Shape(int tab, TDataSet& lines, TDataSet& sizes) override;

private:
    void ShowCustomerNames(int tab);
    void HideOtherBlock(int tab);
    QButtonGroup* kinds_ = nullptr;
    QPushButton* pickCustomer_ = nullptr;
};
