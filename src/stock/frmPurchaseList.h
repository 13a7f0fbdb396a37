#pragma once
// "打开单据": the open-document picker of the purchase receipts. It is made once by its editor and only hidden
// between openings, so the criteria and the last result stay.
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>

#include "core/DataSet.h"
#include "ui/DumoGrid.h"

class TfrmPurchaseList : public QDialog {
    Q_OBJECT
public:
    explicit TfrmPurchaseList(QWidget* parent = nullptr);
    ~TfrmPurchaseList() override;
    QDateEdit *dtpBegin, *dtpEnd;
    QComboBox *cmbStore, *cmbVendor;
    QLineEdit* edtCCode;
    TDumoGrid* DBGridEh1;
    QLabel* lblStatus;
    TDataSet ClientDataSet1;
    void btnQueryClick();
    void btnExportClick();
    bool GetSelected(int& id);
};
