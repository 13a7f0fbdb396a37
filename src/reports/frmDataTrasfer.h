#pragma once
// The month-end closing dialog: the closings so far, the closing date, "执行结账" and "反结账".
#include <QDialog>

#include "core/DataSet.h"

class QDateEdit;
class TDumoGrid;

class TfrmDataTrasfer : public QDialog {
    Q_OBJECT
public:
    explicit TfrmDataTrasfer(QWidget* parent = nullptr);
    ~TfrmDataTrasfer() override;

    void LoadList();
    void CloseExecute();      // "执行结账"
    void UncloseExecute();    // "反结账"
    void SetClosingDate(TDateTime d);
    TDataSet& List() { return list_; }

private:
    TDataSet list_;
    TDumoGrid* grid_ = nullptr;
    QDateEdit* date_ = nullptr;
};

// Right 9, then the dialog, modal.
void ShowMonthClosing();
