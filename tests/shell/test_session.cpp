// The login steps of the session against a small stand-in service that answers each route as a test sets it.
#include <httplib.h>

#include <QTemporaryDir>
#include <map>
#include <mutex>
#include <thread>

#include "core/AppPaths.h"
#include "gateway/BaseUrl.h"
#include "core/Codec.h"
#include "core/DataSet.h"
#include "core/Errors.h"
#include "core/IniFile.h"
#include "gateway/TextConfig.h"
#include "gateway/UserInfo.h"
#include "ShellTestSupport.h"

namespace {

using Rows = std::vector<std::pair<std::string, std::string>>;

// A reply table: rows name/value, and a table row "ds0" when given.
std::string ReplyXml(const Rows& rows, const std::string& tableXml = {})
{
    // Columns are name, value and textvalue. A table travels as a "ds0" row whose textvalue holds
    // the table packet in Base64, and that row comes before the name/value rows. With no rows and
    // no table the packet has columns but no records, which is also the service's answer to any
    // path no test has set.
    TDataSet reply;
    reply.AddFieldDef("name", FieldType::String, 50);
    reply.AddFieldDef("value", FieldType::String, 4000);
    reply.AddFieldDef("textvalue", FieldType::Memo);
    reply.CreateDataSet();
    if (!tableXml.empty())
        reply.AppendRecord({Value("ds0"), Value(), Value(Base64Encode(tableXml))});
    for (const auto& [name, value] : rows)
        reply.AppendRecord({Value(name), Value(value), Value()});
    return reply.XmlData();
}

// One operator row with an empty password, bSuper false and the class fixed to 一号店, which the
// first test reads back as the store name.
std::string OperatorXml(const std::string& name, const std::string& rights, const std::string& type,
                        const std::string& whCode)
{
    TDataSet op;
    for (const char* f : {"cUserName", "cPassword", "cRight", "cType", "cClass", "cWhCode"})
        op.AddFieldDef(f, FieldType::String, 200);
    op.AddFieldDef("bSuper", FieldType::Boolean);
    op.CreateDataSet();
    op.AppendRecord({Value(name), Value(""), Value(rights), Value(type), Value("一号店"), Value(whCode), Value(false)});
    return op.XmlData();
}

// Maps DALURL_Operator_ByName to /api/operator/byname, the path SetOperator answers, so the
// operator lookups in these tests depend on this row.
std::string RoutesXml()
{
    TDataSet t;
    t.AddFieldDef("name", FieldType::String, 255);
    t.AddFieldDef("value", FieldType::String, 255);
    t.CreateDataSet();
    t.AppendRecord({Value("DALURL_Operator_ByName"), Value("/api/operator/byname")});
    return t.XmlData();
}

// Answers by path; records the request rows of every call.
class TFakeService {
public:
    TFakeService()
    {
        // One handler serves every POST path: it decodes the request packet into rows, stores them
        // under the path and replies with the answer set for that path.
        server_.Post(".*", [this](const httplib::Request& req, httplib::Response& res) {
            // The handler runs on the server's thread; the lock keeps two calls from reading
            // answers and writing requests at the same time.
            std::lock_guard lock(mutex_);
            std::string body = req.body;
            // A body posted as a form value with an empty key begins with '='. Once that is
            // dropped, the rest is URL-decoded and then Base64-decoded into the packet.
            if (!body.empty() && body[0] == '=')
                body.erase(0, 1);
            TDataSet params;
            params.SetData(TDataPacket(Base64Decode(UrlDecode(body))));
            Rows rows;
            for (params.First(); !params.Eof(); params.Next())
                rows.emplace_back(params.FieldByName("name").AsString(), params.FieldByName("value").AsString());
            // Each call replaces the rows kept for its path, so requests holds only the last call
            // per path.
            requests[req.path] = rows;
            auto it = answers.find(req.path);
            res.set_content(it == answers.end() ? ReplyXml({}) : it->second, "text/xml");
        });
        // The client keeps its connection alive between calls; a connection closed after each answer lets
        // stop() end at once instead of waiting out the idle client.
        server_.set_keep_alive_max_count(1);
        // The system picks a free port on the loopback address. Binding before listening makes the
        // port, and so Url(), known before the thread starts.
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // Waits until the server listens, so a test's first request cannot reach a port that is
        // not yet open.
        while (!server_.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~TFakeService()
    {
        // listen_after_bind returns only after stop is called, so the join must come after it.
        server_.stop();
        thread_.join();
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::map<std::string, std::string> answers;      // path -> reply XML
    std::map<std::string, Rows> requests;            // path -> rows received

private:
    httplib::Server server_;
    std::thread thread_;
    std::mutex mutex_;
    int port_ = 0;
};

// The directory path carries /dress because DirectoryUrl ends in it; the other paths sit at the
// root because the directory answers with webhost Url().
constexpr const char* kDirectoryPath = "/dress/api/login/getwebhost";
constexpr const char* kBackEndPath = "/api/login/backend";
constexpr const char* kRoutesPath = "/api/login/getroutetable";

class SessionTest : public TShellTest {
protected:
    void SetUp() override
    {
        TShellTest::SetUp();
        TTextConfig::SetStr("DirectoryUrl", service.Url() + "/dress");
        // The service speaks plain HTTP, and a login over plain HTTP goes ahead only with this
        // set, as PasswordGoesToPlainHttpOnlyWhenAllowed shows.
        TTextConfig::SetStr("AllowHttpLogin", "1");
        // A working account unless a test says otherwise.
        service.answers[kDirectoryPath] = ReplyXml({{"ReturnValue", "ok"}, {"webhost", service.Url()}});
        service.answers[kBackEndPath] =
            ReplyXml({{"ReturnValue", "ok"}, {"id_token", "tok-1"}, {"serverdate", "2024-03-05 10:11:12"}, {"pricetype", "2"}});
        service.answers[kRoutesPath] = ReplyXml({}, RoutesXml());
        SetOperator("老板", "1010", "", "");
    }
    void SetOperator(const std::string& name, const std::string& rights, const std::string& type, const std::string& wh)
    {
        service.answers["/api/operator/byname"] = ReplyXml({}, OperatorXml(name, rights, type, wh));
    }
    // A session already logged in elsewhere, which a failed attempt must leave as it is.
    void LoggedInBefore()
    {
        CurrentUser.UserName = "前一个";
        CurrentUser.Token = "old-token";
        // These are values that no answer here would give, so ExpectUnchanged notices any field a
        // failed login touches.
        CurrentUser.ServerDate = 1000;
        CurrentUser.PriceType = 9;
        SetBaseUrl("http://127.0.0.1:1/old");
    }
    void ExpectUnchanged()
    {
        EXPECT_EQ(CurrentUser.UserName, "前一个");
        EXPECT_EQ(CurrentUser.Token, "old-token");
        EXPECT_EQ(CurrentUser.ServerDate, 1000);
        EXPECT_EQ(CurrentUser.PriceType, 9);
        EXPECT_EQ(GetBaseUrl(), "http://127.0.0.1:1/old");
    }

    TFakeService service;
};

}  // namespace

TEST_F(SessionTest, LoginFillsTheUserFromTheOperatorRow)
{
    // The arguments are user name, password and account.
    ASSERT_TRUE(CurrentUser.Login("老板", "pw 1", "测试账号"));
    EXPECT_EQ(CurrentUser.UserName, "老板");
    EXPECT_EQ(CurrentUser.Rights, "1010");
    // An empty cType gives UserKind 1, and an empty cWhCode gives StoreId 0.
    EXPECT_EQ(CurrentUser.UserKind, 1);
    EXPECT_EQ(CurrentUser.StoreId, 0);
    EXPECT_EQ(CurrentUser.StoreName, "一号店");
    EXPECT_EQ(CurrentUser.Token, "tok-1");
    // The serverdate text "2024-03-05 10:11:12" is held as the encoded date plus the encoded time
    // of day.
    EXPECT_EQ(CurrentUser.ServerDate, EncodeDate(2024, 3, 5) + EncodeTime(10, 11, 12));
    EXPECT_EQ(CurrentUser.PriceType, 2);
    EXPECT_EQ(GetBaseUrl(), service.Url());
    // The password travels as typed; the directory is asked for the account only.
    EXPECT_EQ(service.requests[kBackEndPath],
              (Rows{{"UserName", "老板"}, {"Password", "pw 1"}, {"UserAccount", "测试账号"}}));
    EXPECT_EQ(service.requests[kDirectoryPath], (Rows{{"UserAccount", "测试账号"}}));
    // A successful login shows no message box.
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(SessionTest, OperatorIsLookedUpByTheWholeName)
{
    SetOperator("管理员 x", "0", "", "");
    ASSERT_TRUE(CurrentUser.Login("管理员 x", "pw", "测试账号"));
    // The operator is requested under the field username with the full name, space included.
    EXPECT_EQ(service.requests["/api/operator/byname"], (Rows{{"username", "管理员 x"}}));
    EXPECT_EQ(CurrentUser.Rights, "0");   // not the administrator
}

TEST_F(SessionTest, AdministratorHoldsEveryRightAndClerksTheirStore)
{
    SetOperator("管理员", "000", "", "");
    ASSERT_TRUE(CurrentUser.Login("管理员", "pw", "测试账号"));
    // For 管理员 the rights "000" are replaced by 180 granted rights: right 180 is the last one, and
    // 181 lies past the end.
    EXPECT_EQ(CurrentUser.Rights, std::string(180, '1'));
    EXPECT_TRUE(CurrentUser.HasRight(180));
    EXPECT_FALSE(CurrentUser.HasRight(181));

    // A second login in the same session: type 营业员 gives UserKind 2, and cWhCode "7" becomes
    // StoreId 7.
    SetOperator("店员", "11", "营业员", "7");
    ASSERT_TRUE(CurrentUser.Login("店员", "pw", "测试账号"));
    EXPECT_EQ(CurrentUser.UserKind, 2);
    EXPECT_EQ(CurrentUser.StoreId, 7);
}

TEST_F(SessionTest, RefusedStepsLeaveTheSessionAsItWas)
{
    // Each back-end reply is refused. ReturnValue must be exactly "ok", "ok" without an id_token
    // is not enough, and any other text is a refusal. None of them shows a box, which is checked
    // after the loop.
    const struct { const char* what; std::string backEnd; } cases[] = {
        {"upper-case OK", ReplyXml({{"ReturnValue", "OK"}, {"id_token", "t"}})},
        {"no token", ReplyXml({{"ReturnValue", "ok"}, {"serverdate", "2024-01-01 00:00:00"}, {"pricetype", "5"}})},
        {"refused", ReplyXml({{"ReturnValue", "用户名或密码错误！"}})},
    };
    for (const auto& c : cases) {
        // Resets the session before each case, so every case starts from the same earlier login.
        LoggedInBefore();
        service.answers[kBackEndPath] = c.backEnd;
        EXPECT_FALSE(CurrentUser.Login("老板", "pw", "测试账号")) << c.what;
        ExpectUnchanged();
    }
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(SessionTest, UnknownAccountSaysSoAndKeepsTheHost)
{
    LoggedInBefore();
    // A refusal from the directory is shown to the user as one box titled 提示 that carries the
    // service's text.
    service.answers[kDirectoryPath] = ReplyXml({{"ReturnValue", "账号不存在，请重新输入！"}});
    EXPECT_FALSE(CurrentUser.Login("老板", "pw", "别的"));
    ExpectUnchanged();
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].Title, "提示");
    EXPECT_EQ(boxes.boxes[0].Text, "账号不存在，请重新输入！");
}

TEST_F(SessionTest, ErrorsInLaterStepsRaiseAndRollBack)
{
    LoggedInBefore();
    // cWhCode "A1" cannot become a StoreId, so the login raises EConvertError instead of returning
    // false, and the earlier session stays as it was.
    SetOperator("店员", "1", "营业员", "A1");   // a store code that is no number
    EXPECT_THROW(CurrentUser.Login("店员", "pw", "测试账号"), EConvertError);
    ExpectUnchanged();

    // The operator answer still holds "A1" here; a server date that does not parse is the other
    // way to the same error type.
    service.answers[kBackEndPath] = ReplyXml({{"ReturnValue", "ok"}, {"id_token", "t"}, {"serverdate", "not a date"}});
    EXPECT_THROW(CurrentUser.Login("店员", "pw", "测试账号"), EConvertError);
    ExpectUnchanged();
}

TEST_F(SessionTest, PasswordGoesToPlainHttpOnlyWhenAllowed)
{
    // With the flag cleared and a plain HTTP host, Login raises EDumoError before the password is
    // sent, so the back end never sees a request.
    TTextConfig::SetStr("AllowHttpLogin", "");
    LoggedInBefore();
    EXPECT_THROW(CurrentUser.Login("老板", "pw", "测试账号"), EDumoError);
    EXPECT_TRUE(service.requests.count(kBackEndPath) == 0);
    ExpectUnchanged();
}

TEST_F(SessionTest, CheckRightTellsTheUser)
{
    // Rights are read one character per number, counting from 1. "10" grants right 1 and refuses 2
    // (its '0'), 3 (past the end), and 0 and -1 (below the range). Each refusal shows one 信息 box.
    CurrentUser.SetRights("10");
    EXPECT_TRUE(CurrentUser.CheckRight(1));
    EXPECT_TRUE(boxes.boxes.empty());
    for (int n : {2, 3, 0, -1}) {
        EXPECT_FALSE(CurrentUser.CheckRight(n)) << n;
    }
    ASSERT_EQ(boxes.boxes.size(), 4u);
    EXPECT_EQ(boxes.boxes[0].Title, "信息");
    EXPECT_EQ(boxes.boxes[0].Text, "对不起，您没有操作此功能的权限，请与系统管理员联系！");
}
