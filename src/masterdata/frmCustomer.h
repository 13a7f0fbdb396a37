#pragma once
// "客户资料": the wholesale customers by type or by price policy, edited in "客户资料编辑"; "销售任务" opens the
// target report, "发短信" the SMS window with the customers shown. "客户类型资料" edits the customer types.
#include <QPointer>

#include "masterdata/ListWindow.h"
#include "masterdata/RecordListWindow.h"

class QComboBox;
class QLineEdit;
class QListWidget;
class QSplitter;
class TDumoGrid;

class TfrmCustomer : public TRecordListWindow {
    Q_OBJECT
public:
    explicit TfrmCustomer(QWidget* parent = nullptr);
    QComboBox* cmbCustomerType;
    QListWidget* lbLeft;
    QLineEdit* edtAreaName = nullptr;   // beside the editor's type box: the type's name without its indent
    TDumoGrid* PlanGrid() const { return planGrid_; }
    TDataSet cdsPlan;

    void FillTypeGroups();
    void FillPolicyGroups();
    // The group's customers: a type (and its sub-types) or a price policy; "停用客户" the stopped ones.
    void ShowGroup(int row);
    void SendSms();
    void OpenTaskReport();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void LoadPlans();
    QSplitter* split_;
    TDumoGrid* planGrid_;
    int group_ = 0;   // the chosen group's object
};

class TfrmArea : public TListWindow {
    Q_OBJECT
public:
    explicit TfrmArea(QWidget* parent = nullptr);
};

// The price policies of customers, by key, as the editor and the group pane show them.
const std::vector<std::pair<std::string, std::string>>& CustomerPricePolicies();
