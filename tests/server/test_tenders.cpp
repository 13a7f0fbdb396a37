// Tenders over real HTTP on every backend, posted as the till and the receipt windows post them: what a receipt
// takes from a member's stored value and points is booked while the receipt stands audited and is given back
// by its un-audit and its delete, in the same transaction.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/DataSet.h"
#include "core/DateTime.h"
#include "core/TextUtil.h"
#include "BillPackets.h"
#include "bills/Receipts.h"
#include "TestServer.h"
#include "server/auth/Operators.h"
#include "server/entities/SecretColumns.h"
#include "server/schema/Schema.h"

namespace {

using testkit::Fields;
using testkit::HttpReply;
using testkit::TestServer;

class Tenders : public ::testing::TestWithParam<testkit::TestDb::Kind> {
protected:
    void SetUp() override {
        server_ = std::make_unique<TestServer>(GetParam());
        admin_ = server_->Login(auth::kAdminName, testkit::kAdminPassword);
        ASSERT_FALSE(admin_.empty());
        c_ = server_->db().Connect();
        store_ = testkit::AddStoreWithGoods(*c_);
        // the shop's bank accounts that bank tenders name
        for (const char* bank : {"银行", "工商银行"}) c_->Execute("insert into bank (cBankName) values (@b)", {{"b", bank}});
    }

    // A bill of these lines as its window posts it (new when id is 0); the reply.
    HttpReply SaveBill(const std::string& bill, int64_t id, const std::vector<testkit::BillLine>& lines,
                       int64_t customer = 0) {
        // A bill keeps its number when saved again.
        std::string& code = codes_[bill + std::to_string(id)];
        if (id == 0) code = bill + "-" + std::to_string(codes_.size());
        const HttpReply empty = server_->Post("DALURL_" + bill + "_GetById", {{"id", "-1"}}, admin_);
        auto packets = testkit::NewBillPackets({empty.Packet("ds0"), empty.Packet("ds1"), empty.Packet("ds2")},
                                               code, store_, lines);
        TDataSet header;
        header.SetData(packets[0].second);
        header.Edit();
        header.FieldByName(bill == "Sell" ? "SellId" : "SellBackID").SetValue(Value(id));
        if (customer) header.FieldByName("CustomerID").SetValue(Value(customer));
        header.Post();
        header.MergeChangeLog();
        packets[0].second = header.Data(false);
        const HttpReply r = server_->Post("DALURL_" + bill + "_InsertOrUpdate", {}, admin_, packets);
        if (id == 0 && r.status == 200) codes_[bill + r.Value("id")] = code;
        return r;
    }

    // A member with opening stored value and points, as the member import books them.
    int64_t Member(const std::string& card, double money, double points) {
        const int64_t vip = c_->Insert("insert into vip (vipcardid, vipname, imoney) values (@c, 'm', @m)",
                                       {{"c", card}, {"m", Value(money)}}, "vipid");
        c_->Execute("insert into vipmoney (vipmainid, cardid, imoney, sourcetype, sourceid) values (@v, @c, @m, 5, 0)",
                    {{"v", vip}, {"c", card}, {"m", Value(money)}});
        c_->Execute("insert into vippile (vipmainid, cardid, sourcetype, sourceid, pile) values (@v, @c, 5, 0, @p)",
                    {{"v", vip}, {"c", card}, {"p", Value(points)}});
        return vip;
    }

    // An unaudited retail sale of one line bought on the member's card.
    int64_t Sale(double amount, const std::string& card) {
        const int64_t sale = c_->Insert(
            "insert into sell (cCode, dDate, StoreID, iAuditing, iMoney, ITotalMoney, iFlag, iNum) values "
            "(@c, @d, @s, 0, @m, @t, 0, 1)",
            {{"c", "RS-" + std::to_string(++sales_)}, {"d", Value::FromDateTime(Today())}, {"s", store_},
             {"m", Value(amount)}, {"t", Value(-amount)}},
            "SellId");
        c_->Execute("insert into selld (SellId, itemno, cInvCode, iNum, iPrice, iMoney, VipCardId) values "
                    "(@s, 1, 'G1', 1, @m, @m, @c)",
                    {{"s", sale}, {"m", Value(amount)}, {"c", card}});
        return sale;
    }

    // One row of the table's structure as the service describes it to the windows.
    TDataPacket RowOf(const char* table, const Fields& fields) {
        TDataSet ds;
        ds.SetData(server_->Post("DALURL_DBService_GetTableStruct", {{"TableName", table}}, admin_).Packet("ds0"));
        return testkit::RowsPacket(ds, {fields});
    }
    // The receipt row as the payment windows post it.
    HttpReply PostReceipt(Fields fields, const std::vector<testkit::Row>& params = {}) {
        fields.try_emplace("RecieveID", Value(int64_t{0}));
        fields.try_emplace("dDate", Value::FromDateTime(Today()));
        fields.try_emplace("RecieveType", Value("收款"));
        fields.try_emplace("CSummary", Value("销售收款"));
        return server_->Post("DALURL_Recieve_InsertOrUpdate", params, admin_, {{"ds0", RowOf("recieve", fields)}});
    }
    // A top-up of the card with its receipt, as the top-up window posts them: paid in cash unless the receipt's
    // fields say otherwise.
    HttpReply PostTopUp(const std::string& card, double real, double rebate, Fields receipt = {}) {
        receipt.try_emplace("RecieveID", Value(int64_t{0}));
        receipt.try_emplace("ICashMoney", Value(real));
        receipt.try_emplace("dDate", Value::FromDateTime(Today()));
        return server_->Post("DALURL_VipImprest_InsertOrUpdate", {}, admin_,
                             {{"ds0", RowOf("VipImprest", {{"vipimprestid", Value(int64_t{0})}, {"cardid", Value(card)},
                                                           {"realmoney", Value(real)}, {"rebatemoney", Value(rebate)},
                                                           {"imoney", Value(real + rebate)}})},
                              {"ds1", RowOf("recieve", receipt)}});
    }
    // The shop's option that a payment from a member's stored value or points asks the member's password.
    void AskConsumptionPassword(const char* on) {
        c_->Execute("delete from myset where gpcode = '101' and itemcode = 'recieve_need_pwd'");
        c_->Execute("insert into myset (userid, gpcode, itemcode, itemvalue, opname, cmemo) values "
                    "(0, '101', 'recieve_need_pwd', @v, '', '')", {{"v", on}});
    }
    int64_t Saved(const HttpReply& r) {
        EXPECT_EQ(r.status, 200) << r.body;
        return r.status == 200 ? std::stoll(r.Value("id")) : 0;
    }
    HttpReply Call(const std::string& route, int64_t id) {
        return server_->Post(route, {{"id", std::to_string(id)}}, admin_);
    }

    double Number(const std::string& sql, db::Params p = {}) {
        const db::ResultSet rs = c_->Query(sql, p);
        return rs.rows.empty() || rs.rows[0][0].IsNull() ? 0 : rs.rows[0][0].AsFloat();
    }
public:
    // Stored value, its copy on the member row, and points.
    struct Balances {
        double money, copy, points;
        bool operator==(const Balances&) const = default;
    };

protected:
    Balances Of(int64_t vip) {
        return {Number("select sum(imoney) from vipmoney where vipmainid = @v", {{"v", vip}}),
                Number("select imoney from vip where vipid = @v", {{"v", vip}}),
                Number("select sum(pile) from vippile where vipmainid = @v", {{"v", vip}})};
    }

    std::unique_ptr<TestServer> server_;
    std::string admin_;
    std::shared_ptr<db::Connection> c_;
    int64_t store_ = 0;
    int sales_ = 0;
    std::map<std::string, std::string> codes_;
};

std::ostream& operator<<(std::ostream& os, const Tenders::Balances& b) {
    return os << "money " << b.money << ", copy " << b.copy << ", points " << b.points;
}

// A sale paid partly from the card and with points, its receipt un-audited, audited again, un-audited and
// deleted by the manager, then the sale un-audited and deleted: the member ends where it began, and no ledger
// row is left naming the receipt.
TEST_P(Tenders, UndoingAReceiptGivesTheStoredValueAndPointsBack) {
    const int64_t vip = Member("V1", 300, 500);
    const int64_t sale = Sale(200, "V1");
    const Balances before = Of(vip);
    const int64_t receipt = Saved(PostReceipt({{"SID", Value(sale)}, {"CardId", Value("V1")}, {"ICardMoney", Value(100.0)},
                                               {"VipCardId", Value("V1")}, {"IPile", Value(50.0)},
                                               {"IPileMoney", Value(5.0)}, {"ICashMoney", Value(95.0)}}));
    ASSERT_GT(receipt, 0);
    const Balances paid{200, 200, 450};
    EXPECT_EQ(Of(vip), paid);
    ASSERT_EQ(Call("DALURL_Sell_Check", sale).status, 200);
    const Balances paidAndEarned{200, 200, 650};

    const struct {
        const char* route;
        Balances after;
    } steps[] = {
        {"DALURL_recieve_UnCheck", {300, 300, 700}},
        {"DALURL_recieve_Check", paidAndEarned},
        {"DALURL_recieve_UnCheck", {300, 300, 700}},
        {"DALURL_Recieve_DeleteById", {300, 300, 700}},
        {"DALURL_Sell_UnCheck", before},
        {"DALURL_Sell_DeleteById", before},
    };
    EXPECT_EQ(Of(vip), paidAndEarned);
    for (const auto& step : steps) {
        const HttpReply r = Call(step.route, step.route == std::string("DALURL_Sell_UnCheck") ||
                                                     step.route == std::string("DALURL_Sell_DeleteById")
                                                 ? sale
                                                 : receipt);
        EXPECT_EQ(r.status, 200) << step.route << ": " << r.body;
        EXPECT_EQ(Of(vip), step.after) << step.route;
    }
    EXPECT_EQ(Number("select count(*) from vipmoney where sourcetype = 3"), 0);
    EXPECT_EQ(Number("select count(*) from vippile where sourcetype <> 5"), 0);
}

// A receipt audited again spends the card anew: what was spent meanwhile is not there to spend twice. A
// refund of a customer's account gives the card and points back instead of taking them.
TEST_P(Tenders, AReceiptAuditedAgainIsCheckedAgainstTheBalanceAndARefundGivesBack) {
    const int64_t vip = Member("V2", 100, 80);
    const int64_t first = Saved(PostReceipt({{"SID", Value(Sale(100, "V2"))}, {"CardId", Value("V2")},
                                             {"ICardMoney", Value(100.0)}}));
    ASSERT_EQ(Call("DALURL_recieve_UnCheck", first).status, 200);
    Saved(PostReceipt({{"SID", Value(Sale(78, "V2"))}, {"CardId", Value("V2")}, {"ICardMoney", Value(70.0)},
                       {"VipCardId", Value("V2")}, {"IPile", Value(80.0)}, {"IPileMoney", Value(8.0)}}));
    const Balances spent{30, 30, 0};
    ASSERT_EQ(Of(vip), spent);
    const HttpReply again = Call("DALURL_recieve_Check", first);
    EXPECT_EQ(again.status, 422) << again.body;
    EXPECT_NE(again.body.find("储值卡余额不足"), std::string::npos) << again.body;
    EXPECT_EQ(Number("select IAuditing from recieve where RecieveID = @r", {{"r", first}}), 0);
    EXPECT_EQ(Of(vip), spent);

    const int64_t customer = c_->Insert("insert into customer (cCusCode, cCusShortName) values ('C1', 'c')", {}, "CustomerId");
    const int64_t refund = Saved(PostReceipt({{"CustomerID", Value(customer)}, {"RecieveType", Value("退款")},
                                              {"CardId", Value("V2")}, {"ICardMoney", Value(20.0)},
                                              {"VipCardId", Value("V2")}, {"IPile", Value(30.0)},
                                              {"IPileMoney", Value(3.0)}}));
    EXPECT_EQ(Of(vip), (Balances{50, 50, 30}));
    ASSERT_EQ(Call("DALURL_recieve_UnCheck", refund).status, 200);
    EXPECT_EQ(Of(vip), spent);
}

// A paid sale (a refunded return) is saved again unchanged, as the window may; with other lines or amounts it is
// refused until its receipt is deleted, and its stored lines stay those the receipt was taken for.
TEST_P(Tenders, APaidBillKeepsItsLinesAndAmountsUntilItsReceiptIsDeleted) {
    const struct {
        const char* bill;
        const char* key;
        const char* type;
        const char* refusal;
    } kinds[] = {
        {"Sell", "SID", "收款", "该销售单已经收款，请先删除收款单！"},
        {"SellBack", "SBID", "退款", "该退货单已经退款，请先删除退款单！"},
    };
    const std::vector<testkit::BillLine> paidFor = {{"G1", 7, 1, 100.0}};
    const std::vector<std::vector<testkit::BillLine>> changes = {
        {{"G1", 7, 1, 100.0}, {"G1", 7, 1, 50.0}},   // a line added
        {{"G1", 7, 1, 90.0}},                        // the amount changed
        {},                                          // every line taken away
    };
    for (const auto& k : kinds) {
        const int64_t id = Saved(SaveBill(k.bill, 0, paidFor));
        const int64_t receipt = Saved(PostReceipt({{k.key, Value(id)}, {"RecieveType", Value(k.type)},
                                                   {"IBankMoney", Value(100.0)}, {"cBankName", Value("银行")}}));
        const std::string table = k.bill == std::string("Sell") ? "sell" : "sellback";
        const std::string money = "select iMoney from " + table + " where " + (table == "sell" ? "SellId" : "SellBackID") + " = @id";
        EXPECT_EQ(SaveBill(k.bill, id, paidFor).status, 200) << k.bill << " saved again unchanged";
        for (const auto& lines : changes) {
            const HttpReply r = SaveBill(k.bill, id, lines);
            EXPECT_EQ(r.status, 422) << k.bill << ": " << r.body;
            EXPECT_NE(r.body.find(k.refusal), std::string::npos) << r.body;
            EXPECT_EQ(Number(money, {{"id", id}}), 100) << k.bill;
        }
        ASSERT_EQ(Call("DALURL_recieve_UnCheck", receipt).status, 200);
        ASSERT_EQ(Call("DALURL_Recieve_DeleteById", receipt).status, 200);
        EXPECT_EQ(SaveBill(k.bill, id, changes[0]).status, 200) << k.bill << " changed once its receipt is gone";
        EXPECT_EQ(Number(money, {{"id", id}}), 150) << k.bill;
    }
}

// Every amount and quantity has one range, the same on both engines: beyond it the write is refused with the
// column named and nothing is stored; the largest value in it is stored as sent.
TEST_P(Tenders, AmountsAndQuantitiesHaveOneRangeOnEveryEngine) {
    const int64_t vip = Member("R1", 0, 0);
    const int64_t customer = c_->Insert("insert into customer (cCusCode, cCusShortName) values ('C1', 'c')", {}, "CustomerId");
    const auto points = [&](double pile) {
        return server_->Post("DALURL_VipPile_InsertOrUpdate", {}, admin_,
                             {{"ds0", RowOf("VipPile", {{"vippileid", Value(int64_t{0})}, {"vipmainid", Value(vip)},
                                                        {"sourcetype", Value(int64_t{5})}, {"pile", Value(pile)},
                                                        {"summary", Value("积分调整")}})}});
    };
    const auto cardChange = [&](double deposit) {
        return server_->Post("DALURL_VipRenewal_InsertOrUpdate", {}, admin_,
                             {{"ds0", RowOf("VipRenewal", {{"VipMainId", Value(vip)}, {"newcardid", Value("R2")},
                                                           {"imoney", Value(deposit)}})}});
    };
    const auto line = [&](double money, double pieces) {
        const HttpReply empty = server_->Post("DALURL_Sell_GetById", {{"id", "-1"}}, admin_);
        auto packets = testkit::NewBillPackets({empty.Packet("ds0"), empty.Packet("ds1"), empty.Packet("ds2")}, "RS-R",
                                               store_, {{"G1", 7, 1, money}});
        TDataSet sizes;
        sizes.SetData(packets[2].second);
        sizes.Edit();
        sizes.FieldByName("inum").SetAsFloat(pieces);
        sizes.Post();
        sizes.MergeChangeLog();
        packets[2].second = sizes.Data(false);
        return server_->Post("DALURL_Sell_InsertOrUpdate", {}, admin_, packets);
    };
    const struct {
        const char* what;
        std::function<HttpReply(double)> post;
        const char* column;
    } fields[] = {
        {"top-up received", [&](double v) { return PostTopUp("R1", v, 0); }, "realmoney"},
        {"top-up bonus", [&](double v) { return PostTopUp("R1", 1, v); }, "rebatemoney"},
        {"receipt cash", [&](double v) { return PostReceipt({{"CustomerID", Value(customer)}, {"ICashMoney", Value(v)}}); },
         "ICashMoney"},
        {"points adjustment", points, "pile"},
        {"card deposit", cardChange, "imoney"},
        {"sale line amount", [&](double v) { return line(v, 1); }, "iMoney"},
        {"sale size quantity", [&](double v) { return line(10, v); }, "inum"},
    };
    const char* const tables[] = {"vipimprest", "recieve", "vippile", "vipmoney", "viprenewal", "sell", "selld"};
    const auto counts = [&] {
        std::vector<double> n;
        for (const char* t : tables) n.push_back(Number(std::string("select count(*) from ") + t));
        return n;
    };
    const std::vector<double> before = counts();
    for (const auto& f : fields)
        for (const double v : {1e10, 1e12, -1e12, 9e14}) {   // a packet's money field holds no more than 9.2e14
            const HttpReply r = f.post(v);
            EXPECT_EQ(r.status, 422) << f.what << " " << v << ": " << r.body;
            EXPECT_NE(r.body.find(std::string("“") + f.column + "”超出范围"), std::string::npos) << f.what << ": " << r.body;
        }
    EXPECT_EQ(counts(), before);

    Saved(points(schema::kMaxAmount));
    EXPECT_EQ(Of(vip).points, schema::kMaxAmount);
    Saved(PostTopUp("R1", schema::kMaxAmount, 0));
    EXPECT_EQ(Of(vip).money, schema::kMaxAmount);
}

// A customer who owes 500 returns goods of 124.20: the refund window opens with what the return leaves owed (0)
// or, paying back only this bill, with 124.20; the service takes either and nothing above the larger.
TEST_P(Tenders, ARefundPaysBackWhatTheWindowOffersInEitherWay) {
    const int64_t customer = c_->Insert("insert into customer (cCusCode, cCusShortName) values ('C1', 'c')", {}, "CustomerId");
    c_->Execute("insert into sell (cCode, dDate, StoreID, CustomerID, iAuditing, iMoney, ITotalDiscount, iFlag) values "
                "('XS-1', @d, @s, @c, 1, 500, 1, 0)",
                {{"d", Value::FromDateTime(Today() - 1)}, {"s", store_}, {"c", customer}});
    const int64_t back = Saved(SaveBill("SellBack", 0, {{"G1", 7, 1, 124.2}}, customer));
    const db::ResultSet stored =
        c_->Query("select iMoney, ITotalMoney from sellback where SellBackID = @b", {{"b", back}});
    const Currency money = stored.rows.at(0)[0].AsCurrency(), total = stored.rows.at(0)[1].AsCurrency();
    ASSERT_EQ(total, Currency::Parse("-375.8")) << "the customer still owes";
    EXPECT_EQ(bills::RefundDue(false, money, total), Currency());
    EXPECT_EQ(bills::RefundDue(true, money, total), Currency::Parse("124.2"));

    const auto refund = [&](double amount) {
        return PostReceipt({{"SBID", Value(back)}, {"RecieveType", Value("退款")}, {"IBankMoney", Value(amount)},
                            {"cBankName", Value("银行")}});
    };
    const HttpReply above = refund(124.21);
    EXPECT_EQ(above.status, 422) << above.body;
    EXPECT_NE(above.body.find("退款金额不能超过应退金额：124.20"), std::string::npos) << above.body;
    Saved(refund(124.2));
}

// With the shop's option on, a receipt that spends a member's stored value or points carries the member's
// consumption password and the service checks it; a payment that spends neither needs none.
TEST_P(Tenders, TheConsumptionPasswordIsCheckedWithThePayment) {
    const int64_t vip = Member("P1", 100, 100);
    entities::StoreSecret(*c_, entities::kMemberTable, vip, entities::kMemberPassword, "4173");
    const auto setOption = [&](const char* on) { AskConsumptionPassword(on); };
    const Fields card = {{"CardId", Value("P1")}, {"ICardMoney", Value(10.0)}};
    const Fields points = {{"VipCardId", Value("P1")}, {"IPile", Value(10.0)}, {"IPileMoney", Value(1.0)}};
    const Fields cash = {{"ICashMoney", Value(10.0)}};
    const struct {
        const char* option;
        Fields tenders;
        std::optional<std::string> password;
        bool taken;
    } cases[] = {
        {"0", card, std::nullopt, true},   {"1", card, std::nullopt, false}, {"1", card, "1234", false},
        {"1", card, "4173", true},         {"1", points, std::nullopt, false}, {"1", points, "4173", true},
        {"1", cash, std::nullopt, true},
    };
    Balances expected = Of(vip);
    for (const auto& k : cases) {
        setOption(k.option);
        Fields fields = k.tenders;
        fields["SID"] = Value(Sale(10, ""));
        std::vector<testkit::Row> params;
        if (k.password) params.emplace_back("vippwd", *k.password);
        const HttpReply r = PostReceipt(fields, params);
        const std::string trace = std::string("option ") + k.option + ", password " + k.password.value_or("none");
        if (k.taken) {
            EXPECT_EQ(r.status, 200) << trace << ": " << r.body;
            if (k.tenders.count("ICardMoney")) expected.money -= 10, expected.copy -= 10;
            if (k.tenders.count("IPile")) expected.points -= 10;
        } else {
            EXPECT_EQ(r.status, 422) << trace << ": " << r.body;
            EXPECT_NE(r.body.find("消费密码错误，请重新输入！"), std::string::npos) << trace << ": " << r.body;
        }
        EXPECT_EQ(Of(vip), expected) << trace;
    }
}

// A member's consumption password has one guess budget, whichever route checks it (the payment or the
// password check) and however the card is spelt there: once its free failures are spent, every way holds the
// next try, the right password included, and nothing is booked.
TEST_P(Tenders, TheConsumptionPasswordHasOneGuessBudgetPerMember) {
    // The delays are reckoned by a clock held still: a slow machine's calls, a second apart, would each find the
    // last one's delay run out.
    const auto frozen = auth::LoginThrottle::Clock::now();
    server_->service().memberPasswordThrottle().SetClock([frozen] { return frozen; });
    const int64_t vip = Member("Q7", 100, 100);
    entities::StoreSecret(*c_, entities::kMemberTable, vip, entities::kMemberPassword, "4173");
    AskConsumptionPassword("1");
    const int64_t sale = Sale(10, "");
    const auto pay = [&](const std::string& password) {
        return PostReceipt({{"SID", Value(sale)}, {"CardId", Value("Q7")}, {"ICardMoney", Value(10.0)}}, {{"vippwd", password}});
    };
    const auto check = [&](const std::string& card, const std::string& password) {
        return server_->Post("DALURL_Vip_ValidatePwd", {{"vipcardid", card}, {"vippwd", password}}, admin_);
    };
    const std::vector<std::function<HttpReply(const std::string&)>> ways = {
        pay, [&](const std::string& p) { return check("Q7", p); }, [&](const std::string& p) { return check("q7", p); }};
    const Balances before = Of(vip);
    int checked = 0, held = 0;
    for (int i = 0; i < 12; ++i) {
        const HttpReply r = ways[i % ways.size()]("00" + std::to_string(10 + i));
        if (r.status == 429) ++held;
        else if ((r.status == 422 && r.body.find("消费密码错误") != std::string::npos) || r.Value("ReturnValue") == "1") ++checked;
        else EXPECT_EQ(r.status, 422) << "way " << i % ways.size() << ": " << r.body;   // a spelling that finds no member
    }
    EXPECT_EQ(checked, 3);
    EXPECT_GE(held, 8);
    for (const auto& way : ways) {
        const HttpReply r = way("4173");
        EXPECT_TRUE(r.status == 429 || r.body.find("会员卡号不存在") != std::string::npos) << r.status << " " << r.body;
    }
    EXPECT_EQ(Of(vip), before);
}

// Every tender has something behind it: points money is what the points are worth at the shop's rate and the
// member holds the points, stored value and vouchers pay no more than the sale, and only the wholesale
// receipt's lone bank amount may be below zero. A refused receipt leaves nothing stored.
TEST_P(Tenders, EachTenderIsCheckedAgainstWhatBacksIt) {
    const int64_t vip = Member("T1", 300, 500);
    const Fields points = {{"VipCardId", Value("T1")}};
    const auto with = [](Fields a, const Fields& b) {
        a.insert(b.begin(), b.end());
        return a;
    };
    const struct {
        const char* what;
        Fields tenders;
        const char* refusal;
    } refused[] = {
        {"points money for no points", with(points, {{"IPileMoney", Value(100.0)}}), "积分折现金额不正确"},
        {"points money above their worth", with(points, {{"IPile", Value(50.0)}, {"IPileMoney", Value(50.0)}}),
         "积分折现金额不正确！50 积分只能折现 5 元"},
        {"points the member lacks", with(points, {{"IPile", Value(600.0)}, {"IPileMoney", Value(60.0)}}), "积分不足"},
        {"a voucher of a billion", {{"ITicketMoney", Value(1e9)}, {"TicketNum", Value("Q")}}, "金额超过应收金额"},
        {"a voucher above the sale", {{"ITicketMoney", Value(100.01)}, {"TicketNum", Value("Q")}}, "金额超过应收金额"},
        {"card and voucher above the sale together",
         {{"ICardMoney", Value(60.0)}, {"CardId", Value("T1")}, {"ITicketMoney", Value(60.0)}, {"TicketNum", Value("Q")}},
         "金额超过应收金额"},
        {"a negative voucher", {{"ITicketMoney", Value(-1.0)}, {"ICashMoney", Value(101.0)}}, "金额不能为负数"},
        {"a negative bank amount beside cash", {{"IBankMoney", Value(-10.0)}, {"ICashMoney", Value(110.0)}}, "金额不能为负数"},
    };
    const int64_t sale = Sale(100, "");
    for (const auto& k : refused) {
        Fields fields = k.tenders;
        fields["SID"] = Value(sale);
        const HttpReply r = PostReceipt(fields);
        EXPECT_GE(r.status, 400) << k.what << ": " << r.body;
        EXPECT_LT(r.status, 500) << k.what << ": " << r.body;
        EXPECT_NE(r.body.find(k.refusal), std::string::npos) << k.what << ": " << r.body;
    }
    EXPECT_EQ(Number("select count(*) from recieve"), 0);
    EXPECT_EQ(Of(vip), (Balances{300, 300, 500}));
    // A customer's receipt turns points into money at the same rate.
    const int64_t customer = c_->Insert("insert into customer (cCusCode, cCusShortName) values ('C1', 'c')", {}, "CustomerId");
    EXPECT_EQ(PostReceipt(with(points, {{"CustomerID", Value(customer)}, {"IPile", Value(10.0)}, {"IPileMoney", Value(10.0)}}))
                  .status,
              422);

    Saved(PostReceipt({{"SID", Value(sale)}, {"CardId", Value("T1")}, {"ICardMoney", Value(50.0)},
                       {"ITicketMoney", Value(20.0)}, {"TicketNum", Value("Q")}, {"VipCardId", Value("T1")},
                       {"IPile", Value(100.0)}, {"IPileMoney", Value(10.0)}, {"ICashMoney", Value(20.0)}}));
    EXPECT_EQ(Of(vip), (Balances{250, 250, 400}));
    // The wholesale receipt's one amount, a correction below zero included.
    Saved(PostReceipt({{"SID", Value(Sale(100, ""))}, {"IBankMoney", Value(-30.0)}, {"cBankName", Value("银行")}}));
}

// The refund pays back one amount the way chosen: paid as "现金" it is stored as cash, and the receivables
// summary counts it as cash (a drawer reconciled from it comes out right); paid through a bank it stays the
// bank's, and so does a customer's bank receipt.
TEST_P(Tenders, CashPaidOutInOneAmountIsStoredAndReportedAsCash) {
    const int64_t customer = c_->Insert("insert into customer (cCusCode, cCusShortName) values ('C1', 'c')", {}, "CustomerId");
    const int64_t back = Saved(SaveBill("SellBack", 0, {{"G1", 7, 1, 300.0}}, customer));
    const int64_t bankBack = Saved(SaveBill("SellBack", 0, {{"G1", 7, 1, 300.0}}, customer));
    const struct {
        Fields receipt;
        double cash, bank;
    } cases[] = {
        {{{"SBID", Value(back)}, {"RecieveType", Value("退款")}, {"IBankMoney", Value(40.0)}, {"cBankName", Value("现金")}},
         40, 0},
        {{{"SBID", Value(bankBack)}, {"RecieveType", Value("退款")}, {"IBankMoney", Value(20.0)},
          {"cBankName", Value("工商银行")}}, 0, 20},
        {{{"CustomerID", Value(customer)}, {"IBankMoney", Value(70.0)}, {"cBankName", Value("工商银行")}}, 0, 70},
    };
    for (const auto& k : cases) {
        const int64_t id = Saved(PostReceipt(k.receipt));
        const db::Params p{{"r", id}};
        EXPECT_EQ(Number("select ICashMoney from recieve where RecieveID = @r", p), k.cash) << id;
        EXPECT_EQ(Number("select IBankMoney from recieve where RecieveID = @r", p), k.bank) << id;
        EXPECT_EQ(Number("select IMoney from recieve where RecieveID = @r", p), k.cash + k.bank) << id;
    }
    for (const int64_t b : {back, bankBack}) ASSERT_EQ(Call("DALURL_SellBack_Check", b).status, 200);
    const HttpReply summary = server_->Post(
        "DALURL_ServerScript_SelectFromSP",
        {{"cmdname", "usp_Recieve_ReportSummary;1"}, {"@Begin", "2000-01-01"}, {"@End", "2100-01-01"}, {"@IsOnlyActive", "False"}},
        admin_);
    TDataSet ds;
    ds.SetData(summary.Packet("ds0"));
    ASSERT_TRUE(ds.Locate("CustomerID", Value(customer))) << summary.body;
    EXPECT_EQ(ds.FieldByName("ICashMoney").AsFloat(), -40) << "cash paid out";
    EXPECT_EQ(ds.FieldByName("IBankMoney").AsFloat(), 50) << "taken 70, paid out 20";
}

// A top-up's cash is booked as cash whatever the bank box showed (the window posts the shop's first bank), and a
// part paid by card under the card's bank: stored so, and so listed by the takings summary (现金, 电子支付 and
// its 收单机构 on the receipt's row).
TEST_P(Tenders, ATopUpsCashIsBookedAsCashAndItsCardPartUnderItsBank) {
    Member("T1", 0, 0);
    const struct {
        const char* what;
        double real;
        Fields receipt;
        double cash, bank;
        const char* way;
    } cases[] = {
        {"cash, the box on a bank", 100, {{"ICashMoney", Value(100.0)}, {"cBankName", Value("银行")}}, 100, 0, "现金"},
        {"cash, no way posted", 40, {{"ICashMoney", Value(40.0)}}, 40, 0, "现金"},
        {"cash and card", 100,
         {{"ICashMoney", Value(30.0)}, {"IBankMoney", Value(70.0)}, {"cBankName", Value("工商银行")}}, 30, 70, "工商银行"},
        {"card alone", 60, {{"ICashMoney", Value(0.0)}, {"IBankMoney", Value(60.0)}, {"cBankName", Value("银行")}}, 0, 60, "银行"},
    };
    std::multiset<std::string> expected;
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        const int64_t topUp = Saved(PostTopUp("T1", k.real, 0, k.receipt));
        const db::ResultSet stored = c_->Query(
            "select ICashMoney, IBankMoney, cBankName from recieve where paytypeid = 3 and ireferid = @t", {{"t", topUp}});
        ASSERT_EQ(stored.rows.size(), 1u);
        EXPECT_EQ(stored.rows[0][0].AsFloat(), k.cash);
        EXPECT_EQ(stored.rows[0][1].AsFloat(), k.bank);
        EXPECT_EQ(stored.rows[0][2].AsString(), k.way);
        expected.insert(FormatDouble(k.cash) + "|" + FormatDouble(k.bank) + "|" + k.way);
    }
    const HttpReply takings = server_->Post(
        "DALURL_ServerScript_SelectFromSql",
        {{"cmdname", "recieve-get-report-store"}, {"@begin", "2000-01-01 00:00:00"}, {"@end", "2100-01-01 23:59:59"},
         {"@StoreId", "0"}, {"@SumType", "0"}},
        admin_);
    ASSERT_EQ(takings.status, 200) << takings.body;
    TDataSet rows;
    rows.SetData(takings.Packet("ds0"));
    std::multiset<std::string> listed;
    for (rows.First(); !rows.Eof(); rows.Next())
        listed.insert(FormatDouble(rows.FieldByName("ICashMoney").AsFloat()) + "|" +
                      FormatDouble(rows.FieldByName("IBankMoney").AsFloat()) + "|" + rows.FieldByName("CBankName").AsString());
    EXPECT_EQ(listed, expected);
}

// A customer whose sales and receipts come to nothing (0.1 + 0.2 - 0.3) opens a return with a balance of
// exactly 0, and a member's balance copy is the exact sum: amounts worked out by the service are stored as exact
// money.
TEST_P(Tenders, BalancesWorkedOutByTheServiceAreStoredExact) {
    const int64_t customer = c_->Insert("insert into customer (cCusCode, cCusShortName) values ('C1', 'c')", {}, "CustomerId");
    for (const double money : {0.1, 0.2})
        c_->Execute("insert into sell (cCode, dDate, StoreID, CustomerID, iAuditing, iMoney, ITotalDiscount, iFlag) values "
                    "('XS', @d, @s, @c, 1, @m, 1, 0)",
                    {{"d", Value::FromDateTime(Today() - 1)}, {"s", store_}, {"c", customer}, {"m", Value(money)}});
    Saved(PostReceipt({{"CustomerID", Value(customer)}, {"ICashMoney", Value(0.3)}, {"dDate", Value::FromDateTime(Today() - 1)}}));
    const int64_t back = Saved(SaveBill("SellBack", 0, {{"G1", 7, 1, 10.0}}, customer));
    EXPECT_EQ(Number("select count(*) from sellback where SellBackID = @b and IQK = 0 and ITotalMoney = 10 and IEndMoney = 10",
                     {{"b", back}}),
              1);
    // The member's copy of the stored-value balance after top-ups of 0.1 and 0.2 is 0.3.
    const int64_t vip = Member("E1", 0, 0);
    for (const double money : {0.1, 0.2}) Saved(PostTopUp("E1", money, 0));
    EXPECT_EQ(Number("select count(*) from vip where vipid = @v and imoney = 0.3", {{"v", vip}}), 1);
}

INSTANTIATE_TEST_SUITE_P(Backends, Tenders, ::testing::ValuesIn(testkit::Backends()),
                         [](const auto& info) { return testkit::BackendName(info.param); });

}  // namespace
