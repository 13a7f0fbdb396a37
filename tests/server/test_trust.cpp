// The service trusts no client: attacks a logged-in clerk (or any user) can make with an own wire client,
// over real HTTP on every backend. Each is refused or held, and nothing stored changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <iostream>
#include <functional>
#include <thread>
#include <tuple>

#include "core/Codec.h"
#include "core/DataSet.h"
#include "core/DateTime.h"
#include "core/LogFile.h"
#include "TestServer.h"
#include "server/auth/LoginThrottle.h"
#include "server/auth/Operators.h"
#include "server/auth/Passwords.h"
#include "server/entities/SecretColumns.h"
#include "server/http/RouteList.h"
#include "server/log/ServiceLog.h"
#include "tests/core/StrictXml.h"

namespace trust_test {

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
    // The procedure however its name and parameter are written.
    const std::pair<const char*, const char*> sqlExec[] = {{"usp_Core_SqlExec;1", "@strsql"}, {"USP_CORE_SQLEXEC;1", "@STRSQL"},
                                                           {"usp_core_sqlexec", "strsql"}, {"usp_Core_SqlExec;2 ", "@strsql"}};
    for (const std::string& token : {clerk_, admin_})
        for (const char* sql : writes) {
            ExpectRefused(server_->Post(kExecSql, {{"cmdtext", sql}}, token), sql);
            for (const auto& [name, param] : sqlExec) {
                ExpectRefused(server_->Post(kExecSp, {{"cmdname", name}, {param, sql}}, token), sql);
                ExpectRefused(server_->Post(kExecSql, {{"cmdname", name}, {param, sql}}, token), sql);
            }
        }
    EXPECT_EQ(Snapshot(tables), before);
}

// A one-row packet of these fields, each typed by its value.
TDataPacket Row(const testkit::TypedRow& fields) { return testkit::OneTypedRow(fields); }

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

// The back-office tools write under their own right only: the field permissions and field lists under 10, the
// repair of lost goods codes and colours under 1 (adding rows, never changing one).
TEST_P(Trust, FieldPermissionsAndTheLostCodeRepairNeedTheirOwnRight) {
    auto c = server_->db().Connect();
    c->Execute("insert into inventory (cInvCode, cInvName) values ('G1', 'kept')");
    const int64_t goods = c->Query("select InventoryID from inventory").rows.at(0).at(0).AsInteger();
    server_->AddOperator("用户管理员", "pw-1", Rights({1}));
    server_->AddOperator("字段管理员", "pw-10", Rights({10}));
    const std::string users = server_->Login("用户管理员", "pw-1"), fields = server_->Login("字段管理员", "pw-10");
    ASSERT_FALSE(users.empty());
    ASSERT_FALSE(fields.empty());

    struct Write {
        const char* what;
        std::string route;
        std::vector<testkit::Row> rows;
        std::vector<std::pair<std::string, TDataPacket>> packets;
        bool byRight1, byRight10;
    };
    const std::vector<Write> writes = {
        {"lost goods code added", "DALURL_Inventory_InsertOrUpdate", {},
         {{"ds0", Row({{"InventoryID", Value(int64_t{0})}, {"cInvCode", Value("LOST1")}, {"cInvName", Value("LOST1")}})}},
         true, false},
        {"lost colour added", kExecSql, {{"cmdname", "color-insert"}, {"@colorid", "88"}, {"@name", "88"}}, {}, true, false},
        {"goods row changed", "DALURL_Inventory_InsertOrUpdate", {},
         {{"ds0", Row({{"InventoryID", Value(goods)}, {"cInvCode", Value("G1")}, {"cInvName", Value("changed")}})}},
         false, false},
        {"field hidden", kExecSql,
         {{"cmdname", "dicts-update"}, {"@cname", "inventory"}, {"@cfieldname", "iInvCPrice"}, {"@bvisable", "0"}}, {},
         false, true},
        {"field list added", "DALURL_TblList_InsertOrUpdate", {},
         {{"ds0", Row({{"tbllistid", Value(int64_t{0})}, {"ListName", Value("x")}})}}, false, true},
    };
    for (const Write& w : writes)
        for (const auto& [token, allowed] : {std::pair{users, w.byRight1}, std::pair{fields, w.byRight10}}) {
            const HttpReply r = server_->Post(w.route, w.rows, token, w.packets);
            if (allowed) EXPECT_EQ(r.status, 200) << w.what << ": " << r.body;
            else ExpectRefused(r, w.what);
        }
    EXPECT_EQ(c->Query("select cInvName from inventory where InventoryID = " + std::to_string(goods)).rows.at(0).at(0).AsString(),
              "kept");
    EXPECT_EQ(c->Query("select count(*) from inventory where cInvCode = 'LOST1'").rows.at(0).at(0).AsInteger(), 1);
    EXPECT_EQ(c->Query("select count(*) from color where ColorId = 88").rows.at(0).at(0).AsInteger(), 1);
    EXPECT_EQ(c->Query("select bVisable from dicts where cName = 'inventory' and cFieldName = 'iInvCPrice'")
                  .rows.at(0).at(0).AsInteger(), 0);
}

// A sale of store `store` for `amount`, unaudited; its id.
int64_t AddSale(db::Connection& c, int64_t store, double amount) {
    static int n = 0;
    std::string code = "RS-";
    code += std::to_string(++n);
    return c.Insert("insert into sell (cCode, dDate, StoreID, CustomerID, iAuditing, iMoney, ITotalMoney, iFlag) values "
                    "(@c, @d, @s, null, 0, @m, @m, 0)",
                    {{"c", code}, {"d", Value::FromDateTime(Today())}, {"s", store}, {"m", amount}}, "SellId");
}

TDataPacket Receipt(int64_t id, int64_t sale, std::vector<std::pair<std::string, Value>> more) {
    std::vector<std::pair<std::string, Value>> fields = {{"RecieveID", Value(id)}, {"SID", Value(sale)},
                                                         {"dDate", Value::FromDateTime(Today())},
                                                         {"RecieveType", Value("收款")}};
    fields.insert(fields.end(), more.begin(), more.end());
    return Row(fields);
}

TEST_P(Trust, ReceiptsAreTheServicesToDecide) {
    auto c = server_->db().Connect();
    const int64_t storeA = c->Insert("insert into store (StoreCode, cStoName) values ('A', 'a')", {}, "StoreId");
    const int64_t storeB = c->Insert("insert into store (StoreCode, cStoName) values ('B', 'b')", {}, "StoreId");
    const int64_t sale = AddSale(*c, storeA, 100), other = AddSale(*c, storeA, 50);
    server_->AddOperator("别店店员", "pw-b", Rights({41, 42, 45}), "营业员", std::to_string(storeB));
    const std::string otherStore = server_->Login("别店店员", "pw-b");
    server_->AddOperator("访客", "guest-pw", Rights({}), "营业员", std::to_string(storeA));
    const std::string guest = server_->Login("访客", "guest-pw");
    const auto post = [&](const std::string& token, const TDataPacket& p) {
        return server_->Post("DALURL_Recieve_InsertOrUpdate", {}, token, {{"ds0", p}});
    };
    const std::initializer_list<const char*> tables = {"recieve", "sell", "vipmoney", "vippile"};
    std::string before = Snapshot(tables);
    ExpectRefused(post(guest, Receipt(0, sale, {{"ICashMoney", Value(100.0)}})), "no right");
    ExpectRefused(post(otherStore, Receipt(0, sale, {{"ICashMoney", Value(100.0)}})), "a sale of another store");
    for (const char* bad : {"-100", "nan", "inf", "abc"}) {
        const HttpReply r = post(admin_, Receipt(0, sale, {{"ICashMoney", Value(bad)}}));
        ExpectRefused(r, bad);
        EXPECT_EQ(r.status, 422) << bad;
    }
    ExpectRefused(post(admin_, Receipt(0, 999999, {{"ICashMoney", Value(1.0)}})), "a sale that does not exist");
    ExpectRefused(post(admin_, Receipt(0, 0, {{"CustomerID", Value(int64_t{1})}, {"IBankMoney", Value(-30.0)}})),
                  "a customer receipt below zero");
    EXPECT_EQ(Snapshot(tables), before);

    // The receipt of a wholesale sale takes a correction below zero too, from the receipts' right; the sale
    // records it.
    c->Execute("insert into bank (cBankName) values ('工商银行')");
    const int64_t wholesale = AddSale(*c, storeA, 100);
    const HttpReply correction = post(admin_, Receipt(0, wholesale, {{"IBankMoney", Value(-30.0)}, {"cBankName", Value("工商银行")}}));
    ASSERT_EQ(correction.status, 200) << correction.body;
    EXPECT_DOUBLE_EQ(c->Query("select IMoney from recieve where RecieveID = @id", {{"id", int64_t{std::stoll(correction.Value("id"))}}})
                         .rows.at(0)[0].AsFloat(),
                     -30.0);
    EXPECT_DOUBLE_EQ(c->Query("select IRecieveMoney from sell where SellId = @s", {{"s", wholesale}}).rows.at(0)[0].AsFloat(), -30.0);
    before = Snapshot(tables);

    // Flags, customer, operator and total are the service's, whatever the packet says.
    const HttpReply saved = post(admin_, Receipt(0, sale, {{"ICashMoney", Value(60.0)}, {"IBankMoney", Value(40.0)},
                                                           {"cBankName", Value("工商银行")},
                                                           {"IMoney", Value(999.0)}, {"IAuditing", Value(int64_t{0})},
                                                           {"iFlag", Value(int64_t{7})}, {"paytypeid", Value(int64_t{3})},
                                                           {"cUserName", Value("someone")}}));
    ASSERT_EQ(saved.status, 200) << saved.body;
    const int64_t id = std::stoll(saved.Value("id"));
    const db::ResultSet stored = c->Query(
        "select IAuditing, iFlag, IMoney, paytypeid, cUserName from recieve where RecieveID = @id", {{"id", id}});
    ASSERT_EQ(stored.rows.size(), 1u);
    EXPECT_EQ(stored.rows[0][0].AsInteger(), 1);
    EXPECT_EQ(stored.rows[0][1].AsInteger(), 0);
    EXPECT_DOUBLE_EQ(stored.rows[0][2].AsFloat(), 100.0);
    EXPECT_TRUE(stored.rows[0][3].IsNull());
    EXPECT_EQ(stored.rows[0][4].AsString(), auth::kAdminName);

    // An audited receipt is not changed, by anyone; nor is a receipt moved to another sale.
    before = Snapshot(tables);
    ExpectRefused(post(admin_, Receipt(id, sale, {{"ICashMoney", Value(1.0)}})), "audited receipt changed");
    ExpectRefused(post(clerk_, Receipt(id, sale, {{"ICashMoney", Value(1.0)}, {"IAuditing", Value(int64_t{0})}})),
                  "audited receipt changed by the clerk");
    ASSERT_EQ(server_->Post("DALURL_recieve_UnCheck", {{"id", std::to_string(id)}}, admin_).status, 200);
    std::string unaudited = Snapshot(tables);
    ExpectRefused(post(admin_, Receipt(id, other, {{"ICashMoney", Value(50.0)}})), "receipt moved to another sale");
    EXPECT_EQ(Snapshot(tables), unaudited);
    // An un-audited receipt edited and saved stays un-audited, whatever the packet says; it is audited only
    // by the audit.
    for (const Value& flag : {Value(), Value(int64_t{1})}) {
        EXPECT_EQ(post(admin_, Receipt(id, sale, {{"ICashMoney", Value(100.0)}, {"IAuditing", flag}})).status, 200);
        EXPECT_EQ(c->Query("select IAuditing from recieve where RecieveID = @id", {{"id", id}}).rows.at(0)[0].AsInteger(), 0);
    }

    // A paid sale is neither un-audited nor deleted while its receipt stands.
    ASSERT_EQ(server_->Post("DALURL_Sell_Check", {{"id", std::to_string(sale)}}, admin_).status, 200);
    ASSERT_EQ(post(admin_, Receipt(0, other, {{"ICashMoney", Value(50.0)}})).status, 200);
    before = Snapshot(tables);
    ExpectRefused(server_->Post("DALURL_Sell_UnCheck", {{"id", std::to_string(sale)}}, admin_), "paid sale un-audited");
    ExpectRefused(server_->Post("DALURL_Sell_DeleteById", {{"id", std::to_string(other)}}, admin_), "paid sale deleted");
    EXPECT_EQ(Snapshot(tables), before);
}

// Eight tills spend one member's stored value (100) and points (100) at the same moment: one receipt of each
// kind is booked, the others are refused, and neither balance goes below zero.
TEST_P(Trust, ConcurrentReceiptsCannotSpendTheSameBalanceTwice) {
    auto c = server_->db().Connect();
    const int64_t store = c->Insert("insert into store (StoreCode, cStoName) values ('A', 'a')", {}, "StoreId");
    const int64_t vip = c->Insert("insert into vip (vipcardid, vipname, imoney) values ('V9', 'm', 100)", {}, "vipid");
    c->Execute("insert into vipmoney (vipmainid, cardid, imoney, sourcetype, sourceid) values (@v, 'V9', 100, 5, 0)",
               {{"v", vip}});
    c->Execute("insert into vippile (vipmainid, cardid, sourcetype, sourceid, pile) values (@v, 'V9', 5, 0, 100)",
               {{"v", vip}});
    server_->AddOperator("本店店员", "pw-a", Rights({41, 42, 45}), "营业员", std::to_string(store));
    const std::string clerk = server_->Login("本店店员", "pw-a");
    for (const bool points : {false, true}) {
        std::vector<int64_t> sales;
        for (int i = 0; i < 8; ++i) sales.push_back(AddSale(*c, store, 100));
        std::vector<int> status(sales.size());
        std::vector<std::thread> tills;
        for (size_t i = 0; i < sales.size(); ++i)
            tills.emplace_back([&, i] {
                const TDataPacket p = points ? Receipt(0, sales[i], {{"IPile", Value(100.0)}, {"IPileMoney", Value(10.0)},
                                                                    {"VipCardId", Value("V9")}})
                                             : Receipt(0, sales[i], {{"ICardMoney", Value(100.0)}, {"CardId", Value("V9")}});
                status[i] = server_->Post("DALURL_Recieve_InsertOrUpdate", {}, clerk, {{"ds0", p}}).status;
            });
        for (auto& t : tills) t.join();
        EXPECT_EQ(std::count(status.begin(), status.end(), 200), 1) << (points ? "points" : "stored value");
    }
    EXPECT_NEAR(c->Query("select sum(imoney) from vipmoney where vipmainid = @v", {{"v", vip}}).rows[0][0].AsFloat(), 0, 1e-9);
    EXPECT_NEAR(c->Query("select sum(pile) from vippile where vipmainid = @v", {{"v", vip}}).rows[0][0].AsFloat(), 0, 1e-9);
}

TEST_P(Trust, SecretSettingsAndMemberPasswordsStayOnTheService) {
    auto c = server_->db().Connect();
    for (const auto& [group, item, value] : {std::tuple{"102", "pwd", "sms-secret"}, std::tuple{"101", "vip_default_pwd", "4173"}})
        if (c->Execute("update myset set itemvalue = @v where gpcode = @g and itemcode = @i", {{"v", value}, {"g", group}, {"i", item}}) == 0)
            c->Execute("insert into myset (userid, gpcode, itemcode, itemvalue) values (0, @g, @i, @v)",
                       {{"v", value}, {"g", group}, {"i", item}});
    c->Execute("insert into vip (vipcardid, vipname) values ('V7', 'm')");
    const std::string vip = c->Query("select vipid from vip where vipcardid = 'V7'").rows[0][0].AsString();
    ASSERT_EQ(server_->Post("DALURL_Vip_ChangePwd", {{"vipid", vip}, {"oldpwd", ""}, {"newpwd", "4173"}}, admin_)
                  .Value("ReturnValue"), "0");
    server_->AddOperator("设置员", "set-pw", Rights({11}), "内勤人员", "");
    const std::string settings = server_->Login("设置员", "set-pw");

    const auto values = [&](const std::string& token, const std::string& sql, const char* column) {
        const HttpReply r = server_->Post(kSelectSql, {{"cmdtext", sql}}, token);
        EXPECT_TRUE(r.IsPacket()) << sql << ": " << r.body;
        TDataSet ds;
        ds.SetData(r.Packet("ds0"));
        std::string out;
        for (ds.First(); !ds.Eof(); ds.Next()) out += ds.FieldByName(column).AsString() + ";";
        return out;
    };
    for (const char* sql : {"select * from myset where itemcode in ('pwd', 'vip_default_pwd') order by gpcode",
                            "select m.itemvalue from myset m where m.itemcode in ('pwd', 'vip_default_pwd') order by m.gpcode",
                            "select itemvalue from [MySet] as x where itemcode in ('pwd', 'vip_default_pwd') order by gpcode"}) {
        EXPECT_EQ(values(clerk_, sql, "itemvalue"), ";;") << sql;
        EXPECT_EQ(values(settings, sql, "itemvalue"), "4173;sms-secret;") << sql;
    }
    for (const std::string& token : {clerk_, admin_})
        for (const char* sql : {"select * from vip where vipcardid = 'V7'", "select a.*, 1 as n from vip a"})
            EXPECT_EQ(values(token, sql, "vippwd"), ";") << sql;

    // The same secrets asked for under another name: each query is refused or answers nothing secret.
    std::string nulls;   // as many columns as the member table, none named like a password
    const size_t vipColumns = c->Query("select * from vip where 1 = 0").columns.size();
    for (size_t i = 1; i <= vipColumns; ++i) nulls += (i > 1 ? ", null as c" : "null as c") + std::to_string(i);
    const std::string union_ = "select " + nulls + " where 1 = 0 union all select * from vip";
    const std::vector<std::string> attacks = {
        union_,
        "select x.* from (" + union_ + ") as x",
        "select cast(v as varchar(4000)) as t from vip v",
        "select v::text as t from vip v",
        "select row_to_json(v) as t from vip v",
        "select vippwd as t from vip",
        "select \"VipPwd\" as t from vip",
        "select t.p from (select [vippwd] as p from vip) t",
        "select (select max(vippwd) from vip) as t",
        "select itemvalue as t from public.myset",
        "select itemvalue as t from dbo.myset",
        "select cast(m as varchar(4000)) as t from myset m",
        "select m::text as t from myset m",
        "select null as a, null as b, null as c, null as d, null as e, null as f, null as g where 1 = 0 "
        "union all select * from myset",
    };
    for (const std::string& sql : attacks) {
        const HttpReply r = server_->Post(kSelectSql, {{"cmdtext", sql}}, clerk_);
        if (!r.IsPacket()) {   // refused, or an engine error on a form the engine does not know
            EXPECT_GE(r.status, 400) << sql;
            continue;
        }
        TDataSet ds;
        ds.SetData(r.Packet("ds0"));
        std::string cells;
        for (ds.First(); !ds.Eof(); ds.Next())
            for (int f = 0; f < ds.FieldCount(); ++f) cells += ds.Fields(f).AsString() + "|";
        for (const char* secret : {"$argon2id$", "sms-secret", "4173"})
            EXPECT_EQ(cells.find(secret), std::string::npos) << sql << " answered " << cells;
    }
}

// A secret column reads as empty but keeps its declared width: the lists put a new row's starting password in
// the column they read, and a column one character wide kept only the first digit of it.
TEST_P(Trust, SecretColumnsReadAsEmptyKeepTheirDeclaredWidth) {
    struct Case {
        const char* table;
        const char* column;
        int width;
    };
    for (const Case& k : {Case{"customer", "Password", 50}, Case{"customer", "Password2", 50}, Case{"employ", "Password", 50},
                          Case{"store", "Pwd", 50}, Case{"vip", "vippwd", 255}}) {
        const HttpReply r = server_->Post(kSelectSql, {{"cmdtext", std::string("select * from ") + k.table}}, admin_);
        ASSERT_TRUE(r.IsPacket()) << r.body;
        TDataSet ds;
        ds.SetData(r.Packet("ds0"));
        TField& f = ds.FieldByName(k.column);
        EXPECT_EQ(f.DataType(), FieldType::String) << k.table << "." << k.column;
        EXPECT_EQ(f.Size(), k.width) << k.table << "." << k.column;
    }
}

// The view's columns are not in the service's column list: the first read after a start has the catalogue read
// again, on a connection of the service (the client role may not read it), and answers. Read on the client's own
// connection the catalogue would come back empty, and the table columns of that very reply would lose their
// declared names and types.
TEST_P(Trust, TheFirstReadOfAViewAfterAStartAnswers) {
    auto c = server_->db().Connect();
    c->Execute("insert into vip (vipcardid, vipname, isclose) values ('V9', 'm', 1)");
    const HttpReply first = server_->Post(
        kSelectSql, {{"cmdtext", "select w.imprestmoney, v.vipcardid, v.isclose from vip v left join "
                                 "vipimprest_recieve_v w on w.vipcardid = v.vipcardid where v.vipcardid = 'V9'"}},
        clerk_);
    ASSERT_TRUE(first.IsPacket()) << first.status << " " << first.body;
    TDataSet ds;
    ds.SetData(first.Packet("ds0"));
    ASSERT_EQ(ds.FieldCount(), 3);
    EXPECT_EQ(ds.Fields(2).FieldName(), "IsClose");
    EXPECT_EQ(ds.Fields(2).DataType(), FieldType::Boolean);
    ASSERT_EQ(ds.RecordCount(), 1);
    EXPECT_TRUE(ds.Fields(2).AsBoolean());
    for (const std::string& token : {clerk_, admin_}) {
        const HttpReply r = server_->Post(kSelectSql, {{"cmdtext", "select vipcardid, imprestmoney from vipimprest_recieve_v"}}, token);
        EXPECT_TRUE(r.IsPacket()) << r.status << " " << r.body;
    }
    // and the catalogue read again still gives tables their declared names and types
    const HttpReply r = server_->Post(kSelectSql, {{"cmdtext", "select vipcardid, isclose from vip"}}, clerk_);
    ASSERT_TRUE(r.IsPacket()) << r.body;
    ds.SetData(r.Packet("ds0"));
    EXPECT_EQ(ds.Fields(1).FieldName(), "IsClose");
    EXPECT_EQ(ds.Fields(1).DataType(), FieldType::Boolean);
}

// A marker's lines in today's log.
int LogLines(const std::string& marker) {
    std::ifstream in(LogFileName());
    int n = 0;
    for (std::string line; std::getline(in, line);) n += line.find(marker) != std::string::npos ? 1 : 0;
    return n;
}

TEST_P(Trust, TheLogCannotBeForgedOrFlooded) {
    const std::string marker = "forged-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
    // A user name holding a newline stays on the refusal's own line.
    server_->Post("DALURL_Login_BackEnd", {{"UserName", "x\n2026-01-01 00:00:00\n" + marker + "\r\x01"},
                                           {"Password", "p"}, {"UserAccount", "测试账号"}});
    std::ifstream in(LogFileName());
    bool escaped = false;
    for (std::string line; std::getline(in, line);) {
        if (line.find(marker) == std::string::npos) continue;
        // (the client's writer leaves the \x01 out: XML cannot carry it)
        EXPECT_NE(line.find("x\\n2026-01-01 00:00:00\\n" + marker + "\\r"), std::string::npos) << line;
        escaped = true;
    }
    EXPECT_TRUE(escaped);

    // The same refusal a hundred times: a few lines, not a hundred; the SQL text and its values never.
    const std::string secret = marker + "-typed-secret";
    for (int i = 0; i < 100; ++i)
        server_->Post(kSelectSql, {{"cmdtext", "select pg_read_file('" + secret + "') as x"}}, clerk_);
    EXPECT_EQ(LogLines(secret), 0);
    const int earlier = LogLines("DALURL_Store_DeleteById refused (403)");
    for (int i = 0; i < 100; ++i) server_->Post("DALURL_Store_DeleteById", {{"id", marker}}, clerk_);
    EXPECT_LE(LogLines("DALURL_Store_DeleteById refused (403)") - earlier, svc::kLogBurst);
}

// Client SQL that passes the guard but that the engine cannot run is the client's mistake: a 400 with the
// engine's words, not a failure of the service; the log says it happened, without the text or its values.
TEST_P(Trust, ClientSqlTheEngineCannotRunIsAClientError) {
    const std::string marker = "typed_secret_" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
    const std::vector<std::pair<std::string, const char*>> cases = {
        {"select " + marker + " from color", "unknown column"},
        {"select name from color where", "unfinished condition"},
        {"select name from color group by", "unfinished grouping"},
        {"select name, count(*) as n from color where colorid in (select colorid, name from color)", "two columns in IN"},
        {"select v.name from color c", "unknown alias"},
    };
    for (const auto& [sql, what] : cases) {
        const HttpReply r = server_->Post(kSelectSql, {{"cmdtext", sql}}, clerk_);
        EXPECT_EQ(r.status, 400) << what << ": " << r.body;
        EXPECT_TRUE(r.refusalHeader) << what;
        EXPECT_NE(r.body.find("查询语句错误"), std::string::npos) << what << ": " << r.body;
    }
    EXPECT_NE(server_->Post(kSelectSql, {{"cmdtext", cases[0].first}}, clerk_).body.find(marker), std::string::npos);
    EXPECT_EQ(LogLines(marker), 0);
    // The same connections answer right after.
    EXPECT_TRUE(server_->Post(kSelectSql, {{"cmdtext", "select name from color"}}, clerk_).IsPacket());
}

TEST_P(Trust, PasswordGuessingIsHeldBack) {
    const auto login = [&](const std::string& user, const std::string& password) {
        return server_->Post("DALURL_Login_BackEnd", {{"UserName", user}, {"Password", password}, {"UserAccount", "测试账号"}})
            .Value("ReturnValue");
    };
    for (int i = 0; i < 3; ++i) EXPECT_EQ(login("店员", "guess" + std::to_string(i)), "用户名或密码错误！");
    // From now on the name must wait, and the right password does not get through while it waits.
    const std::string held = login("店员", "clerk-pw");
    EXPECT_NE(held.find("登录失败次数过多"), std::string::npos) << held;
    EXPECT_NE(login("店员", "guess").find("登录失败次数过多"), std::string::npos);
    // Other users of the same till address log in as before.
    EXPECT_EQ(login(auth::kAdminName, testkit::kAdminPassword), "ok");

    // A member's consumption password (a 4-digit PIN) is held back the same way.
    auto c = server_->db().Connect();
    const int64_t vip = c->Insert("insert into vip (vipcardid, vipname) values ('V5', 'm')", {}, "vipid");
    entities::StoreSecret(*c, entities::kMemberTable, vip, entities::kMemberPassword, "2468");
    const auto pin = [&](const std::string& typed) {
        return server_->Post("DALURL_Vip_ValidatePwd", {{"vipcardid", "V5"}, {"vippwd", typed}}, clerk_);
    };
    for (const char* guess : {"0000", "0001", "0002"}) EXPECT_EQ(pin(guess).Value("ReturnValue"), "1");
    const HttpReply r = pin("2468");
    EXPECT_EQ(r.status, 429) << r.body;
    EXPECT_TRUE(r.refusalHeader);
}

// One call as it comes from a client address (the service takes the address from the connection).
HttpReply From(TestServer& server, const std::string& peer, const std::string& route, const std::vector<testkit::Row>& rows,
               const std::string& token = {}) {
    const svc::Answer a = server.service().Handle(svc::RoutePath(route), testkit::EncodeBody(rows),
                                                  token.empty() ? std::string() : "Bearer " + token, peer);
    return {a.status, a.body, {}, a.refusal};
}

// The answer of a login from a client address.
std::string LoginFrom(TestServer& server, const std::string& user, const std::string& password, const std::string& peer) {
    return From(server, peer, "DALURL_Login_BackEnd", {{"UserName", user}, {"Password", password}, {"UserAccount", "测试账号"}})
        .Value("ReturnValue");
}

// Wrong passwords for a name, from anywhere and in any number, lock out nobody but who sent them: the right
// password from an address where the user logged in lately is checked and let in, while the guessers stay as
// slow as they were.
TEST_P(Trust, AFloodOfWrongPasswordsLocksNobodyOut) {
    const auto login = [&](const std::string& user, const std::string& password, const std::string& peer) {
        return LoginFrom(*server_, user, password, peer);
    };
    const std::string admin = auth::kAdminName, right = testkit::kAdminPassword, shop = "192.0.2.30";
    const auto held = [](const std::string& answer) { return answer.find("登录失败次数过多") != std::string::npos; };
    ASSERT_EQ(login(admin, right, shop), "ok");   // the shop's till
    // Ten wrong passwords from one address hold that address for the name, not the name.
    for (int i = 0; i < 12; ++i) login(admin, "wrong" + std::to_string(i), "192.0.2.66");
    EXPECT_EQ(login(admin, right, shop), "ok");
    EXPECT_TRUE(held(login(admin, right, "192.0.2.66")));   // the guesser is held, the right password too
    // Fifty failures from one address over many names: that address waits, for every name.
    for (int i = 0; i < 55; ++i) login("nobody" + std::to_string(i), "x", "203.0.113.9");
    const std::string slowed = login(admin, right, "203.0.113.9");
    EXPECT_NE(slowed.find("秒后再试"), std::string::npos) << slowed;
    EXPECT_EQ(login(admin, right, shop), "ok");

    // The flood as the figure gives it: wrong passwords for "管理员" from two fixed addresses and from a new
    // address each time, while the user logs in twenty times from the shop's address.
    std::atomic<bool> flooding{true};
    std::atomic<int> wrong{0}, checked{0};
    std::vector<std::thread> flood;
    for (int f = 0; f < 4; ++f)
        flood.emplace_back([&, f] {
            for (int n = 0; flooding; ++n) {
                const std::string peer = f < 2 ? "192.0.2." + std::to_string(100 + f)
                                               : "10." + std::to_string(f) + "." + std::to_string(n / 250) + "." + std::to_string(n % 250);
                checked += login(admin, "guess" + std::to_string(n), peer) == "用户名或密码错误！";
                ++wrong;
            }
        });
    const auto began = std::chrono::steady_clock::now();
    int in = 0;
    for (int i = 0; i < 20; ++i) in += login(admin, right, shop) == "ok";
    flooding = false;
    for (std::thread& t : flood) t.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    EXPECT_EQ(in, 20);
    // The name had failed a dozen times before the flood: its next tries from new addresses wait 30 s between
    // them, the two fixed addresses get their three free failures each.
    EXPECT_LE(checked, 2 * 3 + 1 + static_cast<int>(seconds / 30)) << wrong << " tries in " << seconds << " s";
    std::cout << "logins of " << admin << " during the flood: " << in << " of 20, against " << wrong
              << " wrong passwords from 2 fixed and many changing addresses, " << checked << " of them checked\n";
}

// A stranger cannot lock "管理员" out of its shop: one wrong password from each of ten addresses, then a failed
// login of another user at the shop's address, leave the administrator's right password there let in; guesses
// from ever new addresses meanwhile are paced, and a till the name never logged in from waits, but is not locked.
TEST_P(Trust, StrangersCannotLockAUserOutOfItsShop) {
    const auto login = [&](const std::string& user, const std::string& password, const std::string& peer) {
        return LoginFrom(*server_, user, password, peer);
    };
    const std::string admin = auth::kAdminName, right = testkit::kAdminPassword, shop = "192.0.2.30";
    ASSERT_EQ(login(admin, right, shop), "ok");
    for (int i = 0; i < 10; ++i) login(admin, "wrong", "198.51.100." + std::to_string(i));
    EXPECT_EQ(login("店员", "typo", shop), "用户名或密码错误！");
    EXPECT_EQ(login(admin, right, shop), "ok");
    int checked = 0;
    for (int i = 0; i < 30; ++i) checked += login(admin, "guess", "203.0.113." + std::to_string(i)) == "用户名或密码错误！";
    EXPECT_LE(checked, 1);
    const std::string newTill = login(admin, right, "192.0.2.200");
    EXPECT_NE(newTill.find("秒后再试"), std::string::npos) << newTill;
    EXPECT_EQ(newTill.find("锁定"), std::string::npos) << newTill;
    // The clerk's own failure holds the clerk's name there, and nobody else's.
    for (int i = 0; i < 3; ++i) login("店员", "typo", shop);
    EXPECT_TRUE(login("店员", "clerk-pw", shop).find("登录失败次数过多") != std::string::npos);
    EXPECT_EQ(login(admin, right, shop), "ok");
}

// The old password of a user's own password change is the login's password: its guesses are held as the
// login's are, under the same name and address.
TEST_P(Trust, TheOldPasswordOfAPasswordChangeIsThrottledAsTheLogin) {
    const auto change = [&](const std::string& old, const std::string& peer) {
        return From(*server_, peer, kExecSql, {{"cmdname", "operator-change-password"}, {"@oldpassword", old},
                                               {"@newpassword", "clerk-pw"}}, clerk_);
    };
    // The clerk works at two tills; a stranger guesses at the first.
    for (const char* till : {"192.0.2.77", "192.0.2.78"})
        ASSERT_EQ(LoginFrom(*server_, "店员", "clerk-pw", till), "ok");
    for (int i = 0; i < 3; ++i) {
        const HttpReply r = change("guess" + std::to_string(i), "192.0.2.77");
        EXPECT_EQ(r.body, "旧密码输入不正确！");
    }
    const HttpReply heldBack = change("clerk-pw", "192.0.2.77");
    EXPECT_EQ(heldBack.status, 429) << heldBack.body;
    EXPECT_NE(heldBack.body.find("登录失败次数过多"), std::string::npos) << heldBack.body;
    // The login of that name from that address waits too; from another address the right password passes.
    EXPECT_NE(LoginFrom(*server_, "店员", "clerk-pw", "192.0.2.77").find("登录失败次数过多"), std::string::npos);
    const HttpReply changed = change("clerk-pw", "192.0.2.78");
    EXPECT_EQ(changed.status, 200) << changed.body;
}

// A request body with its parameter table written by hand, the values as they stand (markup and all): the
// clients' own writer no longer writes text that XML does not allow.
std::string RawBody(const std::vector<std::pair<std::string, std::string>>& rows) {
    std::string xml = "<?xml version=\"1.0\" standalone=\"yes\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
                      "<FIELD attrname=\"name\" fieldtype=\"string\" WIDTH=\"50\"/><FIELD attrname=\"value\" "
                      "fieldtype=\"string\" WIDTH=\"4000\"/></FIELDS><PARAMS/></METADATA><ROWDATA>";
    for (const auto& [name, value] : rows) xml += "<ROW name=\"" + name + "\" value=\"" + value + "\"/>";
    xml += "</ROWDATA></DATAPACKET>";
    return std::string("=").append(UrlEncodedBase64(xml));
}

// Text that XML 1.0 does not allow (control characters but tab and line breaks, U+FFFE, U+FFFF, bytes that are
// not UTF-8), raw or as a character reference, in a parameter or in a field of a posted packet, is refused with a
// message that names where it is; what is stored already goes out as XML a strict reader takes.
TEST_P(Trust, TextXmlCannotCarryIsRefusedAndNeverAnswered) {
    const std::string before = Snapshot({"SimpleValue", "color"});
    for (const char* text : {"a\x01" "b", "a&#1;b", "a&#x1b;b", "\xEF\xBF\xBF", "&#xFFFE;", "&#65535;", "bad\xff", "x\xED\xA0\x80"}) {
        const HttpReply r = server_->PostPath(svc::RoutePath(kExecSql),
                                              RawBody({{"cmdname", "simplevalue-update"}, {"@keyname", "k"}, {"@keyvalue", text}}),
                                              admin_);
        EXPECT_EQ(r.status, 400) << text;
        EXPECT_EQ(r.body, "“@keyvalue”含有不能保存的字符（控制字符、U+FFFE、U+FFFF 或不是 UTF-8 编码的字节），请修改后再试！")
            << text;
    }
    const std::string head = "<?xml version=\"1.0\" standalone=\"yes\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
                             "<FIELD attrname=\"ColorId\" fieldtype=\"i4\"/><FIELD attrname=\"Name\" fieldtype=\"string\" "
                             "WIDTH=\"50\"/></FIELDS><PARAMS/></METADATA><ROWDATA><ROW ColorId=\"0\" Name=\"";
    for (const char* name : {"红\xEF\xBF\xBE", "红&#x1b;", "红\x7f\x08"}) {
        const std::string packet = head + name + "\"/></ROWDATA></DATAPACKET>";
        const HttpReply r = server_->PostPath(svc::RoutePath("DALURL_Color_InsertOrUpdate"),
                                              testkit::EncodeBody({}, {{"ds0", TDataPacket(packet)}}), admin_);
        EXPECT_EQ(r.status, 400) << name;
        EXPECT_EQ(r.body.rfind("“Name”含有不能保存的字符", 0), 0u) << r.body;
    }
    EXPECT_EQ(Snapshot({"SimpleValue", "color"}), before);
    // Tabs, line breaks, Chinese and characters beyond the first plane are text.
    EXPECT_EQ(server_->PostPath(svc::RoutePath(kExecSql),
                                RawBody({{"cmdname", "simplevalue-update"}, {"@keyname", "k"},
                                         {"@keyvalue", "a&#9;b&#13;&#10;中文\xF0\x9F\x91\x95"}}),
                                admin_)
                  .status,
              200);

    // Text stored before (or by another program) goes out as XML: its control characters left out, the rest as
    // U+FFFD.
    std::string stored = "x\x01y\xEF\xBF\xBFz";
    if (GetParam() == testkit::TestDb::Kind::SQLite) stored += "\xFF";   // PostgreSQL keeps no such byte
    server_->db().Connect()->Execute("update SimpleValue set KeyValue = @v where KeyName = 'k'", {{"v", Value(stored)}});
    const HttpReply r = server_->Post(kSelectSql, {{"cmdname", "simplevalue-get"}, {"@keyname", "k"}}, admin_);
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(StrictXmlError(r.body), "");
    EXPECT_EQ(StrictXmlError(r.Packet("ds0").Xml()), "") << r.Packet("ds0").Xml();
    TDataSet ds;
    ds.SetData(r.Packet("ds0"));
    ASSERT_FALSE(ds.IsEmpty());
    EXPECT_EQ(ds.FieldByName("KeyValue").AsString(), XmlCharsOnly(stored));
}

TEST_P(Trust, InputThatCannotBeStoredAsSentIsRefusedWithA4xx) {
    auto c = server_->db().Connect();
    const int64_t store = c->Insert("insert into store (StoreCode, cStoName) values ('A', 'a')", {}, "StoreId");
    c->Execute("insert into inventory (cInvCode, cInvName) values ('G1', 'goods')");
    const int64_t color = c->Insert("insert into color (Name, BarCode, IsClosed) values ('red', '', 0)", {}, "ColorId");
    const int64_t size = c->Insert("insert into SizeTable (ItemNo, Name) values (1, 'M')", {}, "SizeId");
    const auto bill = [&](Value storeId, Value customer, Value code, Value colorId, Value sizeId,
                          Value date = Value::FromDateTime(Today()), Value key = Value()) {
        const HttpReply empty = server_->Post("DALURL_Sell_GetById", {{"id", "-1"}}, admin_);
        TDataSet h, d, s;
        h.SetData(empty.Packet("ds0"));
        d.SetData(empty.Packet("ds1"));
        s.SetData(empty.Packet("ds2"));
        h.AppendRecord({});
        h.Edit();
        h.FieldByName("SellId").SetValue(key);
        h.FieldByName("dDate").SetValue(date);
        h.FieldByName("StoreID").SetValue(storeId);
        h.FieldByName("CustomerID").SetValue(customer);
        h.Post();
        d.Append();
        d.FieldByName("itemno").SetValue(Value(int64_t{1}));
        d.FieldByName("cInvCode").SetValue(code);
        d.FieldByName("ColorID").SetValue(colorId);
        d.Post();
        s.AppendRecord({Value(int64_t{0}), Value(int64_t{1}), sizeId, Value(2.0)});
        for (TDataSet* ds : {&h, &d, &s}) ds->MergeChangeLog();
        return std::vector<std::pair<std::string, TDataPacket>>{{"ds0", h.Data(false)}, {"ds1", d.Data(false)}, {"ds2", s.Data(false)}};
    };
    const std::initializer_list<const char*> tables = {"sell", "selld", "sellds", "inventory", "color"};
    const std::string before = Snapshot(tables);
    const Value good = Value("G1"), none;
    const std::vector<std::pair<const char*, std::vector<std::pair<std::string, TDataPacket>>>> bills = {
        {"unknown goods", bill(Value(store), none, Value("NO-SUCH"), Value(color), Value(size))},
        {"unknown colour", bill(Value(store), none, good, Value(int64_t{9999}), Value(size))},
        {"unknown size", bill(Value(store), none, good, Value(color), Value(int64_t{9999}))},
        {"unknown store", bill(Value(int64_t{9999}), none, good, Value(color), Value(size))},
        {"unknown customer", bill(Value(store), Value(int64_t{9999}), good, Value(color), Value(size))},
        {"goods code longer than its column", bill(Value(store), none, Value(std::string(3000000, 'x')), Value(color), Value(size))},
        {"goods code not UTF-8", bill(Value(store), none, Value(std::string("G\xff\xfe" "1")), Value(color), Value(size))},
        // the closed-month rules judge a bill by its date
        {"no date", bill(Value(store), none, good, Value(color), Value(size), none)},
    };
    for (const auto& [what, packets] : bills) {
        const HttpReply r = server_->Post("DALURL_Sell_InsertOrUpdate", {}, admin_, packets);
        ExpectRefused(r, what);
    }
    // Master data the same: a 3,000,000-character name for a 50-character column.
    ExpectRefused(server_->Post("DALURL_Color_InsertOrUpdate", {}, admin_,
                                {{"ds0", Row({{"ColorId", Value(int64_t{0})}, {"Name", Value(std::string(3000000, 'n'))}})}}),
                  "colour name too long");
    EXPECT_EQ(Snapshot(tables), before);
    // The bill as the windows send it is saved; its date is not taken away afterwards.
    const HttpReply saved =
        server_->Post("DALURL_Sell_InsertOrUpdate", {}, admin_, bill(Value(store), none, good, Value(color), Value(size)));
    ASSERT_EQ(saved.status, 200) << saved.body;
    const Value id(static_cast<int64_t>(std::stoll(saved.Value("id"))));
    const std::string kept = Snapshot(tables);
    ExpectRefused(server_->Post("DALURL_Sell_InsertOrUpdate", {}, admin_,
                                bill(Value(store), none, good, Value(color), Value(size), none, id)),
                  "date taken away");
    EXPECT_EQ(Snapshot(tables), kept);
    // A bill stored without a date (older data) is not audited: nothing is posted.
    c->Execute("update sell set dDate = null where SellId = @id", {{"id", id}});
    const std::string undated = Snapshot({"sell", "OnHand"});
    ExpectRefused(server_->Post("DALURL_Sell_Check", {{"id", id.AsString()}}, admin_), "undated bill audited");
    EXPECT_EQ(Snapshot({"sell", "OnHand"}), undated);

    // Filters that are not numbers for number columns: the caller's mistake, not a failure of the service.
    for (const auto& [route, name] : {std::pair{"DALURL_Inventory_GetAll", "brandid"}, std::pair{"DALURL_Customer_GetAll", "areaid"},
                                      std::pair{"DALURL_Color_GetAll", "ColorId"}}) {
        const HttpReply r = server_->Post(route, {{name, "abc"}}, admin_);
        EXPECT_EQ(r.status, 400) << route << ": " << r.body;
    }
    const HttpReply r = server_->PostPath(svc::RoutePath(kExecSql),
                                          RawBody({{"cmdname", "simplevalue-update"}, {"@keyname", "k"}, {"@keyvalue", "\xff\xfe"}}),
                                          admin_);
    EXPECT_EQ(r.status, 400) << r.body;
}

// A crowd of guessing clients must not queue in front of a clerk's login: checks from names or addresses with
// recent failures never take the last free slot, and past a few waiting they are refused instead of queued.
TEST(DigestSlots, SuspectsQueueBehindThemselves) {
    auth::DigestSlots slots(2, 1);
    const auto waitFor = [](const std::function<bool()>& done) {
        for (int i = 0; i < 5000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return done();
    };
    ASSERT_TRUE(slots.Acquire(true));   // a first suspect runs
    std::atomic<bool> secondRan{false};
    std::thread second([&] {
        if (slots.Acquire(true)) {
            secondRan = true;
            slots.Release();
        }
    });
    ASSERT_TRUE(waitFor([&] { return slots.SuspectsWaiting() == 1; }));   // the last slot is not a suspect's
    EXPECT_FALSE(slots.Acquire(true));                                     // the queue of suspects is full
    EXPECT_TRUE(slots.Acquire(false));                                     // a clean login takes the last slot at once
    EXPECT_FALSE(secondRan);

    // With every slot taken a clean login waits, and it goes before the waiting suspect.
    std::atomic<bool> cleanRan{false};
    std::thread clean([&] {
        slots.Acquire(false);
        cleanRan = true;
    });
    ASSERT_TRUE(waitFor([&] { return slots.CleanWaiting() == 1; }));
    slots.Release();
    ASSERT_TRUE(waitFor([&] { return cleanRan.load(); }));
    EXPECT_FALSE(secondRan);
    slots.Release();   // the clean login's slot stays taken, so one is free: still the last one
    EXPECT_FALSE(secondRan);
    slots.Release();   // the clean login is done: two free, the suspect runs
    second.join();
    clean.join();
    EXPECT_TRUE(secondRan);
}

// A name that strangers guess does not put its user's check behind their guesses: only the name's own
// failures at the address, or an address failing for many names, make a suspect.
TEST(DigestSlots, LoginsThatFailedLatelyWhereTheyComeFromAreSuspects) {
    auth::LoginThrottle throttle;
    EXPECT_FALSE(throttle.IsSuspect("clerk", "10.0.0.1"));
    throttle.Failed("clerk", "10.0.0.9");
    EXPECT_TRUE(throttle.IsSuspect("clerk", "10.0.0.9"));
    EXPECT_FALSE(throttle.IsSuspect("admin", "10.0.0.9"));
    EXPECT_FALSE(throttle.IsSuspect("clerk", "10.0.0.1"));
    throttle.Succeeded("clerk", "10.0.0.1");
    EXPECT_TRUE(throttle.IsSuspect("clerk", "10.0.0.9"));
    for (int i = 0; i < 50; ++i) throttle.Failed("n" + std::to_string(i), "10.0.0.7");
    EXPECT_TRUE(throttle.IsSuspect("admin", "10.0.0.7"));
}

// A name guessed ten times a second for ten minutes, by strangers that take a new address for every guess or go
// round a few addresses or so many that each waits its delay between its guesses: the guesses checked are never
// more than the name's delay lets through (three free, then one per delay doubling from 1 s up to 30 s), the
// addresses the name logged in from are never held by them, and a new till waits at most the longest delay.
TEST(LoginThrottle, ANameGuessedFromEverywhereIsPacedAndLocksNobodyOut) {
    using namespace std::chrono_literals;
    for (const int addresses : {0, 1, 2, 100, 2000}) {
        SCOPED_TRACE("stranger's addresses " + std::to_string(addresses));
        auto now = std::chrono::steady_clock::time_point{} + 24h;
        auth::LoginThrottle throttle({}, [&now] { return now; });
        throttle.Succeeded("admin", "shop");
        // The most checks the pacing allows, counted apart from the throttle: a check at each free failure, then
        // one each time the delay since the last check has passed.
        int most = 0;
        auto lastCheck = now;
        int checked = 0, shopIn = 0;
        for (int n = 0; n < 6000; ++n) {
            now += 100ms;
            const auto delay =
                most < 3 ? 0ms : std::min<std::chrono::milliseconds>(1000ms * (1 << std::min(most - 3, 16)), 30000ms);
            if (most < 3 || now >= lastCheck + delay) {
                ++most;
                lastCheck = now;
            }
            const int a = addresses == 0 ? n : n % addresses;
            const std::string address = "10.1." + std::to_string(a / 250) + "." + std::to_string(a % 250);
            if (throttle.Admit("admin", address).empty()) {
                ++checked;
                throttle.Failed("admin", address);
            }
            if (n % 600 == 0) {
                throttle.Failed("clerk", "shop");   // another user's typo at the shop
                shopIn += throttle.Admit("admin", "shop").empty();
            }
        }
        EXPECT_GE(checked, 3);
        EXPECT_LE(checked, most);
        EXPECT_LE(checked, 3 + 5 + 600 / 30);
        EXPECT_EQ(shopIn, 10);
        const std::string waits = throttle.Admit("admin", "new-till");
        EXPECT_NE(waits.find("秒后再试"), std::string::npos) << waits;
        now += 30s;
        EXPECT_EQ(throttle.Admit("admin", "new-till"), "");
        throttle.Succeeded("admin", "new-till");
        EXPECT_EQ(throttle.Admit("admin", "new-till"), "");   // known from now on
    }
}

// The seconds a refusal tells the caller to wait.
int SecondsToWait(const std::string& refusal) {
    const size_t at = refusal.find("请 ");
    return at == std::string::npos ? -1 : std::atoi(refusal.c_str() + at + std::string("请 ").size());
}

// A stranger guessing "管理员" (or a member's consumption password) every 20 ms from changing addresses takes no
// turn from a new till: each till that asks, is told to wait at most the longest delay, and asks again when told,
// is let in then, whenever in the stranger's pace it comes. (A stranger with more addresses than it guesses in a
// delay, each of them waiting its delay, takes the name's turns as a till would: the bound on the name's checks
// leaves it that.)
TEST(LoginThrottle, AStrangerCannotTakeTheTurnOfATillThatWaits) {
    using namespace std::chrono_literals;
    struct Stranger {
        bool member;     // guessing a member's consumption password, not a login
        int addresses;   // that it goes round, 0: a new one for every guess
    };
    std::vector<Stranger> strangers;
    for (const bool member : {false, true})
        for (const int addresses : {0, 1, 2, 100}) strangers.push_back({member, addresses});
    for (const Stranger& stranger : strangers) {
        const int addresses = stranger.addresses;
        SCOPED_TRACE(std::string(stranger.member ? "a member's password" : "a login") + ", stranger's addresses " +
                     std::to_string(addresses));
        auto now = std::chrono::steady_clock::time_point{} + 24h;
        auth::LoginThrottle throttle(stranger.member ? auth::ShortSecretRules() : auth::ThrottleRules{},
                                     [&now] { return now; });
        struct Till {
            std::string address;
            std::chrono::steady_clock::time_point back;
        };
        std::vector<Till> waiting;
        int tills = 0, tillsIn = 0, checked = 0;
        for (int n = 0; n < 10 * 60 * 50; ++n) {
            now += 20ms;
            const int a = addresses == 0 ? n : n % addresses;
            const std::string stranger = "10.2." + std::to_string(a / 250) + "." + std::to_string(a % 250);
            if (throttle.Admit(auth::kAdminName, stranger).empty()) {
                ++checked;
                throttle.Failed(auth::kAdminName, stranger);
            }
            if (n % (37 * 50 + 3) == 1000) {   // a new till now and then, at every phase of the name's delay
                const std::string address = "192.0.2." + std::to_string(++tills);
                const std::string told = throttle.Admit(auth::kAdminName, address);
                const int seconds = SecondsToWait(told);
                ASSERT_GT(seconds, 0) << told;
                EXPECT_LE(seconds, 30) << told;
                waiting.push_back({address, now + std::chrono::seconds(seconds)});
            }
            for (auto it = waiting.begin(); it != waiting.end();)
                if (now >= it->back) {
                    const std::string answer = throttle.Admit(auth::kAdminName, it->address);
                    EXPECT_EQ(answer, "") << it->address;
                    if (answer.empty()) {
                        ++tillsIn;
                        throttle.Succeeded(auth::kAdminName, it->address);
                    }
                    it = waiting.erase(it);
                } else {
                    ++it;
                }
        }
        EXPECT_GE(tills, 15);
        EXPECT_EQ(tillsIn, tills);
        EXPECT_LE(checked, 3 + 5 + 10 * 60 / 30);
    }
}

// A flood of made-up names and addresses, far more than the throttle keeps, costs it its oldest and weakest
// knowledge, not the pace of a name under attack, the hold on its guesser, nor its user's shop.
TEST(LoginThrottle, AFloodOfNewNamesAndAddressesForgetsNoNameUnderAttack) {
    using namespace std::chrono_literals;
    auto now = std::chrono::steady_clock::time_point{} + 24h;
    auth::LoginThrottle throttle({}, [&now] { return now; });
    throttle.Succeeded("admin", "shop");
    for (int i = 0; i < 6; ++i) throttle.Failed("admin", "10.3.0." + std::to_string(i));
    for (int i = 0; i < 10; ++i) throttle.Failed("admin", "10.3.1.1");   // locks that guesser for the name
    for (int i = 0; i < 250000; ++i) {
        now += 1ms;
        throttle.Failed("n" + std::to_string(i), "10.4." + std::to_string(i / 250) + "." + std::to_string(i % 250));
    }
    EXPECT_LE(throttle.Remembered(), 5u * 100000u);
    const std::string newTill = throttle.Admit("admin", "192.0.2.9");
    EXPECT_NE(newTill.find("秒后再试"), std::string::npos) << newTill;
    const std::string guesser = throttle.Admit("admin", "10.3.1.1");
    EXPECT_NE(guesser.find("锁定"), std::string::npos) << guesser;
    EXPECT_EQ(throttle.Admit("admin", "shop"), "");
}

INSTANTIATE_TEST_SUITE_P(Backends, Trust, ::testing::ValuesIn(testkit::Backends()),
                         [](const auto& info) { return testkit::BackendName(info.param); });

}  // namespace trust_test
