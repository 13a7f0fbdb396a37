#pragma once
// The stock summary: the report window with what is its own: the goods-code list sent as one condition, the
// colours of a goods code's colour group added, recent sales beside the stock, the historic stock, the quick
// shaping, the single-code query by store, grouping by goods code, and the price-list and DAT exports.
#include "reports/frmReport.h"

class TfrmRealtimeStock : public TfrmReport {
    Q_OBJECT
public:
    explicit TfrmRealtimeStock(QWidget* parent = nullptr);

    TCriteriaValues Values() const override;
    void QueryTab(int tab) override;
    void acQueryHistoryExecute();   // "历史库存"
    void ExportPriceList();
    void ExportDat();
    void SetGrouping(bool on);

protected:
    void Shape(int tab, TDataSet& lines, TDataSet& sizes) override;

private:
    bool grouped_ = false;
};
