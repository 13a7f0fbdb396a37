#pragma once
// "选择销售订单": the newest 1000 wholesale sales orders of all customers, for the order number of a sale or a
// return (and of the reports that report on one order).
#include <QDialog>
#include <string>

#include "core/DataSet.h"

class QLabel;
class TDumoGrid;

class TfrmSelSellOrder : public QDialog {
    Q_OBJECT
public:
    explicit TfrmSelSellOrder(QWidget* parent = nullptr);
    ~TfrmSelSellOrder() override;
    void LoadOrders();
    // "确定": OK only when the list has rows.
    void btnOKClick();

    TDataSet adsMain;
    TDumoGrid* DBGridEh1;
    QLabel* StatusBar1;
};

// On OK the chosen order's code and true; the code is left as it was otherwise.
bool PickSellOrder(std::string& code);
