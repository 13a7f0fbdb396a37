/*
 * Edits a customers' opening-balance bill: a header row in adsMain with end date and memo, and
 * lines in cdsDetail, each a customer and an amount. Both are loaded and saved together as two
 * packets through TWebHelper. TfrmCusAccountList is the modal list acOpenExecute uses to choose a
 * saved bill. EditState 0 means editing and 1 browsing, and SetEditState switches the actions and
 * the read-only state together. LoadBill keeps copies of both packets so acCancelExecute can
 * restore them without a server call; a typed or picked customer code fills the line from
 * CustomerData, the active customers.
 */
#include "customers/frmCusAccount.h"

#include <QAction>
#include <QCloseEvent>
#include <QDateEdit>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

#include "core/Errors.h"
#include "customers/CustomerForms.h"
#include "dal/CDSHelper.h"
#include "dal/DalCustomer.h"
#include "dal/DalGlobals.h"
#include "domain/CustomerAccounts.h"
#include "gateway/WebHelper.h"
#include "masterdata/GridColumns.h"
#include "masterdata/PickerGrid.h"
#include "masterdata/frmSelCustomer.h"
#include "ui/DumoApplication.h"
#include "ui/DumoGrid.h"
#include "ui/GridHelpers.h"
#include "ui/Messages.h"
#include "ui/UiUtils.h"

// The one instance that CustomerWindows.cpp shows through ShowMdiChild.
QPointer<TfrmCusAccount> frmCusAccount;

// ---------------------------------------------------------------- the picker

TfrmCusAccountList::TfrmCusAccountList(QWidget* parent) : QDialog(parent) {
    setObjectName("frmCusAccountList");
    setWindowTitle("客户期初账目");
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QToolBar(this);
    QAction* quit = bar->addAction("退出");
    connect(quit, &QAction::triggered, this, &QDialog::reject);
    layout->addWidget(bar);
    DBGridEh1 = AddPickerGrid(this, layout, lblStatus);
    // A double-click accepts the dialog; GetSelected then reads the list's current row.
    connect(DBGridEh1->View(), &QTableView::doubleClicked, this, &QDialog::accept);
    // The list is read once, when the opening-balance window is made.
    RunGuarded([this] {
        cdsList.SetData(TWebHelper::SelectData("DALURL_CusAccount_GetAll"));
        cdsList.LogChanges = false;
        DBGridEh1->SetDataSet(&cdsList);
        ShowOnlyColumns(*DBGridEh1, {{"CMonth", "截止月份", 80}, {"EndDate", "截止日期", 90}, {"CMemo", "说明", 220}});
    });
    resize(460, 360);
}

// Members such as cdsList are destroyed before the QDialog base deletes the grid, so the grid is
// detached first.
TfrmCusAccountList::~TfrmCusAccountList() { DBGridEh1->SetDataSet(nullptr); }

bool TfrmCusAccountList::GetSelected(int& id) {
    // False for a cancelled dialog or an empty list; the picker is reused, so the row is wherever
    // the user last left it.
    if (result() != QDialog::Accepted || !cdsList.Active() || cdsList.IsEmpty()) return false;
    id = static_cast<int>(cdsList.FieldByName("cusaccountid").AsInteger());
    return true;
}

// ---------------------------------------------------------------- the window

TfrmCusAccount::TfrmCusAccount(QWidget* parent) : TDumoForm(parent) {
    setObjectName("frmCusAccount");
    setProperty("layoutName", "TfrmCusAccount");
    setWindowTitle("客户期初账目");
    setMinimumSize(620, 420);
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QToolBar(this);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    const auto add = [&](const char* name, const char* caption, void (TfrmCusAccount::*run)()) {
        QAction* a = bar->addAction(caption);
        a->setObjectName(name);
        // Each handler runs inside RunGuarded, as the registry's openers do; acExit is not wrapped
        // and goes through closeEvent.
        connect(a, &QAction::triggered, this, [this, run] { RunGuarded([this, run] { (this->*run)(); }); });
        return a;
    };
    acOpen = add("acOpen", "打开", &TfrmCusAccount::acOpenExecute);
    bar->addSeparator();
    acAdd = add("acAdd", "新建", &TfrmCusAccount::acAddExecute);
    acEdit = add("acEdit", "修改", &TfrmCusAccount::acEditExecute);
    acDelete = add("acDelete", "删除", &TfrmCusAccount::acDeleteExecute);
    acSave = add("acSave", "保存", &TfrmCusAccount::acSaveExecute);
    acCancel = add("acCancel", "放弃", &TfrmCusAccount::acCancelExecute);
    bar->addSeparator();
    acAppendLine = add("acAppendLine", "增行", &TfrmCusAccount::acAppendLineExecute);
    acDeleteLine = add("acDeleteLine", "删行", &TfrmCusAccount::acDeleteLineExecute);
    bar->addSeparator();
    acExit = bar->addAction("退出");
    connect(acExit, &QAction::triggered, this, [this] { close(); });
    layout->addWidget(bar);

    auto* title = new QLabel("客户期初账目", this);
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet("font-size: 16pt; font-weight: bold");
    layout->addWidget(title);
    auto* header = new QGridLayout;
    header->addWidget(new QLabel("截止日期", this), 0, 0);
    dtpEndDate = new QDateEdit(this);
    dtpEndDate->setObjectName("dtpEndDate");
    dtpEndDate->setCalendarPopup(true);
    dtpEndDate->setDisplayFormat(kShortDateFormat);
    connect(dtpEndDate, &QDateEdit::dateChanged, this, [this](const QDate& d) {
        // showing_ stops ShowHeader's own setDate from writing into the row; changes are taken
        // only while editing, and the first one puts the header into Edit.
        if (showing_ || EditState != 0 || !adsMain.Active() || adsMain.IsEmpty()) return;
        if (adsMain.State() == DataSetState::Browse) adsMain.Edit();
        adsMain.FieldByName("EndDate").SetAsDateTime(FromQDate(d));
    });
    header->addWidget(dtpEndDate, 0, 1);
    header->addWidget(new QLabel("备注", this), 0, 2);
    edtMemo = new QLineEdit(this);
    edtMemo->setObjectName("edtMemo");
    // textEdited fires only when the user types, not for setText, so ShowHeader needs no guard
    // here.
    connect(edtMemo, &QLineEdit::textEdited, this, [this](const QString& t) {
        if (EditState != 0 || !adsMain.Active() || adsMain.IsEmpty()) return;
        if (adsMain.State() == DataSetState::Browse) adsMain.Edit();
        adsMain.FieldByName("cmemo").SetAsString(t.toStdString());
    });
    header->addWidget(edtMemo, 0, 3);
    header->setColumnStretch(3, 1);
    layout->addLayout(header);
    DBGridEh1 = AddPickerGrid(this, layout, lblStatus);
    DBGridEh1->View()->setSelectionBehavior(QAbstractItemView::SelectItems);
    DBGridEh1->View()->setEditTriggers(QAbstractItemView::AllEditTriggers);

    picker_ = new TfrmCusAccountList(this);
    TDataPacket customers;
    if (DalCustomer) DalCustomer->SelectActive(customers);
    CustomerData.SetData(customers);
    CustomerData.LogChanges = false;

    // cdsDetail is built here with fixed fields; LoadDetail copies server rows into it, so its
    // handlers and field definitions survive every load.
    cdsDetail.AddFieldDef("cusaccountid", FieldType::Integer);
    cdsDetail.AddFieldDef("itemno", FieldType::Integer);
    cdsDetail.AddFieldDef("CustomerId", FieldType::Integer);
    cdsDetail.AddFieldDef("CCusCode", FieldType::String, 50);
    cdsDetail.AddFieldDef("CCusName", FieldType::String, 50);
    cdsDetail.AddFieldDef("IEMoney", FieldType::Float);
    cdsDetail.CreateDataSet();
    cdsDetail.OnNewRecord = [this](TDataSet& ds) {
        // Moves the grid to the new record's row (RecNo counts from 1) and numbers the line by its
        // record number.
        DBGridEh1->View()->setCurrentIndex(DBGridEh1->Model()->index(std::max(0, ds.RecNo() - 1), 3));
        ds.FieldByName("itemno").SetAsInteger(ds.RecNo());
    };
    // A line names its customer: without one the line does not post, and nothing is saved.
    cdsDetail.BeforePost = [](TDataSet& ds) {
        if (ds.FieldByName("CustomerId").IsNull() || ds.FieldByName("CustomerId").AsInteger() == 0)
            throw EDumoError("客户编号不能为空！");
    };
    // The same handler is assigned again after every SetData of adsMain in LoadBill and
    // acCancelExecute.
    adsMain.BeforePost = [](TDataSet& ds) { StampPeriod(ds); };
    DBGridEh1->SetDataSet(&cdsDetail);
    ShowOnlyColumns(*DBGridEh1, {{"CCusCode", "客户编号", 100}, {"IEMoney", "金额", 100}, {"CCusName", "客户名称", 200}});
    const int code = DBGridEh1->ColumnOfField("CCusCode");
    TGridColumn& codeColumn = DBGridEh1->Column(code);
    // The code column gets a button that picks a customer; the name column is filled by
    // TakeCustomer, so it is read-only.
    codeColumn.HasButton = true;
    codeColumn.ButtonWidth = 18;
    codeColumn.OnButtonClick = [this](TDumoGrid&, int) { RunGuarded([this] { CustomerCodeButtonClick(); }); };
    const int name = DBGridEh1->ColumnOfField("CCusName");
    DBGridEh1->ColumnInfo(name).ReadOnly = true;
    DBGridEh1->ColumnInfo(name).Color = QColor(0xFF, 0xFF, 0xE1);
    SetupGridFooter(*DBGridEh1, {"cusaccountid", "itemno", "CustomerId"});

    // Starts on id -1, the same load that acAddExecute and acDeleteExecute use when no bill is
    // chosen.
    LoadBill(-1);
    resize(640, 460);
}

TfrmCusAccount::~TfrmCusAccount() {
    // The grid is detached before the datasets close, since members are destroyed before the base
    // class deletes child widgets.
    DBGridEh1->SetDataSet(nullptr);
    cdsDetail.BeforePost = nullptr;
    adsMain.Close();
    cdsDetail.Close();
    CustomerData.Close();
    // Deleting the child here removes it from this widget's children, so the base destructor does
    // not delete it again.
    delete picker_;
}

int TfrmCusAccount::CurrentId() {
    TField* key = adsMain.Active() && !adsMain.IsEmpty() ? adsMain.FindField("cusaccountid") : nullptr;
    // 0 when there is no row or its key is null; acDeleteExecute then does nothing.
    return key && !key->IsNull() ? static_cast<int>(key->AsInteger()) : 0;
}

void TfrmCusAccount::LoadBill(int id) {
    const std::vector<TDataPacket> parts = TWebHelper::GetByIdArray("DALURL_CusAccount_GetById", id);
    // The server answers with the header packet, then the lines packet; a short answer throws
    // before any dataset changes.
    if (parts.size() < 2) throw EDumoError("服务器返回的数据不完整！");
    adsMain.SetData(parts[0]);
    adsMain.BeforePost = [](TDataSet& ds) { StampPeriod(ds); };
    LoadDetail(parts[1]);
    // These copies of the loaded packets are what acCancelExecute restores.
    savedHeader_ = adsMain.Data();
    savedLines_ = cdsDetail.Data();
    ShowHeader();
    SetEditState(1);
}

void TfrmCusAccount::LoadDetail(const TDataPacket& lines) {
    // Rows are read into a temporary set and copied, so cdsDetail keeps its own fields and
    // handlers.
    TDataSet temp;
    temp.SetData(lines);
    cdsDetail.ReadOnly = false;
    cdsDetail.DisableControls();
    TField& code = cdsDetail.FieldByName("CCusCode");
    // OnValidate is off during the copy so that saved codes are not checked against the active
    // customers, where a closed customer's code would raise EAbort.
    code.OnValidate = nullptr;
    cdsDetail.EmptyDataSet();
    if (temp.Active()) TCDSHelper::CopyRows(temp, cdsDetail);
    // Merging the change log means loaded rows do not count as changes in CheckSaved.
    cdsDetail.MergeChangeLog();
    if (!cdsDetail.IsEmpty()) cdsDetail.First();
    code.OnValidate = [this](TField& f) { CustomerCodeValidate(f); };
    cdsDetail.EnableControls();
    cdsDetail.ReadOnly = true;
    DBGridEh1->UpdateFooters();
}

void TfrmCusAccount::ShowHeader() {
    showing_ = true;
    const bool row = adsMain.Active() && !adsMain.IsEmpty();
    TField* end = row ? adsMain.FindField("EndDate") : nullptr;
    // Without a row or an end date, the box shows DefaultPeriodEnd of today.
    dtpEndDate->setDate(ToQDate(end && !end->IsNull() ? end->AsDateTime() : DefaultPeriodEnd(Today())));
    TField* memo = row ? adsMain.FindField("cmemo") : nullptr;
    edtMemo->setText(memo && !memo->IsNull() ? QString::fromStdString(memo->AsString()) : QString());
    showing_ = false;
}

void TfrmCusAccount::SetHeaderReadOnly(bool readOnly) {
    dtpEndDate->setEnabled(!readOnly);
    edtMemo->setEnabled(!readOnly);
    // Locks the lines along with the header, so the grid cannot be edited while browsing.
    cdsDetail.ReadOnly = readOnly;
}

void TfrmCusAccount::SetEditState(int state) {
    const bool editing = state == 0;
    const bool row = adsMain.Active() && !adsMain.IsEmpty();
    acAdd->setEnabled(!editing);
    acEdit->setEnabled(!editing && row);
    acDelete->setEnabled(!editing && row);
    acSave->setEnabled(editing);
    acCancel->setEnabled(editing);
    acAppendLine->setEnabled(editing);
    acDeleteLine->setEnabled(editing);
    SetHeaderReadOnly(!editing);
    EditState = state;
}

bool TfrmCusAccount::CheckSaved() {
    // Unsaved means the header is being edited, or lines have been changed since the last merge or
    // are being edited; an inactive header counts as saved.
    const bool pending = adsMain.Active() && (adsMain.State() != DataSetState::Browse || cdsDetail.ChangeCount() > 0 ||
                                              cdsDetail.State() != DataSetState::Browse);
    if (!pending) return true;
    MsgInfo(kUnsavedText);
    return false;
}

void TfrmCusAccount::CustomerCodeValidate(TField& field) {
    // An unknown code is refused without a word; the cell keeps its editor.
    if (!LocateCustomerCode(CustomerData, field.AsString())) throw EAbort();
    // Locate has just moved CustomerData to the code's customer, which TakeCustomer reads.
    TakeCustomer();
}

void TfrmCusAccount::TakeCustomer() {
    cdsDetail.FieldByName("CustomerId").SetAsInteger(CustomerData.FieldByName("CustomerId").AsInteger());
    cdsDetail.FieldByName("CCusName").SetAsString(CustomerData.FieldByName("cCusShortName").AsString());
}

void TfrmCusAccount::CustomerCodeButtonClick() {
    // Works only while editing; a bill being browsed ignores the button.
    if (EditState != 0) return;
    int id = 0;
    if (!PickCustomer(id)) return;
    // A closed customer is not among the open ones and changes nothing.
    if (!CustomerData.Locate("CustomerId", Value(id))) return;
    // An empty grid gets a new line; a line already being inserted is kept.
    if (cdsDetail.IsEmpty()) cdsDetail.Append();
    else if (cdsDetail.State() == DataSetState::Browse) cdsDetail.Edit();
    TField& code = cdsDetail.FieldByName("CCusCode");
    // OnValidate is lifted while the code is set, so CustomerCodeValidate does not run, and is
    // then restored; TakeCustomer fills the id and name from the row Locate chose.
    auto validate = std::move(code.OnValidate);
    code.SetAsString(CustomerData.FieldByName("CCusCode").AsString());
    code.OnValidate = std::move(validate);
    TakeCustomer();
}

bool TfrmCusAccount::SaveBill() {
    // Posting runs BeforePost: StampPeriod on the header and the customer check on the line, where
    // PostDataSet returning false stops the save before anything is sent.
    if (adsMain.State() != DataSetState::Browse) adsMain.Post();
    if (cdsDetail.State() != DataSetState::Browse && !PostDataSet(cdsDetail)) return false;
    RenumberLines(cdsDetail);
    const std::vector<TDataPacket> packets{adsMain.Data(), cdsDetail.Data()};
    const int id = TWebHelper::PostDataArray("DALURL_CusAccount_InsertOrUpdate", &packets);
    // The id in the reply is reloaded, which refreshes the cancel copies and returns to browsing.
    LoadBill(id);
    return true;
}

void TfrmCusAccount::acOpenExecute() {
    if (!CheckSaved()) return;
    picker_->exec();
    int id = 0;
    if (picker_->GetSelected(id)) LoadBill(id);
}

void TfrmCusAccount::acAddExecute() {
    if (!CheckSaved()) return;
    LoadBill(-1);
    adsMain.Append();
    // LoadBill has already set browsing; the new header takes today's default end date and
    // isclosed true before editing starts.
    adsMain.FieldByName("EndDate").SetAsDateTime(DefaultPeriodEnd(Today()));
    adsMain.FieldByName("isclosed").SetAsBoolean(true);
    ShowHeader();
    SetEditState(0);
}

// The action is enabled only while browsing with a row.
void TfrmCusAccount::acEditExecute() { SetEditState(0); }

void TfrmCusAccount::acDeleteExecute() {
    const int id = CurrentId();
    if (id == 0 || !MsgConfirm(kDeleteText)) return;
    // After the delete, the window falls back to the empty load.
    TWebHelper::DeleteById("DALURL_CusAccount_DeleteById", id);
    LoadBill(-1);
}

void TfrmCusAccount::acSaveExecute() {
    if (EditState != 0) return;
    SaveBill();
}

void TfrmCusAccount::acCancelExecute() {
    if (adsMain.State() != DataSetState::Browse) adsMain.Cancel();
    if (cdsDetail.State() != DataSetState::Browse) cdsDetail.Cancel();
    // Restores the packets kept by the last LoadBill; the server is not asked.
    adsMain.SetData(savedHeader_);
    adsMain.BeforePost = [](TDataSet& ds) { StampPeriod(ds); };
    LoadDetail(savedLines_);
    ShowHeader();
    SetEditState(1);
}

void TfrmCusAccount::acAppendLineExecute() {
    if (EditState != 0) return;
    // A line that will not post, such as one without a customer, blocks the new one;
    // AppendNewRecord then runs OnNewRecord to set itemno.
    if (cdsDetail.State() != DataSetState::Browse && !PostDataSet(cdsDetail)) return;
    AppendNewRecord(cdsDetail);
}

void TfrmCusAccount::acDeleteLineExecute() {
    if (EditState != 0 || cdsDetail.IsEmpty()) return;
    // A line not yet posted is cancelled rather than deleted.
    if (cdsDetail.State() == DataSetState::Insert) cdsDetail.Cancel();
    else cdsDetail.Delete();
    DBGridEh1->UpdateFooters();
}

void TfrmCusAccount::closeEvent(QCloseEvent* event) {
    if (!CheckSaved()) {
        // Unsaved changes keep the window open.
        event->ignore();
        return;
    }
    TDumoForm::closeEvent(event);
}

#include "moc_frmCusAccount.cpp"
