// The SMS windows offscreen against the provider's stand-in: the send window's groups, checks and history,
// the login, the main window's groupings, ticks, history and password change, and the number fields.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <chrono>

#include "SmsTestSupport.h"
#include "core/IniFile.h"
#include "sms/SmsData.h"
#include "sms/frmBatchSent.h"
#include "sms/frmDLLMain.h"
#include "sms/frmLoginSms.h"
#include "sms/frmSmsDialogs.h"
#include "tests/ui/support/UiTestSupport.h"

namespace {

// One call to RecordHistory, kept field by field.
struct THistoryRow {
    std::string msg, mobiles, date;
    int num;
};
// Filled by RecordHistory from the send window. gHistoryXml is what ReadHistory hands back. SetUp
// clears both.
std::vector<THistoryRow> gHistory;
std::string gHistoryXml;

void RecordHistory(const char* msg, const char* mobiles, const char* date, int num)
{
    gHistory.push_back({msg, mobiles, date, num});
}

// Size-query convention: with a null or too small buffer it returns the bytes needed, terminator
// included. Otherwise it copies the text and terminator and returns the length without it. For
// empty XML, size 0 returns 1, and size 1 copies just the terminator and returns 0.
int ReadHistory(char* buffer, int size)
{
    const int needed = static_cast<int>(gHistoryXml.size()) + 1;
    if (!buffer || size < needed) return needed;
    std::memcpy(buffer, gHistoryXml.c_str(), gHistoryXml.size() + 1);
    return needed - 1;
}

// Gives n consecutive eleven-digit numbers joined by JoinNumbers. Numbers(3) is 13000000000,
// 13000000001 and 13000000002.
std::string Numbers(int n, long long first = 13000000000LL)
{
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) out.push_back(std::to_string(first + i));
    return JoinNumbers(out);
}

// Runs action on the modal dialog of class T once it is the active modal one. The windows run their own
// loops while the service answers, so the dialog may come some loops later; a dialog the action leaves
// open is cancelled.
template <class T>
void WhenModalShown(std::function<void(T&)> action)
{
    // Polls every 5 ms from within whatever loop is running. The timer deletes itself once it
    // fires its action or gives up at the 30-second deadline.
    auto* timer = new QTimer;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    QObject::connect(timer, &QTimer::timeout, [timer, action, deadline] {
        auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
        // The send window asks the balance first, in a loop of its own below this one: wait for it here,
        // not in a loop above it, which would keep it from ending.
        if constexpr (std::is_same_v<T, TfrmBatchSent>)
            if (dialog && (dialog->Busy() || dialog->lbBlance->text().isEmpty())) return;
        // Until the deadline, keep waiting. After it, record the failure and reject any other
        // modal dialog, so the loop that the test's trigger is blocked in can return.
        if (!dialog) {
            if (std::chrono::steady_clock::now() < deadline) return;
            ADD_FAILURE() << "no modal dialog of the expected class";
            timer->stop();
            timer->deleteLater();
            if (auto* other = qobject_cast<QDialog*>(QApplication::activeModalWidget())) other->reject();
            return;
        }
        timer->stop();
        timer->deleteLater();
        action(*dialog);
        // Rejecting a dialog the action left open ends its exec, so the call that opened it
        // returns to the test.
        if (dialog->isVisible()) dialog->reject();
    });
    timer->start(5);
}

void WaitIdle(TfrmBatchSent& w)
{
    // The window is usable only once its balance query has filled the label, it is no longer busy
    // and it has been re-enabled.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.lbBlance->text().isEmpty() && !w.Busy() && w.isEnabled(); }, 30000))
        << "balance '" << w.lbBlance->text().toStdString() << "' busy " << w.Busy() << " enabled " << w.isEnabled();
}

class SmsWindows : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetSmsConfigFolder(WriteSmsConfigFolder("windows", f.standIn.Url()));
        CreateDM();
        gHistory.clear();
        gHistoryXml.clear();
        SetHistoryCallbacks(ReadHistory, RecordHistory);
    }
    void TearDown() override
    {
        SetHistoryCallbacks(nullptr, nullptr);
        FreeDM();
        SetSmsConfigFolder("");
    }
    // One entry per SendMessage request, in order: how many phone numbers that request carried.
    std::vector<int> SentGroupSizes() const
    {
        std::vector<int> sizes;
        for (const auto& r : f.standIn.Requests("SendMessage"))
            sizes.push_back(static_cast<int>(SplitNumbers(r.Fields.at("Phone")).size()));
        return sizes;
    }
    // The 100 is the balance the send window shows, as checked in the first test.
    TSmsStandInFixture f{100};
    TBoxRecorder boxes;
};

// 95 numbers are sent as a group of 90 and then a group of 5. They still make a single history row
// of 95, and the balance drops from 100 to 5.
TEST_F(SmsWindows, NinetyFiveNumbersGoInGroupsOfNinetyAndFive)
{
    TfrmBatchSent w(kTestUser, kTestPassword, Numbers(95));
    w.show();
    WaitIdle(w);
    EXPECT_EQ(w.lbBlance->text(), "100");
    EXPECT_EQ(w.lbLines->text(), "95");
    EXPECT_EQ(w.lbContentLength->text(), "剩余字符数：48");
    w.mContent->setPlainText("【Dumo服饰】新品到店，欢迎光临！");
    w.btnSent->click();
    EXPECT_EQ(SentGroupSizes(), (std::vector<int>{90, 5}));
    EXPECT_EQ(boxes.Texts(), (std::vector<std::string>{"发送成功"}));
    EXPECT_EQ(w.pbSend->value(), w.pbSend->maximum());
    ASSERT_EQ(gHistory.size(), 1u);
    EXPECT_EQ(gHistory[0].msg, "【Dumo服饰】新品到店，欢迎光临！");
    EXPECT_EQ(gHistory[0].num, 95);
    EXPECT_EQ(gHistory[0].mobiles, Numbers(95));
    EXPECT_EQ(f.standIn.Balance(kTestUser), 5);
    EXPECT_EQ(f.standIn.Requests("SendMessage")[0].Fields.at("Message"), "【Dumo服饰】新品到店，欢迎光临！");
}

// 101 numbers exceed the balance of 100, so the window refuses before any SendMessage request and
// stays open.
TEST_F(SmsWindows, MoreNumbersThanTheBalanceSendNothing)
{
    TfrmBatchSent w(kTestUser, kTestPassword, Numbers(101));
    w.show();
    WaitIdle(w);
    w.btnSent->click();
    EXPECT_EQ(boxes.Texts(), (std::vector<std::string>{"余额不足，请充值后再发或减少手机号码个数！"}));
    EXPECT_TRUE(f.standIn.Requests("SendMessage").empty());
    EXPECT_TRUE(gHistory.empty());
    EXPECT_TRUE(w.isVisible());
}

TEST_F(SmsWindows, RefusalsBeforeAnythingIsSent)
{
    struct Case {
        std::string message, phones, box;
    };
    // 【店】 followed by 68 字 makes 71 characters, which the window refuses as too long.
    std::string tooLong = "【店】";
    for (int i = 0; i < 68; ++i) tooLong += "字";
    const std::vector<Case> cases{
        {"【店】本周促销", Numbers(3), "内容信息含关键字:促销"},   // the provider refuses the keyword
        {"没有签名", Numbers(3), kSmsUnsigned},
        {tooLong, Numbers(3), "内容过长，请分两次发！"},
        {"【店】hi", "123,1380000000,138000000001", kSmsNoValidNumber},
    };
    f.standIn.AddKeyword("促销");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box);
        boxes.boxes.clear();
        TfrmBatchSent w(kTestUser, kTestPassword, c.phones);
        w.show();
        WaitIdle(w);
        w.mContent->setPlainText(QString::fromStdString(c.message));
        w.btnSent->click();
        EXPECT_EQ(boxes.Texts(), (std::vector<std::string>{c.box}));
        EXPECT_TRUE(gHistory.empty());
    }
    EXPECT_EQ(f.standIn.Requests("SendMessage").size(), 1u);   // only the keyword case reached the provider
}

TEST_F(SmsWindows, ASecondGroupRefusedKeepsTheFirstInTheHistory)
{
    // Scripted replies are used in order: the first group is accepted, and the second is refused
    // with code -13. The keyword in the box is taken from FailPhone.
    TStandInReply ok;
    ok.Code = 1;
    TStandInReply refused;
    refused.Code = -13;
    refused.FailPhone = "免费";
    f.standIn.Script("SendMessage", ok);
    f.standIn.Script("SendMessage", refused);
    TfrmBatchSent w(kTestUser, kTestPassword, Numbers(95));
    w.show();
    WaitIdle(w);
    w.mContent->setPlainText("【店】免费领取");
    w.btnSent->click();
    EXPECT_EQ(boxes.Texts(), (std::vector<std::string>{"内容信息含关键字:免费"}));
    EXPECT_EQ(SentGroupSizes(), (std::vector<int>{90, 5}));
    ASSERT_EQ(gHistory.size(), 1u);
    // Only the accepted group of 90 reaches the history, and the window is enabled again after the
    // refusal.
    EXPECT_EQ(gHistory[0].num, 90);
    EXPECT_EQ(gHistory[0].mobiles, Numbers(90));
    EXPECT_TRUE(w.isEnabled());
}

TEST_F(SmsWindows, AProviderThatStopsAnsweringEndsTheSendWithItsError)
{
    TfrmBatchSent w(kTestUser, kTestPassword, Numbers(95));
    w.show();
    WaitIdle(w);
    // The fault is scripted only after WaitIdle, so the balance query is already answered and only
    // the second group fails.
    TStandInReply fault;
    fault.What = TStandInReply::Kind::Fault;
    fault.Text = "Server busy";
    TStandInReply ok;
    ok.Code = 1;
    f.standIn.Script("SendMessage", ok);
    f.standIn.Script("SendMessage", fault);
    w.mContent->setPlainText("【店】hi");
    w.btnSent->click();
    EXPECT_EQ(boxes.Texts(), (std::vector<std::string>{"短信平台返回错误：Server busy"}));
    ASSERT_EQ(gHistory.size(), 1u);
    EXPECT_EQ(gHistory[0].num, 90);
}

TEST_F(SmsWindows, AWrongLoginShowsTheServicesTextAndStaysOpen)
{
    TfrmLoginSms login;
    login.show();
    login.edtUserName->setText(" " + QString::fromStdString(kTestUser) + " ");
    login.edtPassword->setText("wrong");
    login.btnOK->click();
    // The service's text is shown as it came, spaces included. The dialog stays open with no
    // result, so a second try in the same window can succeed.
    EXPECT_EQ(boxes.Texts(), (std::vector<std::string>{" 用户或密码错误 "}));
    EXPECT_TRUE(login.isVisible());
    EXPECT_EQ(login.result(), 0);
    login.edtPassword->setText(QString::fromStdString(kTestPassword));
    login.btnOK->click();
    EXPECT_EQ(login.result(), QDialog::Accepted);
    EXPECT_EQ(f.standIn.Requests("UserLogin").back().Fields.at("Name"), kTestUser);   // trimmed
}

// Four members and two card-type grouping rows in the data module. The quote in 赵'六 is what the
// later search matches.
void FillRecipients()
{
    TDataSet& m = DM()->cdsMain;
    const std::vector<std::tuple<std::string, std::string, std::string, std::string>> rows{
        {"V001", "张三", "13800000001", "金卡"},
        {"V002", "李四", "13800000002", "银卡"},
        {"V003", "王五", "13800000001", "金卡"},   // same mobile as 张三
        {"V004", "赵'六", "1380000000", "金卡"}};  // 10 digits: never collected
    for (const auto& [code, name, mobile, card] : rows) {
        m.Append();
        m.FieldByName("IsSel").SetAsBoolean(false);
        m.FieldByName("CCode").SetAsString(code);
        m.FieldByName("CName").SetAsString(name);
        m.FieldByName("Mobile").SetAsString(mobile);
        m.FieldByName("CardType").SetAsString(card);
        m.Post();
    }
    TDataSet& g = DM()->cdsGroup;
    g.AppendRecord({Value("会员类型"), Value("金卡"), Value("CardType")});
    g.AppendRecord({Value("会员类型"), Value("银卡"), Value("CardType")});
}

// The left list holds 全部, 已选择 and one row per grouping (金卡, 银卡). Selecting 金卡 narrows the list to
// V001, V003 and V004, and Select All ticks those three.
TEST_F(SmsWindows, MainWindowNarrowsTicksAndSendsTheTickedNumbers)
{
    FillRecipients();
    TfrmDLLMain w;
    w.show();
    EXPECT_EQ(w.cmbGroup->count(), 1);
    ASSERT_EQ(w.lbLeft->count(), 4);
    EXPECT_EQ(w.lbLeft->item(0)->text(), "全部");
    EXPECT_EQ(w.lbLeft->item(1)->text(), "已选择");
    EXPECT_EQ(w.lbLoginStatus->text(), "未登录!");
    EXPECT_EQ(w.StatusPanel->text().toStdString(), "记录：第4行，共4行");

    // Nothing ticked: a warning and no login.
    w.acSentSms->trigger();
    EXPECT_EQ(boxes.Texts(), (std::vector<std::string>{kSmsNothingTicked}));
    EXPECT_TRUE(f.standIn.Requests("UserLogin").empty());

    // Tick every 金卡 member through the grouping, then look at the ticked ones.
    w.lbLeft->setCurrentRow(2);
    w.lbLeftClick();
    EXPECT_EQ(DM()->cdsMain.RecordCount(), 3);
    w.acSelectAll->trigger();
    w.lbLeft->setCurrentRow(1);
    w.lbLeftClick();
    EXPECT_EQ(DM()->cdsMain.RecordCount(), 3);

    // A search with a quote is just text.
    w.edtSearchText->setText("'");
    w.btnSearch->click();
    // Only 赵'六 contains the quote, so the search matches it as plain text.
    EXPECT_EQ(DM()->cdsMain.RecordCount(), 1);

    std::string phones;
    // The send window's watcher is started before OK is clicked, so it is already polling when the
    // login's acceptance opens the send window.
    WhenModalShown<TfrmLoginSms>([&](TfrmLoginSms& login) {
        login.edtUserName->setText(QString::fromStdString(kTestUser));
        login.edtPassword->setText(QString::fromStdString(kTestPassword));
        WhenModalShown<TfrmBatchSent>([&](TfrmBatchSent& send) {
            phones = send.mMobilPhone->toPlainText().toStdString();
            send.btnExit->click();
        });
        login.btnOK->click();
    });
    w.acSentSms->trigger();
    // Of the ticked members, V001 and V003 share one mobile, which is collected once, and V004's
    // ten-digit number is dropped.
    EXPECT_EQ(phones, "13800000001");
    EXPECT_TRUE(w.LoggedIn());
    EXPECT_EQ(w.lbLoginStatus->text(), "已登录到短信平台");

    // Logged in: the next send asks no login, and the history's pick opens the send window with its text.
    gHistoryXml = [] {
        TDataSet h;
        h.AddFieldDef("DDate", FieldType::String, 20);
        h.AddFieldDef("Msg", FieldType::String, 150);
        h.AddFieldDef("MobileNumber", FieldType::Memo);
        h.AddFieldDef("Num", FieldType::Integer);
        h.CreateDataSet();
        h.AppendRecord({Value("2026-12-01 10:00:00"), Value("【店】上次的话"), Value("13900000001,13900000002"), Value(2)});
        return h.XmlData();
    }();
    std::string content;
    WhenModalShown<TfrmHistory>([&](TfrmHistory& history) {
        EXPECT_EQ(history.StatusPanel0->text(), "记录：第1行，共1行");
        WhenModalShown<TfrmBatchSent>([&](TfrmBatchSent& send) {
            content = send.mContent->toPlainText().toStdString();
            phones = send.mMobilPhone->toPlainText().toStdString();
            send.btnExit->click();
        });
        history.DBGridEh1DblClick();
    });
    w.acHistory->trigger();
    EXPECT_EQ(content, "【店】上次的话");
    // The stored comma-separated mobiles appear one per line in the send window.
    EXPECT_EQ(phones, "13900000001\n13900000002");
    EXPECT_EQ(f.standIn.Requests("UserLogin").size(), 1u);
    EXPECT_TRUE(f.standIn.Requests("SendMessage").empty());   // picked, not sent
}

TEST_F(SmsWindows, AfterAPasswordChangeTheWindowSendsWithTheNewPassword)
{
    FillRecipients();
    TfrmDLLMain w;
    WhenModalShown<TfrmLoginSms>([&](TfrmLoginSms& login) {
        login.edtUserName->setText(QString::fromStdString(kTestUser));
        login.edtPassword->setText(QString::fromStdString(kTestPassword));
        login.btnOK->click();
    });
    w.acLoginSms->trigger();
    ASSERT_TRUE(w.LoggedIn());

    // Different new passwords are refused before the service is asked.
    WhenModalShown<TfrmEditPass>([&](TfrmEditPass& d) {
        d.edtUserName->setText(QString::fromStdString(kTestUser));
        d.EdtOldPass->setText(QString::fromStdString(kTestPassword));
        d.EdtNewPass1->setText("new-1");
        d.EdtNewPass2->setText("new-2");
        d.btnOK->click();
        EXPECT_TRUE(d.isVisible());
    });
    w.acEditPwd->trigger();
    EXPECT_EQ(boxes.Texts().back(), "新密码与确认密码不一致！");
    EXPECT_TRUE(f.standIn.Requests("UpdatePsw").empty());

    WhenModalShown<TfrmEditPass>([&](TfrmEditPass& d) {
        d.edtUserName->setText(QString::fromStdString(kTestUser));
        d.EdtOldPass->setText(QString::fromStdString(kTestPassword));
        d.EdtNewPass1->setText("new-1");
        d.EdtNewPass2->setText("new-1");
        d.btnOK->click();
    });
    w.acEditPwd->trigger();
    EXPECT_EQ(boxes.Texts().back(), "密码修改成功！请重新登录，以使新密码升效！");
    EXPECT_EQ(w.Password(), "new-1");
    EXPECT_EQ(f.standIn.Password(kTestUser), "new-1");
}

TEST_F(SmsWindows, NumberFieldsWindowShowsAndStoresTheChoice)
{
    {
        // The inner scope closes the ini object before the window reads the file.
        TIniFile ini(SmsConfigPath());
        ini.WriteString("RClient", "MobileFrom", "Telphone,Mobile");
    }
    TfrmMobileSet d;
    // The list order is Mobile, CCode, Telphone. Stored {Telphone, Mobile} checks items 0 and 2,
    // and checking items 0 and 1 stores "Mobile,CCode" in list order.
    EXPECT_EQ(d.cListBox->item(0)->checkState(), Qt::Checked);
    EXPECT_EQ(d.cListBox->item(1)->checkState(), Qt::Unchecked);
    EXPECT_EQ(d.cListBox->item(2)->checkState(), Qt::Checked);
    d.cListBox->item(2)->setCheckState(Qt::Unchecked);
    d.cListBox->item(1)->setCheckState(Qt::Checked);
    d.btnOK->click();
    EXPECT_EQ(TConfig().ReadMobileFrom(), "Mobile,CCode");
}

TEST_F(SmsWindows, AnEmptyHistoryIsNotPicked)
{
    TfrmHistory empty;
    // Double-clicking an empty history picks nothing, so the dialog is not accepted.
    empty.DBGridEh1DblClick();
    EXPECT_EQ(empty.result(), 0);
    // With no reader callback, the history window never opens its dataset.
    SetHistoryCallbacks(nullptr, RecordHistory);
    TfrmHistory none;
    EXPECT_FALSE(none.ClientDataSet1.Active());
}

}  // namespace
