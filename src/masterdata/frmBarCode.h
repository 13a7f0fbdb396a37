#pragma once
// "设置条码解析规则": the rules that cut goods code, colour and size out of a scanned barcode, typed in the grid;
// from it the goods list, the colour list, the size codes ("尺码和条码对应关系") and the barcode mode
// ("指定条码格式"). Closing reloads the rule cache.
#include <QDialog>

#include "masterdata/ListWindow.h"

class QRadioButton;

class TfrmBarCode : public TListWindow {
    Q_OBJECT
public:
    explicit TfrmBarCode(QWidget* parent = nullptr);
    void AddRow() override;
};

class TfrmBarcodeSize : public TListWindow {
    Q_OBJECT
public:
    explicit TfrmBarcodeSize(QWidget* parent = nullptr);
};

// The barcode mode: "0" fixed-position rules, "2" one registered barcode per goods, colour and size.
class TfrmBarcodeRule : public QDialog {
    Q_OBJECT
public:
    explicit TfrmBarcodeRule(QWidget* parent = nullptr);
    QRadioButton* rbRules;
    QRadioButton* rbUnique;
    void Store();   // "确定"
};

// The stored mode's item (0 rules, 1 unique codes) and the value an item stores.
int BarcodeModeItem(const std::string& stored);
std::string BarcodeModeValue(int item);
