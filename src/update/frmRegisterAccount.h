#pragma once
// The account sign-up window: account name, mobile, picture code, e-mail and the e-mail code; a new account's
// "管理员" password arrives by mail.
#include <QDialog>
#include <string>

#include "update/SignUp.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

class TfrmRegisterAccount : public QDialog {
    Q_OBJECT
public:
    explicit TfrmRegisterAccount(const std::string& serviceUrl, QWidget* parent = nullptr);

    QLineEdit* edtAccountName = nullptr;
    QLineEdit* edtMobile = nullptr;
    QLabel* Image1 = nullptr;
    QLineEdit* edtValidateCode = nullptr;
    QLineEdit* edtEmail = nullptr;
    QLineEdit* edtEmailCode = nullptr;
    QPushButton* btnGetEmailCode = nullptr;
    QPushButton* btnRegister = nullptr;
    QTimer* Timer1 = nullptr;

    std::string SessionId;
    int EmailCodeCountdown = 0;

    // Opens the session with the service and shows its picture code; raises when the service cannot be reached.
    void FormCreate();
    void ShowCaptcha(const std::string& jpeg);
    void ShowNextPicture(const std::string& jpeg);   // after a refusal that brought one
    int GetAccountId(const std::string& accountName);
    void btnGetEmailCodeClick();
    void Timer1Timer();
    void btnRegisterClick();

private:
    void CheckAccountName();
    TSignUpClient client_;
};

// The sign-up from the login window: the window when the settings name an account service.
void ShowRegisterAccount(QWidget* parent);
