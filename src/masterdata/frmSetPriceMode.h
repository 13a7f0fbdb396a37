#pragma once
// "设置成本价计算方法": the shop's cost method (1 a fixed cost price kept in the goods records, 2 a moving weighted
// average the service works out after every purchase receipt), and "工具程序", which fills the cost price of
// past sale lines from the goods records.
#include <QDialog>

class QRadioButton;
class QPlainTextEdit;
class QTabWidget;

class TfrmSetPriceMode : public QDialog {
    Q_OBJECT
public:
    explicit TfrmSetPriceMode(QWidget* parent = nullptr);
    QRadioButton* rbFixed;
    QRadioButton* rbAverage;
    void Store();   // "确定"
};

class TfrmBugFix : public QDialog {
    Q_OBJECT
public:
    explicit TfrmBugFix(QWidget* parent = nullptr);
    QTabWidget* pages;
    QRadioButton* rbAllLines;
    QRadioButton* rbEmptyCost;
    QPlainTextEdit* memoHint;
    void Run();     // "执行"
};

// The repair's @Flag for the chosen item: 0 every sale line, 1 only lines without a cost price.
int RefillFlag(bool onlyEmptyCost);
