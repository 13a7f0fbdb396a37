#pragma once
// The stock documents beside the purchase receipt on the one bill window: what their kinds describe (the
// stock check of a size cell, the goods' price a line takes, the clerk's store, the grid print's header, the
// report's header data set) done once here; each document window adds only what is its own.
#include <memory>

#include "billeditor/BillWindow.h"
#include "documents/StockDocKinds.h"
#include "domain/HasList.h"

class TfrmStockBillList;
class TDalFrxReport;
struct TBillListKind;

class TfrmStockBill : public TBillWindow {
    Q_OBJECT
public:
    ~TfrmStockBill() override;

    const TStockDocKind& StockKind() const { return stockKind_; }
    // The size cells of the bill that exceed the stock store's stock (the transfer's flagged cells).
    THasList& ShortCells;   // the controller's flagged cells
    TfrmStockBillList* Picker() const { return picker_.get(); }

    std::string PrintVariables() override;
    void FillPrintJob(TDalFrxReport& job) override;
    std::vector<std::string> GridPrintHeader() override;
    void acCheckExecute() override;
    void acUnCheckExecute() override;

protected:
    TfrmStockBill(const TStockDocKind& kind, const TBillListKind& listKind, QWidget* parent);

    void SetupDetailGrid() override;
    void SetControlsEditing(bool editing) override;
    void GoodsCodeChange(TField& field) override;
    void HeaderNewRecord() override;
    void HeaderBeforePost() override;
    void NewBillStarted() override;
    bool PickBill(int& id) override;
    void RunReport(int reportId, int tag) override;
    // The report's data sets besides "M" and "M1".
    virtual void AddReportData(TDalFrxReport& job) { (void)job; }
    // The store variable of the report print: "收货仓库=" and the like.
    virtual std::string StoreVariable();

private:
    bool ClerkLocked() const;
    void CheckClerkAudit(bool audit);
    const TStockDocKind& stockKind_;
    std::unique_ptr<TfrmStockBillList> picker_;
};
