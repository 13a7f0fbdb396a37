#pragma once
// "国际条码录入": the barcodes of one goods code, added by scanning and given their colour and size in the grid;
// "保存" replaces the code's barcodes on the server in one step.
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <string>

#include "core/DataSet.h"
#include "ui/DumoGrid.h"
#include "masterdata/GridColumns.h"

class TfrmIBarcode : public QDialog {
    Q_OBJECT
public:
    TfrmIBarcode(const std::string& code, const std::string& name, QWidget* parent = nullptr);
    ~TfrmIBarcode() override;
    TDataSet Data;
    QLineEdit* edtScan;
    TDumoGrid* grid;
    QLabel* lblCount;
    QPushButton* btnSave;
    // Enter in the scan box: the barcode appended unless the server or the list already has it.
    void ScanBarcode(const std::string& text);
    void DeleteCurrentRow();
    // The list becomes the code's barcodes on the server; the window closes with OK.
    void Save();

private:
    void ShowCount();
    std::string code_;
};

// The columns both barcode windows show.
std::vector<TShownColumn> BarcodeColumns();
// The barcode window of a goods code, modal; true after a save.
bool ShowGoodsBarcodes(QWidget* owner, const std::string& code, const std::string& name);
