/*
 * Builds the part the receipt dialogs share: a grid of labelled edit boxes bound through
 * TEntryBoxes to fields of adsRecieve, a bank combo, and OK and Cancel. A derived dialog adds its
 * lines, then AddButtons, and calls Open once its controls exist. Typed text goes through
 * SetFieldText into the row, and ShowFields then shows it again. OK takes any text still pending,
 * posts the row and accepts. Free functions fill the bank combo, make the total label, choose the
 * new or stored receipt row, and send a row to the service through a one-row carrier.
 */
#include "sales/ReceiptDialog.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "bills/Receipts.h"
#include "core/TextUtil.h"
#include "dal/DalGlobals.h"
#include "dal/DataHelper.h"
#include "dal/FuncDb.h"
#include "gateway/UserInfo.h"
#include "gateway/WebHelper.h"
#include "ui/DumoApplication.h"
#include "ui/EntryBoxes.h"
#include "ui/Messages.h"

namespace {

bool IsText(const TField& f) {
    // String, wide string and memo fields take the text as typed; every other type goes through
    // number parsing in SetFieldText.
    return f.DataType() == FieldType::String || f.DataType() == FieldType::WideString || f.DataType() == FieldType::Memo;
}

QString FieldText(const TField& f) {
    if (f.IsNull()) return {};
    // A null field shows as an empty box, and a number is shown through FormatDouble.
    return QString::fromStdString(IsText(f) ? f.AsString() : FormatDouble(f.AsFloat()));
}

}  // namespace

void FillBankCombo(QComboBox* combo, const std::string& current) {
    combo->clear();
    // Without DalBank the combo stays empty; setCurrentText then selects the row's bank only if a
    // matching item exists.
    if (DalBank) {
        TStringList banks;
        DalBank->GetItems(banks);
        for (int i = 0; i < banks.Count(); ++i) combo->addItem(QString::fromStdString(banks.Strings(i)));
    }
    combo->setCurrentText(QString::fromStdString(current));
}

QLabel* NewTotalLabel(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont big = label->font();
    big.setBold(true);
    // The total is shown 4 points larger than the label's default font, so 9 pt becomes 13 pt.
    big.setPointSize(big.pointSize() + 4);
    label->setFont(big);
    return label;
}

bool StartReceiptRow(TDataSet& rows) {
    if (rows.IsEmpty()) {
        rows.Append();
        return true;
    }
    // With rows present, the first one becomes the current row.
    rows.First();
    return false;
}

void PostReceiptRow(TDataSet& receipt, TDataSet& carrier, const std::string& password) {
    // The carrier is emptied first, so exactly one row, a copy of the current receipt row, goes to
    // the service.
    carrier.EmptyDataSet();
    carrier.Append();
    CopyFieldValues(receipt, carrier);
    carrier.Post();
    std::vector<std::pair<std::string, std::string>> params;
    // The vippwd parameter is sent only when a password was typed.
    if (!password.empty()) params.emplace_back("vippwd", password);
    const int id = TWebHelper::PostData("DALURL_Recieve_InsertOrUpdate", carrier.Data(), params);
    // The id goes into the receipt row itself, not the carrier, in whatever state that row is in.
    receipt.FieldByName("recieveid").SetAsInteger(id);
}

TReceiptDialog::TReceiptDialog(QWidget* owner, const char* caption, double amount)
    : QDialog(owner), FAmount(amount), entries_(new TEntryBoxes(this, [this](const std::string& field, const QString& text) {
          return SetFieldText(field, text);
      })) {
    setWindowTitle(caption);
    grid_ = new QGridLayout(this);
    edtTotalMoney = new QLineEdit(this);
    edtTotalMoney->setObjectName("edtTotalMoney");
    edtTotalMoney->setAlignment(Qt::AlignRight);
    edtTotalMoney->setReadOnly(true);
    // The total is shown read-only and takes no focus, so Tab and Enter pass it by.
    edtTotalMoney->setFocusPolicy(Qt::NoFocus);
    edtTotalMoney->setText(QString::fromStdString(FormatDouble(FAmount)));
    cmbBank = new QComboBox(this);
    cmbBank->setObjectName("cmbBank");
    // The bank combo is enabled and disabled together with the edit boxes.
    editables_.push_back(cmbBank);
}

TReceiptDialog::~TReceiptDialog() {
    // This base destructor runs after the derived dialog is already destroyed. The handler that
    // calls the derived BeforePost is dropped before Close.
    adsRecieve.BeforePost = nullptr;
    adsRecieve.Close();
}

QLineEdit* TReceiptDialog::Box(const std::string& field) {
    auto* e = new QLineEdit(this);
    e->setAlignment(Qt::AlignRight);
    return entries_->Add(field, e);
}

void TReceiptDialog::AddLine(const char* caption, QWidget* a, QWidget* b) {
    // Each line is a label in column 0, the control in column 1 and an optional second control in
    // column 2; row_ then moves on.
    grid_->addWidget(new QLabel(caption, this), row_, 0);
    grid_->addWidget(a, row_, 1);
    if (b) grid_->addWidget(b, row_, 2);
    ++row_;
}

void TReceiptDialog::AddButtons() {
    btnOK = new QPushButton("确定", this);
    btnOK->setObjectName("btnOK");
    btnCancel = new QPushButton("取消", this);
    btnCancel->setObjectName("btnCancel");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    // The button row spans all 3 columns below the last line.
    grid_->addLayout(buttons, row_++, 0, 1, 3);
    // The click runs inside RunGuarded, so errors from btnOKClick are caught there, including the
    // EAbort from a refused box. The dialog then stays open.
    connect(btnOK, &QPushButton::clicked, this, [this] { RunGuarded([this] { btnOKClick(); }); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    entries_->LeaveFreelyTo(btnCancel);
    connect(cmbBank, &QComboBox::currentTextChanged, this, [this](const QString& text) {
        // A row in Browse, the stored read-only receipt, is never changed by the combo.
        if (adsRecieve.State() != DataSetState::Browse) adsRecieve.FieldByName("CBankName").SetAsString(text.toStdString());
    });
}

void TReceiptDialog::Open() {
    // The carrier copies adsRecieve's structure, so the lookup's rows must already be in
    // adsRecieve.
    cdsTemp.CopyStructure(adsRecieve);
    // The handlers are attached before StartReceiptRow, so its Append already runs the derived
    // NewRecord.
    adsRecieve.OnNewRecord = [this](TDataSet&) { NewRecord(); };
    adsRecieve.BeforePost = [this](TDataSet&) { BeforePost(); };
    EnableEditing(StartReceiptRow(adsRecieve));
    // The combo is filled after the row exists, so it selects the row's bank: "现金" on a new row,
    // or the stored bank otherwise.
    FillBankCombo(cmbBank, adsRecieve.FieldByName("CBankName").AsString());
    ShowFields();
}

void TReceiptDialog::SettleOneAmount() {
    const bills::TReceiptAmounts a =
        bills::OneAmount(Currency::FromDouble(Num("IBankMoney")), adsRecieve.FieldByName("CBankName").AsString());
    // A bank amount with no bank chosen is refused with the message, and no figure is written.
    if (bills::BankTenderWithoutBank(a.Bank.ToDouble(), a.Way)) throw EDumoError(bills::kBankTenderNeedsBank);
    // Cash, bank and total are all written from the one split.
    adsRecieve.FieldByName("ICashMoney").SetAsFloat(a.Cash.ToDouble());
    adsRecieve.FieldByName("IBankMoney").SetAsFloat(a.Bank.ToDouble());
    adsRecieve.FieldByName("IMoney").SetAsFloat(a.Total().ToDouble());
}

void TReceiptDialog::NewReceiptRow(const char* type, const char* summary) {
    // Each field is looked up by name when it is set.
    auto set = [this](const char* f, const Value& v) { adsRecieve.FieldByName(f).SetValue(v); };
    set("RecieveId", Value(0));
    set("DDate", Value::FromDateTime(Today()));
    set("CCode", Value(TDataHelper::NewBillNo(billprefix::Receipt)));
    set("CUserName", Value(CurrentUser.UserName));
    set("IFlag", Value(0));
    set("CBankName", Value("现金"));
    set("IAuditing", Value(1));
    set("RecieveType", Value(type));
    set("CSummary", Value(summary));
}

void TReceiptDialog::EnableEditing(bool enabled) {
    editing_ = enabled;
    // Every bound box and every extra control registered in editables_ follow the flag.
    for (auto& [_, box] : entries_->Boxes()) box->setEnabled(enabled);
    for (QWidget* w : editables_) w->setEnabled(enabled);
    // btnOK exists only after AddButtons; before that, only the flag and the controls change.
    if (btnOK) btnOK->setEnabled(enabled);
}

double TReceiptDialog::Num(const char* field) {
    const TField* f = adsRecieve.FindField(field);
    // A missing or null field counts as 0.
    return !f || f->IsNull() ? 0 : f->AsFloat();
}

void TReceiptDialog::ShowFields() {
    if (!adsRecieve.Active()) return;
    for (auto& [field, box] : entries_->Boxes()) entries_->Show(box, FieldText(adsRecieve.FieldByName(field)));
    ShowExtras();
}

bool TReceiptDialog::SetFieldText(const std::string& fieldName, const QString& text) {
    // Text is refused while editing is off or the row is in Browse, and the caller gets false.
    if (!editing_ || adsRecieve.State() == DataSetState::Browse) return false;
    TField& f = adsRecieve.FieldByName(fieldName);
    // Any error thrown while writing is handled by RunGuarded and becomes a false result.
    const bool ok = RunGuarded([&] {
        if (IsText(f)) {
            f.SetAsString(text.toStdString());
            return;
        }
        const std::string t = text.trimmed().toStdString();
        double v = 0;
        // "12a" raises the message, blank clears the field to null, and "12.5" stores 12.5.
        if (!t.empty() && !ParseDouble(t, v)) throw EDumoError("'" + t + "' 不是有效的数值");
        if (t.empty()) f.Clear();
        else f.SetAsFloat(v);
    });
    // ShowFields runs after success and after refusal alike, so ShowExtras follows every change.
    ShowFields();
    return ok;
}

bool TReceiptDialog::TakeTyped() { return entries_->TakeTyped(); }

void TReceiptDialog::btnOKClick() {
    // A refused box throws EAbort, so the row is not posted and the dialog stays open.
    if (!TakeTyped()) throw EAbort();
    // Only a row being edited is posted; a stored read-only row is accepted as it is.
    if (adsRecieve.State() != DataSetState::Browse) adsRecieve.Post();
    accept();
}

void TReceiptDialog::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // The box's message answered this Enter; the box stays selected for the user to mend.
    if (enter && entries_->HoldsRefusal(focusWidget())) return;
    // With the option on, Enter clicks a focused button or else moves to the next control.
    // Otherwise Enter goes to QDialog's own handling.
    if (enterMoves_ && enter) {
        if (auto* button = qobject_cast<QPushButton*>(focusWidget())) button->click();
        else focusNextChild();
        return;
    }
    QDialog::keyPressEvent(event);
}

#include "moc_ReceiptDialog.cpp"
