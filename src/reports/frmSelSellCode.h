#pragma once
// The sales-bill picker of the sales-order comparison: the sales bills of the order's customer, newest first,
// each with a tick; the ticked bills' numbers come back as a comma list.
#include <string>

#include <QDialog>

class QTableWidget;

class TfrmSelSellCode : public QDialog {
    Q_OBJECT
public:
    explicit TfrmSelSellCode(const std::string& orderCode, QWidget* parent = nullptr);
    // Ticks the rows whose number (without regard to case) is in the comma list.
    void Tick(const std::string& codes);
    // The numbers of the ticked rows in list order, joined by commas.
    std::string Ticked() const;
    QTableWidget* Table() const { return table_; }
    void Accept();   // "确定": only with rows in the list

private:
    QTableWidget* table_ = nullptr;
};

// Shows the picker for the order text; on OK the ticked numbers replace codes and true is returned.
bool PickSaleCodes(const std::string& orderCode, std::string& codes);
