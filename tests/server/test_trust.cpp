// The service trusts no client: attacks a logged-in clerk (or any user) can make with an own wire client,
// over real HTTP on every backend. Each is refused or held, and nothing stored changes.
#include <gtest/gtest.h>

#include "DataSet.h"
#include "TestServer.h"
#include "auth/Operators.h"

namespace {

using testkit::HttpReply;
using testkit::TestServer;

constexpr const char* kSelectSql = "DALURL_ServerScript_SelectFromSql";
constexpr const char* kExecSql = "DALURL_ServerScript_ExecuteSql";
constexpr const char* kExecSp = "DALURL_ServerScript_ExecuteSP";

// A rights string holding exactly these rights.
std::string Rights(std::initializer_list<int> granted) {
    std::string r(180, '0');
    for (int n : granted) r[static_cast<size_t>(n - 1)] = '1';
    return r;
}

class Trust : public ::testing::TestWithParam<testkit::TestDb::Kind> {
protected:
    void SetUp() override {
        server_ = std::make_unique<TestServer>(GetParam());
        admin_ = server_->Login(auth::kAdminName, testkit::kAdminPassword);
        ASSERT_FALSE(admin_.empty());
        // A till clerk: sales (41 open, 42 add, 45 new bill) and nothing of the back office.
        server_->AddOperator("店员", "clerk-pw", Rights({41, 42, 43, 45}), "营业员", "");
        clerk_ = server_->Login("店员", "clerk-pw");
        ASSERT_FALSE(clerk_.empty());
    }

    // Every row of the tables, in key order, as one text: equal texts mean nothing stored changed.
    std::string Snapshot(std::initializer_list<const char*> tables) {
        auto c = server_->db().Connect();
        std::string out;
        for (const char* t : tables) {
            const db::ResultSet rs = c->Query(std::string("select * from ") + t + " order by 1");
            out += t;
            for (const auto& row : rs.rows) {
                out += '\n';
                for (const auto& v : row) out += (v.IsNull() ? std::string("<null>") : v.AsString()) + "|";
            }
            out += '\n';
        }
        return out;
    }

    static void ExpectRefused(const HttpReply& r, const std::string& what) {
        EXPECT_GE(r.status, 400) << what << ": " << r.body;
        EXPECT_LT(r.status, 500) << what << ": " << r.body;
        EXPECT_TRUE(r.refusalHeader) << what;
        EXPECT_FALSE(r.IsPacket()) << what;
    }

    std::unique_ptr<TestServer> server_;
    std::string admin_, clerk_;
};

TEST_P(Trust, ClientSqlCannotCallEngineFunctionsOrPoisonPooledConnections) {
    const char* const attacks[] = {
        "select \"set_config\"('role', 'none', true) as r, \"query_to_xml\"('select cUserName, cPassword from "
        "operator', true, false, '') as x",
        "select set_config('default_transaction_read_only', 'on', false) as x",
        "select \"pg_read_file\"('/etc/passwd') as x",
        "select [query_to_xml]('select TokenHash from apitoken', true, false, '') as x",
        "select $q$x$q$ as x, \"set_config\"('role', 'none', true) as y",
        "select E'\\'' as x, \"set_config\"('role', 'none', true) as y --'",
        "select count(*) as n from generate_series(1, 100000000)",
    };
    const std::string before = Snapshot({"operator", "color"});
    for (const std::string& token : {clerk_, admin_})
        for (const char* sql : attacks)
            for (int i = 0; i < 3; ++i) ExpectRefused(server_->Post(kSelectSql, {{"cmdtext", sql}}, token), sql);
    // Every pooled connection still writes: none was left read-only or under another role.
    for (int i = 0; i < 12; ++i) {
        std::string key(1, 'k');   // appended, not concatenated: GCC 12 warns wrongly on "k" + text
        key += std::to_string(i);
        const HttpReply r = server_->Post(kExecSql, {{"cmdname", "simplevalue-update"}, {"@keyname", key},
                                                     {"@keyvalue", "v"}}, admin_);
        EXPECT_EQ(r.status, 200) << r.body;
    }
    EXPECT_EQ(Snapshot({"operator", "color"}), before);
}

TEST_P(Trust, ExecuteSqlRunsNoClientWriteStatement) {
    auto c = server_->db().Connect();
    c->Execute("insert into vip (vipcardid, vipname, imoney) values ('V1', 'm', 0)");
    const std::initializer_list<const char*> tables = {"vip", "vipmoney", "vippile", "toption", "purchase", "OnHand",
                                                       "inventory", "operator"};
    const std::string before = Snapshot(tables);
    const char* const writes[] = {
        "insert into vipmoney (vipmainid, cardid, imoney, sourcetype, sourceid) select vipid, vipcardid, 100000, 5, 0 "
        "from vip",
        "update vip set imoney = 100000",
        "insert into vippile (vipmainid, cardid, sourcetype, sourceid, imoney, pile) select vipid, vipcardid, 5, 0, 0, "
        "100000 from vip",
        "delete from vippile",
        "update toption set bValue = 1",
        "update purchase set iAuditing = 0",
        "update OnHand set INum = INum + 100",
        "update inventory set iInvOPrice = 0.01",
        "update operator set cRight = '1'",
    };
    for (const std::string& token : {clerk_, admin_})
        for (const char* sql : writes) {
            ExpectRefused(server_->Post(kExecSql, {{"cmdtext", sql}}, token), sql);
            ExpectRefused(server_->Post(kExecSp, {{"cmdname", "usp_Core_SqlExec;1"}, {"@strsql", sql}}, token), sql);
        }
    EXPECT_EQ(Snapshot(tables), before);
}

// A one-row packet of these fields (all text but the listed integer ones).
TDataPacket Row(const std::vector<std::pair<std::string, Value>>& fields) {
    TDataSet ds;
    for (const auto& [name, v] : fields)
        ds.AddFieldDef(name, v.IsNull() || v.kind() == Value::Kind::String ? FieldType::String : FieldType::Integer,
                       v.IsNull() || v.kind() == Value::Kind::String ? 100 : 0);
    ds.CreateDataSet();
    std::vector<Value> values;
    for (const auto& f : fields) values.push_back(f.second);
    ds.AppendRecord(values);
    ds.MergeChangeLog();
    return ds.Data(false);
}

TEST_P(Trust, MasterDataWritesNeedTheRightOfTheirWindow) {
    auto c = server_->db().Connect();
    c->Execute("insert into inventory (cInvCode, cInvName, iInvOPrice) values ('G1', 'goods', 100)");
    c->Execute("insert into store (StoreCode, cStoName) values ('S1', 'store')");
    c->Execute("insert into customer (cCusCode, cCusName, iCusDiscount) values ('C1', 'customer', 0.9)");
    c->Execute("insert into color (Name, BarCode, IsClosed) values ('red', '01', 0)");
    const auto id = [&](const char* sql) { return c->Query(sql).rows.at(0).at(0).AsInteger(); };
    const int64_t goods = id("select InventoryID from inventory"), store = id("select StoreId from store"),
                  customer = id("select CustomerId from customer"), color = id("select ColorId from color");
    // A user of no right at all, and the till clerk, whose bill rights let it add goods and customers only.
    server_->AddOperator("访客", "guest-pw", Rights({}), "营业员", "");
    const std::string guest = server_->Login("访客", "guest-pw");

    const std::initializer_list<const char*> tables = {"inventory", "store", "customer", "color", "colorgroup",
                                                       "SizeTable", "tblList", "IBarcode", "winbg", "dicts"};
    const std::string before = Snapshot(tables);
    struct Attempt {
        const char* what;
        std::string route;
        std::vector<testkit::Row> rows;
        std::vector<std::pair<std::string, TDataPacket>> packets;
    };
    const std::vector<Attempt> attempts = {
        {"goods price", "DALURL_Inventory_InsertOrUpdate", {},
         {{"ds0", Row({{"InventoryID", Value(goods)}, {"cInvCode", Value("G1")}, {"iInvOPrice", Value(int64_t{1})}})}}},
        {"goods deleted", "DALURL_Inventory_DeleteById", {{"id", std::to_string(goods)}}, {}},
        {"store renamed, password set", "DALURL_Store_InsertOrUpdate", {},
         {{"ds0", Row({{"StoreId", Value(store)}, {"cStoName", Value("mine")}, {"Pwd", Value("x")}})}}},
        {"customer discount", "DALURL_Customer_InsertOrUpdate", {},
         {{"ds0", Row({{"CustomerId", Value(customer)}, {"iCusDiscount", Value(int64_t{0})}})}}},
        {"size table", "DALURL_SizeTable_InsertOrUpdate", {}, {{"ds0", Row({{"SizeId", Value(int64_t{0})}, {"Name", Value("XXL")}})}}},
        {"colour renamed", "DALURL_Color_InsertOrUpdate", {},
         {{"ds0", Row({{"ColorId", Value(color)}, {"Name", Value("blue")}})}}},
        {"field list", "DALURL_TblList_InsertOrUpdate", {}, {{"ds0", Row({{"tbllistid", Value(int64_t{0})}, {"ListName", Value("x")}})}}},
        {"barcodes of a goods code", "DALURL_IBarcode_DeleteById", {{"cinvcode", "G1"}}, {}},
        {"barcodes replaced", "DALURL_IBarcode_SaveForCode", {{"cinvcode", "G1"}}, {}},
        {"photo", "DALURL_Winbg_Insert", {}, {{"ds0", Row({{"name", Value("G1")}, {"bmpimage", Value("x")}})}}},
        {"photo deleted", "DALURL_Winbg_Delete", {{"cinvcode", "G1"}}, {}},
    };
    for (const Attempt& a : attempts)
        for (const std::string& token : {clerk_, guest})
            ExpectRefused(server_->Post(a.route, a.rows, token, a.packets), a.what);
    ExpectRefused(server_->Post("DALURL_ColorGroup_InsertOrUpdate", {}, guest,
                                {{"ds0", Row({{"inventoryid", Value(goods)}, {"colorid", Value(color)}})}}),
                  "colour group");
    for (const std::string& token : {clerk_, guest}) {
        ExpectRefused(server_->Post(kExecSql, {{"cmdname", "dicts-update"}, {"@cname", "inventory"},
                                               {"@cfieldname", "iInvCPrice"}, {"@bvisable", "1"}}, token),
                      "field permission");
        ExpectRefused(server_->Post(kExecSql, {{"cmdname", "color-insert"}, {"@colorid", "77"}, {"@name", "77"}}, token),
                      "colour re-created");
    }
    EXPECT_EQ(Snapshot(tables), before);

    // What the clerk's bills need still works: a new goods item and a new customer met while selling.
    EXPECT_EQ(server_->Post("DALURL_Inventory_InsertOrUpdate", {}, clerk_,
                            {{"ds0", Row({{"InventoryID", Value(int64_t{0})}, {"cInvCode", Value("G2")}})}}).status, 200);
    EXPECT_EQ(server_->Post("DALURL_Customer_InsertOrUpdate", {}, clerk_,
                            {{"ds0", Row({{"CustomerId", Value(int64_t{0})}, {"cCusCode", Value("C2")}, {"cCusName", Value("n")}})}})
                  .status, 200);
    // The administrator may do all of it.
    EXPECT_EQ(server_->Post(attempts[0].route, attempts[0].rows, admin_, attempts[0].packets).status, 200);
    EXPECT_EQ(server_->Post(kExecSql, {{"cmdname", "dicts-update"}, {"@cname", "inventory"}, {"@cfieldname", "x"},
                                       {"@bvisable", "1"}}, admin_).status, 200);
}

INSTANTIATE_TEST_SUITE_P(Backends, Trust, ::testing::ValuesIn(testkit::Backends()),
                         [](const auto& info) { return testkit::BackendName(info.param); });

}  // namespace
