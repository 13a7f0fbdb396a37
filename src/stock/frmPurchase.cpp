#include "frmPurchase.h"

TfrmPurchase::TfrmPurchase(QWidget* parent) : TfrmStockBill(PurchaseDocKind(), parent) {}
