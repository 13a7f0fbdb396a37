#pragma once
// The small dialogs of the SMS main window: the history of sent messages ("发短信记录"), the choice of
// the number fields ("手机号位置设定") and the SMS account's password change ("密码修改").
#include <QDialog>
#include <memory>
#include <string>

#include "core/DataSet.h"
#include "sms/SmsData.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class TDumoGrid;

class TfrmHistory : public QDialog {
    Q_OBJECT
public:
    explicit TfrmHistory(QWidget* parent = nullptr);
    ~TfrmHistory() override;
    TDataSet ClientDataSet1;
    TDumoGrid* DBGridEh1;
    QLabel* StatusPanel0;
    QLabel* StatusPanel1;
    void DBGridEh1DblClick();

private:
    void ShowPosition();
};

// The history picker: true with the chosen message's text and numbers when the user double-clicked one.
bool ShowHistoryPicker(QWidget* parent, std::string& msg, std::string& mobiles);

class TfrmMobileSet : public QDialog {
    Q_OBJECT
public:
    explicit TfrmMobileSet(QWidget* parent = nullptr);
    QListWidget* cListBox;
    QPushButton* btnOK;
    QPushButton* btnCancel;
    void btnOKClick();

private:
    std::unique_ptr<TConfig> FConfig;
};

class TfrmEditPass : public QDialog {
    Q_OBJECT
public:
    explicit TfrmEditPass(QWidget* parent = nullptr);
    QLineEdit* edtUserName;
    QLineEdit* EdtOldPass;
    QLineEdit* EdtNewPass1;
    QLineEdit* EdtNewPass2;
    QPushButton* btnOK;
    QPushButton* btnCancel;
    void btnOKClick();
    std::string ChangedUser, ChangedPassword;   // set when the service accepted the change
};

// True with the account and its new password when the password was changed.
bool ShowEditPassword(QWidget* parent, std::string& userName, std::string& newPassword);

inline constexpr const char* kRecordPosition = "记录：第%1行，共%2行";
