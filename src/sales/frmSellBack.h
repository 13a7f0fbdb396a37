#pragma once
// "销售退货单": the sales return, the sale window with the return kind (prefix "XT"). What is its own: return
// prices (the customer's discount as the sale takes it), size cells flagged where more comes back than the
// customer bought, "what the customer bought" in the footer, the replenishment warning, the refund, the
// return allowance, and the customer account worked out again by the service at every save.
#include "sales/frmRcSell.h"
#include "sales/frmSellList.h"

#include <map>
#include <set>
#include <tuple>

class QLabel;
class QCheckBox;

// "打开单据" of the returns.
class TfrmSellBackList : public TfrmSellList {
    Q_OBJECT
public:
    explicit TfrmSellBackList(QWidget* parent = nullptr);

protected:
    void SelectBills(int storeId, int customerId, TDateTime begin, TDateTime end, const std::string& code,
                     TDataPacket& data) override;
    std::string KeyField() const override { return "SellBackId"; }
};

// "可退换余额提醒": the allowance before the return, the return's amount and what is left.
class TfrmSellBackCanBack : public QDialog {
    Q_OBJECT
public:
    TfrmSellBackCanBack(double begin, double end, double thisBill);
    QLabel *lbBegin, *lbThisBill, *lbEnd;
    QCheckBox* cbAutoPopup;
};
bool ShowCanBack(double begin, double end, double thisBill);

class TfrmSellBack : public TfrmRcSell {
    Q_OBJECT
public:
    explicit TfrmSellBack(QWidget* parent = nullptr);

    void acEditExecute() override;
    void acRecieveExecute() override;   // "(&R)退款单"
    void btnCanBackMoneyClick();
    std::string PrintVariables() override;
    void FillPrintJob(TDalFrxReport& job) override;
    // The grid print's page footer names who made the return and leaves room for who handled it.
    std::string GridPrintFooter() override;

    QAction* acCanBack = nullptr;

protected:
    void BuildHeaderExtras(QGridLayout* grid, int& nextRow) override;
    void ShowHeaderExtras() override {}
    void SetControlsEditing(bool editing) override;
    void HeaderNewRecord() override;
    void HeaderBeforePost() override;
    void CustomerChange() override;
    void DetailBeforePost() override;
    void NewBillStarted() override {
        replenishChecked_.clear();
        replenished_.clear();
    }
    void AfterSaved(int id) override;
    bool PickBill(int& id) override;
    void RunReport(int reportId, int tag) override;
    void SetupDetailGrid() override;

private:
    void ShowSoldInFooter();
    void WarnIfReplenished();
    std::unique_ptr<TfrmSellBackList> backList_;
    std::string soldShownCode_;
    int soldShownColor_ = -1;
    // Customer, goods code (lower case), colour and bill date already checked for replenishment in this bill.
    std::set<std::tuple<int, std::string, int, double>> replenishChecked_;
    // The goods and colours supplied to a customer around a bill date, read once per customer and date in a bill.
    std::map<std::pair<int, double>, std::set<std::pair<std::string, int>>> replenished_;
};

extern QPointer<TfrmSellBack> frmSellBack;
