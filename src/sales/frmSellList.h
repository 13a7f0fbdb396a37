#pragma once
// "打开单据": the sale bills of a period, for the sale window's 打开. Each sale window keeps its own, so the
// filters and the last result stay between uses.
#include <QDialog>

#include <string>

#include "core/DataSet.h"
#include "core/DateTime.h"

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QStyledItemDelegate;
class TDumoGrid;

class TfrmSellList : public QDialog {
    Q_OBJECT
public:
    explicit TfrmSellList(QWidget* parent = nullptr);
    // False when the result is closed or empty; else the SellId of the current row.
    bool GetSelected(int& id);
    void btnQueryClick();
    // The customer picker; the picked customer is selected when the list has it.
    void btnOpenCustomerClick();

    QDateEdit* dtpBegin;
    QDateEdit* dtpEnd;
    QComboBox* cmbStore;
    QLineEdit* edtCCode;
    QComboBox* cmbCustomer;
    QPushButton* btnOpenCustomer;
    QPushButton* btnQuery;
    QPushButton* btnExport;
    QPushButton* btnOK;
    TDumoGrid* grid;
    QLabel* status;
    TDataSet ClientDataSet1;

protected:
    // The list of another kind of sale bill (the returns') through the same dialog.
    virtual void SelectBills(int storeId, int customerId, TDateTime begin, TDateTime end, const std::string& code,
                             TDataPacket& data);
    virtual std::string KeyField() const { return "SellId"; }

private:
    QStyledItemDelegate* centred_;
};
