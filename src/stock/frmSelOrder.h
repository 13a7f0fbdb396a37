#pragma once
// "选择采购订单" and "选择销售订单": the newest 1000 orders of all suppliers or customers, for the order number of
// a bill header. One window; what differs is in the order kind's description.
#include <QDialog>
#include <functional>
#include <string>

#include "core/DataSet.h"
#include "ui/DumoGrid.h"

class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;

struct TOrderPickKind {
    std::string Caption;
    std::string PartyField, PartyCaption;   // the supplier's or customer's name column
    std::function<TDataPacket()> Select;
};
const TOrderPickKind& PurchaseOrderPick();
const TOrderPickKind& SellOrderPick();

class TfrmSelOrder : public QDialog {
    Q_OBJECT
public:
    explicit TfrmSelOrder(const TOrderPickKind& kind, QWidget* parent = nullptr);
    ~TfrmSelOrder() override;
    TDataSet adsMain;
    TDumoGrid* DBGridEh1;
    QLabel* StatusBar1;
    void LoadOrders();
    // "确定": OK only when the list has rows.
    void btnOKClick();
    std::string SelectedCode();

private:
    const TOrderPickKind& kind_;
};

// On OK the chosen purchase order's code and true; the code is left as it was otherwise.
bool PickPurchaseOrder(std::string& code);

// A "..." button beside the order-number box of a bill header, in the box's place on the grid; a click runs
// pick (guarded).
QPushButton* AddOrderButton(QGridLayout* grid, QLineEdit* orderBox, QWidget* window, std::function<void()> pick);
