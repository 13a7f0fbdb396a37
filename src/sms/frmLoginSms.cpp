/*
 * A login dialog for the SMS platform. On OK it checks the trimmed user name and password with
 * TZeroDot::CheckLogin on a worker thread, and it accepts only when that call returns without
 * throwing. ShowLoginDialog runs it modally and copies the values out only on acceptance.
 */
#include "sms/frmLoginSms.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "sms/SmsService.h"
#include "sms/SmsUi.h"
#include "ui/DumoApplication.h"

TfrmLoginSms::TfrmLoginSms(QWidget* parent) : QDialog(parent)
{
    setObjectName("frmLoginSms");
    setWindowTitle("短信平台登录");
    ApplyLibraryIcon(*this);
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel("用户名", this), 0, 0);
    edtUserName = new QLineEdit(this);
    edtUserName->setObjectName("edtUserName");
    grid->addWidget(edtUserName, 0, 1);
    grid->addWidget(new QLabel("密码", this), 1, 0);
    edtPassword = new QLineEdit(this);
    edtPassword->setObjectName("edtPassword");
    edtPassword->setEchoMode(QLineEdit::Password);
    grid->addWidget(edtPassword, 1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    btnOK = new QPushButton("登录(&O)", this);
    btnOK->setObjectName("btnOK");
    // Enter in either field presses the login button.
    btnOK->setDefault(true);
    btnCancel = new QPushButton("取消(&C)", this);
    btnCancel->setObjectName("btnCancel");
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    grid->addLayout(buttons, 2, 0, 1, 2);
    edtUserName->setMinimumWidth(200);
    connect(btnOK, &QPushButton::clicked, this, [this] { RunGuarded([this] { btnOKClick(); }); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    setFixedSize(sizeHint());
}

// Both values are trimmed when checked and when handed out, so the caller stores exactly what the
// service confirmed.
std::string TfrmLoginSms::UserName() const { return edtUserName->text().trimmed().toStdString(); }
std::string TfrmLoginSms::Password() const { return edtPassword->text().trimmed().toStdString(); }

void TfrmLoginSms::btnOKClick()
{
    const std::string name = UserName(), psw = Password();
    // A refused login raises the service's text; the window stays open for another try.
    RunOffUiThread(this, [&] { TZeroDot::CheckLogin(name, psw); });
    // accept() is reached only if CheckLogin did not throw; a thrown error goes to the RunGuarded
    // call around btnOKClick, and the dialog stays open.
    accept();
}

bool ShowLoginDialog(QWidget* parent, std::string& userName, std::string& password)
{
    TfrmLoginSms dialog(parent);
    if (dialog.exec() != QDialog::Accepted) return false;
    // The values are read before the dialog leaves scope at the end of this function.
    userName = dialog.UserName();
    password = dialog.Password();
    return true;
}

#include "moc_frmLoginSms.cpp"
