/*
 * Tests for the helpers that build parameter packets from name/value text and typed parameters,
 * and for the service calls made through TWebHelper. The first tests build packets directly and
 * check their rows and the layouts of the factory tables. WebHelperTest then runs each call
 * against the fake service from ServiceTest, which answers with the rows queued by ReplyRows or
 * Reply and records every request. Sent decodes the parameter rows of the last request, so each
 * test checks both what was sent and what was read back. The routes for the table-structure and
 * server-script calls are added to the shared route table once per test program.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "core/AppPaths.h"
#include "core/Errors.h"
#include "FakeService.h"
#include "gateway/NetRequest.h"
#include "gateway/NameValueDataSet.h"
#include "gateway/ParamDataSet.h"
#include "gateway/RouteTable.h"
#include "gateway/SimpleValue.h"
#include "gateway/UserInfo.h"
#include "gateway/WebHelper.h"

namespace web_helper_test {

constexpr const char* kRoute = "DALURL_Login_GetRouteTable";

struct PairsCase {
    const char* pairs;
    std::vector<std::pair<std::string, std::string>> rows;
};

TEST(PairsToPacket, SplittingTable)
{
    // Items split at '&' and at blanks outside quotes, and the first '=' splits key from value.
    // Quotes are removed only when an item starts with one, so the quoted value after b= is kept
    // as written. Keys are trimmed.
    const PairsCase cases[] = {
        {"username=管理员", {{"username", "管理员"}}},
        {"a=1&=2&b", {{"a", "1"}}},                                  // empty key and no "=" are skipped
        {"a=1&b=x y", {{"a", "1"}, {"b", "x"}}},                     // a blank ends an item; "y" has no key
        {"  a=1 & b=2", {{"a", "1"}, {"b", "2"}}},
        {"\"a=x y\"&b=\"q\"\"\"", {{"a", "x y"}, {"b", "\"q\"\"\""}}},
        {"tablename=sell&id=0", {{"tablename", "sell"}, {"id", "0"}}},
        {"k==v&k2=a=b", {{"k", "=v"}, {"k2", "a=b"}}},
        {"\"b =3\"", {{"b", "3"}}},                                  // key trimmed
        {"", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pairs);
        TDataSet t;
        t.SetData(PairsToPacket(c.pairs));
        ASSERT_TRUE(t.Active());
        std::vector<std::pair<std::string, std::string>> rows;
        for (t.First(); !t.Eof(); t.Next()) {
            rows.emplace_back(t.FieldByName("name").AsString(), t.FieldByName("value").AsString());
            // Every row built from pairs has direction 1, no data type, size 0 and a null
            // textvalue.
            EXPECT_EQ(t.FieldByName("direction").AsString(), "1");
            EXPECT_EQ(t.FieldByName("datatype").AsString(), "");
            EXPECT_EQ(t.FieldByName("size").AsInteger(), 0);
            EXPECT_TRUE(t.FieldByName("textvalue").IsNull());
        }
        EXPECT_EQ(rows, c.rows);
    }
}

TEST(ParamsToPacket, TypesAndDirectionsAsOrdinals)
{
    TParams params;
    params.Add("@StoreId", FieldType::Integer, TParamType::Input, Value(12));
    params.Add("@EndMoney", FieldType::Currency, TParamType::Output, Value(), 0);
    params.Add("@Name", FieldType::String, TParamType::InputOutput, Value("中"), 30);
    params.Add("@d", FieldType::DateTime, TParamType::Input, Value::FromDateTime(EncodeDate(2024, 3, 7)));
    params.Add("@r", FieldType::Integer, TParamType::Result);
    TDataSet t;
    // Field types and directions are written as numbers: Integer 3, Currency 7, String 1 and
    // DateTime 11, with Input through Result as 1 to 4. A date is written as year-month-day, and a
    // parameter with no value stays null.
    t.SetData(ParamsToPacket(params));
    struct Row { const char* name; const char* type; const char* dir; int size; const char* value; bool null; };
    const Row expected[] = {{"@StoreId", "3", "1", 0, "12", false}, {"@EndMoney", "7", "2", 0, "", true},
                            {"@Name", "1", "3", 30, "中", false},   {"@d", "11", "1", 0, "2024-03-07", false},
                            {"@r", "3", "4", 0, "", true}};
    ASSERT_EQ(t.RecordCount(), 5);
    t.First();
    for (const auto& e : expected) {
        SCOPED_TRACE(e.name);
        EXPECT_EQ(t.FieldByName("name").AsString(), e.name);
        EXPECT_EQ(t.FieldByName("datatype").AsString(), e.type);
        EXPECT_EQ(t.FieldByName("direction").AsString(), e.dir);
        EXPECT_EQ(t.FieldByName("size").AsInteger(), e.size);
        EXPECT_EQ(t.FieldByName("value").AsString(), e.value);
        EXPECT_EQ(t.FieldByName("value").IsNull(), e.null);
        EXPECT_TRUE(t.FieldByName("textvalue").IsNull());
        t.Next();
    }
    // ParamByName matches without regard to case and raises EDatabaseError for a name that is not
    // there.
    EXPECT_EQ(params.ParamByName("@endmoney").ParamType, TParamType::Output);
    EXPECT_THROW(params.ParamByName("@none"), EDatabaseError);
}

TEST(Factories, LayoutsOfTheParameterTables)
{
    // Both factories return tables that are already open. The parameter table has six fields, with
    // a 4000-wide value and a memo textvalue; the name/value table has two fields, 50 and 250
    // wide.
    auto p = CreateParamDataSet();
    EXPECT_TRUE(p->Active());
    EXPECT_EQ(p->FieldCount(), 6);
    EXPECT_EQ(p->FieldByName("value").Size(), 4000);
    EXPECT_EQ(p->FieldByName("textvalue").DataType(), FieldType::Memo);
    auto nv = CreateNameValueDataSet();
    EXPECT_TRUE(nv->Active());
    EXPECT_EQ(nv->FieldCount(), 2);
    EXPECT_EQ(nv->FieldByName("name").Size(), 50);
    EXPECT_EQ(nv->FieldByName("value").Size(), 250);
}

class WebHelperTest : public ServiceTest {
protected:
    void SetUp() override
    {
        ServiceTest::SetUp();
        CurrentUser.Token = "t0k";
        // RouteTable() is global and appends every row it is given, while the first row of a name
        // wins. The flag therefore adds the three routes only in the first SetUp, and the token is
        // reset before every test.
        static bool routesAdded = false;
        if (!routesAdded) {
            TDataSet routes;
            routes.AddFieldDef("name", FieldType::String, 255);
            routes.AddFieldDef("value", FieldType::String, 255);
            routes.CreateDataSet();
            routes.AppendRecord({Value("DALURL_DBService_GetTableStruct"), Value("/api/dbservice/gettablestruct")});
            routes.AppendRecord({Value("DALURL_ServerScript_SelectFromSql"), Value("/api/serverscript/selectfromsql")});
            routes.AppendRecord({Value("DALURL_ServerScript_ExecuteSql"), Value("/api/serverscript/executesql")});
            RouteTable().AddRoutes(routes.Data());
            routesAdded = true;
        }
    }
    // Decodes the parameter rows of the last request the fake service received.
    std::vector<SentRow> Sent() { return SentRows(service_.Last().ParamsXml()); }
};

TEST_F(WebHelperTest, SelectDataSendsOnlyNamesAndValuesAndReadsTheFirstRow)
{
    // ds0 carries a two-row table and ds1 is empty text. The result must equal ds0 alone.
    service_.ReplyRows({{"ds0", Value(), FakeService::Table("code", {"A", "B"})}, {"ds1", Value(), ""}});
    auto filter = CreateParamDataSet();
    // cmdtext has a type, direction, size and textvalue set, yet the request below is expected to
    // carry only its name and value.
    AppendParamRow(*filter, "cmdtext", "1", "1", 9, std::string("select 1"), std::string("ignored"));
    AppendParamRow(*filter, "@p1", "", "", 0, std::string("x"), std::nullopt);
    TDataSet result;
    result.SetData(TWebHelper::SelectData(kRoute, filter.get()));
    EXPECT_EQ(result.RecordCount(), 2);
    // Copying the filter walks it to the end and leaves it there rather than rewinding it.
    EXPECT_TRUE(filter->Eof());
    auto rows = Sent();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].name, "cmdtext");
    EXPECT_EQ(rows[0].value, "select 1");
    EXPECT_EQ(rows[0].datatype, "");     // only name and value travel
    EXPECT_EQ(rows[0].direction, "");
    EXPECT_EQ(rows[0].size, 0);
    EXPECT_EQ(rows[0].textvalue, "");

    // A null filter still makes a request, with no parameter rows.
    TWebHelper::SelectData(kRoute, nullptr);
    EXPECT_TRUE(Sent().empty());
    TDataSet noValue;
    noValue.AddFieldDef("name", FieldType::String, 10);
    noValue.CreateDataSet();
    size_t before = service_.Requests().size();
    // A filter without a value column raises before anything is sent, as the unchanged request
    // count shows.
    EXPECT_THROW(TWebHelper::SelectData(kRoute, &noValue), EDatabaseError);
    EXPECT_EQ(service_.Requests().size(), before);
}

TEST_F(WebHelperTest, ByPairsSendsThePairsRowsAsNameAndValue)
{
    service_.ReplyRows({{"ReturnValue", "done"}});
    // The pairs are split as in PairsToPacket. The blank after 管理员 ends that item and the keyless
    // x is dropped, which leaves two rows.
    EXPECT_EQ(TWebHelper::ExecuteByPairs(kRoute, "username=管理员 x&id=3"), "done");
    auto rows = Sent();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].name, "username");
    EXPECT_EQ(rows[0].value, "管理员");
    EXPECT_EQ(rows[1].name, "id");
    EXPECT_EQ(rows[1].direction, "");    // sent as plain rows
}

TEST_F(WebHelperTest, SelectDataArrayTakesEveryDsRowInTurn)
{
    service_.ReplyRows({{"ReturnValue", "ok"}, {"ds0", Value(), FakeService::Table("c", {"a"})},
                        {"DS1", Value(), FakeService::Table("c", {"b", "c"})}});
    // Each row whose name starts with ds, in either case, gives one packet in reply order, and
    // ReturnValue gives none.
    auto packets = TWebHelper::SelectDataArray(kRoute);
    ASSERT_EQ(packets.size(), 2u);
    TDataSet second;
    second.SetData(packets[1]);
    EXPECT_EQ(second.RecordCount(), 2);
    service_.ReplyRows({{"ReturnValue", "ok"}});
    // A reply with no ds rows gives an empty array rather than raising.
    EXPECT_TRUE(TWebHelper::SelectDataArray(kRoute).empty());
}

TEST_F(WebHelperTest, SelectDataSetsFillsOnlyTheTargetsGiven)
{
    service_.ReplyRows({{"ds0", Value(), FakeService::Table("c", {"a"})},
                        {"ds1", Value(), FakeService::Table("c", {"b", "c"})}});
    TDataSet t1, t2;
    // The filter and the first target are null, so ds0 is skipped. t1 takes the two rows of ds1,
    // and t2 is left closed because the reply has no ds2.
    TWebHelper::SelectDataSets(kRoute, nullptr, nullptr, &t1, &t2);
    EXPECT_EQ(t1.RecordCount(), 2);
    EXPECT_FALSE(t2.Active());           // no "ds2": closed and empty
    // The queued reply still holds only ds0 and ds1, so the third of the three packets comes back
    // null. Only the id is sent.
    auto three = TWebHelper::GetByIdArray(kRoute, 5);
    ASSERT_EQ(three.size(), 3u);
    EXPECT_FALSE(three[1].IsNull());
    EXPECT_TRUE(three[2].IsNull());
    auto rows = Sent();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].name, "id");
    EXPECT_EQ(rows[0].value, "5");
}

TEST_F(WebHelperTest, PostDataSendsDs0AndReadsTheId)
{
    service_.ReplyRows({{"ReturnValue", "42"}});
    TDataSet row;
    row.AddFieldDef("code", FieldType::String, 10);
    row.CreateDataSet();
    row.AppendRecord({Value("A")});
    // The table travels as the ds0 row, and the ReturnValue text is read back as an integer id.
    EXPECT_EQ(TWebHelper::PostData(kRoute, row.Data()), 42);
    auto rows = Sent();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].name, "ds0");

    std::vector<TDataPacket> packets{row.Data(), row.Data(), row.Data()};
    // Each packet gets its own row, numbered ds0, ds1, ds2 in array order.
    EXPECT_EQ(TWebHelper::PostDataArray(kRoute, &packets), 42);
    rows = Sent();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[2].name, "ds2");

    size_t before = service_.Requests().size();
    // A null array sends nothing and gives 0.
    EXPECT_EQ(TWebHelper::PostDataArray(kRoute, nullptr), 0);
    EXPECT_EQ(service_.Requests().size(), before);

    // ReturnValue must be a whole number in range. Empty text, trailing letters, a fraction and
    // this overlong number each raise EConvertError.
    for (const char* bad : {"", "4x", "1.5", "99999999999"}) {
        SCOPED_TRACE(bad);
        service_.ReplyRows({{"ReturnValue", bad}});
        EXPECT_THROW(TWebHelper::PostData(kRoute, row.Data()), EConvertError);
    }
}

TEST_F(WebHelperTest, DeleteByIdIsTrueOrRaises)
{
    // An empty reply counts as success.
    service_.ReplyRows({});
    EXPECT_TRUE(TWebHelper::DeleteById(kRoute, 7));
    // A 422 reply with the refusal header makes the call raise with the body text as its message,
    // unchanged.
    service_.Reply({422, "text/plain; charset=UTF-8", "单据已审核，不能删除！", {{"X-Dumo-Refusal", "1"}}});
    try {
        TWebHelper::DeleteById(kRoute, 7);
        ADD_FAILURE() << "no error";
    } catch (const EDumoError& e) {
        EXPECT_STREQ(e.what(), "单据已审核，不能删除！");
    }
}

TEST_F(WebHelperTest, CallRawSendsTheWholeTypedTableAndGivesTheWholeReply)
{
    service_.ReplyRows({{"ReturnValue", "ok"}, {"@EndMoney", "12.5"}});
    auto params = CreateParamDataSet();
    // Unlike SelectData, CallRaw keeps this row's data type, direction and null value in the
    // request. It returns the whole reply, ReturnValue row included, as the result.
    AppendParamRow(*params, "@EndMoney", "7", "2", 0, std::nullopt, std::nullopt);
    AppendParamRow(*params, "UserAccount", "", "", 0, std::string("acc"), std::nullopt);
    TDataSet reply;
    reply.SetData(TWebHelper::CallRaw(kRoute, params.get()));
    EXPECT_EQ(reply.RecordCount(), 2);
    auto rows = Sent();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].datatype, "7");
    EXPECT_EQ(rows[0].direction, "2");
    EXPECT_TRUE(rows[0].valueNull);
    EXPECT_EQ(rows[1].value, "acc");
}

TEST_F(WebHelperTest, GetTableStructAndSimpleValues)
{
    service_.ReplyRows({{"ds0", Value(), FakeService::Table("keyvalue", {})}});
    TDataSet empty;
    // The table name is sent under TableName, and ds0 comes back, here a packet with no rows.
    empty.SetData(GetTableStruct("sell"));
    EXPECT_EQ(empty.RecordCount(), 0);
    EXPECT_EQ(Sent()[0].name, "TableName");

    EXPECT_EQ(GetSimpleValue("Rule"), "");                  // no row on the server
    auto rows = Sent();
    ASSERT_EQ(rows.size(), 2u);
    // Simple values go through the server-script routes, with the command name as the first row's
    // value and the key under @keyname.
    EXPECT_EQ(rows[0].value, "simplevalue-get");
    EXPECT_EQ(rows[1].name, "@keyname");
    EXPECT_EQ(rows[1].value, "Rule");

    SetSimpleValue("Rule", "2");                             // absent: inserted
    rows = Sent();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].value, "simplevalue-insert");
    EXPECT_EQ(rows[2].name, "@keyvalue");
    EXPECT_EQ(rows[2].value, "2");
    // The insert goes to the execute route that SetUp registered.
    EXPECT_NE(service_.Last().path.find("executesql"), std::string::npos);

    // With a keyvalue row present, the get returns its value and the set chooses update over
    // insert.
    service_.ReplyRows({{"ds0", Value(), FakeService::Table("keyvalue", {"0"})}});
    EXPECT_EQ(GetSimpleValue("Rule"), "0");
    SetSimpleValue("Rule", "2");                             // present: updated
    EXPECT_EQ(Sent()[0].value, "simplevalue-update");
}

}  // namespace web_helper_test
