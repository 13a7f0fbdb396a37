#pragma once
// The member windows that only read: the record windows of top-ups, stored-value movements and card changes,
// the stored-value report, the birthday reminder, the member sales query and the member spending analysis.
#include <QPointer>
#include <string>
#include <vector>

#include "core/DataSet.h"
#include "ui/DumoForm.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QSpinBox;
class QStatusBar;
class QTabWidget;
class TDumoGrid;

enum class TVipRecordKind { Imprest, Money, Renewal };

// One of the record windows: the newest 200 rows whose card (or name) contains the search text.
class TfrmVipRecords : public TDumoForm {
    Q_OBJECT
public:
    TfrmVipRecords(TVipRecordKind kind, QWidget* parent = nullptr);
    ~TfrmVipRecords() override;
    TDataSet adsMain;
    TDumoGrid* Grid() const { return grid_; }
    QLineEdit* SearchBox() const { return search_; }
    void Query();

private:
    TVipRecordKind kind_;
    TDumoGrid* grid_;
    QLineEdit* search_;
};
void ShowVipRecords(TVipRecordKind kind);

// "会员储值消费汇总表": four pages of the stored value put on and spent in a date range.
class TfrmVipImprestReport : public TDumoForm {
    Q_OBJECT
public:
    explicit TfrmVipImprestReport(QWidget* parent = nullptr);
    ~TfrmVipImprestReport() override;
    TDataSet pages[4];
    TDumoGrid* Grid(int page) const { return grids_[page]; }
    QTabWidget* Pages() const { return tabs_; }
    QComboBox* RangeBox() const { return range_; }
    QDateEdit *BeginDate, *EndDate;
    void Query();

private:
    TDumoGrid* grids_[4];
    QTabWidget* tabs_;
    QComboBox* range_;
    QStatusBar* status_;
};
extern QPointer<TfrmVipImprestReport> frmVipImprestReport;
void ShowVipImprestReport();

// "会员生日提醒": members whose birthday is within the days set, by the Gregorian or the lunar calendar.
class TfrmRemindBirthDay : public TDumoForm {
    Q_OBJECT
public:
    explicit TfrmRemindBirthDay(QWidget* parent = nullptr);
    ~TfrmRemindBirthDay() override;
    TDataSet adsMain;
    TDumoGrid* Grid() const { return grid_; }
    QCheckBox* CloseBox() const { return close_; }
    QSpinBox* DaysBox() const { return days_; }
    void QueryLunar();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void Show(const TDataPacket& data);
    TDumoGrid* grid_;
    QCheckBox* close_;
    QSpinBox* days_;
};
extern QPointer<TfrmRemindBirthDay> frmRemindBirthDay;
void ShowRemindBirthday();
// The main window's reminder at its activation: opened when it is not switched off and birthdays are near.
void RemindBirthdaysOnActivation();

// "会员消费明细": every goods line one member bought.
class TfrmVIPSellQuery : public TDumoForm {
    Q_OBJECT
public:
    explicit TfrmVIPSellQuery(QWidget* parent = nullptr);
    ~TfrmVIPSellQuery() override;
    TDataSet adsMain;
    QLineEdit* CardBox() const { return card_; }
    TDumoGrid* Grid() const { return grid_; }
    void QueryExpend();

private:
    QLineEdit* card_;
    TDumoGrid* grid_;
};
extern QPointer<TfrmVIPSellQuery> frmVIPSellQuery;
void ShowVipSellQuery(const std::string& vipCardId);

// "会员消费分析": one row per member with spending, stored value and points for a date range.
class TfrmVIPReport : public TDumoForm {
    Q_OBJECT
public:
    explicit TfrmVIPReport(QWidget* parent = nullptr);
    ~TfrmVIPReport() override;
    TDataSet adsMain;
    TDumoGrid* Grid() const { return grid_; }
    QLineEdit* MemberBox() const { return member_; }
    void QueryReport();

private:
    QComboBox *customer_, *store_, *cardType_, *group_;
    QLineEdit* member_;
    QDateEdit *begin_, *end_;
    TDumoGrid* grid_;
};
extern QPointer<TfrmVIPReport> frmVIPReport;
