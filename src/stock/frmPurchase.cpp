/*
 * Fills in the purchase receipt's own parts of the generic bill window: the vendor and store
 * combos, the order-number picker button, the open-bill picker and the print job. The header
 * controls exist only once Build has run, so the constructor looks them up by field name after it.
 * Printing requires a saved bill in browsing state. RunReport checks this and hands over to
 * RunFilledReport, while PrintVariables and FillPrintJob supply the report's variables and data.
 */
#include "stock/frmPurchase.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>

#include "domain/AmountWords.h"
#include "printclient/DalFrxReport.h"
#include "billgrid/frmSelInventory.h"
#include "dal/DalGlobals.h"
#include "dal/DalWeb.h"
#include "dal/DataHelper.h"
#include "stock/frmPurchaseList.h"
#include "stock/frmSelOrder.h"
#include "ui/DumoApplication.h"
#include "ui/DumoGrid.h"
#include "ui/GridHelpers.h"
#include "ui/MdiForms.h"
#include "ui/Messages.h"

TfrmPurchase::TfrmPurchase(QWidget* parent)
    : TBillWindow(PurchaseDocKind(), std::make_unique<TWebBillService>(PurchaseDocKind()), parent)
{
    setMinimumSize(620, 420);
    Build();
    // Looked up by field name; qobject_cast gives null unless the control is a QComboBox.
    dbcmbVendor = qobject_cast<QComboBox*>(HeaderControl("VendorID"));
    cbcmbStore = qobject_cast<QComboBox*>(HeaderControl("StoreID"));
    picker_ = std::make_unique<TfrmPurchaseList>(this);
    picker_->setWindowFlag(Qt::Window);
}

TfrmPurchase::~TfrmPurchase() = default;

void TfrmPurchase::BuildHeaderExtras(QGridLayout* grid, int&)
{
    // The order number's picker sits beside its box.
    dbedtOrderCode = qobject_cast<QLineEdit*>(HeaderControl("OrderCCode"));
    // AddOrderButton moves the order box into a row with a "..." button; SetControlsEditing
    // enables that button only while editing.
    btnOpenOrder = AddOrderButton(grid, dbedtOrderCode, this, [this] { btnOpenOrderClick(); });
}

void TfrmPurchase::SetControlsEditing(bool editing)
{
    TBillWindow::SetControlsEditing(editing);
    btnOpenOrder->setEnabled(editing);
}


void TfrmPurchase::btnOpenOrderClick()
{
    std::string code;
    // Acts only while editing, and a cancelled pick writes nothing. The chosen code goes into the
    // bill's header, not straight into the line edit.
    if (EditState != esEditing || !PickPurchaseOrder(code)) return;
    Bill().WriteHeader("OrderCCode", Value(code));
}

bool TfrmPurchase::PickBill(int& id)
{
    if (detail::ExecModal(picker_.get()) != QDialog::Accepted) return false;
    return picker_->GetSelected(id);
}

std::string TfrmPurchase::PrintVariables()
{
    TDataSet& h = adsMain;
    // PrintedAmount yields both forms of iMoney: Words for 大写金额 and Figure for 小写金额.
    const TPrintedAmount money = PrintedAmount(h.FieldByName("iMoney").AsFloat());
    std::string store;
    if (DalStore) DalStore->GetNameById(static_cast<int>(h.FieldByName("StoreID").AsInteger()), store);
    // Builds name=value lines separated by CRLF. The supplier is the combo's displayed text, and
    // the store name is looked up by id, empty without DalStore.
    return "大写金额=" + money.Words + "\r\n小写金额=" + money.Figure + "\r\n单号=" +
           h.FieldByName("cCode").AsString() + "\r\n收货仓库=" + store + "\r\n供应商=" +
           dbcmbVendor->currentText().toStdString() + "\r\n操作员=" + h.FieldByName("cUserName").AsString() +
           "\r\n备注=" + h.FieldByName("CMemo").AsString();
}

void TfrmPurchase::RunReport(int reportId, int tag)
{
    // A missing bill is reported before unsaved changes.
    if (CurrentId() == 0) throw EDumoError("无打开单据，无法打印！");
    if (EditState != esBrowsing) throw EDumoError("单据未保存，请保存后再打印！");
    RunFilledReport(reportId, tag);
}

void TfrmPurchase::FillPrintJob(TDalFrxReport& job)
{
    job.AddVariables(PrintVariables());
    TDataSet header;
    // Re-reads the saved header row, joined with the supplier, the bill-type caption and the
    // store, with the id bound as @purchaseid.
    header.SetData(DalSelectSql(
        "select a.*,  b.cvenname,  b.cvenshortname,  b.cvenphone,  b.cvenbp as cvenmobile,  c.refcaption as "
        "purchasebilltype,  e.cstoname,  e.cstophone  from purchase a  inner join vendor b on a.vendorid = "
        "b.vendorid  left join refdict c on a.billtypeid = c.refcode and c.classid = 'purchasebilltype' inner join "
        "store e on a.storeid=e.storeid  where purchaseid = @purchaseid ",
        {{"@purchaseid", std::to_string(CurrentId())}}));
    std::string aliases;
    // aliases is computed again for each data set just before it is added: the header as M and the
    // detail lines as M1.
    TDalFrxReport::GetFieldAliases(header, false, aliases);
    job.AddData(header.Data(), "M", "", "", aliases);
    TDalFrxReport::GetFieldAliases(cdsDetail, true, aliases);
    job.AddData(cdsDetail.Data(false), "M1", "", "", aliases);
}

#include "moc_frmPurchase.cpp"
