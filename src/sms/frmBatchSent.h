#pragma once
// The send window ("发短信"): a message and the numbers, one per line; the balance is checked first, the
// message goes out in groups of at most 90 numbers on a worker thread while the window shows progress,
// and the host's history gets what was really sent.
#include <QDialog>
#include <memory>
#include <string>

#include "sms/SmsService.h"

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

class TfrmBatchSent : public QDialog {
    Q_OBJECT
public:
    TfrmBatchSent(const std::string& userName, const std::string& password, const std::string& phones,
                  QWidget* parent = nullptr);
    ~TfrmBatchSent() override;

    QPlainTextEdit* mContent;
    QLabel* lbContentLength;
    QLabel* lbLines;
    QPlainTextEdit* mMobilPhone;
    QPushButton* btnSent;
    QPushButton* btnExit;
    QLabel* lbBlance;
    QPushButton* btnGetBlance;
    QProgressBar* pbSend;
    QLabel* lbProgress;

    bool Busy() const { return busy_; }
    void btnSentClick();
    void btnGetBlanceClick();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

public:
    void reject() override;   // ignored while a call to the service runs

private:

    void ShowBalance(int balance);
    int QueryBalance();
    std::unique_ptr<TZeroDot> FZeroDot;
    std::string FUserName, FPassword;
    bool busy_ = false;
    bool shownOnce_ = false;
};

inline constexpr const char* kSmsInitialContent = "【签名】必需在中括号内写上签名才能正常发送。";
inline constexpr const char* kSmsUnsigned =
    "短信未签名！在短信的开头必需放一个签名！\r签名是用中括号括起来的一个发信息单位的简称。如：【Dumo服饰】";
inline constexpr const char* kSmsNoValidNumber = "没有可以发送的手机号码（需为11位号码），短信没有发送！";
