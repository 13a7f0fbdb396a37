#pragma once
// The member information query of the sale windows ("查询积分"): card, name, phones, dates, discount and points
// of the members matching a typed card, name or phone, one block of item/value rows per member. The rows of
// every query stay while the window is open, newest at the end.
#include <QDialog>
#include <string>

#include "core/DataSet.h"

class QLabel;
class QLineEdit;
class QPushButton;
class TDumoGrid;

class TfrmVipInfoQuery : public QDialog {
    Q_OBJECT
public:
    explicit TfrmVipInfoQuery(QWidget* parent = nullptr);
    ~TfrmVipInfoQuery() override;

    void QueryMember(const std::string& text);
    // Whether the row's item starts a member's block (drawn marked).
    static bool IsMarkedItem(const std::string& item);

    TDataSet adsMain;
    QLineEdit* edtText;
    QPushButton* btnQuery;
    TDumoGrid* DBGridEh1;
    QLabel* StatusBar;
};

// The window made, shown modally and freed.
void ShowVipInfoQuery();
