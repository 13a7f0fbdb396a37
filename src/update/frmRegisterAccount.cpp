/*
 * The account sign-up dialog, which talks to the sign-up service through client_.
 * ShowRegisterAccount builds the window only when a service URL is set. It calls FormCreate to
 * open a session, which provides the session id and the first picture code, and then runs the
 * dialog modally. The email-code button checks the fields, asks the service to mail a code and
 * starts a countdown that keeps the button disabled. The register button checks all fields and
 * submits them. A refusal from either request shows the next picture code when the answer carries
 * one.
 */
#include "update/frmRegisterAccount.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>

#include "core/Errors.h"
#include "ui/DumoApplication.h"
#include "ui/Messages.h"

namespace {

std::string Trimmed(const QLineEdit* edit)
{
    // Surrounding whitespace is dropped before any check or request, so all values are compared
    // and sent trimmed.
    return edit->text().trimmed().toStdString();
}

constexpr const char* kEmailCodeButton = "发验证码到邮箱";
constexpr const char* kProviderContact = "如有疑问，请与您的软件服务商联系。";

}  // namespace

TfrmRegisterAccount::TfrmRegisterAccount(const std::string& serviceUrl, QWidget* parent)
    : QDialog(parent), client_(serviceUrl)
{
    setObjectName("frmRegisterAccount");
    setWindowTitle("注册新账号");
    // CustomizeWindowHint limits the frame to the buttons listed here: a title, a system menu and
    // a close button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    // Each edit is owned by the dialog. A hint, when given, serves as both tooltip and
    // placeholder.
    auto edit = [this](const char* name, const char* hint) {
        auto* e = new QLineEdit(this);
        e->setObjectName(name);
        if (hint) {
            e->setToolTip(QString::fromUtf8(hint));
            e->setPlaceholderText(QString::fromUtf8(hint));
        }
        return e;
    };
    edtAccountName = edit("edtAccountName", "账号名称可以使用汉字，不能有空格！");
    edtMobile = edit("edtMobile", nullptr);
    edtValidateCode = edit("edtValidateCode", nullptr);
    edtEmail = edit("edtEmail", "接收登录密码用，请正确填写！");
    edtEmailCode = edit("edtEmailCode", nullptr);
    Image1 = new QLabel(this);
    Image1->setObjectName("Image1");
    Image1->setFixedSize(160, 56);   // the picture code's size
    btnGetEmailCode = new QPushButton(kEmailCodeButton, this);
    btnGetEmailCode->setObjectName("btnGetEmailCode");
    btnRegister = new QPushButton("提交注册信息", this);
    btnRegister->setObjectName("btnRegister");

    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel("账号名称", this), 0, 0);
    grid->addWidget(edtAccountName, 0, 1, 1, 2);
    grid->addWidget(new QLabel("手机号", this), 1, 0);
    grid->addWidget(edtMobile, 1, 1, 1, 2);
    grid->addWidget(new QLabel("验证码", this), 2, 0);
    grid->addWidget(edtValidateCode, 2, 1);
    grid->addWidget(Image1, 2, 2);
    grid->addWidget(new QLabel("邮箱地址", this), 3, 0);
    grid->addWidget(edtEmail, 3, 1, 1, 2);
    grid->addWidget(new QLabel("邮箱验证码", this), 4, 0);
    grid->addWidget(edtEmailCode, 4, 1);
    grid->addWidget(btnGetEmailCode, 4, 2);
    grid->addWidget(btnRegister, 5, 1, 1, 2);
    grid->setColumnMinimumWidth(1, 160);

    Timer1 = new QTimer(this);
    // The timer repeats every second until Timer1Timer stops it at zero.
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
    // Both clicks run inside RunGuarded, so an exception from the checks or from the service goes
    // to RunGuarded instead of out of the slot.
    connect(btnGetEmailCode, &QPushButton::clicked, this, [this] { RunGuarded([this] { btnGetEmailCodeClick(); }); });
    connect(btnRegister, &QPushButton::clicked, this, [this] { RunGuarded([this] { btnRegisterClick(); }); });
}

void TfrmRegisterAccount::FormCreate()
{
    // This must run before either button is used, because both requests send SessionId.
    const TSignUpClient::TSession session = client_.Init();
    ShowCaptcha(session.Picture);
    SessionId = session.SessionId;
}

void TfrmRegisterAccount::ShowCaptcha(const std::string& jpeg)
{
    QPixmap pm;
    // When the data is empty or is not a JPEG, pm stays null and the label ends up blank.
    if (!jpeg.empty())
        pm.loadFromData(reinterpret_cast<const uchar*>(jpeg.data()), static_cast<uint>(jpeg.size()), "JPG");
    Image1->setPixmap(pm);
}

// A picture code is good for one try: the service sends the next one with its refusal.
void TfrmRegisterAccount::ShowNextPicture(const std::string& jpeg)
{
    // When a refusal brings no new picture, the old picture and the typed code stay as they were.
    if (jpeg.empty()) return;
    ShowCaptcha(jpeg);
    edtValidateCode->clear();
}

int TfrmRegisterAccount::GetAccountId(const std::string& accountName)
{
    return client_.GetAccountId(accountName);
}

void TfrmRegisterAccount::CheckAccountName()
{
    const std::string name = Trimmed(edtAccountName);
    CheckAccountNameLength(name);
    // Any id above 0 means the name is taken; 0 or less lets the sign-up go on.
    if (GetAccountId(name) > 0)
        throw EDumoError(AccountTakenText(name));
}

void TfrmRegisterAccount::btnGetEmailCodeClick()
{
    CheckAccountName();
    CheckMobile(Trimmed(edtMobile));
    CheckEmail(Trimmed(edtEmail));
    // The service mails only for a right picture code.
    CheckPictureCode(Trimmed(edtValidateCode));
    // The countdown starts only when the service has really sent the code.
    const TSignUpClient::TAnswer answer = client_.GetEmailCode(SessionId, Trimmed(edtEmail), Trimmed(edtValidateCode));
    // Only the exact answer "ok" counts as sent. An empty answer gets a generic message, and any
    // other answer is shown as the service wrote it.
    if (answer.ReturnValue != "ok") {
        ShowNextPicture(answer.Picture);
        MsgErr(answer.ReturnValue.empty() ? "邮箱验证码发送失败，请稍后重试！" : answer.ReturnValue);
        return;
    }
    // The button stays disabled for the whole countdown, so no second code can be requested during
    // it.
    EmailCodeCountdown = kEmailCodeSeconds;
    btnGetEmailCode->setEnabled(false);
    MsgInfo(kEmailCodeSent);
    Timer1->start();
}

void TfrmRegisterAccount::Timer1Timer()
{
    --EmailCodeCountdown;
    // With a countdown of 3, the button reads "2秒", then "1秒", then gets its own text back and is
    // enabled again.
    btnGetEmailCode->setText(QString("%1秒").arg(EmailCodeCountdown));
    if (EmailCodeCountdown <= 0) {
        btnGetEmailCode->setText(kEmailCodeButton);
        btnGetEmailCode->setEnabled(true);
        Timer1->stop();
    }
}

void TfrmRegisterAccount::btnRegisterClick()
{
    CheckAccountName();
    CheckMobile(Trimmed(edtMobile));
    CheckEmail(Trimmed(edtEmail));
    CheckPictureCode(Trimmed(edtValidateCode));
    CheckEmailCode(Trimmed(edtEmailCode));
    // The same session and the same trimmed fields are sent again, now with the mailed code.
    const TSignUpClient::TAnswer reply =
        client_.InsertRegInfo(SessionId, Trimmed(edtAccountName), Trimmed(edtMobile), Trimmed(edtValidateCode),
                              Trimmed(edtEmail), Trimmed(edtEmailCode));
    if (reply.ReturnValue != "ok") {
        ShowNextPicture(reply.Picture);
        MsgErr(reply.ReturnValue);
        return;
    }
    // On success the dialog closes with accept.
    MsgInfo(std::string(kSignUpSucceeded) + "\n" + kProviderContact);
    accept();
}

void ShowRegisterAccount(QWidget* parent)
{
    const std::string url = AccountServiceUrl();
    // Without a service URL the user gets a notice and no window opens.
    if (url.empty()) {
        MsgInfo("本安装未设置账号注册服务（AccountServiceUrl），暂不能注册新账号。");
        return;
    }
    RunGuarded([&] {
        // The window lives on the stack inside the guard. If FormCreate throws, exec never runs.
        TfrmRegisterAccount window(url, parent);
        window.FormCreate();
        window.exec();
    });
}

#include "moc_frmRegisterAccount.cpp"
