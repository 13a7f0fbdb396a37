// The gateway's login and calls against a freshly started dumoserver: directory, back-end login, route table,
// the operator's row; refusals reach the caller as errors carrying the service's text.
#include <filesystem>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "core/AppPaths.h"
#include "gateway/BaseUrl.h"
#include "core/Errors.h"
#include "gateway/NameValueDataSet.h"
#include "gateway/RouteTable.h"
#include "gateway/SimpleValue.h"
#include "TestServer.h"
#include "gateway/TextConfig.h"
#include "gateway/UserInfo.h"
#include "gateway/WebHelper.h"
#include "server/auth/Operators.h"

namespace {

// Runs once for each database backend. Each test gets its own program folder and its own newly
// started server, and the directory URL points at that server's directory port.
class GatewayLogin : public ::testing::TestWithParam<testkit::TestDb::Kind> {
protected:
    void SetUp() override {
        // The process id in the folder name keeps test processes that run at the same time apart.
        folder_ = std::filesystem::temp_directory_path() / ("dumo-e2e-login-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder_);
        // The trailing slash matters because file names are appended straight onto the program
        // folder.
        SetProgramFolder(folder_.string() + "/");
        server_ = std::make_unique<testkit::TestServer>(GetParam());
        TTextConfig::SetStr("DirectoryUrl", "http://127.0.0.1:" + std::to_string(server_->service().directoryPort()) + "/dress");
        // The test server is reached over plain http, so login over http has to be allowed.
        TTextConfig::SetStr("AllowHttpLogin", "1");
        // The global user and base URL are reset so that no login state from an earlier test
        // carries over. The base URL is filled in again by Login, as the first test checks.
        CurrentUser = TUserInfo();
        SetBaseUrl("");
    }
    void TearDown() override {
        // The server is stopped before its folder is removed.
        server_.reset();
        std::filesystem::remove_all(folder_);
    }
    std::filesystem::path folder_;
    std::unique_ptr<testkit::TestServer> server_;
};

TEST_P(GatewayLogin, LogsInAndCallsTheService) {
    ASSERT_TRUE(CurrentUser.Login(auth::kAdminName, testkit::kAdminPassword, "测试账号"));
    EXPECT_EQ(CurrentUser.UserName, auth::kAdminName);
    // A 64-character token is returned, and the password hash is not kept after the login.
    EXPECT_EQ(CurrentUser.Token.size(), 64u);
    EXPECT_EQ(CurrentUser.UserKind, 1);
    EXPECT_TRUE(CurrentUser.HasRight(180));
    EXPECT_TRUE(CurrentUser.PasswordHash.empty());
    // The base URL that Login learns points at the service's own port, not at the directory port.
    EXPECT_EQ(GetBaseUrl(), "http://127.0.0.1:" + std::to_string(server_->port()));
    EXPECT_EQ(RouteTable().GetPath("dalurl_color_getall"), "/api/color/getall");

    // A query travels as name/value records: cmdtext holds the SQL and each @-name binds one of
    // its parameters.
    auto params = CreateNameValueDataSet();
    params->AppendRecord({Value("cmdtext"), Value("select count(*) as c from color where Name = @p1")});
    params->AppendRecord({Value("@p1"), Value("no such colour")});
    TDataSet ds;
    ds.SetData(TWebHelper::SelectData("DALURL_ServerScript_SelectFromSql", params.get()));
    EXPECT_EQ(ds.FieldByName("c").AsInteger(), 0);
}

TEST_P(GatewayLogin, SimpleValuesThroughTheServerScripts) {
    ASSERT_TRUE(CurrentUser.Login(auth::kAdminName, testkit::kAdminPassword, "测试账号"));
    // Value names are matched without regard to case: a value set under one spelling is read back
    // under another and overwritten under a third.
    EXPECT_EQ(GetSimpleValue("TillNote"), "");
    SetSimpleValue("TillNote", "欢迎光临");
    EXPECT_EQ(GetSimpleValue("tillnote"), "欢迎光临");
    SetSimpleValue("TILLNOTE", "谢谢惠顾");
    EXPECT_EQ(GetSimpleValue("TillNote"), "谢谢惠顾");
}

TEST_P(GatewayLogin, WrongPasswordOrAccountFails) {
    EXPECT_FALSE(CurrentUser.Login(auth::kAdminName, "wrong", "测试账号"));
    EXPECT_TRUE(CurrentUser.Token.empty());
    // The right password is refused too when the account name is unknown.
    EXPECT_FALSE(CurrentUser.Login(auth::kAdminName, testkit::kAdminPassword, "没有的账号"));
}

TEST_P(GatewayLogin, AUserWhoseNameExtendsAnotherGetsOnlyItsOwnRow) {
    // This name begins with the admin's name. The checks on kind 2, store 2 and the missing right
    // 1 show the login read this operator's row and not the admin's.
    server_->AddOperator("管理员 x", "pw-x", std::string(180, '0'), "营业员", "2");
    ASSERT_TRUE(CurrentUser.Login("管理员 x", "pw-x", "测试账号"));
    EXPECT_EQ(CurrentUser.UserName, "管理员 x");
    EXPECT_EQ(CurrentUser.UserKind, 2);
    EXPECT_EQ(CurrentUser.StoreId, 2);
    EXPECT_FALSE(CurrentUser.HasRight(1));
}

TEST_P(GatewayLogin, RefusalsRaiseWithTheServiceText) {
    ASSERT_TRUE(CurrentUser.Login(auth::kAdminName, testkit::kAdminPassword, "测试账号"));
    auto params = CreateNameValueDataSet();
    params->AppendRecord({Value("cmdtext"), Value("delete from color")});
    try {
        TWebHelper::SelectData("DALURL_ServerScript_SelectFromSql", params.get());
        FAIL() << "a write on a select route must be refused";
    } catch (const EDumoError& e) {
        EXPECT_EQ(std::string(e.what()), "拒绝执行：查询只能是 SELECT 语句");
    }
    // A token of the right length but unknown to the service.
    CurrentUser.Token = std::string(64, '0');
    try {
        TWebHelper::SelectData("DALURL_Login_GetRouteTable");
        FAIL() << "a wrong token must be refused";
    } catch (const EDumoError& e) {
        EXPECT_EQ(std::string(e.what()), "登录已过期，请重新登录！");
    }
}

// A list the service turns away as busy (its client statements' places all taken) comes once a place is free:
// the client sends the read again after the pause the service asks for, where the clerk saw the refusal and had
// to ask again.
TEST_P(GatewayLogin, AReadRefusedAsBusyComesOnceTheServiceHasRoom) {
    svc::ServiceSettings few;
    few.threads = 2;   // one client statement at a time, none waiting
    server_.reset();
    // The service is restarted with the smaller settings.
    server_ = std::make_unique<testkit::TestServer>(GetParam(), few);
    // The new server has a new directory port, so the URL is set again before logging in.
    TTextConfig::SetStr("DirectoryUrl", "http://127.0.0.1:" + std::to_string(server_->service().directoryPort()) + "/dress");
    ASSERT_TRUE(CurrentUser.Login(auth::kAdminName, testkit::kAdminPassword, "测试账号"));
    // A statement of another login holds the place until its time-out.
    server_->db().database().SetClientLimits({1500, 64u << 20});
    server_->db().database().Migrate();
    // A second login for the same operator, so the long statement belongs to another session than
    // CurrentUser's.
    const std::string other = server_->Login(auth::kAdminName, testkit::kAdminPassword);
    constexpr const char* kSelectSql = "DALURL_ServerScript_SelectFromSql";
    // The recursive query never ends by itself, so it stops only when the service cuts it off.
    constexpr const char* kEndless = "with recursive c(x) as (select 1 union all select x + 1 from c) select count(*) as n from c";
    // It is sent again when it meets a probe in the place; a probe refused then says that it holds the place.
    std::atomic<int> held{0};
    // The holder keeps sending its endless statement while it is refused with 503, for up to 30
    // seconds, until it gets the place. The last status it receives is kept in held.
    std::thread holder([&] {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        do held = server_->Post(kSelectSql, {{"cmdtext", kEndless}}, other).status;
        while (held == 503 && std::chrono::steady_clock::now() < until);
    });
    bool busy = false;
    // Cheap selects are sent until one is refused with 503. That shows the holder's statement is
    // now in the only place.
    for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
         !busy && std::chrono::steady_clock::now() < until;) {
        busy = server_->Post(kSelectSql, {{"cmdtext", "select 1 as n"}}, other).status == 503;
        if (!busy) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_TRUE(busy) << "the slow statement never took its place";
    auto params = CreateNameValueDataSet();
    params->AppendRecord({Value("cmdtext"), Value("select count(*) as c from color where Name = @p1")});
    params->AppendRecord({Value("@p1"), Value("no such colour")});
    TDataSet ds;
    // The gateway's read has to get through by sending the read again once the place is free; an
    // error escaping here means it gave up.
    try {
        ds.SetData(TWebHelper::SelectData(kSelectSql, params.get()));
        EXPECT_EQ(ds.FieldByName("c").AsInteger(), 0);
    } catch (const EDumoError& e) {
        ADD_FAILURE() << e.what();
    }
    // The holder is joined before held is read, so the check sees the holder's final status.
    holder.join();
    EXPECT_EQ(held, 422);   // cut at its time-out, while the read waited
}

// One instance of the suite runs per backend, and each instance is named after its backend.
INSTANTIATE_TEST_SUITE_P(Backends, GatewayLogin, ::testing::ValuesIn(testkit::Backends()),
                         [](const auto& info) { return testkit::BackendName(info.param); });

}  // namespace
