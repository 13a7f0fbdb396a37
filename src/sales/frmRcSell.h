#pragma once
// "销售单": the till's retail sale, the bill window with the retail-sale kind. What is its own: prices and
// discounts from the goods, the store's price list and the member; the member card of the sale and of its
// lines; stock flags of the size cells; each typed cell posted at once; the payment and the ticket.
#include <QPointer>
#include <map>
#include <string>

#include "billeditor/BillWindow.h"
#include "domain/HasList.h"

class QPushButton;
class TfrmSellList;

// The member of the last header card check, kept across windows until a save.
extern std::string RememberedVipCardId;
extern double RememberedVipDiscount;

class TfrmRcSell : public TBillWindow {
    Q_OBJECT
public:
    explicit TfrmRcSell(QWidget* parent = nullptr);
    ~TfrmRcSell() override;

    void acEditExecute() override;
    void acRecieveExecute();
    void acVIPCardIDExecute();
    void acQueryVipPileExecute();

    // What an edited grid cell hands to its line (the cell's checks and handlers run, the line is posted);
    // false when refused.
    bool SetCellText(int row, const std::string& fieldName, const QString& text) override;
    // The header's member card, checked as it is entered; false when refused.
    bool SetVipCardText(const QString& text);
    // The customer picker beside the customer box.
    void btnOpenCustomerClick();

    void PrintMenuClick(int tag);
    bool PrintDefaultTicket();
    std::string PrintVariables() override;

    THasList FlagList;
    QComboBox *dbcmbCustomer = nullptr, *dbcmbStore = nullptr;
    QLineEdit* edtVipcardid = nullptr;
    QLabel* lbVipName = nullptr;
    QPushButton* btnOpenCustomer = nullptr;
    QAction *acRecieve = nullptr, *acVIPCardID = nullptr, *acQueryVipPile = nullptr;

protected:
    void BuildHeaderExtras(QGridLayout* grid, int& nextRow) override;
    void ShowHeaderExtras() override;
    void SetControlsEditing(bool editing) override;
    void SetupDetailGrid() override;
    void InstallDetailHandlers() override;
    void GoodsCodeValidate(TField& field) override;
    void RecalcRow() override;
    void DetailNewRecord() override;
    void DetailBeforePost() override;
    void HeaderNewRecord() override;
    void HeaderBeforePost() override;
    void AttachHeaderHandlers() override;
    void BeforeSave(TDataSet& header, TDataSet& lines) override;
    void AfterSaved(int id) override;
    void NewBillStarted() override;
    bool PickBill(int& id) override;
    void RunReport(int reportId, int tag) override;
    int RunModal(QDialog& dialog) override;

private:
    void SizeValidate(TField& field);
    void CustomerChange();
    QAction* OwnAction(const char* name, const char* caption, const char* shortcut, void (TfrmRcSell::*run)());

    std::unique_ptr<TfrmSellList> sellList_;
    TStringList colorPick_;
};

extern QPointer<TfrmRcSell> frmRcSell;
