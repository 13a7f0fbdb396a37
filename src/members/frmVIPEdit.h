#pragma once
// The member editor: a modal window over the member rows the member list shows (its adsMain). A post of a row
// checks it and saves it to the service at once; the page "积分记录" shows the member's points ledger with the
// adjustment and redemption dialogs.
#include <QDialog>
#include <QKeySequence>
#include <QList>
#include <memory>
#include <string>

#include "core/DataSet.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QTabWidget;
class TDumoGrid;
class TFieldBinder;

class TfrmVIPEdit : public QDialog {
    Q_OBJECT
public:
    explicit TfrmVIPEdit(QWidget* parent = nullptr);
    // The editor positioned on the card (any case); the first row when the card is not loaded.
    static TfrmVIPEdit* CreateForCard(QWidget* parent, const std::string& vipCardId);
    ~TfrmVIPEdit() override;

    TDataSet adsMain;     // the member rows of the last load
    TDataSet adsDetail;   // the current member's points ledger
    TDataSet cdsTemp;
    bool Importing = false;

    // Every member row of the load replaced by the rows for these filters (plus the clerk's restriction).
    void LoadMembers(const std::vector<std::pair<std::string, std::string>>& filters);
    void ShowBalances();
    void SelectPileRecords();
    // "积分调整" and "积分兑换" for the current member.
    void AdjustPoints(bool redeem);
    void SaveAndAdd();
    void SaveAndReturn();

    QTabWidget* Pages() const { return pages_; }
    QLineEdit* CardBox() const { return card_; }
    QLabel* PileLabel() const { return lbPile; }
    QLabel* MoneyLabel() const { return lbMoney; }
    QLineEdit* DiscountBox() const { return discount_; }
    QComboBox* TypeBox() const { return type_; }

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Setup();
    void BeforePost(TDataSet& ds);
    void NewRecord(TDataSet& ds);
    void PageChanged(int page);
    void FillLists();
    void WriteDiscount();
    void WriteTypedDiscount();

    std::unique_ptr<TFieldBinder> binder_;
    QTabWidget* pages_ = nullptr;
    QLineEdit* card_ = nullptr;
    QLineEdit* discount_ = nullptr;
    QComboBox* type_ = nullptr;
    QComboBox* store_ = nullptr;
    QComboBox* customer_ = nullptr;
    QComboBox* group_ = nullptr;
    QLabel* lbPile = nullptr;
    QLabel* lbMoney = nullptr;
    QWidget* navigator_ = nullptr;
    TDumoGrid* pileGrid_ = nullptr;
    QList<QKeySequence> keys_;   // the window's own keys
};
