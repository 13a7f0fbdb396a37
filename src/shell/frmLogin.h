#pragma once
// The login window: account, user and password; logs in, remembers the account and user in the
// settings file and creates the session's master-data caches while its bar advances. Kept for the
// whole process and shown again by the re-login.
#include <QDialog>

class QComboBox;
class QLineEdit;
class QProgressBar;
class QPushButton;

class TfrmLogin : public QDialog {
    Q_OBJECT
public:
    explicit TfrmLogin(QWidget* parent = nullptr);

    QComboBox* cmbAccount = nullptr;
    QComboBox* cmbUserName = nullptr;
    QLineEdit* edtPassword = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnReg = nullptr;
    QProgressBar* ProgressBar1 = nullptr;

    // The login of the OK button; the window closes with Accepted when it succeeded.
    void btnOkClick();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void LoadGlobals();
};

inline constexpr const char* kLoginFailedMessage = "用户名或密码错误，请重新输入！";
