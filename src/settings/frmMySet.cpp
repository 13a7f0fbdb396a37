/*
 * Builds the settings dialog in code and binds it to the shared MySettings object. The constructor
 * lays out two tabs and calls LoadSettings, which copies items of groups "101" and "102" into the
 * boxes. OK runs SaveSettings to write the boxes back into MySettings. It then packs all of
 * MySettings into a packet, posts it to the MySet InsertOrUpdate route and closes with accept.
 * With no MySettings, the boxes keep their defaults and OK does nothing, so the dialog stays open.
 */
#include "settings/frmMySet.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "dal/DalWeb.h"
#include "core/Errors.h"
#include "dal/MySet.h"
#include "dal/StringList.h"

namespace {

std::string Text(const QLineEdit* edit) { return edit->text().toStdString(); }
std::string Trimmed(const QLineEdit* edit) { return TrimText(Text(edit)); }
// The check state is stored as "1" or "0", the same text LoadSettings compares against.
const char* Flag(const QCheckBox* box) { return box->isChecked() ? "1" : "0"; }

// The widget belongs to parent; echo mode masks the typed text.
QLineEdit* PasswordEdit(QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    edit->setEchoMode(QLineEdit::Password);
    return edit;
}

}  // namespace

TfrmMySet::TfrmMySet(QWidget* parent) : QDialog(parent)
{
    setObjectName("TfrmMySet");
    setWindowTitle(QStringLiteral("系统设置"));
    auto* layout = new QVBoxLayout(this);
    PageControl1 = new QTabWidget(this);
    layout->addWidget(PageControl1);

    // The page is created without a parent; addTab reparents it to the tab widget, which then owns
    // it.
    auto* vipPage = new QWidget;
    auto* vip = new QFormLayout(vipPage);
    edtVipPwd = PasswordEdit(vipPage);
    vip->addRow(QStringLiteral("储值卡默认密码"), edtVipPwd);
    cbVipNeedPwd = new QCheckBox(QStringLiteral("储值卡消费需要输入密码"), vipPage);
    cbVipOnlyLocal = new QCheckBox(QStringLiteral("储值卡不允许跨店消费"), vipPage);
    cbAllowInputCardId = new QCheckBox(QStringLiteral("储值卡消费时允许手工输入卡号"), vipPage);
    cbAllowEditAll = new QCheckBox(QStringLiteral("允许显示和修改所有店的会员"), vipPage);
    for (QCheckBox* box : {cbVipNeedPwd, cbVipOnlyLocal, cbAllowInputCardId, cbAllowEditAll}) vip->addRow(box);
    PageControl1->addTab(vipPage, QStringLiteral("会员设置"));

    auto* smsPage = new QWidget;
    auto* sms = new QFormLayout(smsPage);
    edtSign = new QLineEdit(smsPage);
    edtSign->setToolTip(QStringLiteral("短信开头中括号中的名字，必需填写。"));
    sms->addRow(QStringLiteral("短信签名"), edtSign);
    edtUserName = new QLineEdit(smsPage);
    sms->addRow(QStringLiteral("短信平台用户名"), edtUserName);
    EdtNewPass1 = PasswordEdit(smsPage);
    sms->addRow(QStringLiteral("密码"), EdtNewPass1);
    EdtNewPass2 = PasswordEdit(smsPage);
    sms->addRow(QStringLiteral("再次输入密码"), EdtNewPass2);
    PageControl1->addTab(smsPage, QStringLiteral("短信设置"));

    auto* buttons = new QHBoxLayout;
    btnOK = new QPushButton(QStringLiteral("确定(&O)"), this);
    btnCancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);
    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
    // Cancel goes straight to reject, so nothing is written to MySettings or posted.
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    PageControl1->setCurrentIndex(0);
    LoadSettings();
}

void TfrmMySet::LoadSettings()
{
    if (!MySettings) return;
    auto value = [](const char* group, const char* item) { return MySettings->ItemValue(group, item); };
    // Secrets are write-only: the boxes start empty, and an empty box keeps the stored value.
    edtVipPwd->clear();
    // Any stored value other than exactly "1", including an empty one, leaves the box unchecked.
    cbVipNeedPwd->setChecked(value("101", "recieve_need_pwd") == "1");
    cbVipOnlyLocal->setChecked(value("101", "only_local") == "1");
    cbAllowInputCardId->setChecked(value("101", "allow_input_cardid") == "1");
    cbAllowEditAll->setChecked(value("101", "allow_edit_all") == "1");
    // The sign and user name are trimmed both here and when saved.
    edtSign->setText(QString::fromStdString(TrimText(value("102", "sign"))));
    edtUserName->setText(QString::fromStdString(TrimText(value("102", "user_name"))));
    EdtNewPass1->clear();
    EdtNewPass2->clear();
}

void TfrmMySet::SaveSettings()
{
    TMySet& s = *MySettings;
    // An empty box leaves vip_default_pwd as stored. The stored value is never shown, because the
    // box is cleared on load.
    if (!Trimmed(edtVipPwd).empty()) s.SetValue("101", "vip_default_pwd", Trimmed(edtVipPwd));
    s.SetValue("101", "recieve_need_pwd", Flag(cbVipNeedPwd));
    s.SetValue("101", "only_local", Flag(cbVipOnlyLocal));
    s.SetValue("101", "allow_input_cardid", Flag(cbAllowInputCardId));
    s.SetValue("101", "allow_edit_all", Flag(cbAllowEditAll));
    s.SetValue("102", "sign", Trimmed(edtSign));
    s.SetValue("102", "user_name", Trimmed(edtUserName));
    // This check runs after the other items are already set in MySettings. When it throws,
    // btnOKClick stops before GetData and DalPostData, so nothing is posted and accept is not
    // reached.
    if (Trimmed(EdtNewPass1) != Trimmed(EdtNewPass2)) throw EDumoError(kPasswordsDifferMessage);
    // A matching pair of empty boxes keeps the stored SMS password.
    if (!Trimmed(EdtNewPass1).empty()) s.SetValue("102", "pwd", Trimmed(EdtNewPass1));
}

void TfrmMySet::btnOKClick()
{
    if (!MySettings) return;
    SaveSettings();
    TDataPacket data;
    // The packet holds the whole settings object, not only the items this dialog edits.
    MySettings->GetData(data);
    DalPostData(DalRoute("MySet", "InsertOrUpdate"), data);
    // The dialog closes only after the post returns; an exception from DalPostData skips accept.
    accept();
}

#include "moc_frmMySet.cpp"
