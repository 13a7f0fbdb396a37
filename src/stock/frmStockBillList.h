#pragma once
// "打开单据": the open-document picker of the purchase return, the transfer, the gain/loss bill and the
// stock-count sheet, one window with what differs in a description. Made once by its editor and only hidden
// between openings, so the criteria and the last result stay.
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <functional>
#include <string>
#include <vector>

#include "core/DataSet.h"
#include "masterdata/GridColumns.h"
#include "ui/DumoGrid.h"

// What the user chose, handed to the list query.
struct TBillListCriteria {
    TDateTime Begin = 0, End = 0;
    int Store = 0, SecondStore = 0, Vendor = 0, Customer = 0;
    std::string Code;
};

struct TBillListKind {
    std::string DateCaption = "日期";
    std::string StoreCaption;          // the first store combo; none without a caption
    std::string SecondStoreCaption;    // a second store combo (the transfer's receiving store), or none
    bool Vendor = false;
    bool Customer = false;             // the customer combo ("所有客户" first) with its picker button
    std::string CodeCaption;           // the bill-number box, or none
    std::string GroupIndex;            // rows grouped by date on this index; "" no grouping
    std::string GroupDateField = "DDate";
    std::string Key;
    std::string AuditedText = "已审核";
    std::vector<TShownColumn> Columns;
    // A clerk's list: the first store combo locked on the clerk's store.
    bool ClerkStoreLocked = false;
    // A clerk must have its own store as one of the two chosen stores.
    bool ClerkNeedsOwnStore = false;
    std::function<TDataPacket(const TBillListCriteria&)> Select;
};

const TBillListKind& PurBackListKind();
const TBillListKind& AdjustListKind();
const TBillListKind& CheckInvListKind();
const TBillListKind& CheckStoreListKind();

class TfrmStockBillList : public QDialog {
    Q_OBJECT
public:
    TfrmStockBillList(const TBillListKind& kind, QWidget* parent = nullptr);
    ~TfrmStockBillList() override;
    QDateEdit *dtpBegin, *dtpEnd;
    QComboBox *cmbStore, *cmbSecondStore = nullptr, *cmbVendor = nullptr, *cmbCustomer = nullptr;
    QLineEdit* edtCCode = nullptr;
    TDumoGrid* DBGridEh1;
    QLabel* lblStatus;
    TDataSet ClientDataSet1;
    void btnQueryClick();
    void btnExportClick();
    bool GetSelected(int& id);
    // The current row's bill and number (the orders' picker lends the number to the order comparison).
    bool GetSelected(int& id, std::string& code);
    // The current row's sheet, store, number and date (the count comparison's choice).
    bool GetSelected(int& id, int& storeId, std::string& code, TDateTime& date);

private:
    const TBillListKind& kind_;
};
