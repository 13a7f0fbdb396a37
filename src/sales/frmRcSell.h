#pragma once
// "销售单": the till's retail sale, the bill window with the retail-sale kind. What is its own: prices and
// discounts from the goods, the store's price list and the member; the member card of the sale and of its
// lines; stock flags of the size cells; each typed cell posted at once; the payment and the ticket.
#include <QPointer>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "billeditor/BillWindow.h"
#include "core/ShopOptions.h"
#include "dal/DalOnHand.h"
#include "domain/HasList.h"
#include "domain/SaleMath.h"
#include "domain/WholesaleMath.h"
#include "sales/TillCalls.h"

class QPushButton;
class TfrmSellList;

// The service of a sale kind whose members' points follow the audit ("S" sales, "SB" returns).
class TPointsBillService : public TWebBillService {
public:
    TPointsBillService(const TDocKind& kind, const char* pointsKind) : TWebBillService(kind), pointsKind_(pointsKind) {}
    void Audit(TDataSet& header) override;
    void Unaudit(TDataSet& header) override;

private:
    const char* pointsKind_;
};

class TfrmRcSell : public TBillWindow {
    Q_OBJECT
public:
    explicit TfrmRcSell(QWidget* parent = nullptr);
    ~TfrmRcSell() override;

    void acEditExecute() override;
    void acSaveExecute() override;
    virtual void acRecieveExecute();
    void acVIPCardIDExecute();
    void acQueryVipPileExecute();

    // The header's member card, checked as it is entered; false when refused.
    bool SetVipCardText(const QString& text);
    // The customer picker beside the customer box.
    void btnOpenCustomerClick();

    void PrintMenuClick(int tag);
    bool PrintDefaultTicket();
    void PrintTicketsAfterPayment();
    std::string PrintVariables() override;
    void FillPrintJob(TDalFrxReport& job) override;

    THasList& FlagList;   // the controller's flagged cells
    QComboBox *dbcmbCustomer = nullptr, *dbcmbStore = nullptr;
    QLineEdit* edtVipcardid = nullptr;
    QLabel* lbVipName = nullptr;
    QPushButton* btnOpenCustomer = nullptr;
    QAction *acRecieve = nullptr, *acVIPCardID = nullptr, *acQueryVipPile = nullptr;

protected:
    // The wholesale sale and the sales return are this window with their own kind, service and differences.
    TfrmRcSell(const TDocKind& kind, std::unique_ptr<IBillService> service, QWidget* parent);
    void BuildSale();   // the second step of construction, run by the most derived window
    QAction* OwnAction(const char* name, const char* caption, const char* shortcut, std::function<void()> run);
    // The customer picker beside the customer box; the box's row in the header grid.
    int AddCustomerPicker(QGridLayout* grid);
    // A button beside a header control, in the control's cell.
    static QPushButton* ButtonBeside(QGridLayout* grid, QWidget* control, const char* text);
    // The sales-order picker beside "OrderCode" and the season window's button beside "SellSeasonId".
    void AddOrderAndSeasonPickers(QGridLayout* grid);
    void btnOpenSellOrderClick();
    void sbtnNewSellSeasonClick();
    QPushButton* btnOpenSellOrder = nullptr;
    QPushButton* sbtnNewSellSeason = nullptr;
    virtual void CustomerChange();
    // The receipt dialog run; on OK (true) its amount and the end balance the service stored go into the header.
    bool TakeReceipt(QDialog& dialog, TDataSet& receipt, Currency (*endMoney)(Currency total, Currency received));
    // The header takes the figures the service worked out at the save (the customer account), unchanged.
    void ShowServiceFigures(const std::vector<std::string>& columns);
    // The sales (or the returns') price lock keeps the discount column read-only after the member card.
    TShopOption DiscountLockOption = TShopOption::SalePriceLocked;
    // None: the tag price stays editable.
    std::optional<TShopOption> TagPriceLockOption = TShopOption::RetailPriceLocked;
    bool FlagsOnlyWhileEditing = true;    // flagged cells stand out only while the lines are edited
    // The posted line's colour, kept as the default colour ("DefaultColor_Sell").
    void RememberLineColor();
    void StoreLineColor();

    void BuildHeaderExtras(QGridLayout* grid, int& nextRow) override;
    void ShowHeaderExtras() override;
    void SetControlsEditing(bool editing) override;
    void SetupDetailGrid() override;
    void DetailBeforePost() override;
    void HeaderNewRecord() override;
    void HeaderBeforePost() override;
    void AttachHeaderHandlers() override;
    void NewBillStarted() override;
    bool PickBill(int& id) override;
    void RunReport(int reportId, int tag) override;
    int RunModal(QDialog& dialog) override;

private:
    // The member label of a card ("name[积分:..,余额:..,折扣:..]", empty for no member); the member's discount.
    double ShowMember(const std::string& card);

    std::unique_ptr<TfrmSellList> sellList_;
    // The opening balance of the customer a new sale starts with, taken with its number.
    std::optional<std::pair<int, double>> knownEndMoney_;
    std::optional<std::string> lineColor_;   // posted since the settings file was last written
};

extern QPointer<TfrmRcSell> frmRcSell;
