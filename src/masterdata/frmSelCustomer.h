#pragma once
// "选择客户": the open customers, narrowed by customer type or by price policy, for every window with a
// customer box.
#include <QDialog>
#include <string>

#include "dal/DalCustomer.h"
#include "core/DataSet.h"

class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class TDumoGrid;

class TfrmSelCustomer : public QDialog {
    Q_OBJECT
public:
    explicit TfrmSelCustomer(QWidget* parent = nullptr);
    ~TfrmSelCustomer() override;

    QComboBox* cmbCustomerType = nullptr;   // 0 by customer type, 1 by price policy
    QListWidget* lbLeft = nullptr;          // groups; each item's number in Qt::UserRole
    TDumoGrid* dbgCustomer = nullptr;
    QLabel* Label1 = nullptr;
    QPushButton* Button1 = nullptr;         // "确定"
    QPushButton* Button2 = nullptr;         // "退出"
    TDataSet ClientDataSet1;                // the customer id first

    // The group list of the chosen grouping; the customer rows stay as they are.
    void cmbCustomerTypeChange();
    // The customers of the clicked group; a failed query keeps the rows shown.
    void lbLeftClick();
    // OK only on a row whose customer id is not 0.
    void Button1Click();
    // The customers of a group as the grid shows them.
    void SelectGroup(int groupValue, int groupKind);

private:
    TDalCustomer dalCustomer_;
};

// Modal customer picker. On OK customerId := the chosen customer's id and true; otherwise false and customerId
// unchanged.
bool PickCustomer(int& customerId);
