/*
 * A modal dialog lists up to 1000 sales, newest first, made to the customers named on any sales
 * order with the given code, each row carrying a tick box in column 0. PickSaleCodes builds the
 * dialog and pre-ticks the codes already in a comma list through Tick. It then runs the dialog,
 * and on acceptance it replaces that list with the ticked sale codes read back through Ticked.
 * Ticking a box tints its whole row.
 */
#include "reports/frmSelSellCode.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <strings.h>

#include "core/DataSet.h"
#include "dal/DalWeb.h"
#include "domain/Utils.h"

namespace {

const QColor kTicked(0xDA, 0xDE, 0xEB);

}  // namespace

TfrmSelSellCode::TfrmSelSellCode(const std::string& orderCode, QWidget* parent) : QDialog(parent)
{
    setObjectName("frmSelSellCode");
    setWindowTitle("选择销售单");
    auto* layout = new QVBoxLayout(this);
    table_ = new QTableWidget(this);
    table_->setColumnCount(7);
    table_->setHorizontalHeaderLabels({"选择", "日期", "销售单号", "操作员", "数量", "金额", "客户名称"});
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    layout->addWidget(table_, 1);
    TDataSet ds;
    // The order code is bound as @p1 and only selects customers, so the rows are those customers'
    // sales, not the order itself.
    ds.SetData(DalSelectSql("select top 1000 b.CCusName, CCode, DDate, CUserName, INum, iMoney  from Sell a  inner join "
                            "Customer b on a.CustomerId = b.CustomerId  where a.customerid in (select customerid from "
                            "sellorder where ccode=@p1)  order by DDate desc, CCode desc",
                            {{"@p1", orderCode}}));
    // An inactive dataset leaves the table empty, and then the OK button does nothing.
    if (ds.Active())
        for (ds.First(); !ds.Eof(); ds.Next()) {
            const int row = table_->rowCount();
            table_->insertRow(row);
            auto* tick = new QTableWidgetItem;
            tick->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            tick->setCheckState(Qt::Unchecked);
            table_->setItem(row, 0, tick);
            // These fields fill columns 1 to 6 in this order, which puts the sale code in column
            // 2, where Tick and Ticked read it; a missing or null field gives an empty cell.
            const char* fields[] = {"DDate", "CCode", "CUserName", "INum", "iMoney", "CCusName"};
            for (int c = 0; c < 6; ++c) {
                TField* f = ds.FindField(fields[c]);
                table_->setItem(row, c + 1,
                                new QTableWidgetItem(f && !f->IsNull() ? QString::fromStdString(f->DisplayText()) : QString()));
            }
        }
    // The handler is connected after filling, so the initial unchecked items do not trigger it;
    // changes in other columns are ignored.
    connect(table_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (item->column() != 0) return;
        for (int c = 0; c < table_->columnCount(); ++c)
            if (QTableWidgetItem* cell = table_->item(item->row(), c))
                cell->setBackground(item->checkState() == Qt::Checked ? QBrush(kTicked) : QBrush());
    });
    // A double-click accepts with the ticks as they are; it does not tick the clicked row.
    connect(table_, &QTableWidget::cellDoubleClicked, this, [this] { Accept(); });
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* ok = new QPushButton("确定", this);
    auto* cancel = new QPushButton("取消", this);
    row->addWidget(ok);
    row->addWidget(cancel);
    layout->addLayout(row);
    connect(ok, &QPushButton::clicked, this, [this] { Accept(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(640, 420);
}

void TfrmSelSellCode::Tick(const std::string& codes)
{
    // Setting the check state here fires itemChanged, so pre-ticked rows get tinted too.
    for (int r = 0; r < table_->rowCount(); ++r)
        if (IsInCommaList(table_->item(r, 2)->text().toStdString(), codes)) table_->item(r, 0)->setCheckState(Qt::Checked);
}

std::string TfrmSelSellCode::Ticked() const
{
    std::string out;
    for (int r = 0; r < table_->rowCount(); ++r)
        if (table_->item(r, 0)->checkState() == Qt::Checked)
        {
            // Ticking S1 and S3 gives "S1,S3"; ticking nothing gives an empty string.
            if (!out.empty()) out += ',';
            out += table_->item(r, 2)->text().toStdString();
        }
    return out;
}

void TfrmSelSellCode::Accept()
{
    // With no rows the dialog stays open and can only be cancelled.
    if (table_->rowCount() > 0) accept();
}

bool PickSaleCodes(const std::string& orderCode, std::string& codes)
{
    TfrmSelSellCode picker(orderCode, QApplication::activeWindow());
    picker.Tick(codes);
    // On cancel the caller's codes are left as they were.
    if (picker.exec() != QDialog::Accepted) return false;
    codes = picker.Ticked();
    return true;
}

#include "moc_frmSelSellCode.cpp"
