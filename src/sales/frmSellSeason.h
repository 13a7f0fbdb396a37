#pragma once
// "销售季节": the sales seasons (reference dictionary class "SellSeason"); every post and delete goes to the
// service at once. A new season's code is one above the larger of the service's highest code and the codes
// already in the window, so two seasons added before either is saved get different codes.
#include <QDialog>
#include <string>

#include "core/DataSet.h"

class QLabel;
class QLineEdit;
class QToolBar;
class TDumoGrid;

class TfrmSellSeason : public QDialog {
    Q_OBJECT
public:
    explicit TfrmSellSeason(QWidget* parent = nullptr);
    ~TfrmSellSeason() override;

    void acAddExecute();
    void acSaveExecute();
    void acDeleteExecute();
    void acCancelExecute();
    // The season name of the row being edited (the current row goes into editing).
    void SetSeasonName(const QString& name);
    std::string GetNextCode();

    TDataSet adsMain;
    TDataSet cdsTemp;
    TDumoGrid* DBGridEh1;
    QLineEdit* edtName;
    QLabel* StatusBar1;

private:
    void adsMainNewRecord();
    void adsMainBeforePost();
    void ShowRow();
    std::string pendingCode_;   // worked out before the new row is appended
};
