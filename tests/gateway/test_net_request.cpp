/*
 * Tests TNetRequest against the loopback FakeService that ServiceTest starts, with a temporary
 * program folder and the fake's URL as base URL. One group checks what goes out: a POST to the
 * base URL plus the route's path, the form and bearer headers, and a body of "=" plus URL-encoded,
 * line-broken base64 of the parameter table, with values and names cut to size. Another group
 * checks what comes back: case-free lookups that move the current reply row, unusable replies
 * logged and turned into set texts, transport failures, time-outs read from dumoconfig.txt,
 * refused routes and resends of busy reads. Each test builds fresh TNetRequest objects and reads
 * what the fake recorded through Last or Requests.
 */
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <system_error>

#include "core/AppPaths.h"
#include "core/Errors.h"
#include "FakeService.h"
#include "core/IniFile.h"
#include "core/LogFile.h"
#include "gateway/NetRequest.h"
#include "gateway/RouteTable.h"
#include "gateway/UserInfo.h"

namespace {

constexpr const char* kRoute = "DALURL_Login_BackEnd";     // built in: "/api/login/backend"

// Runs the call and returns the text of the EDumoError it throws, or "(no error)" if it returns
// normally; any other exception type passes through to the test.
std::string ErrorOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const EDumoError& e) {
        return e.what();
    }
    return "(no error)";
}

using NetRequestTest = ServiceTest;

TEST_F(NetRequestTest, PostsToBaseUrlPlusPathWithTheFormHeaders)
{
    // The base URL carries a path of its own, so the route path "/api/login/backend" is appended
    // after "/tenant7" rather than replacing it.
    SetBaseUrl(service_.Url() + "/tenant7");
    TNetRequest r;
    r.Execute(kRoute);
    RecordedRequest sent = service_.Last();
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.path, "/tenant7/api/login/backend");
    EXPECT_EQ(sent.Header("Content-Type"), "application/x-www-form-urlencoded; charset=UTF-8");
    // SetUp clears the token, so no Authorization header goes out; no Expect header means the
    // client does not ask for a 100-continue handshake.
    EXPECT_FALSE(sent.HasHeader("Authorization"));
    EXPECT_FALSE(sent.HasHeader("Expect"));
}

struct TokenCase { const char* token; const char* header; };

TEST_F(NetRequestTest, BearerTokenOnlyWhenNotBlankAndSentUntrimmed)
{
    // Blank tokens ("" and "   ") send no header, while " abc" gives "Bearer  abc" with two
    // spaces: blankness is tested on the trimmed text, but the token is sent as stored.
    const TokenCase cases[] = {{"", nullptr}, {"   ", nullptr}, {"abc", "Bearer abc"}, {" abc", "Bearer  abc"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("'") + c.token + "'");
        CurrentUser.Token = c.token;
        TNetRequest r;
        r.Execute(kRoute);
        RecordedRequest sent = service_.Last();
        if (c.header) {
            EXPECT_EQ(sent.Header("Authorization"), c.header);
        } else {
            EXPECT_FALSE(sent.HasHeader("Authorization"));
        }
    }
}

TEST_F(NetRequestTest, BodyIsEqualsSignAndUrlEncodedBase64OfTheParameterTable)
{
    TNetRequest r;
    r.AddParam("UserName", "管理员");
    r.AddParam("note", "a b+c/d=e");
    r.Execute(kRoute);
    const std::string body = service_.Last().body;
    // The body is a form with an empty field name: "=" followed by the encoded table.
    ASSERT_EQ(body[0], '=');
    EXPECT_EQ(body.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789%", 1),
              std::string::npos);      // base64 letters, and + / = CR LF only as %2B %2F %3D %0D %0A
    const std::string b64 = UrlDecode(body.substr(1));
    // Re-encoding the decoded text must give the body back byte for byte, so no character was left
    // raw or encoded another way.
    EXPECT_EQ(body.substr(1), UrlEncode(b64));
    // The base64 text is broken into 76-character lines, each followed by CR LF, so the breaks sit
    // at 76, 154, 232 and on, every 78 characters.
    for (size_t pos = 76; pos < b64.size(); pos += 78) EXPECT_EQ(b64.substr(pos, 2), "\r\n") << pos;
    EXPECT_NE(body.find("%0D%0A"), std::string::npos);
    const std::string xml = Base64Decode(b64);
    EXPECT_EQ(xml, r.GetParamsXml());
    auto rows = SentRows(xml);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].name, "UserName");
    EXPECT_EQ(rows[0].value, "管理员");
    EXPECT_EQ(rows[1].value, "a b+c/d=e");
    // A plain AddParam fills only name and value; the other columns stay empty.
    for (const auto& row : rows) {
        EXPECT_EQ(row.datatype, "");
        EXPECT_EQ(row.direction, "");
        EXPECT_EQ(row.size, 0);
        EXPECT_EQ(row.textvalue, "");
    }
}

TEST_F(NetRequestTest, NoParametersStillSendsTheTableLayout)
{
    TNetRequest r;
    r.Execute(kRoute);
    TDataSet sent;
    // ParamsXml strips the leading "=", URL-decodes and base64-decodes the recorded body.
    sent.SetData(TDataPacket(service_.Last().ParamsXml()));
    EXPECT_EQ(sent.RecordCount(), 0);
    std::vector<std::string> names;
    for (int i = 0; i < sent.FieldCount(); ++i) names.push_back(sent.Fields(i).FieldName());
    // Even with no rows, the packet declares all six columns in this order.
    EXPECT_EQ(names, (std::vector<std::string>{"name", "datatype", "direction", "size", "value", "textvalue"}));
}

struct CutCase { std::string value; size_t sentBytes; };

// The limit counts GBK bytes while the wire text is UTF-8: "中" is 2 GBK bytes but 3 UTF-8 bytes,
// so 2001 of them (4002 GBK bytes) keep 2000 characters, 6000 UTF-8 bytes. 3999 "x" plus "中" would
// need 4001 bytes, so the character is dropped whole. Names over 50 characters keep their first
// 50.
TEST_F(NetRequestTest, ValuesAreCutTo4000GbkBytesAndNamesTo50)
{
    std::string chinese;
    for (int i = 0; i < 2001; ++i) chinese += "中";      // 4002 GBK bytes
    const CutCase cases[] = {
        {std::string(4000, 'x'), 4000},
        {std::string(4001, 'x'), 4000},
        {std::string(3999, 'x') + "中", 3999},       // the character does not fit whole
        {chinese, 2000 * 3},
    };
    for (const auto& c : cases) {
        TNetRequest r;
        r.AddParam(std::string(60, 'n'), c.value);
        r.Execute(kRoute);
        auto rows = SentRows(service_.Last().ParamsXml());
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].value, c.value.substr(0, c.sentBytes));
        EXPECT_EQ(rows[0].name, std::string(50, 'n'));
    }
}

TEST_F(NetRequestTest, PacketParameterOf57BytesIsOneFullBase64Line)
{
    // 57 bytes encode to exactly 76 base64 characters (57 / 3 * 4), one full line.
    const std::string packet57 = "<?xml version=\"1.0\" standalone=\"yes\"?><DATAPACKET>   </X>";
    ASSERT_EQ(packet57.size(), 57u);
    TNetRequest r;
    r.AddPacketParam("ds0", TDataPacket(packet57));
    r.Execute(kRoute);
    auto rows = SentRows(service_.Last().ParamsXml());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].name, "ds0");
    EXPECT_EQ(rows[0].value, "");
    // A packet goes in textvalue with value left empty; the 76 characters still get their CR LF,
    // making 78.
    ASSERT_EQ(rows[0].textvalue.size(), 78u);
    EXPECT_EQ(rows[0].textvalue.substr(76), "\r\n");
    EXPECT_EQ(Base64Decode(rows[0].textvalue), packet57);
}

TEST_F(NetRequestTest, PacketParameterIsSentWithItsChangeLogMerged)
{
    TDataSet edited;
    edited.AddFieldDef("code", FieldType::String, 10);
    edited.CreateDataSet();
    edited.AppendRecord({Value("A")});
    edited.AppendRecord({Value("B")});
    // A and B become the base; the edit of A, the delete of B and the new C below are pending
    // changes.
    edited.MergeChangeLog();
    edited.First();
    edited.Edit();
    edited.FieldByName("code").SetAsString("A2");
    edited.Post();
    edited.Last();
    edited.Delete();
    edited.AppendRecord({Value("C")});
    ASSERT_GT(edited.ChangeCount(), 0);

    TNetRequest r;
    r.AddPacketParam("ds0", edited.Data());
    r.Execute(kRoute);
    auto rows = SentRows(service_.Last().ParamsXml());
    ASSERT_EQ(rows.size(), 1u);
    const std::string xml = Base64Decode(rows[0].textvalue);
    // The packet is sent merged: no RowState marks remain, and the rows read back as A2 and C,
    // with B gone.
    EXPECT_EQ(xml.find("RowState"), std::string::npos);
    TDataSet arrived;
    arrived.SetData(TDataPacket(xml));
    std::vector<std::string> codes;
    for (arrived.First(); !arrived.Eof(); arrived.Next()) codes.push_back(arrived.FieldByName("code").AsString());
    EXPECT_EQ(codes, (std::vector<std::string>{"A2", "C"}));
}

TEST_F(NetRequestTest, ChangeLogIsFoundWhereverItsMarksFallInThePacketText)
{
    // Field names of every length up to 24 move the marks across the blocks the text is searched in.
    for (size_t nameLength = 1; nameLength <= 24; ++nameLength) {
        SCOPED_TRACE(nameLength);
        const std::string field(nameLength, 'f');
        TDataSet edited;
        edited.AddFieldDef(field, FieldType::String, 10);
        edited.CreateDataSet();
        edited.AppendRecord({Value("A")});
        edited.MergeChangeLog();
        edited.AppendRecord({Value("B")});

        TNetRequest r;
        r.AddPacketParam("ds0", edited.Data());
        // GetParamsXml gives the table without sending, so no request is needed here.
        auto rows = SentRows(r.GetParamsXml());
        ASSERT_EQ(rows.size(), 1u);
        const std::string xml = Base64Decode(rows[0].textvalue);
        EXPECT_EQ(xml.find("RowState"), std::string::npos);
        EXPECT_EQ(xml.find("CHANGE_LOG"), std::string::npos);
        TDataSet arrived;
        arrived.SetData(TDataPacket(xml));
        // Two rows: A from the merged base and B from the merged change log.
        EXPECT_EQ(arrived.RecordCount(), 2);
    }
}

TEST_F(NetRequestTest, ReplyRowsFoundWithoutCaseAndLookupsMoveTheCurrentRow)
{
    // ds0 has a null value and a table in textvalue; ds1 has both a value and a table.
    service_.ReplyRows({{"ReturnValue", "ok"}, {"ds0", Value(), FakeService::Table("c", {"x"})},
                        {"ds1", "v1", FakeService::Table("c", {"y", "z"})}});
    TNetRequest r;
    r.Execute(kRoute);
    EXPECT_EQ(r.GetValue(), "ok");                       // after Execute: the first row
    EXPECT_EQ(r.GetValue("RETURNVALUE"), "ok");
    TDataSet t;
    // "DS1" finds "ds1": name lookups ignore case, and a successful one makes that row current.
    t.SetData(r.GetPacket("DS1"));
    EXPECT_EQ(t.RecordCount(), 2);
    EXPECT_EQ(r.GetValue(), "v1");                       // the row ds1 is current now
    EXPECT_EQ(r.GetValue("missing"), "");
    // A name not found returns "" and does not move the current row.
    EXPECT_EQ(r.GetValue(), "v1");                       // a failed lookup leaves it
    EXPECT_TRUE(r.GetPacket("missing").IsNull());
    EXPECT_EQ(r.GetText("ds0"), FakeService::Table("c", {"x"}));
    // ReturnValue's textvalue is empty, so its packet is null, and a data set given it stays
    // inactive.
    EXPECT_TRUE(r.GetPacket("ReturnValue").IsNull());   // an empty textvalue gives the null packet
    TDataSet closed;
    closed.SetData(r.GetPacket("ReturnValue"));
    EXPECT_FALSE(closed.Active());
    TDataSet whole;
    whole.SetData(r.GetReplyPacket());
    // GetReplyPacket hands back the whole reply table, all three rows.
    EXPECT_EQ(whole.RecordCount(), 3);
}

TEST_F(NetRequestTest, EmptyReplyTableGivesEmptyTexts)
{
    service_.ReplyRows({});
    TNetRequest r;
    r.Execute(kRoute);
    EXPECT_EQ(r.GetValue(), "");
    EXPECT_EQ(r.GetText(""), "");
    EXPECT_TRUE(r.GetPacket().IsNull());
    TNetRequest unused;
    // A request that was never executed also answers an empty text rather than failing.
    EXPECT_EQ(unused.GetValue("x"), "");
}

struct ReplyCase { const char* what; CannedReply reply; std::string error; bool logged; };

TEST_F(NetRequestTest, UnusableRepliesAreLoggedWholeAndRaiseTheSystemText)
{
    const std::string refusal = "对不起，您没有操作此功能的权限，请与系统管理员联系！";
    // An unusable reply raises kNetReplyError, except when X-Dumo-Refusal is "1": then its body is
    // shown as the error. "<?XML" fails, so the check on the opening is case-sensitive, and a
    // marker of "0" counts as no refusal.
    const ReplyCase cases[] = {
        {"html error page", {500, "text/html", "<html><body>boom</body></html>", {}}, kNetReplyError, true},
        {"empty reply", {200, "text/xml", "", {}}, kNetReplyError, true},
        {"upper-case declaration", {200, "text/xml", "<?XML version=\"1.0\"?><DATAPACKET/>", {}}, kNetReplyError, true},
        {"short reply", {200, "text/xml", "<?xm", {}}, kNetReplyError, true},
        {"refusal", {403, "text/plain; charset=UTF-8", refusal, {{"X-Dumo-Refusal", "1"}}}, refusal, true},
        {"token refusal", {401, "text/plain; charset=UTF-8", "登录已过期，请重新登录！", {{"X-Dumo-Refusal", "1"}}},
         "登录已过期，请重新登录！", true},
        {"refusal marker 0", {422, "text/plain", "no", {{"X-Dumo-Refusal", "0"}}}, kNetReplyError, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Clearing the log folder before each case keeps an earlier case's entry from satisfying
        // the search below.
        std::filesystem::remove_all(dir_ + "/log");
        service_.Reply(c.reply);
        TNetRequest r;
        EXPECT_EQ(ErrorOf([&] { r.Execute(kRoute); }), c.error);
        std::string log = FileExists(LogFileName()) ? ReadFileBytes(LogFileName()) : "";
        // The reply body must appear in the log whole, on a line of its own.
        EXPECT_NE(log.find("\n" + c.reply.body + "\n"), std::string::npos) << log;
        // After a failed call no reply table is left active.
        EXPECT_FALSE(r.Reply.Active());
    }
}

TEST_F(NetRequestTest, AnyReplyStartingWithXmlPassesTheCheck)
{
    // Not a data packet: the packet reader's error, not the unusable-reply text.
    service_.Reply({200, "text/xml", "<?xml whatever", {}});
    TNetRequest r;
    // Only the "<?xml" opening is checked; the parse failure that follows raises the packet
    // reader's own error, and nothing is logged.
    std::string error = ErrorOf([&] { r.Execute(kRoute); });
    EXPECT_NE(error, kNetReplyError);
    EXPECT_NE(error, "(no error)");
    EXPECT_FALSE(FileExists(LogFileName()));
}

TEST_F(NetRequestTest, TransportFailuresRaiseTheSystemsTextAndAnUnfinishedCallTheConnectText)
{
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free loopback port; getsockname reads which one was given.
    ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    socklen_t len = sizeof addr;
    getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
    const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port));

    SetBaseUrl(url);   // bound but not listening: refused, in the operating system's words
    TNetRequest refused;
    // Refused connections report the system's own text for ECONNREFUSED.
    EXPECT_EQ(ErrorOf([&] { refused.Execute(kRoute); }), std::system_category().message(ECONNREFUSED));

    // Listening but never answering: the request went out, the reply never came whole.
    ASSERT_EQ(listen(s, 4), 0);
    // The first field is ConnectMs, as the settings test shows; the second is the short limit the
    // silent call runs out.
    SetNetTimeouts(TNetTimeouts{1000, 300});
    auto start = std::chrono::steady_clock::now();
    TNetRequest silent;
    // Once listening, the kernel accepts the connection into the backlog but nothing ever answers,
    // so the call ends as an unfinished exchange.
    EXPECT_EQ(ErrorOf([&] { silent.Execute(kRoute); }), kNetConnectError);
    // Within its own time-out, far from the default two minutes (the margin is for a busy machine).
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    close(s);

    // Nothing sent: the transport's own reason, never the connection text nor an empty one.
    for (const char* base : {"", "file:///etc/hostname#", "ftp://127.0.0.1"}) {
        SCOPED_TRACE(base);
        SetBaseUrl(base);
        TNetRequest notHttp;
        const std::string error = ErrorOf([&] { notHttp.Execute(kRoute); });
        EXPECT_NE(error, kNetConnectError);
        EXPECT_NE(error, "(no error)");
        EXPECT_FALSE(error.empty());
    }
}

TEST_F(NetRequestTest, TimeoutsComeFromTheSettingsFileUnlessSet)
{
    // nullopt drops the set values, so they are read again from dumoconfig.txt in the program
    // folder, which ServiceTest points at dir_.
    SetNetTimeouts(std::nullopt);
    EXPECT_EQ(GetNetTimeouts().ConnectMs, 10000);      // no file: the defaults
    EXPECT_EQ(GetNetTimeouts().TotalMs, 120000);
    WriteFileAtomic(dir_ + "/dumoconfig.txt", "NetConnectTimeout=3\r\nNetTimeout=40\r\n");
    // The file gives seconds: 3 becomes 3000 ms and 40 becomes 40000 ms.
    EXPECT_EQ(GetNetTimeouts().ConnectMs, 3000);
    EXPECT_EQ(GetNetTimeouts().TotalMs, 40000);
    WriteFileAtomic(dir_ + "/dumoconfig.txt", "NetConnectTimeout=abc\r\nNetTimeout=0\r\n");
    EXPECT_EQ(GetNetTimeouts().ConnectMs, 10000);      // unusable values: the defaults
    EXPECT_EQ(GetNetTimeouts().TotalMs, 120000);
    SetNetTimeouts(TNetTimeouts{5, 6});
    // Values set in code win over the file.
    EXPECT_EQ(GetNetTimeouts().ConnectMs, 5);
}

TEST_F(NetRequestTest, RoutePathsThatDoNotStartAtTheRootAreRefusedWithoutTraffic)
{
    TDataSet routes;
    routes.AddFieldDef("name", FieldType::String, 255);
    routes.AddFieldDef("value", FieldType::String, 255);
    routes.CreateDataSet();
    // Each of these, once trimmed, is empty or does not begin with "/", so appending it to the
    // base URL would not give a path under that base.
    const char* bad[] = {"@evil.example:80/x", ":8080/x", "evil.example/x", "   ", ""};
    for (int i = 0; i < 5; ++i) routes.AppendRecord({Value("DALURL_Bad_" + std::to_string(i)), Value(bad[i])});
    routes.AppendRecord({Value("DALURL_Good_Trimmed"), Value("  /api/good  ")});
    RouteTable().AddRoutes(routes.Data());

    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(bad[i]);
        TNetRequest r;
        EXPECT_EQ(ErrorOf([&] { r.Execute("DALURL_Bad_" + std::to_string(i)); }), kRouteTableError);
    }
    TNetRequest unknown;
    EXPECT_EQ(ErrorOf([&] { unknown.Execute("DALURL_Color_GetAll"); }), kRouteTableError);
    // Neither the bad routes nor an unknown route name produced any traffic.
    EXPECT_TRUE(service_.Requests().empty());
    TNetRequest good;
    // The route name matches without case, and the path's surrounding spaces are trimmed.
    good.Execute("dalurl_good_trimmed");
    EXPECT_EQ(service_.Last().path, "/api/good");
}

}  // namespace

namespace {

// A reply the service turns away as busy: 503, its text, and when to come again (none: no Retry-After).
CannedReply BusyReply(std::optional<std::string> retryAfter, int status = 503)
{
    // The refusal marker makes the body the text the caller sees.
    CannedReply reply{status, "text/plain; charset=UTF-8", "服务器正忙：同时执行的查询过多，请稍后再试！", {{"X-Dumo-Refusal", "1"}}};
    if (retryAfter) reply.headers.emplace("Retry-After", *retryAfter);
    return reply;
}

}  // namespace

// A read turned away as busy with a Retry-After goes again a bounded number of times and then shows the refusal;
// a write, a refusal that does not say when to come again, or one asking a long wait goes once.
TEST_F(NetRequestTest, OnlyAReadRefusedAsBusyWithARetryAfterIsSentAgainAFewTimes)
{
    AddRoutes({{"DALURL_ServerScript_SelectFromSql", "/api/serverscript/selectfromsql"},
               {"DALURL_ServerScript_SelectFromSP", "/api/serverscript/selectfromsp"},
               {"DALURL_ServerScript_ExecuteSP", "/api/serverscript/executesp"},
               {"DALURL_Color_InsertOrUpdate", "/api/color/insertorupdate"}});
    TNetTimeouts limits;
    // Two resends allow at most three sends of one read; the other limits keep their defaults.
    limits.BusyResends = 2;
    SetNetTimeouts(limits);
    struct Case {
        const char* route;
        CannedReply reply;
        size_t sent;
    };
    const Case cases[] = {
        {"DALURL_ServerScript_SelectFromSql", BusyReply("0"), 3},
        {"dalurl_serverscript_selectfromsp", BusyReply("0"), 3},
        {"DALURL_ServerScript_ExecuteSP", BusyReply("0"), 1},
        {"DALURL_Color_InsertOrUpdate", BusyReply("0"), 1},
        {"DALURL_ServerScript_SelectFromSql", BusyReply(std::nullopt), 1},
        {"DALURL_ServerScript_SelectFromSql", BusyReply("120"), 1},
        {"DALURL_ServerScript_SelectFromSql", BusyReply("Wed, 21 Oct 2026 07:28:00 GMT"), 1},
        {"DALURL_ServerScript_SelectFromSql", BusyReply("0", 422), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.route) + " " + std::to_string(c.reply.status) + " Retry-After " +
                     (c.reply.headers.count("Retry-After") ? c.reply.headers.find("Retry-After")->second : "none"));
        service_.Reply(c.reply);
        // The fake keeps every request across cases, so only the ones added by this call are
        // counted.
        const size_t before = service_.Requests().size();
        TNetRequest r;
        EXPECT_EQ(ErrorOf([&] { r.Execute(c.route); }), c.reply.body);
        EXPECT_EQ(service_.Requests().size() - before, c.sent);
    }
    // The pause before a read is sent again is no shorter than the service asked.
    service_.Reply(BusyReply("1"));
    const size_t before = service_.Requests().size();
    const auto start = std::chrono::steady_clock::now();
    TNetRequest r;
    EXPECT_EQ(ErrorOf([&] { r.Execute("DALURL_ServerScript_SelectFromSql"); }), BusyReply("1").body);
    EXPECT_EQ(service_.Requests().size() - before, 3u);
    // With Retry-After "1" and two resends there are two pauses of at least one second each, so at
    // least two seconds pass.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}
