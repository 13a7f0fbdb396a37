#pragma once
// "采购订单" and "销售订单": goods ordered from a supplier or by a wholesale customer, as a size matrix on the
// stock bill window. They belong to no store (the stock row shows all stores), post nothing and are never
// audited; an order exported by the allocation is read-only unless option 11 is on.
#include "documents/OrderDocKinds.h"
#include "stock/frmStockBill.h"
#include "stock/frmStockBillList.h"

class QPushButton;

const TBillListKind& PurOrderListKind();
const TBillListKind& SellOrderListKind();

class TfrmPurOrder : public TfrmStockBill {
    Q_OBJECT
public:
    explicit TfrmPurOrder(QWidget* parent = nullptr);
    QComboBox* dbcmbVendor = nullptr;
    // "订单分配": the allocation of the order shown over the stores.
    QAction* acAllot = nullptr;
    void acAllotExecute();
    std::string GridPrintFooter() override;

protected:
    void SetControlsEditing(bool editing) override;
};

class TfrmSellOrder : public TfrmStockBill {
    Q_OBJECT
public:
    explicit TfrmSellOrder(QWidget* parent = nullptr);
    QComboBox* dbcmbCustomer = nullptr;
    QPushButton* btnOpenCustomer = nullptr;
    void btnOpenCustomerClick();
    std::string GridPrintFooter() override;

protected:
    void BuildHeaderExtras(QGridLayout* grid, int& nextRow) override;
    void SetControlsEditing(bool editing) override;
    // The goods' prices for the header's customer; a code the goods list lacks is refused without a word.
};
