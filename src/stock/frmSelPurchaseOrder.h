#pragma once
// "选择采购订单": the newest purchase orders, for the order number of a purchase receipt.
#include <QDialog>
#include <functional>
#include <string>

#include "core/DataSet.h"
#include "ui/DumoGrid.h"

class QGridLayout;
class QLineEdit;
class QPushButton;

class TfrmSelPurchaseOrder : public QDialog {
    Q_OBJECT
public:
    explicit TfrmSelPurchaseOrder(QWidget* parent = nullptr);
    ~TfrmSelPurchaseOrder() override;
    TDataSet ClientDataSet1;
    TDumoGrid* DBGridEh1;
    void SelectOrders();
    // "确定": OK only when the list has rows.
    void btnOKClick();
};

// On OK the chosen order's code and true.
bool PickPurchaseOrder(std::string& code);

// A "..." button beside the order-number box of a bill header, in the box's place on the grid; a click runs
// pick (guarded).
QPushButton* AddOrderButton(QGridLayout* grid, QLineEdit* orderBox, QWidget* window, std::function<void()> pick);
