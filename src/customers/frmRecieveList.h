#pragma once
// "打开收款单": the receipt window's open picker, made once by the window and kept with its criteria and
// result between uses.
#include <QDialog>

#include "core/DataSet.h"

class QComboBox;
class QDateEdit;
class QLabel;
class TDumoGrid;

class TfrmRecieveList : public QDialog {
    Q_OBJECT
public:
    explicit TfrmRecieveList(QWidget* parent = nullptr);
    ~TfrmRecieveList() override;

    // Receipts of the customer (0: all) dated within the two days, newest first.
    static void SelectReceipts(int customerId, TDateTime begin, TDateTime end, TDataPacket& data);
    void acQueryExecute();
    // The chosen receipt's id; false when nothing is chosen.
    bool GetSelected(int& id);

    QComboBox* cmbCustomer;
    QDateEdit *dtpBegin, *dtpEnd;
    TDumoGrid* DBGridEh1;
    QLabel* lblStatus;
    TDataSet ClientDataSet1;

};
