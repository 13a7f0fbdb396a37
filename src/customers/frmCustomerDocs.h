#pragma once
// The wholesale customers' own documents on the stock bill window: their stock adjustment, their sales bill
// (with the customer's cost and sale prices), their return requests and their order requests. None posts stock
// and none shows or queries a stock footer.
#include <string>
#include <vector>

#include "core/DataPacket.h"
#include "core/DateTime.h"
#include "stock/frmStockBill.h"

class QPushButton;
struct TBillListKind;

class TfrmCustomerBill : public TfrmStockBill {
    Q_OBJECT
public:
    QPushButton* SpeedButton2 = nullptr;   // the customer picker beside the customer box
    void SpeedButton2Click();

protected:
    TfrmCustomerBill(const TStockDocKind& kind, const TBillListKind& listKind, QWidget* parent);
    void BuildHeaderExtras(QGridLayout* grid, int& nextRow) override;
    void SetControlsEditing(bool editing) override;
    void SetupDetailGrid() override;
    void DetailBeforePost() override;
    // The price columns that cannot be typed into while the shop locks sale prices.
    virtual std::vector<std::string> LockedPriceColumns() const { return {"iPrice"}; }
};

// The bills of a customer document table between two days: customer 0 is every customer; the number's
// beginning, when given, is bound, never written into the statement.
TDataPacket SelectCustomerBills(const std::string& table, int customerId, const std::string& codePrefix,
                                TDateTime begin, TDateTime end);

class TfrmCkcInit : public TfrmCustomerBill {
    Q_OBJECT
public:
    explicit TfrmCkcInit(QWidget* parent = nullptr);
};

class TfrmCusSell : public TfrmCustomerBill {
    Q_OBJECT
public:
    explicit TfrmCusSell(QWidget* parent = nullptr);
    QAction* acVIPCardID = nullptr;   // 会员卡, Ctrl+W, on no toolbar
    // Asks for a member card; the current line takes the card and the member's discount rate.
    void acVIPCardIDExecute();

protected:
    std::vector<std::string> LockedPriceColumns() const override {
        return {"iPrice", "iDiscount", "iSPrice", "iBMoney", "VipCardId"};
    }
};

class TfrmCusPurBack : public TfrmCustomerBill {
    Q_OBJECT
public:
    explicit TfrmCusPurBack(QWidget* parent = nullptr);
};

class TfrmCusPurOrder : public TfrmCustomerBill {
    Q_OBJECT
public:
    explicit TfrmCusPurOrder(QWidget* parent = nullptr);
};
