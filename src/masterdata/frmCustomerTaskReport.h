#pragma once
// "客户销售任务完成情况": for one customer or all, the planned and achieved quantities and amounts of each month
// of a year, worked out by the service.
#include <QSpinBox>

#include "core/DataSet.h"
#include "ui/DumoForm.h"

class QComboBox;
class QStatusBar;
class TDumoGrid;

class TfrmCustomerTaskReport : public TDumoForm {
    Q_OBJECT
public:
    explicit TfrmCustomerTaskReport(QWidget* parent = nullptr);
    ~TfrmCustomerTaskReport() override;
    QSpinBox* edtYear;
    QComboBox* cmbCustomer;
    TDumoGrid* grid;
    QStatusBar* StatusBar1;   // the position in the rows
    TDataSet ClientDataSet1;
    void Query();
    void Export();
    void PickCustomerIntoBox();
};
