#pragma once
// "打开单据": the open-document picker of the purchase receipts.
#include "stock/frmStockBillList.h"

const TBillListKind& PurchaseListKind();

class TfrmPurchaseList : public TfrmStockBillList {
    Q_OBJECT
public:
    explicit TfrmPurchaseList(QWidget* parent = nullptr) : TfrmStockBillList(PurchaseListKind(), parent) {}
};
