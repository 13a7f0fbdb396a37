#pragma once
// "采购入库单": the purchase receipt, the bill window with the purchase kind. What is its own: a goods code
// not yet in the goods list can be added on the spot, the purchase price and the order number.
#include <memory>

#include "billeditor/BillWindow.h"

class QPushButton;
class TfrmPurchaseList;

class TfrmPurchase : public TBillWindow {
    Q_OBJECT
public:
    explicit TfrmPurchase(QWidget* parent = nullptr);
    ~TfrmPurchase() override;

    QComboBox *dbcmbVendor = nullptr, *cbcmbStore = nullptr;
    QLineEdit* dbedtOrderCode = nullptr;
    QPushButton* btnOpenOrder = nullptr;

    void btnOpenOrderClick();
    std::string PrintVariables() override;
    void FillPrintJob(TDalFrxReport& job) override;

protected:
    void BuildHeaderExtras(QGridLayout* grid, int& nextRow) override;
    void SetControlsEditing(bool editing) override;
    bool PickBill(int& id) override;
    void RunReport(int reportId, int tag) override;

private:
    std::unique_ptr<TfrmPurchaseList> picker_;
};
