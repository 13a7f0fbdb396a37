// The member writes over real HTTP on every backend: each is checked against the operator's rights, stored in
// one transaction with its points or stored-value movement, and never answers a password or its digest.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <thread>

#include "core/DataSet.h"
#include "TestServer.h"
#include "server/auth/Operators.h"

namespace member_writes_test {

using testkit::Fields;
using testkit::HttpReply;
using testkit::TestServer;

std::string Rights(std::initializer_list<int> granted) {
    std::string r(180, '0');
    for (int n : granted) r[static_cast<size_t>(n - 1)] = '1';
    return r;
}

FieldType TypeOf(const Value& v) {
    switch (v.kind()) {
    case Value::Kind::Bool: return FieldType::Boolean;
    case Value::Kind::Int: return FieldType::Integer;
    case Value::Kind::Float: return FieldType::Float;
    default: return FieldType::String;
    }
}

// Rows as a client posts them: the fields of the first row, typed by its values.
TDataPacket Rows(const std::vector<Fields>& rows) {
    TDataSet ds;
    for (const auto& [name, v] : rows.front()) ds.AddFieldDef(name, TypeOf(v), TypeOf(v) == FieldType::String ? 255 : 0);
    ds.CreateDataSet();
    return testkit::RowsPacket(ds, rows);
}

class MemberWrites : public ::testing::TestWithParam<testkit::TestDb::Kind> {
protected:
    void SetUp() override {
        server_ = std::make_unique<TestServer>(GetParam());
        admin_ = server_->Login(auth::kAdminName, testkit::kAdminPassword);
        ASSERT_FALSE(admin_.empty());
        c_ = server_->db().Connect();
    }

    HttpReply Post(const std::string& route, const std::vector<Fields>& rows, const std::string& token,
                   const std::vector<Fields>& ds1 = {}) {
        std::vector<std::pair<std::string, TDataPacket>> packets{{"ds0", Rows(rows)}};
        if (!ds1.empty()) packets.emplace_back("ds1", Rows(ds1));
        return server_->Post(route, {}, token, packets);
    }
    int64_t Saved(const HttpReply& r) {
        EXPECT_EQ(r.status, 200) << r.body;
        return r.status == 200 ? std::stoll(r.Value("id")) : 0;
    }
    int64_t NewMember(const std::string& card, const std::string& token = {}) {
        return Saved(Post("DALURL_Vip_InsertOrUpdate", {{{"vipid", Value(0)}, {"vipcardid", Value(card)},
                                                         {"vipname", Value("会员" + card)}}},
                          token.empty() ? admin_ : token));
    }
    double Number(const std::string& sql, db::Params p = {}) {
        const db::ResultSet rs = c_->Query(sql, p);
        return rs.rows.empty() || rs.rows[0][0].IsNull() ? 0 : rs.rows[0][0].AsFloat();
    }
    std::string User(const char* name, std::initializer_list<int> rights) {
        server_->AddOperator(name, "pw-1234", Rights(rights), "内勤人员", "");
        return server_->Login(name, "pw-1234");
    }
    static void ExpectRefused(const HttpReply& r, const std::string& what, const std::string& text = {}) {
        EXPECT_GE(r.status, 400) << what << ": " << r.body;
        EXPECT_LT(r.status, 500) << what << ": " << r.body;
        EXPECT_FALSE(r.IsPacket()) << what;
        if (!text.empty()) {
            EXPECT_NE(r.body.find(text), std::string::npos) << what << ": " << r.body;
        }
    }
    static std::vector<Fields> TopUp(const char* card, double real, double rebate) {
        return {{{"vipimprestid", Value(0)}, {"cardid", Value(card)}, {"realmoney", Value(real)},
                 {"rebatemoney", Value(rebate)}, {"imoney", Value(999.0)}, {"memotext", Value("")}}};
    }
    static std::vector<Fields> Receipt(double cash, double bank) {
        return {{{"RecieveID", Value(0)}, {"ICashMoney", Value(cash)}, {"IBankMoney", Value(bank)},
                 {"IMoney", Value(1.0)}, {"paytypeid", Value(3)}, {"ireferid", Value(0)}}};
    }
    std::vector<Fields> Points(int64_t vip, double pile, int kind, const char* summary = "说明") {
        return {{{"vippileid", Value(0)}, {"vipmainid", Value(vip)}, {"cardid", Value("x")},
                 {"sourcetype", Value(kind)}, {"pile", Value(pile)}, {"summary", Value(summary)}}};
    }

    std::unique_ptr<TestServer> server_;
    std::shared_ptr<db::Connection> c_;
    std::string admin_;
};

// The card rules of the editor hold on the service for new and edited members alike; the discount is brought
// into range; the balance and the password never come from the packet.
TEST_P(MemberWrites, MemberCardsAreCheckedAndUniqueForNewAndEditedRows) {
    const int64_t a = NewMember("A001");
    const int64_t b = NewMember("B001");
    struct Case { int64_t id; const char* card; const char* refusal; };
    for (const Case& k : {Case{0, "", "会员卡号不能为空"}, Case{0, " C1", "会员卡号不能有空格"},
                          Case{0, "a001", "该会员已存在！会员编号：A001"}, Case{b, "A001", "该会员已存在"},
                          Case{b, "C2 ", "会员卡号不能有空格"}})
        ExpectRefused(Post("DALURL_Vip_InsertOrUpdate", {{{"vipid", Value(k.id)}, {"vipcardid", Value(k.card)}}}, admin_),
                      k.card, k.refusal);
    EXPECT_EQ(Number("select count(*) from vip"), 2);

    // An edit keeps the own card, normalises the discount and ignores a posted balance and password.
    for (const auto& [typed, stored] : {std::pair{9.0, 1.0}, std::pair{0.005, 1.0}, std::pair{0.85, 0.85}}) {
        Saved(Post("DALURL_Vip_InsertOrUpdate", {{{"vipid", Value(a)}, {"vipcardid", Value("A001")}, {"iDiscount", Value(typed)},
                                                  {"imoney", Value(5000.0)}, {"vippwd", Value("clear")}}}, admin_));
        EXPECT_DOUBLE_EQ(Number("select iDiscount from vip where vipid = @v", {{"v", a}}), stored) << typed;
    }
    EXPECT_EQ(Number("select imoney from vip where vipid = @v", {{"v", a}}), 0);
    EXPECT_EQ(Number("select count(*) from vip where vippwd is not null"), 0);
    ExpectRefused(Post("DALURL_Vip_InsertOrUpdate", {{{"vipid", Value(int64_t{987654})}, {"vipcardid", Value("Z9")}}}, admin_),
                  "a deleted member", "会员不存在");

    // An import sends many rows in one call: one refused row stores none of them.
    ExpectRefused(Post("DALURL_Vip_InsertOrUpdate", {{{"vipid", Value(0)}, {"vipcardid", Value("N1")}},
                                                     {{"vipid", Value(0)}, {"vipcardid", Value("B001")}}}, admin_),
                  "import with a duplicate");
    EXPECT_EQ(Number("select count(*) from vip"), 2);
}

TEST_P(MemberWrites, EveryWriteNeedsTheRightOfItsWindow) {
    const int64_t vip = NewMember("R1");
    const std::string none = User("无权", {});
    const std::string editor = User("编辑员", {106, 107});
    const std::string cards = User("卡务员", {106, 108});
    const std::string importer = User("导入员", {103});
    struct Case { const char* route; std::vector<Fields> rows; std::string allowed, refused; };
    const std::vector<Case> cases = {
        {"DALURL_Vip_InsertOrUpdate", {{{"vipid", Value(vip)}, {"vipname", Value("x")}}}, editor, cards},
        {"DALURL_VipType_InsertOrUpdate", {{{"viptypeid", Value(0)}, {"typename", Value("银卡")}, {"pile", Value(1)},
                                            {"pile2", Value(10)}, {"idiscount", Value(0.9)}}}, cards, importer},
        {"DALURL_VipPile_InsertOrUpdate", Points(vip, 10, 5), importer, cards},
        {"DALURL_VipRenewal_InsertOrUpdate", {{{"id", Value(0)}, {"VipMainId", Value(vip)}, {"newcardid", Value("R2")}}},
         cards, editor},
    };
    for (const Case& k : cases) {
        ExpectRefused(Post(k.route, k.rows, none), std::string(k.route) + " without rights");
        ExpectRefused(Post(k.route, k.rows, k.refused), std::string(k.route) + " with other rights");
        Saved(Post(k.route, k.rows, k.allowed));
    }
    ExpectRefused(server_->Post("DALURL_Vip_DeleteById", {{"id", std::to_string(vip)}}, cards), "delete without 107");
    // Only "管理员" empties a password, whatever rights another user holds.
    ExpectRefused(server_->Post("DALURL_Vip_ResetPwd", {{"vipid", std::to_string(vip)}}, cards), "reset", "只有管理员");
    EXPECT_EQ(server_->Post("DALURL_Vip_ResetPwd", {{"vipid", std::to_string(vip)}}, admin_).Value("ReturnValue"), "0");
}

// A clerk changes the members of the own store only, unless the shop lets clerks edit every member; a member
// moved to another store, or made there, counts as that store's.
TEST_P(MemberWrites, AClerkChangesOnlyTheOwnStoresMembersUnlessAllowedEvery) {
    server_->AddOperator("店员", "pw-1234", Rights({106, 107, 108}), "营业员", "1");
    const std::string clerk = server_->Login("店员", "pw-1234");
    ASSERT_FALSE(clerk.empty());
    const auto allowEvery = [this](bool on) {
        c_->Execute("update myset set itemvalue = @v where gpcode = '101' and itemcode = 'allow_edit_all'",
                    {{"v", on ? "1" : "0"}});
    };
    int made = 0;
    const auto member = [&](int64_t store) {
        std::string card(1, 'S');   // appended, not concatenated: GCC 12 warns wrongly on "S" + text
        card += std::to_string(++made);
        const int64_t id = NewMember(card);
        c_->Execute("update vip set StoreId = @s where vipid = @v", {{"s", store}, {"v", id}});
        return std::pair{id, card};
    };
    using Write = std::function<HttpReply(int64_t, const std::string&)>;
    const std::vector<std::pair<const char*, Write>> writes = {
        {"edit", [&](int64_t id, const std::string&) {
             return Post("DALURL_Vip_InsertOrUpdate", {{{"vipid", Value(id)}, {"vipname", Value("改名")}}}, clerk);
         }},
        {"points", [&](int64_t id, const std::string&) { return Post("DALURL_VipPile_InsertOrUpdate", Points(id, 10, 5), clerk); }},
        {"card change", [&](int64_t id, const std::string& card) {
             return Post("DALURL_VipRenewal_InsertOrUpdate",
                         {{{"id", Value(0)}, {"VipMainId", Value(id)}, {"newcardid", Value(card + "N")}}}, clerk);
         }},
        {"top-up", [&](int64_t, const std::string& card) {
             return Post("DALURL_VipImprest_InsertOrUpdate", TopUp(card.c_str(), 50, 0), clerk, Receipt(50, 0));
         }},
        {"password", [&](int64_t id, const std::string&) {
             return server_->Post("DALURL_Vip_ChangePwd", {{"vipid", std::to_string(id)}, {"oldpwd", ""}, {"newpwd", "1234"}},
                                  clerk);
         }},
        {"delete", [&](int64_t id, const std::string&) {
             return server_->Post("DALURL_Vip_DeleteById", {{"id", std::to_string(id)}}, clerk);
         }},
    };
    struct Case { int64_t store; bool every, allowed; };
    for (const Case& k : {Case{1, false, true}, Case{2, false, false}, Case{0, false, false}, Case{2, true, true}}) {
        allowEvery(k.every);
        for (const auto& [what, write] : writes) {
            const auto [id, card] = member(k.store);
            const HttpReply r = write(id, card);
            const std::string trace = std::string(what) + " of store " + std::to_string(k.store) + (k.every ? ", every" : "");
            if (k.allowed) EXPECT_EQ(r.status, 200) << trace << ": " << r.body;
            else ExpectRefused(r, trace, "本店");
        }
    }

    // Moved to another store or made there: refused while held to the own store; a new member is the clerk's.
    allowEvery(false);
    const int64_t own = member(1).first;
    ExpectRefused(Post("DALURL_Vip_InsertOrUpdate", {{{"vipid", Value(own)}, {"StoreId", Value(2)}}}, clerk), "moved", "本店");
    ExpectRefused(Post("DALURL_Vip_InsertOrUpdate", {{{"vipid", Value(0)}, {"vipcardid", Value("T1")}, {"StoreId", Value(2)}}}, clerk),
                  "made elsewhere", "本店");
    const int64_t fresh = Saved(Post("DALURL_Vip_InsertOrUpdate", {{{"vipid", Value(0)}, {"vipcardid", Value("T2")}}}, clerk));
    EXPECT_EQ(Number("select StoreId from vip where vipid = @v", {{"v", fresh}}), 1);
    EXPECT_EQ(Number("select StoreId from vip where vipid = @v", {{"v", own}}), 1);
    allowEvery(true);
    Saved(Post("DALURL_Vip_InsertOrUpdate", {{{"vipid", Value(own)}, {"StoreId", Value(2)}}}, clerk));
    EXPECT_EQ(Number("select StoreId from vip where vipid = @v", {{"v", own}}), 2);
}

// Eight windows take stored value (negative top-ups of 100) and points (redemptions of 100) from one member
// who holds 100 of each, at the same moment: one of each is booked, and neither balance goes below zero.
// (What a top-up stores is the sales documents' tests' matter.)
TEST_P(MemberWrites, ConcurrentSpendsNeverTakeABalanceBelowZero) {
    const int64_t vip = NewMember("P1");
    Saved(Post("DALURL_VipImprest_InsertOrUpdate", TopUp("P1", 100, 0), admin_, Receipt(100, 0)));
    Saved(Post("DALURL_VipPile_InsertOrUpdate", Points(vip, 100, 5), admin_));
    for (const bool points : {false, true}) {
        std::vector<int> status(8);
        std::vector<std::thread> windows;
        for (size_t i = 0; i < status.size(); ++i)
            windows.emplace_back([&, i] {
                status[i] = points ? Post("DALURL_VipPile_InsertOrUpdate", Points(vip, -100, 4), admin_).status
                                   : Post("DALURL_VipImprest_InsertOrUpdate", TopUp("P1", -100, 0), admin_, Receipt(-100, 0)).status;
            });
        for (auto& w : windows) w.join();
        EXPECT_EQ(std::count(status.begin(), status.end(), 200), 1) << (points ? "points" : "stored value");
    }
    EXPECT_NEAR(Number("select sum(imoney) from vipmoney where vipmainid = @v", {{"v", vip}}), 0, 1e-9);
    EXPECT_NEAR(Number("select sum(pile) from vippile where vipmainid = @v", {{"v", vip}}), 0, 1e-9);
    EXPECT_NEAR(Number("select imoney from vip where vipid = @v", {{"v", vip}}), 0, 1e-9);
}

TEST_P(MemberWrites, PointsRowsAreNewAdjustmentsOrRedemptionsWithAReason) {
    const int64_t vip = NewMember("L1");
    Saved(Post("DALURL_VipPile_InsertOrUpdate", Points(vip, 80, 5), admin_));
    Saved(Post("DALURL_VipPile_InsertOrUpdate", Points(vip, -50, 5), admin_));   // an adjustment down to 30
    Saved(Post("DALURL_VipPile_InsertOrUpdate", Points(vip, -30, 4), admin_));
    struct Case { std::vector<Fields> rows; const char* refusal; };
    std::vector<Fields> update = Points(vip, 1, 5);
    update[0]["vippileid"] = Value(1);
    const std::vector<Case> cases = {
        {Points(vip, 30, 4), "积分兑换只能输入负数"}, {Points(vip, -1, 4), "积分不足"}, {Points(vip, -1, 5), "积分不足"},
        {Points(vip, 5, 5, " "), "必需输入调整说明"}, {Points(vip, -5, 4, ""), "必需输入兑换说明"},
        {Points(vip, 0, 5), "必需输入增/减分数"}, {Points(vip, 0, 4), "必需输入使用积分"},   // a row of no points
        {Points(vip, 500, 1), "类型不正确"}, {Points(vip, 500, 3), "类型不正确"}, {update, "不能修改"},
        {Points(987654, 5, 5), "会员不存在"},
    };
    for (const Case& k : cases) ExpectRefused(Post("DALURL_VipPile_InsertOrUpdate", k.rows, admin_), k.refusal, k.refusal);
    // the till's clerk, who may adjust points, neither
    server_->AddOperator("店员", "pw-1234", Rights({106, 107}), "营业员", "0");
    ExpectRefused(Post("DALURL_VipPile_InsertOrUpdate", Points(vip, 0, 5), server_->Login("店员", "pw-1234")),
                  "clerk", "必需输入增/减分数");
    EXPECT_DOUBLE_EQ(Number("select sum(pile) from vippile where vipmainid = @v", {{"v", vip}}), 0);
    // Card, operator and date are the service's.
    const db::ResultSet rows = c_->Query("select distinct cardid, opname from vippile");
    ASSERT_EQ(rows.rows.size(), 1u);
    EXPECT_EQ(rows.rows[0][0].AsString(), "L1");
    EXPECT_EQ(rows.rows[0][1].AsString(), auth::kAdminName);
}

// The card change stores the trimmed new card on the change row and on the member in one step.
TEST_P(MemberWrites, CardChangeMovesTheMemberToTheTrimmedNewCard) {
    const int64_t vip = NewMember("K1");
    NewMember("K9");
    const auto change = [&](const char* card) {
        return Post("DALURL_VipRenewal_InsertOrUpdate", {{{"id", Value(0)}, {"VipMainId", Value(vip)}, {"oldcardid", Value("forged")},
                                                          {"newcardid", Value(card)}, {"imoney", Value(10.0)}}}, admin_);
    };
    for (const char* bad : {"  ", "k9", "K1"}) ExpectRefused(change(bad), bad);
    const HttpReply r = change(" K2 ");
    Saved(r);
    EXPECT_EQ(r.Value("newcardid"), "K2");
    const db::ResultSet row = c_->Query("select oldcardid, newcardid from viprenewal");
    ASSERT_EQ(row.rows.size(), 1u);
    EXPECT_EQ(row.rows[0][0].AsString(), "K1");
    EXPECT_EQ(row.rows[0][1].AsString(), "K2");
    EXPECT_EQ(c_->Query("select vipcardid from vip where vipid = @v", {{"v", vip}}).rows[0][0].AsString(), "K2");
}

// Passwords are kept as argon2id digests, checked by the till's route, changed only with the old one, and
// never answered by any route.
TEST_P(MemberWrites, ConsumptionPasswordIsADigestNeverAnswered) {
    c_->Execute("update myset set itemvalue = '8888' where gpcode = '101' and itemcode = 'vip_default_pwd'");
    const int64_t vip = NewMember("W1");
    // Kept beside the other row secrets, out of reach of client SQL; the member row holds none.
    const std::string digest = c_->Query("select Secret from dumo_credential where TableName = 'vip' and RowId = @v",
                                         {{"v", vip}}).rows.at(0)[0].AsString();
    EXPECT_EQ(digest.rfind("$argon2id$", 0), 0u) << digest;
    EXPECT_EQ(Number("select count(*) from vip where vippwd is not null"), 0);
    const auto valid = [&](const char* pwd) {
        return server_->Post("DALURL_Vip_ValidatePwd", {{"vipcardid", "W1"}, {"vippwd", pwd}}, admin_).Value("ReturnValue");
    };
    const auto change = [&](const char* old, const char* fresh) {
        return server_->Post("DALURL_Vip_ChangePwd", {{"vipid", std::to_string(vip)}, {"oldpwd", old}, {"newpwd", fresh}},
                             admin_).Value("ReturnValue");
    };
    EXPECT_EQ(valid("8888"), "0");
    EXPECT_EQ(change("1234", "5678"), "1");
    EXPECT_EQ(change("8888", "5678"), "0");
    EXPECT_EQ(valid("5678"), "0");
    EXPECT_EQ(valid("8888"), "1");
    EXPECT_EQ(change("5678", ""), "0");   // an empty new password means none
    EXPECT_EQ(valid(""), "0");

    const std::string list = server_->Post("DALURL_Vip_GetAll", {{"vipcardid", "W1"}}, admin_).body;
    for (const std::string& secret : {std::string("vippwd"), std::string("$argon2id$")}) {
        EXPECT_EQ(list.find(secret), std::string::npos) << secret;
    }
}

// A member with stored value is not deleted; a type in use is not deleted; the type's checks hold.
TEST_P(MemberWrites, DeletesKeepMoneyAndUsedTypes) {
    const int64_t vip = NewMember("D1");
    Saved(Post("DALURL_VipImprest_InsertOrUpdate", TopUp("D1", 10, 0), admin_, Receipt(10, 0)));
    ExpectRefused(server_->Post("DALURL_Vip_DeleteById", {{"id", std::to_string(vip)}}, admin_), "money on the card", "储值余额");
    const int64_t empty = NewMember("D2");
    EXPECT_EQ(server_->Post("DALURL_Vip_DeleteById", {{"id", std::to_string(empty)}}, admin_).status, 200);
    EXPECT_EQ(Number("select count(*) from vip where vipid = @v", {{"v", empty}}), 0);

    const auto type = [&](const char* name, double pile, double pile2, double discount) {
        return Post("DALURL_VipType_InsertOrUpdate", {{{"viptypeid", Value(0)}, {"typename", Value(name)}, {"pile", Value(pile)},
                                                       {"pile2", Value(pile2)}, {"idiscount", Value(discount)}}}, admin_);
    };
    struct Case { const char* name; double pile, pile2, discount; const char* refusal; };
    for (const Case& k : {Case{"", 1, 2, 1, "类型名称不能为空"}, Case{"x", 100, 100, 1, "积分区间设置不正确"},
                          Case{"x", 1, 2, 0, "消费折扣设置不正确"}, Case{"x", 1, 2, 1.5, "消费折扣设置不正确"}})
        ExpectRefused(type(k.name, k.pile, k.pile2, k.discount), k.refusal, k.refusal);
    const int64_t gold = Saved(type("金卡", 1, 5000, 1));
    ExpectRefused(type("金卡", 1, 5000, 1), "the same name twice");
    Saved(Post("DALURL_Vip_InsertOrUpdate", {{{"vipid", Value(vip)}, {"viptypeid", Value(gold)}}}, admin_));
    ExpectRefused(server_->Post("DALURL_VipType_DeleteById", {{"id", std::to_string(gold)}}, admin_), "type in use");
}

// The birthday's month and day, by which the reminder finds members, follows the birthday however the row is
// written: through the member route (a posted value ignored), by client SQL, and cleared with the birthday.
TEST_P(MemberWrites, BirthMonthDayFollowsTheBirthday) {
    Saved(Post("DALURL_Vip_InsertOrUpdate", {{{"vipid", Value(0)}, {"vipcardid", Value("B1")},
                                              {"dBirthDay", Value::FromDateTime(EncodeDate(1990, 12, 31))},
                                              {"BirthMonthDay", Value("01-01")}}}, admin_));
    const auto monthDay = [this] {
        const db::ResultSet rs = c_->Query("select BirthMonthDay from vip where vipcardid = 'B1'");
        return rs.rows.at(0)[0].IsNull() ? std::string("null") : rs.rows[0][0].AsString();
    };
    EXPECT_EQ(monthDay(), "12-31");
    struct Case { const char* sql; const char* expected; };
    for (const Case& k : {Case{"update vip set dBirthDay = @d where vipcardid = 'B1'", "02-29"},
                          Case{"update vip set BirthMonthDay = '07-07' where vipcardid = 'B1'", "02-29"},
                          Case{"update vip set dBirthDay = null where vipcardid = 'B1'", "null"}}) {
        c_->Execute(k.sql, {{"d", Value::FromDateTime(EncodeDate(2000, 2, 29))}});
        EXPECT_EQ(monthDay(), k.expected) << k.sql;
    }
}

// The member list is read from the engine in pieces: a list longer than one piece comes back whole, in key
// order, once each, with string widths that cover the rows of the last piece too. The search finds a text
// inside card, name, mobile or initials without regard to case, also when it matches more than one piece.
TEST_P(MemberWrites, MemberListReadsEveryPieceAndSearchesWithoutRegardToCase) {
    constexpr int kMembers = 12345;
    {
        db::Transaction tx(*c_);
        for (int i = 1; i <= kMembers; ++i) {
            char card[16];
            std::snprintf(card, sizeof card, "Mx%06d", i);
            const std::string name = i == kMembers ? std::string(60, 'N') : "会员" + std::to_string(i);
            c_->Execute("insert into vip (vipcardid, vipname, Mobile, py) values (@c, @n, @m, @p)",
                        {{"c", Value(card)}, {"n", Value(name)}, {"m", Value("139" + std::to_string(i))},
                         {"p", Value(i % 2 ? "HY" : "ZS")}});
        }
        tx.Commit();
    }
    const auto list = [this](std::vector<testkit::Row> params) {
        const HttpReply r = server_->Post("DALURL_Vip_GetAll", params, admin_);
        EXPECT_EQ(r.status, 200) << r.body;
        TDataSet ds;
        ds.SetData(r.Packet("ds0"));
        std::vector<std::string> cards;
        int64_t last = 0;
        for (ds.First(); ds.Active() && !ds.Eof(); ds.Next()) {
            EXPECT_GT(ds.FieldByName("vipid").AsInteger(), last) << "key order, each member once";
            last = ds.FieldByName("vipid").AsInteger();
            cards.push_back(ds.FieldByName("vipcardid").AsString());
            if (cards.back() == "Mx012345") {
                EXPECT_EQ(ds.FieldByName("vipname").AsString(), std::string(60, 'N'));
            }
        }
        return cards;
    };
    EXPECT_EQ(list({}).size(), static_cast<size_t>(Number("select count(*) from vip")));
    struct Case { const char* text; size_t found; const char* first; };
    for (const Case& k : {Case{"mX012345", 1, "Mx012345"}, Case{"mx00001", 10, "Mx000010"},
                          Case{"1391234", 7, "Mx001234"}, Case{"hy", (kMembers + 1) / 2, "Mx000001"},
                          Case{"no such member", 0, ""}}) {
        const std::vector<std::string> cards = list({{"searchtext", k.text}});
        EXPECT_EQ(cards.size(), k.found) << k.text;
        if (!cards.empty()) {
            EXPECT_EQ(cards.front(), k.first) << k.text;
        }
    }
    // Members changed, added and removed are found as they now are (SQLite keeps an index of its own for the
    // search); texts LIKE reads as patterns, short ones and ones with quotes are looked for as before.
    c_->Execute("update vip set vipname = '改名AbC会员' where vipcardid = 'Mx000005'");
    c_->Execute("update vip set Mobile = '150x' where vipcardid = 'Mx000007'");
    c_->Execute("delete from vip where vipcardid = 'Mx000006'");
    c_->Execute("insert into vip (vipcardid, vipname, Mobile, py) values ('New\"1', '新会员', '1', 'XHY')");
    for (const Case& k : {Case{"abc", 1, "Mx000005"}, Case{"名abc会", 1, "Mx000005"}, Case{"会员5", 1110, "Mx000050"},
                          Case{"Mx000006", 0, ""}, Case{"Mx00000", 8, "Mx000001"}, Case{"Mx00000_", 8, "Mx000001"},
                          Case{"1397", 1112, "Mx000070"}, Case{"150X", 1, "Mx000007"}, Case{"w\"1", 1, "New\"1"},
                          Case{"新", 1, "New\"1"}, Case{"x%y", 1, "New\"1"}, Case{"Mx0%06", 1431, "Mx000060"}}) {
        const std::vector<std::string> cards = list({{"searchtext", k.text}});
        EXPECT_EQ(cards.size(), k.found) << k.text;
        if (!cards.empty()) {
            EXPECT_EQ(cards.front(), k.first) << k.text;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, MemberWrites, ::testing::ValuesIn(testkit::Backends()),
                         [](const auto& info) { return testkit::BackendName(info.param); });

}  // namespace member_writes_test
