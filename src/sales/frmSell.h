#pragma once
// "销售单" of the wholesale mode: the till's sale window with the wholesale kind (prefix "XS"). What is its
// own: line prices from the customer's discount and price policy, the customer account (freight, opening and
// closing balance, received), the wholesale receipt, the account note, the season and sales-order pickers,
// and stock flags shown in every state. The service works the account out again at every save.
#include "sales/frmRcSell.h"

class QTabWidget;

class TfrmSell : public TfrmRcSell {
    Q_OBJECT
public:
    explicit TfrmSell(QWidget* parent = nullptr);

    void acRecieveExecute() override;   // "(&R)收款单"
    void btnMemoClick();                // "款项说明"
    std::string PrintVariables() override;
    // The customer's copy carries no cost.
    std::vector<std::string> GridPrintHiddenFields() override { return {"iCPrice", "iCMoney"}; }

    QPushButton* btnMemo = nullptr;
    // "附加信息" (the account, the receipt, member card and points buttons; shown first) and "备注" (the note
    // and "款项说明").
    QTabWidget* PageControl2 = nullptr;

protected:
    void BuildHeaderExtras(QGridLayout* grid, int& nextRow) override;
    void ShowHeaderExtras() override {}
    void SetControlsEditing(bool editing) override;
    void HeaderNewRecord() override;
    void HeaderBeforePost() override;
    void DetailBeforePost() override;
    void NewBillStarted() override {}
    void AfterSaved(int id) override;
    void RunReport(int reportId, int tag) override;
};

extern QPointer<TfrmSell> frmSell;
