/*
 * Lists the newest purchase orders in a read-only grid so that a bill header can take one order's
 * code. The constructor lays out the grid and the OK and cancel buttons, then loads the rows at
 * once. OK and a double-click both go through btnOKClick, which accepts only when rows exist.
 * PickPurchaseOrder runs the dialog modally and reads the code from the data set's current row.
 * AddOrderButton puts a "..." button beside an order-number box and runs the given pick when it is
 * clicked.
 */
#include "stock/frmSelPurchaseOrder.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>
#include <tuple>

#include "masterdata/ActionGuard.h"
#include "dal/DalWeb.h"
#include "masterdata/GridColumns.h"
#include "ui/GridHelpers.h"
#include "ui/MdiForms.h"

TfrmSelPurchaseOrder::TfrmSelPurchaseOrder(QWidget* parent) : QDialog(parent)
{
    setWindowTitle("选择采购订单");
    auto* layout = new QVBoxLayout(this);
    DBGridEh1 = new TDumoGrid(this);
    DBGridEh1->View()->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGridEh1->View()->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(DBGridEh1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* ok = new QPushButton("确定", this);
    auto* cancel = new QPushButton("取消", this);
    ok->setDefault(true);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, [this] { btnOKClick(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(DBGridEh1->View(), &QTableView::doubleClicked, this, [this] { btnOKClick(); });
    // The rows load in the constructor, so each PickPurchaseOrder call builds a new dialog and
    // queries again.
    SelectOrders();
    resize(560, 420);
}

TfrmSelPurchaseOrder::~TfrmSelPurchaseOrder() = default;

void TfrmSelPurchaseOrder::SelectOrders()
{
    // At most 1000 rows, newest DDate first. The inner join leaves out any order whose VendorId
    // has no Vendor row.
    ClientDataSet1.SetData(DalSelectSql(
        "select top 1000 a.VendorId, b.CVenName, PurOrderId, CCode, DDate, CUserName, INum, iMoney  from PurOrder a  "
        "inner join Vendor b on a.VendorId = b.VendorId  order by DDate desc"));
    DBGridEh1->SetDataSet(&ClientDataSet1);
    EnableGridSorting(*DBGridEh1, true);
    EnableTitleButtons(*DBGridEh1);
    // The grid still holds VendorId, PurOrderId and CUserName, but only the listed columns are
    // shown.
    ShowOnlyColumns(*DBGridEh1, {{"CVenName", "供应商名称", 165},
                                 {"CCode", "订单号", 96},
                                 {"DDate", "日期", 81},
                                 {"INum", "数量", 71},
                                 {"IMoney", "金额", 68}});
}

void TfrmSelPurchaseOrder::btnOKClick()
{
    // An inactive or empty data set keeps the dialog open, so OK or a double-click on an empty
    // list does nothing.
    if (ClientDataSet1.Active() && !ClientDataSet1.IsEmpty()) accept();
}

bool PickPurchaseOrder(std::string& code)
{
    TfrmSelPurchaseOrder picker;
    if (detail::ExecModal(&picker) != QDialog::Accepted) return false;
    // The code is read from the data set's current row after the dialog closes, and picker is
    // destroyed on return.
    code = picker.ClientDataSet1.FieldByName("CCode").AsString();
    return true;
}

QPushButton* AddOrderButton(QGridLayout* grid, QLineEdit* orderBox, QWidget* window, std::function<void()> pick)
{
    auto* button = new QPushButton("...", orderBox->parentWidget());
    button->setMaximumWidth(28);
    int row = 0, column = 0, rows = 0, columns = 0;
    // The box's cell and span are read before it is removed, so the new row layout takes exactly
    // its place.
    grid->getItemPosition(grid->indexOf(orderBox), &row, &column, &rows, &columns);
    grid->removeWidget(orderBox);
    auto* order = new QHBoxLayout;
    order->addWidget(orderBox);
    order->addWidget(button);
    grid->addLayout(order, row, column, rows, columns);
    // pick is moved into the lambda, and using window as the context ends the connection when
    // window is destroyed.
    QObject::connect(button, &QPushButton::clicked, window, [pick = std::move(pick)] { RunGuarded(pick); });
    return button;
}
