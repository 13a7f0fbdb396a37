// The SOAP client against the provider's stand-in: what goes on the wire, how every answer reads, and
// how transport failures, faults and time-outs reach the user.
#include <gtest/gtest.h>
#include <unistd.h>

#include <sys/socket.h>
#include <netinet/in.h>

#include "SmsTestSupport.h"
#include "core/Codec.h"
#include "tests/core/StrictXml.h"

namespace {

TEST(SmsClient, RequestsCarryTheOperationsElementsInOrderWithTheirSoapAction)
{
    TSmsStandInFixture f(50);
    TZeroDot zd(kTestUser, kTestPassword, f.Settings());
    EXPECT_EQ(zd.QueryBalance(), 50);
    EXPECT_EQ(zd.Send("13800000001,13800000002", "【店】a<b&c"), "发送成功");
    EXPECT_TRUE(TZeroDot::CheckLogin(kTestUser, kTestPassword, f.Settings()));
    EXPECT_TRUE(TZeroDot::ChangePassword(kTestUser, kTestPassword, "pw-2", f.Settings()));
    EXPECT_EQ(f.standIn.Password(kTestUser), "pw-2");
    EXPECT_EQ(f.standIn.Balance(kTestUser), 48);

    // Requests() keeps arrival order and has one entry per request received, so any retried or
    // extra call breaks the size check before the per-entry checks run.
    const auto log = f.standIn.Requests();
    ASSERT_EQ(log.size(), 4u);
    const std::vector<std::pair<std::string, std::vector<std::string>>> expected{
        {"GetBalance", {"Id", "Name", "Psw"}},
        {"SendMessage", {"Id", "Name", "Psw", "Message", "Phone", "Timestamp"}},
        {"UserLogin", {"Id", "Name", "Psw"}},
        {"UpdatePsw", {"Id", "Name", "OldPsw", "NewPsw"}},
    };
    // Fields is a std::map, so iterating it gives names in sorted order. The expected names are
    // sorted too, which checks which elements were sent but not their order; the search loop below
    // checks the order on the raw body.
    for (size_t i = 0; i < log.size(); ++i) {
        SCOPED_TRACE(expected[i].first);
        EXPECT_EQ(log[i].Operation, expected[i].first);
        EXPECT_EQ(log[i].SoapAction, std::string(kSmsNamespace) + expected[i].first);
        EXPECT_EQ(log[i].ContentType, "text/xml; charset=utf-8");
        EXPECT_EQ(log[i].Fields.at("Id"), std::to_string(kTestAccountId));
        std::vector<std::string> names;
        for (const auto& [name, value] : log[i].Fields) names.push_back(name);
        std::vector<std::string> want = expected[i].second;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(names, want);
        // The element order of the body follows the operation's parameters.
        size_t at = 0;
        // Each name is searched from the position of the previous match. For example, if <Psw>
        // came before <Name> in the body, the search for <Psw> would start after it and fail.
        for (const std::string& n : expected[i].second) {
            const size_t p = log[i].Body.find("<" + n + ">", at);
            ASSERT_NE(p, std::string::npos) << n;
            at = p;
        }
    }
    EXPECT_EQ(log[1].Fields.at("Message"), "【店】a<b&c");   // escaped on the wire, read back whole
    EXPECT_EQ(log[1].Fields.at("Phone"), "13800000001,13800000002");
    EXPECT_EQ(log[1].Fields.at("Timestamp"), "0");
    EXPECT_EQ(log[3].Fields.at("OldPsw"), kTestPassword);
    EXPECT_EQ(log[3].Fields.at("NewPsw"), "pw-2");
}

// A message holding what XML cannot carry still goes out as an envelope a strict reader takes: control characters
// (but tab and line breaks) left out, U+FFFE, U+FFFF and bytes that are not UTF-8 as U+FFFD.
TEST(SmsClient, EnvelopesAreStrictXmlWhateverTheMessageHolds)
{
    TSmsStandInFixture f(50);
    TZeroDot zd(kTestUser, kTestPassword, f.Settings());
    // The literal is split after \x01 because a hex escape would otherwise take the following 'b'
    // as one more hex digit. \x01 and \x1B must be dropped, \xEF\xBF\xBF (U+FFFF) and the lone
    // \xFF become U+FFFD, and the tab and newline stay.
    const std::string message = "【店】a\x01" "b\x1B\xEF\xBF\xBF\xFF\t中文\n";
    EXPECT_EQ(zd.Send("13800000001", message), "发送成功");
    const auto log = f.standIn.Requests();
    ASSERT_EQ(log.size(), 1u);
    // StrictXmlError returns an empty string when the body parses under strict rules; the body is
    // streamed into the failure message so a failure shows what was sent.
    EXPECT_EQ(StrictXmlError(log[0].Body), "") << log[0].Body;
    // XmlCharsOnly applies the same keep, drop and replace rules, so the field must equal the
    // cleaned message and not the original bytes.
    EXPECT_EQ(log[0].Fields.at("Message"), XmlCharsOnly(message));
}

TEST(SmsClient, EverySendStateReadsAsItsText)
{
    // Each state becomes its own text, and for -13 the refused keyword from FailPhone is added to
    // the text. Both -1 and -10 read as one failure text. 0, -2 and -9 share another failure text
    // that ends in '!'.
    const std::vector<std::tuple<int, std::string, std::string>> cases{
        {1, "", "发送成功"},
        {-1, "", "发送失败"},
        {-10, "", "发送失败"},
        {-5, "", "发送短信内容为空"},
        {-6, "", "短信内容过长"},
        {-7, "", "发送号码为空"},
        {-8, "", "余额不足, 请充值后再发！充值电话：400-000-0000"},
        {-13, "促销", "内容信息含关键字:促销"},
        {0, "", "发送失败!"},
        {-2, "", "发送失败!"},
        {-9, "", "发送失败!"},
    };
    TSmsStandInFixture f;
    TZeroDot zd(kTestUser, kTestPassword, f.Settings());
    for (const auto& [state, failPhone, text] : cases) {
        TStandInReply reply;
        reply.Code = state;
        reply.FailPhone = failPhone;
        f.standIn.Script("SendMessage", reply);
        EXPECT_EQ(zd.Send("13800000001", "【店】hi"), text) << state;
    }
}

TEST(SmsClient, LoginAnswersGoodOrRaiseTheirText)
{
    // Codes 1 and 5 both count as a good login. Each listed code from -4 to 0 raises its own text,
    // kept with its surrounding spaces. -1, -5 and -99 share one generic text.
    const std::vector<std::pair<int, std::string>> cases{
        {1, ""}, {5, ""}, {-4, " 不是普通帐户 "}, {-3, " 用户或密码错误 "}, {-2, " 帐户信息错误 "},
        {0, " 帐户处于禁止使用状态 "}, {-1, "调用接口失败"}, {-5, "调用接口失败"}, {-99, "调用接口失败"},
    };
    TSmsStandInFixture f;
    for (const auto& [code, text] : cases) {
        TStandInReply reply;
        reply.Code = code;
        f.standIn.Script("UserLogin", reply);
        if (text.empty()) {
            EXPECT_TRUE(TZeroDot::CheckLogin(kTestUser, kTestPassword, f.Settings())) << code;
            continue;
        }
        // CheckLogin must throw for these codes; if it returns instead, the case is recorded as a
        // failure rather than ending the test.
        try {
            TZeroDot::CheckLogin(kTestUser, kTestPassword, f.Settings());
            ADD_FAILURE() << "login " << code << " accepted";
        } catch (const EDumoError& e) {
            EXPECT_EQ(std::string(e.what()), text) << code;
        }
    }
    // The stand-in's own answer to a wrong password, and to another account number.
    EXPECT_THROW(TZeroDot::CheckLogin(kTestUser, "wrong", f.Settings()), EDumoError);
    TSmsSettings other = f.Settings();
    other.AccountId = 1;
    try {
        TZeroDot::CheckLogin(kTestUser, kTestPassword, other);
        ADD_FAILURE();
    } catch (const EDumoError& e) {
        EXPECT_EQ(std::string(e.what()), " 帐户信息错误 ");
    }
}

TEST(SmsClient, PasswordChangeIsTrueOnlyForOne)
{
    TSmsStandInFixture f;
    // Only a result of 1 counts as a changed password; 2, 0 and -1 all make ChangePassword return
    // false rather than throw.
    for (int code : {2, 0, -1}) {
        TStandInReply reply;
        reply.Code = code;
        f.standIn.Script("UpdatePsw", reply);
        EXPECT_FALSE(TZeroDot::ChangePassword(kTestUser, kTestPassword, "x", f.Settings())) << code;
    }
    EXPECT_FALSE(TZeroDot::ChangePassword(kTestUser, "wrong-old", "x", f.Settings()));
    EXPECT_EQ(f.standIn.Password(kTestUser), kTestPassword);
}

TEST(SmsClient, FaultsAndHttpErrorsBecomeClearErrors)
{
    TSmsStandInFixture f;
    TZeroDot zd(kTestUser, kTestPassword, f.Settings());
    // A SOAP fault's fault string is passed through whole behind a fixed prefix. For an HTTP
    // error, only the status reaches the user, not the body text "busy".
    TStandInReply fault;
    fault.What = TStandInReply::Kind::Fault;
    fault.Text = "Server was unable to process request. ---> database down";
    f.standIn.Script("GetBalance", fault);
    try {
        zd.QueryBalance();
        ADD_FAILURE();
    } catch (const EDumoError& e) {
        EXPECT_EQ(std::string(e.what()), "短信平台返回错误：Server was unable to process request. ---> database down");
    }
    TStandInReply http;
    http.What = TStandInReply::Kind::HttpError;
    http.HttpStatus = 503;
    http.Text = "busy";
    f.standIn.Script("SendMessage", http);
    try {
        zd.Send("13800000001", "【店】hi");
        ADD_FAILURE();
    } catch (const EDumoError& e) {
        EXPECT_EQ(std::string(e.what()), "短信平台返回错误：HTTP 503");
    }
    // A reply without the result element is not read as a zero balance.
    EXPECT_THROW(ParseSoapReply("GetBalance", 200, "<a/>"), EDumoError);
    EXPECT_THROW(ParseSoapReply("GetBalance", 200,
                                "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
                                "<GetBalanceResponse><GetBalanceResult><State>1</State></GetBalanceResult>"
                                "</GetBalanceResponse></soap:Body></soap:Envelope>")
                     .GetInt("Balance"),
                 EDumoError);
}

TEST(SmsClient, RefusedConnectionAndTimeOutEndTheCallWithTheirText)
{
    // A port that nobody listens on: bind one, note it, close it.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // Binding to port 0 lets the system pick a free loopback port. Closing the socket right after
    // leaves a port with no listener, so the connect is refused.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    // The settings are built by hand: the URL is plain http, so AllowHttp must be set, and
    // HasAccountId must be set along with AccountId.
    TSmsSettings closed;
    closed.ServiceUrl = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port));
    closed.AccountId = kTestAccountId;
    closed.HasAccountId = true;
    closed.AllowHttp = true;
    try {
        TZeroDot(kTestUser, kTestPassword, closed).QueryBalance();
        ADD_FAILURE();
    } catch (const EDumoError& e) {
        // rfind(prefix, 0) == 0 checks only that the message starts with the text naming the URL;
        // the system's reason after it is not compared.
        EXPECT_EQ(std::string(e.what()).rfind("无法连接短信平台（" + closed.ServiceUrl + "）：", 0), 0u) << e.what();
    }

    TSmsStandInFixture f;
    TStandInReply slow;
    slow.Delay = std::chrono::milliseconds(3000);
    slow.ThenNormal = true;
    f.standIn.Script("GetBalance", slow);
    const auto t0 = std::chrono::steady_clock::now();
    try {
        TZeroDot(kTestUser, kTestPassword, f.Settings(300)).QueryBalance();
        ADD_FAILURE();
    } catch (const EDumoError& e) {
        EXPECT_EQ(std::string(e.what()), "短信平台没有在规定时间内应答（" + f.standIn.Url() + "），请稍后再试。");
    }
    // Given up before the platform answered (ten times the client's time-out).
    EXPECT_LT(std::chrono::steady_clock::now() - t0, slow.Delay);
}

TEST(SmsClient, SettingsComeFromTheFileAndPlainHttpNeedsConsent)
{
    TSmsStandInFixture f;
    const std::string folder = WriteSmsConfigFolder("settings", f.standIn.Url());
    SetSmsConfigFolder(folder);
    const TSmsSettings s = TSmsSettings::Load();
    EXPECT_EQ(s.ServiceUrl, f.standIn.Url());
    EXPECT_EQ(s.AccountId, kTestAccountId);
    EXPECT_EQ(s.TimeoutMs, 3000);
    // A TZeroDot built without settings takes them from the file. The 100 comes from the
    // default-built fixture's account, through a real request.
    EXPECT_EQ(TZeroDot(kTestUser, kTestPassword).QueryBalance(), 100);
    // Resetting the folder stops later tests from loading this file.
    SetSmsConfigFolder("");

    TSmsSettings plain = f.Settings();
    plain.AllowHttp = false;
    EXPECT_THROW(TZeroDot(kTestUser, kTestPassword, plain).QueryBalance(), EDumoError);
    TSmsSettings none;
    EXPECT_THROW(TZeroDot(kTestUser, kTestPassword, none).QueryBalance(), EDumoError);
    TSmsSettings noAccount = f.Settings();
    noAccount.HasAccountId = false;
    EXPECT_THROW(TZeroDot(kTestUser, kTestPassword, noAccount).QueryBalance(), EDumoError);
    EXPECT_TRUE(f.standIn.Requests().size() == 1u);   // only the call through the file went out
}

}  // namespace
