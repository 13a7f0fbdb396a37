#pragma once
// The stock documents on the stock bill window: each is its kind plus what is its own.
#include "stock/frmStockBill.h"

class QPushButton;
class QLineEdit;
class TfrmCheckStoreDiffer;

// "采购退货单": goods sent back from a store to a supplier; a cell beyond the store's stock is warned about.
class TfrmPurBack : public TfrmStockBill {
    Q_OBJECT
public:
    explicit TfrmPurBack(QWidget* parent = nullptr);
    QComboBox *dbcmbVendor = nullptr, *dbcmbStore = nullptr;
    QLineEdit* dbedtOrderCode = nullptr;
    QPushButton* btnOpenOrder = nullptr;
    void btnOpenOrderClick();

protected:
    void BuildHeaderExtras(QGridLayout* grid, int& nextRow) override;
    void SetControlsEditing(bool editing) override;
    std::string StoreVariable() override;
};

// "调拨单": goods moved from the sending store to the receiving one; cells beyond the sending store's stock are
// flagged red on yellow.
class TfrmAdjust : public TfrmStockBill {
    Q_OBJECT
public:
    explicit TfrmAdjust(QWidget* parent = nullptr);
    QComboBox *dbcmbStoreIn = nullptr, *dbcmbStoreOut = nullptr;
    std::string PrintVariables() override;

protected:
    void AddReportData(TDalFrxReport& job) override;
};

// The report's one row per size cell of a transfer: a line's amount spread over its cells by quantity; a line
// of total quantity 1 or 0 (cells that cancel out) keeps its whole amount on each cell, so nothing divides by 0.
extern const char* const kAdjustSizeRowsSql;

// "损溢单": the stock of one store set right, signed quantities as counted.
class TfrmCheckInv : public TfrmStockBill {
    Q_OBJECT
public:
    explicit TfrmCheckInv(QWidget* parent = nullptr);
    QComboBox* dbcmbStore = nullptr;
};

// "盘点单": the goods counted in one store. 上报 and 退回 post nothing; the counted differences reach the
// stock through a gain/loss bill made from the count comparison.
class TfrmCheckStore : public TfrmStockBill {
    Q_OBJECT
public:
    explicit TfrmCheckStore(QWidget* parent = nullptr);
    QComboBox* dbcmbStore = nullptr;
    QAction* acCalc = nullptr;
    // 对比库存: the count comparison, preset with this sheet.
    TfrmCheckStoreDiffer* acCalcExecute();
    // A counted line brings its quantity only; what the sheet is worth follows from the goods' tag prices.
    void AddLine(const TImportLine& line) override;

protected:
    void SetControlsEditing(bool editing) override;
};
