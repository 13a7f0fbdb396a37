#pragma once
// The SMS platform's login ("短信平台登录"): the account's user name and password, accepted only after the
// service confirmed them.
#include <QDialog>
#include <string>

class QLineEdit;
class QPushButton;

class TfrmLoginSms : public QDialog {
    Q_OBJECT
public:
    explicit TfrmLoginSms(QWidget* parent = nullptr);
    QLineEdit* edtUserName;
    QLineEdit* edtPassword;
    QPushButton* btnOK;
    QPushButton* btnCancel;
    std::string FPhones;   // the numbers ShowLoginSms passes on to the send window

    std::string UserName() const;   // trimmed
    std::string Password() const;   // trimmed

private:
    void btnOKClick();
};

// Shows a login window; true with the trimmed name and password when the service accepted them.
bool ShowLoginDialog(QWidget* parent, std::string& userName, std::string& password);
