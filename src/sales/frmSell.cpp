/*
 * The wholesale sale window, built on the retail sale window with the wholesale document kind and
 * a points service for kind "S". The header's account figures and note are moved out of the header
 * grid into a two-tab panel. The receipt action and memo button work only outside editing, while
 * the pickers and card action work only inside it. After a save, the account figures are refreshed
 * from the service, and the window may open the receipt dialog and print a ticket.
 */
#include "sales/frmSell.h"

#include <QAction>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <algorithm>
#include <vector>

#include "dal/CDSHelper.h"
#include "dal/DalGlobals.h"
#include "dal/DalSell.h"
#include "dal/DataHelper.h"
#include "dal/FuncDb.h"
#include "documents/SaleDocKinds.h"
#include "domain/AmountWords.h"
#include "domain/Utils.h"
#include "domain/WholesaleMath.h"
#include "gateway/TextConfig.h"
#include "gateway/UserInfo.h"
#include "ui/DumoApplication.h"
#include "ui/Messages.h"
#include "sales/ModalSeam.h"
#include "documents/SaleRows.h"
#include "sales/frmRecieveSellPifa.h"

// A guarded pointer to the open window, which reads null once the window has been destroyed.
QPointer<TfrmSell> frmSell;

namespace {

using salerows::IntOf;
using salerows::Money;
using salerows::Num;
using salerows::SetMoney;

}  // namespace

TfrmSell::TfrmSell(QWidget* parent)
    : TfrmRcSell(WholesaleSaleDocKind(), std::make_unique<TPointsBillService>(WholesaleSaleDocKind(), "S"), parent) {
    TagPriceLockOption.reset();
    FlagsOnlyWhileEditing = false;
    BuildSale();
    setObjectName("frmSell");
    acRecieve->setText("(&R)收款单");
}

namespace {
// Takes a header field's caption and control out of the grid, at the place they had there.
struct TPlaced {
    QWidget* label;
    QWidget* control;
    int row, column;
};
// The caption is taken to be the widget one column left of the control. In column 0, or with an
// empty cell there, the label is null and only the control is removed. The row and column returned
// are the control's old place in the grid.
TPlaced TakeFromGrid(QGridLayout* grid, QWidget* control) {
    int row = 0, column = 0, rows = 0, columns = 0;
    grid->getItemPosition(grid->indexOf(control), &row, &column, &rows, &columns);
    QLayoutItem* caption = column > 0 ? grid->itemAtPosition(row, column - 1) : nullptr;
    QWidget* label = caption ? caption->widget() : nullptr;
    if (label) grid->removeWidget(label);
    grid->removeWidget(control);
    return {label, control, row, column};
}
QToolButton* ActionButton(QAction* action, QWidget* parent) {
    auto* button = new QToolButton(parent);
    // The button takes its text, enabled state and trigger from the action and shows the text
    // only.
    button->setDefaultAction(action);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return button;
}
}  // namespace

void TfrmSell::BuildHeaderExtras(QGridLayout* grid, int& nextRow) {
    AddCustomerPicker(grid);
    AddOrderAndSeasonPickers(grid);
    // The tabs become a child of the memo's parent, which is the widget holding the header grid.
    QWidget* panel = HeaderControl("cMemo")->parentWidget();
    PageControl2 = new QTabWidget(panel);
    PageControl2->setObjectName("PageControl2");

    // The account's four figures, two by two as they stood in the header, and the buttons under them.
    auto* extra = new QWidget(PageControl2);
    extra->setObjectName("tsExtra");
    auto* extraGrid = new QGridLayout(extra);
    // top and left end up as the smallest row and column among the four controls, the corner of
    // the block they filled.
    int top = -1, left = -1;
    std::vector<TPlaced> account;
    for (const char* field : {"iQK", "IMoney", "IRecieveMoney", "IEndMoney"}) {
        account.push_back(TakeFromGrid(grid, HeaderControl(field)));
        top = top < 0 ? account.back().row : std::min(top, account.back().row);
        left = left < 0 ? account.back().column : std::min(left, account.back().column);
    }
    for (const TPlaced& p : account) {
        // Rows keep their offset from top, and column offsets are halved and doubled so each pair
        // lands at column 0 or 2. With left = 1, a control at column 3 gives (3-1)/2*2 = 2, so its
        // caption goes to column 2 and the control to column 3.
        const int row = p.row - top, column = (p.column - left) / 2 * 2;
        if (p.label) extraGrid->addWidget(p.label, row, column);
        extraGrid->addWidget(p.control, row, column + 1);
    }
    auto* buttons = new QHBoxLayout;
    for (QAction* action : {acRecieve, acVIPCardID, acQueryVipPile}) buttons->addWidget(ActionButton(action, extra));
    buttons->addStretch();
    // Row 2 lies under the two rows of figures, and the buttons span all four columns.
    extraGrid->addLayout(buttons, 2, 0, 1, 4);
    PageControl2->addTab(extra, "附加信息");

    auto* memo = new QWidget(PageControl2);
    memo->setObjectName("tsMemo");
    auto* memoGrid = new QGridLayout(memo);
    const TPlaced note = TakeFromGrid(grid, HeaderControl("cMemo"));
    if (note.label) memoGrid->addWidget(note.label, 0, 0);
    memoGrid->addWidget(note.control, 0, 1);
    btnMemo = new QPushButton("款项说明", memo);
    btnMemo->setToolTip("自动将运费、欠款、本次收款、欠款余额等信息作为备注内容！");
    memoGrid->addWidget(btnMemo, 1, 1, Qt::AlignLeft);
    memoGrid->setRowStretch(2, 1);
    // btnMemoClick throws when no sale is open, and that throw happens inside RunGuarded.
    connect(btnMemo, &QPushButton::clicked, this, [this] { RunGuarded([this] { btnMemoClick(); }); });
    PageControl2->addTab(memo, "备注");

    // Where the account stood, over the rows of the figures and the note.
    grid->addWidget(PageControl2, top, left - 1, std::max(2, nextRow - top), 4);
    PageControl2->setCurrentIndex(0);
}

void TfrmSell::SetControlsEditing(bool editing) {
    TBillWindow::SetControlsEditing(editing);
    btnOpenCustomer->setEnabled(editing);
    btnOpenSellOrder->setEnabled(editing);
    sbtnNewSellSeason->setEnabled(editing);
    // Both the receipt and the memo act on the saved sale, so they are off while the sale is being
    // edited.
    acRecieve->setEnabled(!editing);
    btnMemo->setEnabled(!editing);
    acVIPCardID->setEnabled(editing);
}

void TfrmSell::HeaderNewRecord() {
    TBillWindow::HeaderNewRecord();
    // A new sale starts with no bill type and with ITotalDiscount at 1.0.
    adsMain.FieldByName("BillTypeId").Clear();
    adsMain.FieldByName("ITotalDiscount").SetAsFloat(1.0);
    auto preset = [this](QComboBox* combo, const char* setting, const char* field) {
        const QString name = QString::fromStdString(GetLocalSetting(setting));
        // The stored name is matched against the combo's texts. An empty or unknown name leaves
        // the field unset, and a match stores that item's data as the id.
        const int at = name.isEmpty() ? -1 : combo->findText(name);
        if (at >= 0) adsMain.FieldByName(field).SetAsInteger(combo->itemData(at).toInt());
    };
    preset(dbcmbStore, "DefaultStore_Sell", "StoreID");
    // The customer's change handler reads the opening balance.
    preset(dbcmbCustomer, "DefaultCustomer_Sell", "CustomerID");
}

void TfrmSell::HeaderBeforePost() {
    // An id of 0 is refused for both the customer and the store.
    if (IntOf(adsMain, "CustomerID") == 0) throw EDumoError("客户不能为空，请选择一个客户！");
    if (IntOf(adsMain, "StoreID") == 0) throw EDumoError("发货仓库不能为空，请选择一个仓库！");
    // The names are saved only after both checks pass, and HeaderNewRecord presets them on the
    // next new sale.
    SetLocalSetting("DefaultStore_Sell", dbcmbStore->currentText().toStdString());
    SetLocalSetting("DefaultCustomer_Sell", dbcmbCustomer->currentText().toStdString());
}

void TfrmSell::DetailBeforePost() {
    TBillWindow::DetailBeforePost();
    // If the base check throws, no line colour is remembered.
    RememberLineColor();
}

namespace {
// The figures refreshed after a save and after a receipt; this list holds ITotalMoney where the
// header panel shows IMoney.
const std::vector<std::string> kAccount = {"iQK", "ITotalMoney", "IRecieveMoney", "IEndMoney"};
}  // namespace

void TfrmSell::AfterSaved(int) {
    ShowServiceFigures(kAccount);
    // With auto-popup on, the receipt dialog opens right after the save and before any ticket is
    // printed.
    if (TTextConfig::GetStr("AutoPopupRecieveOnSell") == "1") acRecieveExecute();
    std::string sellPrint;
    DalSimpleValue->GetValue("SellPrint", sellPrint);
    // Printing follows the service's SellPrint value, and only "1" prints.
    if (sellPrint == "1") PrintDefaultTicket();
}

void TfrmSell::acRecieveExecute() {
    // Without an open, saved sale this returns quietly, whereas btnMemoClick and RunReport throw
    // in the same case.
    if (!adsMain.Active() || adsMain.IsEmpty() || IntOf(adsMain, "sellid") == 0) return;
    // WholesaleReceiptDue chooses from the bill's iMoney and ITotalMoney according to the local
    // OnlyRecieveThisBill setting.
    const Currency due = WholesaleReceiptDue(GetLocalSetting("OnlyRecieveThisBill") == "1", Money(adsMain, "iMoney"),
                                             Money(adsMain, "ITotalMoney"));
    TfrmRecieveSellPifa dialog(nullptr, IntOf(adsMain, "sellid"), IntOf(adsMain, "CustomerID"), due.ToDouble());
    TakeReceipt(dialog, dialog.adsRecieve, SaleEndMoney);
    // The account figures are refreshed once TakeReceipt returns.
    ShowServiceFigures(kAccount);
}

void TfrmSell::btnMemoClick() {
    if (!adsMain.Active() || adsMain.IsEmpty() || IntOf(adsMain, "sellid") == 0)
        throw EDumoError("没有打开单据，无法生成备注项！");
    // The goods money sums the detail rows' iMoney only when iPay is 1; otherwise the note gets 0.
    const double goods = IntOf(adsMain, "iPay") == 1 ? TCDSHelper::SumField("iMoney", cdsDetail) : 0;
    const double received = TDataHelper::GetReceiptMoney(IntOf(adsMain, "CustomerID"), IntOf(adsMain, "sellid"));
    const std::string note = AccountNote(Num(adsMain, "iQK"), Num(adsMain, "iYF"), goods, received);
    adsMain.Edit();
    adsMain.FieldByName("cMemo").SetAsString(note);
    adsMain.Post();
    // The note is saved with the whole bill at once, and the change log is merged before the
    // header is shown again.
    Bill().Save();
    adsMain.MergeChangeLog();
    ShowHeader();
}

std::string TfrmSell::PrintVariables() {
    std::string info[2];
    // info[0] and info[1] fill the ticket's card number and points lines.
    TDalSell::GetTicketVipInfo(IntOf(adsMain, "sellid"), info);
    // A wholesale customer pays from no stored-value card: the shipped tickets' balance line stays empty.
    return "大写金额=" + PrintedAmount(adsMain.FieldByName("iMoney").AsFloat()).Words + "\n会员卡号=" + info[0] +
           "\n会员积分=" + info[1] + "\n储值余额=";
}

void TfrmSell::RunReport(int reportId, int tag) {
    // Printing is refused while the bill is being edited, so a report is never run on unsaved
    // changes.
    if (EditState == esEditing) throw EDumoError("数据未存盘,请存盘后再打印!");
    if (!adsMain.Active() || adsMain.IsEmpty() || IntOf(adsMain, "sellid") == 0) throw EDumoError("没有打开单据，无法打印！");
    TfrmRcSell::RunReport(reportId, tag);
}

#include "moc_frmSell.cpp"
