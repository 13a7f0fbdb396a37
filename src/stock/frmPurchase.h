#pragma once
// "采购入库单": the purchase receipt, the first document on the stock document editor.
#include "frmStockBill.h"

class TfrmPurchase : public TfrmStockBill {
    Q_OBJECT
public:
    explicit TfrmPurchase(QWidget* parent = nullptr);
};
