#pragma once
// "采购入库单": the purchase receipt, the bill window with the purchase kind. What is its own: a goods code
// not yet in the goods list can be added on the spot, the purchase price and the order number.
#include <memory>

#include "billeditor/BillWindow.h"

class QPushButton;
class TfrmPurchaseList;

// A goods code entered on a line bought from a supplier: when the goods list lacks it, the question whether to
// add it and the goods editor; a known code gives the line its name and purchase price. False when the code
// stays unknown.
bool PurchasedGoods(QWidget* parent, TDataSet& lines, const std::string& code);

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

protected:
    void BuildHeaderExtras(QGridLayout* grid, int& nextRow) override;
    void SetControlsEditing(bool editing) override;
    void GoodsCodeValidate(TField& field) override;
    bool PickBill(int& id) override;
    void RunReport(int reportId, int tag) override;

private:
    std::unique_ptr<TfrmPurchaseList> picker_;
};
