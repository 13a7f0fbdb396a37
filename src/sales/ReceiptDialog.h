#pragma once
// What the receipt windows share: the receipt rows found for their event in adsRecieve, a new row editable
// or the stored one read-only (an event is paid once), the amount due, the way of payment from the banks,
// edit boxes bound to the row's fields, and the one-row carrier that takes a row to the service.
#include <QDialog>
#include <string>
#include <utility>
#include <vector>

#include "core/DataSet.h"

class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class TEntryBoxes;

// The banks of the payment-way box, the current one selected.
void FillBankCombo(QComboBox* combo, const std::string& current);
// The total of a receipt, in large bold figures.
QLabel* NewTotalLabel(QWidget* parent);
// No receipt row yet: a new one is appended and true returned (editable); else the stored one is current
// and false returned (read-only: an event is paid once).
bool StartReceiptRow(TDataSet& rows);
// The current row of receipt goes to the service through the carrier (same fields, emptied first), with the
// member's consumption password when one was typed; the service's id is written back into the row.
void PostReceiptRow(TDataSet& receipt, TDataSet& carrier, const std::string& password = {});

class TReceiptDialog : public QDialog {
    Q_OBJECT
public:
    ~TReceiptDialog() override;

    // What an edit box hands to its field; false when refused.
    bool SetFieldText(const std::string& fieldName, const QString& text);
    virtual void btnOKClick();
    void EnableEditing(bool enabled);
    bool EditingEnabled() const { return editing_; }
    double Amount() const { return FAmount; }

    TDataSet adsRecieve;
    TDataSet cdsTemp;
    QLineEdit* edtTotalMoney = nullptr;
    QComboBox* cmbBank = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

protected:
    TReceiptDialog(QWidget* owner, const char* caption, double amount);
    // With the lookup's rows in adsRecieve (and the window's field handlers on them): the carrier, the row
    // events, then a new row or the stored one; called by the derived constructor once its controls exist.
    void Open();
    QLineEdit* Box(const std::string& field);   // an edit box bound to a field
    void AddLine(const char* caption, QWidget* a, QWidget* b = nullptr);
    void AddButtons();
    void ShowFields();
    double Num(const char* field);
    // Enter moves to the next control, as Tab does.
    void SetEnterMovesFocus(bool on) { enterMoves_ = on; }
    // Every text typed into a box handed to its field; false when one was refused (that box selected again).
    bool TakeTyped();

    // What every new receipt row carries: key 0, today, a new "SK" number, the user, audited, cash, the kind.
    void NewReceiptRow(const char* type, const char* summary);
    // The one amount typed (in IBankMoney) is the receipt's total, taken the way chosen in cBankName: taken as
    // "现金" it is cash (ICashMoney), not the takings of a bank account of that name.
    void SettleOneAmount();
    virtual void NewRecord() = 0;
    virtual void BeforePost() = 0;
    virtual void ShowExtras() {}

    void keyPressEvent(QKeyEvent* event) override;

    double FAmount;
    QGridLayout* grid_ = nullptr;
    int row_ = 0;
    std::vector<QWidget*> editables_;   // enabled with the boxes

private:
    bool editing_ = false;
    bool enterMoves_ = false;
    TEntryBoxes* entries_;
};
