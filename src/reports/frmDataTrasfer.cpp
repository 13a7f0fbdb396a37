/*
 * Month-end closing dialog with a read-only grid of past closings, a date preset from today, and
 * buttons that close up to that date or undo the last closing. Both actions confirm first, call
 * the service, reload the list and refresh the program-wide ClosedMonth. ShowMonthClosing opens
 * the dialog modally for users who hold the month-end right.
 */
#include "reports/frmDataTrasfer.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "core/Errors.h"
#include "dal/DalDataTrasfer.h"
#include "gateway/UserInfo.h"
#include "reports/ClosingRules.h"
#include "ui/DumoApplication.h"
#include "ui/DumoGrid.h"
#include "ui/GridHelpers.h"
#include "ui/Messages.h"
#include "ui/UiUtils.h"
#include "core/Rights.h"

namespace {

// Only the calendar date is kept; any time of day in d is dropped.
QDate ToQDate(TDateTime d)
{
    const DateParts p = DecodeDate(d);
    return QDate(p.year, p.month, p.day);
}

}  // namespace

TfrmDataTrasfer::TfrmDataTrasfer(QWidget* parent) : QDialog(parent)
{
    setObjectName("frmDataTrasfer");
    setWindowTitle("月末结账");
    auto* layout = new QVBoxLayout(this);
    grid_ = new TDumoGrid(this);
    grid_->setObjectName("DBGridEh1");
    grid_->View()->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(grid_, 1);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel("结账截止日期", this));
    date_ = new QDateEdit(this);
    date_->setObjectName("DateTimePicker1");
    date_->setCalendarPopup(true);
    date_->setDisplayFormat(kShortDateFormat);
    SetClosingDate(DefaultClosingDate(Today()));
    row->addWidget(date_);
    row->addStretch(1);
    auto* close = new QPushButton("执行结账", this);
    auto* unclose = new QPushButton("反结账", this);
    auto* quit = new QPushButton("退出", this);
    close->setObjectName("btnClose");
    unclose->setObjectName("btnUnclose");
    row->addWidget(close);
    row->addWidget(unclose);
    row->addWidget(quit);
    layout->addLayout(row);
    connect(close, &QPushButton::clicked, this, [this] { RunGuarded([this] { CloseExecute(); }); });
    connect(unclose, &QPushButton::clicked, this, [this] { RunGuarded([this] { UncloseExecute(); }); });
    connect(quit, &QPushButton::clicked, this, &QDialog::reject);
    resize(520, 380);
    LoadList();
}

TfrmDataTrasfer::~TfrmDataTrasfer() = default;

void TfrmDataTrasfer::SetClosingDate(TDateTime d) { date_->setDate(ToQDate(d)); }

void TfrmDataTrasfer::LoadList()
{
    TDataPacket data;
    TDalDataTrasfer::SelectClosedList(data);
    // The grid lets go of list_ while list_ takes the new packet, and is attached again
    // afterwards.
    grid_->SetDataSet(nullptr);
    list_.SetData(data);
    // Change logging is switched off for the reloaded rows.
    list_.LogChanges = false;
    grid_->SetDataSet(&list_);
    ApplyFieldAttribs(*grid_, {{"cMonth", "结账月份", 133}, {"cMemo", "会计期间", 334}}, false, false);
}

void TfrmDataTrasfer::CloseExecute()
{
    const QDate d = date_->date();
    // The period runs from the last closed month to the chosen date, with today passed along, and
    // it is shown in the confirmation question.
    const TClosingPeriod period =
        ClosingPeriod(TDalDataTrasfer::GetLastClosedMonth(), EncodeDate(d.year(), d.month(), d.day()), Today());
    if (!MsgConfirm(ClosingQuestion(period))) return;
    try {
        TDalDataTrasfer::CloseAccount(period.End);
    } catch (...) {
        // The list and the program's closed month follow the service, whatever it answered.
        ClosedMonth = TDalDataTrasfer::GetLastClosedMonth();
        LoadList();
        // After the refresh, the error is passed on unchanged.
        throw;
    }
    LoadList();
    // Done only when the service's closed month is the one asked for.
    ClosedMonth = TDalDataTrasfer::GetLastClosedMonth();
    // A call that returns normally can still leave another month closed; that case is reported as
    // an error naming the current month.
    if (ClosedMonth != ClosedMonthOf(period.End))
        throw EDumoError("结账没有完成，当前的结账月份是" + ClosedMonth + "！");
    MsgInfo("结账处理完成！");
}

void TfrmDataTrasfer::UncloseExecute()
{
    if (!MsgConfirm("反结账会删除掉最后一次结账的数据！")) return;
    // No date is asked for; the service undoes its last closing.
    TDalDataTrasfer::UnCloseAccount();
    LoadList();
    ClosedMonth = TDalDataTrasfer::GetLastClosedMonth();
    MsgInfo("反结账处理完成！");
}

void ShowMonthClosing()
{
    // Without the month-end right, the dialog is never built.
    if (!CurrentUser.CheckRight(rights::MonthEnd)) return;
    TfrmDataTrasfer dialog(QApplication::activeWindow());
    dialog.exec();
}

#include "moc_frmDataTrasfer.cpp"
