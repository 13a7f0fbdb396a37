#include "sales/frmSelSellOrder.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "dal/DalWeb.h"
#include "dal/FuncDb.h"
#include "masterdata/GridColumns.h"
#include "sales/ModalSeam.h"
#include "ui/DumoGrid.h"
#include "ui/GridHelpers.h"

TfrmSelSellOrder::TfrmSelSellOrder(QWidget* parent) : QDialog(parent) {
    setWindowTitle("选择销售订单");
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
    adsMain.AfterScroll = [this](TDataSet& ds) {
        std::string text;
        GetRecordPosText(ds, text);
        StatusBar1->setText(QString::fromStdString(text));
    };
    LoadOrders();
    resize(600, 420);
}

TfrmSelSellOrder::~TfrmSelSellOrder() = default;

void TfrmSelSellOrder::LoadOrders() {
    adsMain.SetData(DalSelectSql(
        "select top 1000 a.CustomerId, b.CCusName, SellOrderId, CCode, DDate, CUserName, INum, iMoney  from SellOrder a  "
        "inner join Customer b on a.CustomerId = b.CustomerId  order by DDate desc"));
    DBGridEh1->SetDataSet(&adsMain);
    EnableGridSorting(*DBGridEh1, true);
    EnableTitleButtons(*DBGridEh1);
    ShowOnlyColumns(*DBGridEh1, {{"CCusName", "客户名称", 165},
                                 {"CCode", "订单号", 96},
                                 {"DDate", "日期", 81},
                                 {"INum", "数量", 71},
                                 {"IMoney", "金额", 68}});
    if (adsMain.AfterScroll) adsMain.AfterScroll(adsMain);
}

void TfrmSelSellOrder::btnOKClick() {
    if (adsMain.Active() && !adsMain.IsEmpty()) accept();
}

bool PickSellOrder(std::string& code) {
    TfrmSelSellOrder picker;
    if (ExecDialog(picker) != QDialog::Accepted) return false;
    code = picker.adsMain.FieldByName("CCode").AsString();
    return true;
}
