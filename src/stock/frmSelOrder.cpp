/*
 * A modal order picker shared by purchase and sale orders. A TOrderPickKind supplies the caption,
 * the party column and a Select callback. The dialog loads its rows once in the constructor, shows
 * a fixed set of columns, and accepts only when there is a row. PickPurchaseOrder runs it and
 * reads the current row's CCode, and AddOrderButton places a "..." button beside an order box in a
 * grid layout.
 */
#include "stock/frmSelOrder.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "dal/DalOrders.h"
#include "dal/FuncDb.h"
#include "masterdata/ActionGuard.h"
#include "masterdata/GridColumns.h"
#include "ui/GridHelpers.h"
#include "ui/MdiForms.h"

const TOrderPickKind& PurchaseOrderPick()
{
    // The kind is built once, but its Select runs each time a picker loads, so each dialog shows
    // freshly fetched orders.
    static const TOrderPickKind kind{"选择采购订单", "CVenName", "供应商名称", [] {
                                         TDataPacket data;
                                         TDalPurOrder().SelectRecent(data);
                                         return data;
                                     }};
    return kind;
}

const TOrderPickKind& SellOrderPick()
{
    static const TOrderPickKind kind{"选择销售订单", "CCusName", "客户名称", [] {
                                         TDataPacket data;
                                         TDalSellOrder().SelectRecent(data);
                                         return data;
                                     }};
    return kind;
}

TfrmSelOrder::TfrmSelOrder(const TOrderPickKind& kind, QWidget* parent) : QDialog(parent), kind_(kind)
{
    setWindowTitle(QString::fromStdString(kind_.Caption));
    auto* layout = new QVBoxLayout(this);
    DBGridEh1 = new TDumoGrid(this);
    DBGridEh1->View()->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGridEh1->View()->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(DBGridEh1, 1);
    StatusBar1 = new QLabel(this);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(StatusBar1, 1);
    auto* ok = new QPushButton("确定", this);
    auto* cancel = new QPushButton("取消", this);
    ok->setDefault(true);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, [this] { btnOKClick(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(DBGridEh1->View(), &QTableView::doubleClicked, this, [this] { btnOKClick(); });
    // Set before LoadOrders so that the first load can call it; after that it updates the status
    // text on every row move.
    adsMain.AfterScroll = [this](TDataSet& ds) {
        std::string text;
        GetRecordPosText(ds, text);
        StatusBar1->setText(QString::fromStdString(text));
    };
    LoadOrders();
    resize(600, 420);
}

TfrmSelOrder::~TfrmSelOrder() = default;

void TfrmSelOrder::LoadOrders()
{
    adsMain.SetData(kind_.Select());
    DBGridEh1->SetDataSet(&adsMain);
    EnableGridSorting(*DBGridEh1, true);
    EnableTitleButtons(*DBGridEh1);
    // Only these five columns stay visible. The first is the kind's party column, for example
    // CVenName with 供应商名称 for purchase orders.
    ShowOnlyColumns(*DBGridEh1, {{kind_.PartyField, kind_.PartyCaption, 165},
                                 {"CCode", "订单号", 96},
                                 {"DDate", "日期", 81},
                                 {"INum", "数量", 71},
                                 {"IMoney", "金额", 68}});
    WidenColumnsToValues(*DBGridEh1, {"CCode", "DDate"});
    // Called once by hand so the status shows the starting row's position.
    if (adsMain.AfterScroll) adsMain.AfterScroll(adsMain);
}

void TfrmSelOrder::btnOKClick()
{
    // An empty or inactive set never accepts, so after Accepted SelectedCode reads an existing
    // row. A double-click also goes through this check.
    if (adsMain.Active() && !adsMain.IsEmpty()) accept();
}

std::string TfrmSelOrder::SelectedCode() { return adsMain.FieldByName("CCode").AsString(); }

bool PickPurchaseOrder(std::string& code)
{
    // A new dialog on the stack for each call, so the orders are loaded anew every time.
    TfrmSelOrder picker(PurchaseOrderPick());
    if (detail::ExecModal(&picker) != QDialog::Accepted) return false;
    code = picker.SelectedCode();
    return true;
}

QPushButton* AddOrderButton(QGridLayout* grid, QLineEdit* orderBox, QWidget* window, std::function<void()> pick)
{
    // Parented like the box so that both sit in the same widget.
    auto* button = new QPushButton("...", orderBox->parentWidget());
    button->setMaximumWidth(28);
    int row = 0, column = 0, rows = 0, columns = 0;
    // The box's cell and span are read before it is removed, and the new row layout goes back into
    // exactly that place.
    grid->getItemPosition(grid->indexOf(orderBox), &row, &column, &rows, &columns);
    grid->removeWidget(orderBox);
    auto* order = new QHBoxLayout;
    order->addWidget(orderBox);
    order->addWidget(button);
    grid->addLayout(order, row, column, rows, columns);
    // The connection's context is window, so it ends when window is destroyed.
    QObject::connect(button, &QPushButton::clicked, window, [pick = std::move(pick)] { RunGuarded(pick); });
    return button;
}

#include "moc_frmSelOrder.cpp"
