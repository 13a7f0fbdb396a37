#pragma once
// The options window ("配置选项"): every option of the shop with a tick box. Each changed row is saved at
// once; "保存" also makes the running program obey the new values.
#include <QDialog>

#include "core/DataSet.h"

class QPushButton;
class QStatusBar;
class TDumoGrid;

class TfrmOption : public QDialog {
    Q_OBJECT
public:
    explicit TfrmOption(QWidget* parent = nullptr);
    ~TfrmOption() override;

    QPushButton* btnUpdate = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
    QStatusBar* StatusBar1 = nullptr;
    TDumoGrid* DBGridEh1 = nullptr;
    TDataSet adsMain;
    TDataSet cdsTemp;

    void btnOKClick();
    void btnUpdateClick();

private:
    void LoadOptions();
    void SaveRow();
    void SetupColumns();
};
