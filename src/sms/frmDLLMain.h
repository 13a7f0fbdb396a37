#pragma once
// The SMS main window ("短信模块"): the recipients the host handed over, narrowed by a grouping or a search,
// ticked, and sent a message through the send window after a login to the SMS platform; also the history,
// the number fields and the account's password.
#include <QDialog>
#include <memory>
#include <string>

#include "sms/SmsData.h"

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStatusBar;
class QToolBar;
class QWidget;
class TDumoGrid;

class TfrmDLLMain : public QDialog {
    Q_OBJECT
public:
    explicit TfrmDLLMain(QWidget* parent = nullptr);
    ~TfrmDLLMain() override;

    QToolBar* ToolBar1;
    QAction *acGroup, *acSelectAll, *acReSelect, *acLoginSms, *acEditPwd, *acSentSms, *acMobileSet, *acHistory,
        *acClose;
    QWidget* Panel1;
    QComboBox* cmbGroup;
    QListWidget* lbLeft;
    QLineEdit* edtSearchText;
    QPushButton* btnSearch;
    QLabel* lbLoginStatus;
    TDumoGrid* DBGridEh1;
    QStatusBar* StatusBar2;
    QLabel* StatusPanel;

    bool LoggedIn() const { return FLoggedIn; }
    const std::string& UserName() const { return FUserName; }
    const std::string& Password() const { return FPassword; }

    void cmbGroupChange();
    void lbLeftClick();
    void acLoginSmsExecute();
    void acSentSmsExecute();
    void acHistoryExecute();
    void btnSearchClick();

private:
    void ShowPosition();
    void OpenSendWindow(const std::string& phones, const std::string* content);
    std::unique_ptr<TGroupMgr> FGroupMgr;
    bool FLoggedIn = false;
    std::string FUserName, FPassword;
};

std::string LoginStatusText(bool loggedIn);
inline constexpr const char* kSmsNothingTicked =
    "没有选择需要发短信的手机号码，\r\n请在需要发短信的手机号码前打勾！\r\n\r\n也可以从“历史记录”中选择以前发过的号码“再次发送”！！";
