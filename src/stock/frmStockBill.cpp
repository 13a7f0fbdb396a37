/*
 * Adds to TBillWindow what the stock documents share, driven by their TStockDocKind. This covers
 * flagged short cells in the detail grid, the clerk's locked store and date, the defaults of a new
 * header, and a clerk audit check that runs before the audit and unaudit actions. It also covers
 * the open-bill picker, the print variables and the report's "M" and "M1" data sets. Subclasses
 * add their own parts through StoreVariable and AddReportData. The picker is created once in the
 * constructor and reused on every PickBill.
 */
#include "stock/frmStockBill.h"

#include <QComboBox>
#include <QLineEdit>

#include "dal/DalGlobals.h"
#include "dal/DalWeb.h"
#include "dal/DataHelper.h"
#include "domain/AmountWords.h"
#include "gateway/UserInfo.h"
#include "masterdata/ActionGuard.h"
#include "printclient/DalFrxReport.h"
#include "stock/frmStockBillList.h"
#include "ui/DumoGrid.h"
#include "ui/FlaggedCellDelegate.h"
#include "ui/GridHelpers.h"
#include "ui/Messages.h"

namespace {

int IntOf(TDataSet& ds, const std::string& field)
{
    const TField* f = ds.FindField(field);
    // A missing field and a null value both read as 0.
    return !f || f->IsNull() ? 0 : static_cast<int>(f->AsInteger());
}

}  // namespace

TfrmStockBill::TfrmStockBill(const TStockDocKind& kind, const TBillListKind& listKind, QWidget* parent)
    : TBillWindow(kind, std::make_unique<TWebBillService>(kind), parent), ShortCells(bill_.FlaggedCells()), stockKind_(kind)
{
    // The window owns the picker and reuses it. The Qt::Window flag shows it as its own window and
    // not embedded in the bill window.
    picker_ = std::make_unique<TfrmStockBillList>(listKind, this);
    picker_->setWindowFlag(Qt::Window);
}

TfrmStockBill::~TfrmStockBill() = default;

void TfrmStockBill::SetupDetailGrid()
{
    TBillWindow::SetupDetailGrid();
    // For any other stock-check setting, the base grid setup is left as it is.
    if (stockKind_.StockCheck != TStockCheck::Flag) return;
    // Short cells stand out while the lines are edited.
    TFlaggedCellDelegate::Install(
        *DBGridEh1, [this](const std::string& code, int colorId, int sizeId) { return ShortCells.Contains(code, colorId, sizeId); },
        [this] { return EditState == esEditing; });
}

void TfrmStockBill::GoodsCodeChange(TField& field)
{
    // An imported line names its colour: the goods' colour group is not asked for.
    if (!bill_.MergingLine()) TBillWindow::GoodsCodeChange(field);
}

// A user kind of 2 gets the locks in SetControlsEditing and the store default in HeaderNewRecord.
bool TfrmStockBill::ClerkLocked() const { return CurrentUser.UserKind == 2; }

void TfrmStockBill::SetControlsEditing(bool editing)
{
    // The base enabling runs first, and the clerk locks then override it, so the store and date
    // controls stay disabled even while editing.
    TBillWindow::SetControlsEditing(editing);
    if (!ClerkLocked()) return;
    if (!stockKind_.ClerkStoreField.empty())
        if (QWidget* w = HeaderControl(stockKind_.ClerkStoreField)) w->setEnabled(false);
    if (stockKind_.ClerkDateLocked)
        if (QWidget* w = HeaderControl("dDate")) w->setEnabled(false);
}

void TfrmStockBill::HeaderNewRecord()
{
    TBillWindow::HeaderNewRecord();
    TDataSet& h = adsMain;
    // iCash is reset only when the header has that field. MonthField is filled with today's month
    // in kMonthFormat.
    if (TField* f = h.FindField("iCash")) f->SetAsInteger(0);
    if (!stockKind_.MonthField.empty()) h.FieldByName(stockKind_.MonthField).SetAsString(FormatDateTime(kMonthFormat, Today()));
    // A clerk's new bill starts on the clerk's own store.
    if (ClerkLocked() && !stockKind_.ClerkStoreField.empty())
        h.FieldByName(stockKind_.ClerkStoreField).SetAsInteger(CurrentUser.StoreId);
}

void TfrmStockBill::HeaderBeforePost()
{
    TBillWindow::HeaderBeforePost();
    // The kind's hook may be empty. When set, it sees the header after the base step.
    if (stockKind_.HeaderPosting) stockKind_.HeaderPosting(adsMain);
}

// The flags from the previous bill must not show on a new one.
void TfrmStockBill::NewBillStarted() { ShortCells.Clear(); }

void TfrmStockBill::CheckClerkAudit(bool audit)
{
    // No check is made when the kind has no audit field, no bill is open, or the header is empty.
    if (stockKind_.ClerkAuditField.empty() || !bill_.HasBill() || adsMain.IsEmpty()) return;
    std::string name;
    // Without DalStore the store name stays empty. A non-empty refusal from ClerkAuditRefusal is
    // thrown, and an empty one allows the action.
    if (DalStore) DalStore->GetNameById(CurrentUser.StoreId, name);
    const std::string refusal = ClerkAuditRefusal(stockKind_, CurrentUser.UserKind, CurrentUser.StoreId,
                                                  IntOf(adsMain, stockKind_.ClerkAuditField), name, audit);
    if (!refusal.empty()) throw EDumoError(refusal);
}

void TfrmStockBill::acCheckExecute()
{
    // The check runs before the base action, so a thrown refusal stops the audit before anything
    // changes.
    CheckClerkAudit(true);
    TBillWindow::acCheckExecute();
}

void TfrmStockBill::acUnCheckExecute()
{
    CheckClerkAudit(false);
    TBillWindow::acUnCheckExecute();
}

bool TfrmStockBill::PickBill(int& id)
{
    if (RunModal(*picker_) != QDialog::Accepted) return false;
    // An accepted dialog with an empty list still returns false, and id is left unchanged.
    return picker_->GetSelected(id);
}

std::vector<std::string> TfrmStockBill::GridPrintHeader()
{
    std::vector<std::string> items;
    for (const auto& [caption, field] : stockKind_.PrintHeader)
        items.push_back(caption.empty() ? std::string() : caption + "：" + HeaderText(field));
    return items;
}

std::string TfrmStockBill::StoreVariable() { return "收货仓库=" + HeaderText(kind_.StoreField); }

std::string TfrmStockBill::PrintVariables()
{
    TDataSet& h = adsMain;
    const TPrintedAmount money = PrintedAmount(h.FieldByName("iMoney").AsFloat());
    // Each variable is a "name=value" pair, separated by CRLF.
    std::string text = "大写金额=" + money.Words + "\r\n小写金额=" + money.Figure + "\r\n单号=" +
                       h.FieldByName("cCode").AsString() + "\r\n" + StoreVariable();
    // The supplier line is added only for kinds whose party is a supplier.
    if (kind_.Party == TPartyKind::Supplier) text += "\r\n供应商=" + HeaderText(kind_.PartyField);
    return text + "\r\n操作员=" + h.FieldByName("cUserName").AsString() + "\r\n备注=" +
           h.FieldByName("CMemo").AsString();
}

void TfrmStockBill::RunReport(int reportId, int tag)
{
    // A CurrentId of 0 means no bill has been opened.
    if (CurrentId() == 0) throw EDumoError("没有打开单据，无法打印！请先打开要打印的单据！");
    if (EditState != esBrowsing) throw EDumoError("单据未保存，请保存后再打印！");
    RunFilledReport(reportId, tag);
}

void TfrmStockBill::FillPrintJob(TDalFrxReport& job)
{
    job.AddVariables(PrintVariables());
    TDataSet header;
    std::string param = kind_.KeyField;
    // The SQL parameter is "@" plus the key field in lower case. For example, a key field
    // "PurBackId" gives "@purbackid".
    for (char& ch : param) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    header.SetData(DalSelectSql(stockKind_.PrintHeaderSql, {{"@" + param, std::to_string(CurrentId())}}));
    std::string aliases;
    TDalFrxReport::GetFieldAliases(header, false, aliases);
    // "M" holds the header row and "M1" the detail lines. Any data sets AddReportData adds come
    // after these.
    job.AddData(header.Data(), "M", "", "", aliases);
    TDalFrxReport::GetFieldAliases(cdsDetail, true, aliases);
    job.AddData(cdsDetail.Data(false), "M1", "", "", aliases);
    AddReportData(job);
}

#include "moc_frmStockBill.cpp"
