// A receipt moves money only as the event it records does, tried over the wire on every backend as the till
// clerk posts it (or a clerk's own client would): a sale's receipt takes what is due and no more and gives
// nothing back, a credit given back to a member is not taken away once spent, tenders are stored to the fen
// and add up to the total, and a bank tender names a bank of the shop's, never the cash.
#include <functional>

#include "bills/BillKind.h"
#include "bills/Receipts.h"
#include "core/Currency.h"
#include "core/DateTime.h"
#include "core/TextUtil.h"
#include "server/entities/SecretColumns.h"
#include "test_documents_fixture.h"

namespace {

using doctest::Documents;
using testkit::HttpReply;
using Row = testkit::TypedRow;
using testkit::OneTypedRow;

class Receipts : public Documents {
protected:
    void SetUp() override {
        Documents::SetUp();
        AddParties();
        // The till clerk of store 1 (sales: open, edit, delete, new) and the manager who keeps the receipts (and
        // the sales and returns).
        server_->AddOperator("店员", "clerk-pw", doctest::Rights({41, 42, 43, 45}), "营业员", "1");
        clerk_ = server_->Login("店员", "clerk-pw");
        server_->AddOperator("店长", "boss-pw", doctest::Rights({41, 42, 43, 44, 45, 46, 47, 50, 60}), "内勤人员", "");
        manager_ = server_->Login("店长", "boss-pw");
        ASSERT_FALSE(clerk_.empty());
        ASSERT_FALSE(manager_.empty());
    }

    // A member with a stored-value and points balance, as the member import books an opening.
    int64_t Member(const std::string& card, double money, double points) {
        auto c = server_->db().Connect();
        const int64_t vip = c->Insert("INSERT INTO vip (vipcardid, vipname, imoney, StoreId) VALUES (@c, 'm', @m, 1)",
                                      {{"c", card}, {"m", Value(money)}}, "vipid");
        c->Execute("INSERT INTO vipmoney (vipmainid, cardid, imoney, sourcetype, sourceid) VALUES (@v, @c, @m, 5, 0)",
                   {{"v", vip}, {"c", card}, {"m", Value(money)}});
        c->Execute("INSERT INTO vippile (vipmainid, cardid, sourcetype, sourceid, pile) VALUES (@v, @c, 5, 0, @p)",
                   {{"v", vip}, {"c", card}, {"p", Value(points)}});
        return vip;
    }
    struct Balances {
        double money, points;
        bool operator==(const Balances&) const = default;
    };
    Balances Of(int64_t vip) {
        return {Scalar("SELECT SUM(imoney) FROM vipmoney WHERE vipmainid = " + std::to_string(vip)),
                Scalar("SELECT SUM(pile) FROM vippile WHERE vipmainid = " + std::to_string(vip))};
    }

    // A sale of one piece at the price the clerk typed, saved by the clerk.
    int64_t Sale(double price, int customer = 0) {
        doctest::Fields header{{"cCode", Value("RS-" + std::to_string(++sales_))}, {"StoreID", Value(1)}};
        if (customer) header["CustomerID"] = Value(customer);
        return Save("Sell", Bill("Sell", header, {{"A1", 7, {{1, 1}}, price}}), clerk_);
    }

    HttpReply PostReceipt(const std::string& token, Row fields, const std::vector<testkit::Row>& params = {}) {
        fields.emplace_back("RecieveID", Value(0));
        fields.emplace_back("dDate", Value::FromDateTime(Today()));
        fields.emplace_back("cCode", Value("SK-" + std::to_string(++receipts_)));
        return Call("DALURL_Recieve_InsertOrUpdate", params, token, {{"ds0", OneTypedRow(fields)}});
    }
    int64_t Id(const HttpReply& r) {
        EXPECT_EQ(r.status, 200) << r.body;
        return r.status == 200 ? std::stoll(r.Value("id")) : 0;
    }
    HttpReply Manage(const std::string& route, int64_t receipt) {
        return Call(route, {{"id", std::to_string(receipt)}}, manager_);
    }
    Currency Stored(const std::string& column, int64_t receipt) {
        const db::ResultSet rs = server_->db().Connect()->Query(
            "SELECT " + column + " FROM recieve WHERE RecieveID = @r", {{"r", receipt}});
        return rs.rows.at(0).at(0).IsNull() ? Currency() : rs.rows[0][0].AsCurrency();
    }
    static void ExpectRefused(const HttpReply& r, const std::string& text, const std::string& what) {
        EXPECT_GE(r.status, 400) << what << ": " << r.body;
        EXPECT_LT(r.status, 500) << what << ": " << r.body;
        EXPECT_NE(r.body.find(text), std::string::npos) << what << ": " << r.body;
    }
    void AddBank(const char* name) { server_->db().Connect()->Execute("INSERT INTO bank (cBankName) VALUES (@b)", {{"b", name}}); }

    std::string clerk_, manager_;
    int sales_ = 0, receipts_ = 0;
};

// A receipt of kind "退款" on a sale the clerk priced at a million would have put 998,000 and 20,000 points on
// any member's card, without the consumption password the shop asks for: a sale's receipt only takes money,
// and a return's refund only gives back.
TEST_P(Receipts, ASaleIsPaidAndAReturnRefundedNeverTheOtherWayRound) {
    const int64_t vip = Member("V1", 0, 0);
    auto c = server_->db().Connect();
    entities::StoreSecret(*c, entities::kMemberTable, vip, entities::kMemberPassword, "4173");
    c->Execute("DELETE FROM myset WHERE gpcode = '101' AND itemcode = 'recieve_need_pwd'");
    c->Execute("INSERT INTO myset (userid, gpcode, itemcode, itemvalue, opname, cmemo) VALUES (0, '101', 'recieve_need_pwd', '1', '', '')");
    const int64_t sale = Sale(1000000);
    const Row credit = {{"CardId", Value("V1")}, {"ICardMoney", Value(998000.0)}, {"VipCardId", Value("V1")},
                        {"IPile", Value(20000.0)}, {"IPileMoney", Value(200.0)}};
    Row onSale = credit;
    onSale.emplace_back("SID", Value(sale));
    onSale.emplace_back("RecieveType", Value("退款"));
    ExpectRefused(PostReceipt(clerk_, onSale), "销售单的收款单只能收款", "a refund on a sale");
    ExpectRefused(PostReceipt(manager_, onSale), "销售单的收款单只能收款", "a refund on a sale, by the manager");
    const int64_t back = Save("SellBack", Bill("SellBack", {{"cCode", Value("TH-1")}, {"StoreID", Value(1)}},
                                               {{"A1", 7, {{1, 1}}, 100}}));
    ExpectRefused(PostReceipt(manager_, {{"SBID", Value(back)}, {"RecieveType", Value("收款")}, {"ICashMoney", Value(50.0)}}),
                  "销售退货单的退款单只能退款", "a receipt taking money on a return");
    EXPECT_EQ(Of(vip), (Balances{0, 0}));
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM recieve"), 0);
    // A sale's receipt posted without a kind is one that takes money.
    const int64_t paid = Id(PostReceipt(clerk_, {{"SID", Value(sale)}, {"ICashMoney", Value(100.0)}}));
    EXPECT_EQ(server_->db().Connect()->Query("SELECT RecieveType FROM recieve WHERE RecieveID = @r", {{"r", paid}})
                  .rows.at(0).at(0).AsString(),
              "收款");
}

// A return's refund is paid out in cash or through a bank, as its window pays it. A clerk who had returned one
// piece at a million put 990,000 of stored value and 100,000 points on a member's card with the return's refund,
// the shop asking for the consumption password, and spent them at once. Stored value, points, points money and
// vouchers on a return's refund are refused naming the field, whoever posts it; the refund in cash or through a
// bank is taken from the clerk, and the manager undoes it.
TEST_P(Receipts, AReturnsRefundIsPaidInCashOrThroughABankNeverOntoACard) {
    AddBank("银行卡");
    const int64_t vip = Member("V9", 0, 0);
    auto c = server_->db().Connect();
    entities::StoreSecret(*c, entities::kMemberTable, vip, entities::kMemberPassword, "4173");
    c->Execute("DELETE FROM myset WHERE gpcode = '101' AND itemcode = 'recieve_need_pwd'");
    c->Execute("INSERT INTO myset (userid, gpcode, itemcode, itemvalue, opname, cmemo) VALUES (0, '101', 'recieve_need_pwd', '1', '', '')");
    // The till clerk who also takes returns back.
    server_->AddOperator("退货店员", "back-pw", doctest::Rights({41, 42, 43, 45, 46, 47, 50}), "营业员", "1");
    const std::string clerk = server_->Login("退货店员", "back-pw");
    ASSERT_FALSE(clerk.empty());
    const int64_t back = Save("SellBack", Bill("SellBack", {{"cCode", Value("TH-9")}, {"StoreID", Value(1)}},
                                               {{"A1", 7, {{1, 1}}, 1000000}}), clerk);
    const std::string sbid = std::to_string(back);
    const struct {
        const char* what;
        Row tenders;
        const char* field;
    } refused[] = {
        {"stored value and points",
         {{"ICardMoney", Value(990000.0)}, {"IPile", Value(100000.0)}, {"IPileMoney", Value(10000.0)}},
         "ICardMoney"},
        {"stored value beside cash", {{"ICashMoney", Value(10000.0)}, {"ICardMoney", Value(990000.0)}}, "ICardMoney"},
        {"points", {{"IPile", Value(100000.0)}}, "IPile"},
        {"points money", {{"IPileMoney", Value(100.0)}}, "IPileMoney"},
        {"a voucher", {{"ITicketMoney", Value(500.0)}, {"TicketNum", Value("Q1")}}, "ITicketMoney"},
    };
    for (const std::string& token : {clerk, admin_})
        for (const auto& k : refused) {
            Row fields = k.tenders;
            for (auto f : {Row::value_type{"SBID", Value(back)}, {"RecieveType", Value("退款")}, {"CardId", Value("V9")},
                           {"VipCardId", Value("V9")}})
                fields.push_back(f);
            const std::string trace = std::string(k.what) + (token == clerk ? ", by the clerk" : ", by the administrator");
            const HttpReply r = PostReceipt(token, fields);
            EXPECT_EQ(r.status, 422) << trace << ": " << r.body;
            EXPECT_NE(r.body.find(std::string("（") + k.field + "）"), std::string::npos) << trace << ": " << r.body;
        }
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM recieve"), 0);
    EXPECT_EQ(Of(vip), (Balances{0, 0}));
    EXPECT_EQ(Scalar("SELECT imoney FROM vip WHERE vipid = " + std::to_string(vip)), 0);
    EXPECT_EQ(Scalar("SELECT COALESCE(IRecieveMoney, 0) FROM sellback WHERE SellBackID = " + sbid), 0);

    // The window's own road: the amount in IBankMoney, the way in cBankName, paid in cash or through the bank.
    const struct {
        const char* way;
        const char* column;
    } ways[] = {{"现金", "ICashMoney"}, {"银行卡", "IBankMoney"}};
    for (const auto& w : ways) {
        const int64_t refund = Id(PostReceipt(clerk, {{"SBID", Value(back)}, {"RecieveType", Value("退款")},
                                                      {"IBankMoney", Value(400.0)}, {"cBankName", Value(w.way)}}));
        EXPECT_EQ(Stored(w.column, refund), Currency::Parse("400")) << w.way;
        EXPECT_EQ(Stored("IMoney", refund), Currency::Parse("400")) << w.way;
        EXPECT_EQ(Scalar("SELECT IRecieveMoney FROM sellback WHERE SellBackID = " + sbid), 400) << w.way;
        // Only the manager undoes it.
        EXPECT_EQ(Call("DALURL_recieve_UnCheck", {{"id", std::to_string(refund)}}, clerk).status, 403) << w.way;
        ASSERT_EQ(Manage("DALURL_recieve_UnCheck", refund).status, 200) << w.way;
        ASSERT_EQ(Manage("DALURL_Recieve_DeleteById", refund).status, 200) << w.way;
        EXPECT_EQ(Scalar("SELECT COUNT(*) FROM recieve"), 0) << w.way;
        EXPECT_EQ(Scalar("SELECT COALESCE(IRecieveMoney, 0) FROM sellback WHERE SellBackID = " + sbid), 0) << w.way;
    }
    EXPECT_EQ(Of(vip), (Balances{0, 0}));
}

// The manager refunds a customer 998,000 and 20,000 points onto a card; the member spends 500,000 and then
// 15,000 points. Neither the refund's un-audit nor (so) its delete may take back what is spent: each is refused
// saying how much was spent, and the balances never go below nothing. Once the spending is undone, the refund
// can be.
TEST_P(Receipts, ACreditTheMemberSpentIsNotTakenBack) {
    const int64_t vip = Member("V2", 0, 0);
    const int64_t refund = Id(PostReceipt(manager_, {{"CustomerID", Value(5)}, {"RecieveType", Value("退款")},
                                                     {"CardId", Value("V2")}, {"ICardMoney", Value(998000.0)},
                                                     {"VipCardId", Value("V2")}, {"IPile", Value(20000.0)},
                                                     {"IPileMoney", Value(2000.0)}}));
    ASSERT_EQ(Of(vip), (Balances{998000, 20000}));
    const struct {
        Row tenders;
        Balances spent;
        const char* refusal;
    } spendings[] = {
        {{{"CardId", Value("V2")}, {"ICardMoney", Value(500000.0)}}, {498000, 20000}, "储值已被消费 500000.00 元"},
        {{{"VipCardId", Value("V2")}, {"IPile", Value(15000.0)}, {"IPileMoney", Value(1500.0)}}, {998000, 5000},
         "积分已被使用 15000 分"},
    };
    for (const auto& s : spendings) {
        Row fields = s.tenders;
        fields.emplace_back("SID", Value(Sale(600000)));
        const int64_t spending = Id(PostReceipt(clerk_, fields));
        ASSERT_EQ(Of(vip), s.spent);
        for (const char* route : {"DALURL_recieve_UnCheck", "DALURL_Recieve_DeleteById"})
            ExpectRefused(Manage(route, refund), route == std::string("DALURL_recieve_UnCheck") ? s.refusal : "已审核", route);
        EXPECT_EQ(Of(vip), s.spent);
        EXPECT_EQ(Scalar("SELECT IAuditing FROM recieve WHERE RecieveID = " + std::to_string(refund)), 1);
        ASSERT_EQ(Manage("DALURL_recieve_UnCheck", spending).status, 200);
        ASSERT_EQ(Manage("DALURL_Recieve_DeleteById", spending).status, 200);
    }
    ASSERT_EQ(Manage("DALURL_recieve_UnCheck", refund).status, 200);
    ASSERT_EQ(Manage("DALURL_Recieve_DeleteById", refund).status, 200);
    EXPECT_EQ(Of(vip), (Balances{0, 0}));
    EXPECT_EQ(Scalar("SELECT imoney FROM vip WHERE vipid = " + std::to_string(vip)), 0);
}

// At the till the clerk's receipt takes what the sale is due: cash of 9,999,999,999 on a sale of 100, or a
// lone bank amount of -1,000,000, is not stored as received. A wholesale customer's earlier debt is paid with
// a sale's receipt, up to what the customer owes; a correction below zero is the receipts' right's to make.
TEST_P(Receipts, ASalesReceiptTakesWhatIsDueAndNoMore) {
    AddBank("银行卡");
    const int64_t sale = Sale(100);
    const struct {
        const char* what;
        Row tenders;
        const char* refusal;
    } refused[] = {
        {"cash of ten billion", {{"ICashMoney", Value(9999999999.0)}}, "收款合计超过应收金额！应收金额：100.00"},
        {"a fen above the sale", {{"ICashMoney", Value(60.0)}, {"IBankMoney", Value(40.01)}, {"cBankName", Value("银行卡")}},
         "收款合计超过应收金额"},
        {"a lone bank amount below zero",
         {{"IBankMoney", Value(-1000000.0)}, {"cBankName", Value("银行卡")}}, "负数收款（冲正）需要收款单的权限"},
        {"cash below zero", {{"ICashMoney", Value(-10.0)}, {"IBankMoney", Value(110.0)}, {"cBankName", Value("银行卡")}},
         "金额不能为负数"},
    };
    for (const auto& k : refused) {
        Row fields = k.tenders;
        fields.emplace_back("SID", Value(sale));
        ExpectRefused(PostReceipt(clerk_, fields), k.refusal, k.what);
    }
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM recieve"), 0);
    EXPECT_EQ(Scalar("SELECT COALESCE(IRecieveMoney, 0) FROM sell WHERE SellId = " + std::to_string(sale)), 0);
    const int64_t paid = Id(PostReceipt(clerk_, {{"SID", Value(sale)}, {"ICashMoney", Value(60.0)},
                                                 {"IBankMoney", Value(40.0)}, {"cBankName", Value("银行卡")}}));
    EXPECT_EQ(Stored("IMoney", paid), Currency::Parse("100"));

    // Customer 5 owes 500 of an audited sale: the receipt of its next sale (100) takes up to 600.
    Sql("INSERT INTO sell (cCode, dDate, StoreID, CustomerID, iAuditing, iMoney, ITotalDiscount, iFlag) VALUES "
        "('XS-OLD', '2020-01-02', 1, 5, 1, 500, 1, 0)");
    const int64_t wholesale = Sale(100, 5);
    ExpectRefused(PostReceipt(clerk_, {{"SID", Value(wholesale)}, {"IBankMoney", Value(600.01)}, {"cBankName", Value("银行卡")}}),
                  "应收金额：600.00", "more than the customer owes");
    EXPECT_EQ(Stored("IMoney", Id(PostReceipt(clerk_, {{"SID", Value(wholesale)}, {"IBankMoney", Value(600.0)},
                                                        {"cBankName", Value("银行卡")}}))),
              Currency::Parse("600"));
    // The correction below zero, by the manager.
    const int64_t corrected = Id(PostReceipt(manager_, {{"SID", Value(Sale(100))}, {"IBankMoney", Value(-30.0)},
                                                        {"cBankName", Value("银行卡")}}));
    EXPECT_EQ(Stored("IMoney", corrected), Currency::Parse("-30"));
}

// The wholesale receipt's one amount below zero is a correction, the receipts' right's to make: its window books
// it as cash when the way chosen is 现金 and as the bank's otherwise, and the manager may save either, while the
// clerk may save neither, however the amount is dressed up. A negative amount beside other tenders, or cash
// below zero not paid as 现金, is no correction.
TEST_P(Receipts, ACorrectionBelowZeroIsTheReceiptsRightsInCashOrThroughABank) {
    AddBank("银行卡");
    const struct {
        const char* what;
        bool manager;
        Row tenders;
        const char* refusal;   // nullptr: stored, its total the amount
    } cases[] = {
        {"cash, by the manager", true, {{"ICashMoney", Value(-30.0)}, {"cBankName", Value("现金")}}, nullptr},
        {"through the bank, by the manager", true, {{"IBankMoney", Value(-30.0)}, {"cBankName", Value("银行卡")}}, nullptr},
        {"cash, by the clerk", false, {{"ICashMoney", Value(-30.0)}, {"cBankName", Value("现金")}},
         bills::kNegativeReceiptNeedsRight},
        {"through the bank, by the clerk", false, {{"IBankMoney", Value(-30.0)}, {"cBankName", Value("银行卡")}},
         bills::kNegativeReceiptNeedsRight},
        {"through the bank beside cash of less than half a fen, by the clerk", false,
         {{"IBankMoney", Value(-30.0)}, {"ICashMoney", Value(0.004)}, {"cBankName", Value("银行卡")}},
         bills::kNegativeReceiptNeedsRight},
        {"cash without its way, by the manager", true, {{"ICashMoney", Value(-30.0)}}, "金额不能为负数"},
        {"cash beside a voucher, by the manager", true,
         {{"ICashMoney", Value(-30.0)}, {"ITicketMoney", Value(30.0)}, {"TicketNum", Value("Q1")}}, "金额不能为负数"},
        {"cash beside a bank amount, by the manager", true,
         {{"ICashMoney", Value(-30.0)}, {"IBankMoney", Value(30.0)}, {"cBankName", Value("银行卡")}}, "金额不能为负数"},
    };
    for (const auto& k : cases) {
        const int64_t sale = Sale(100);
        Row fields = k.tenders;
        fields.emplace_back("SID", Value(sale));
        const HttpReply r = PostReceipt(k.manager ? manager_ : clerk_, fields);
        const std::string received = "SELECT COALESCE(IRecieveMoney, 0) FROM sell WHERE SellId = " + std::to_string(sale);
        if (k.refusal) {
            ExpectRefused(r, k.refusal, k.what);
            EXPECT_EQ(Scalar("SELECT COUNT(*) FROM recieve WHERE SID = " + std::to_string(sale)), 0) << k.what;
            EXPECT_EQ(Scalar(received), 0) << k.what;
            continue;
        }
        const int64_t id = Id(r);
        EXPECT_EQ(Stored("IMoney", id), Currency::Parse("-30")) << k.what;
        EXPECT_EQ(Stored("ICashMoney", id) + Stored("IBankMoney", id), Currency::Parse("-30")) << k.what;
        EXPECT_EQ(Scalar(received), -30) << k.what;
    }
}

// A clerk who types a price below zero on goods that leave would have the till pay the price out of the drawer
// as the goods go (one piece sold at -1000 was stored as a sale of -1000, and its receipt paid 1000 out): a
// line's amount goes with its quantity, whatever kind of bill. Goods brought back at the till are paid back.
TEST_P(Receipts, ALinesAmountGoesWithItsQuantity) {
    const struct {
        const char* what;
        std::map<int, double> sizes;
        double money;
        const char* refusal;   // nullptr: taken
    } lines[] = {
        {"one piece sold at -1000", {{1, 1}}, -1000, "的正负不一致"},
        {"no piece at -1000", {}, -1000, "没有数量"},
        {"two pieces brought back, charged 500", {{1, -2}}, 500, "的正负不一致"},
        {"two pieces brought back, paid back 200", {{1, -2}}, -200, nullptr},
        {"one piece given away", {{1, 1}}, 0, nullptr},
    };
    for (const auto& k : lines) {
        for (const char* kind : {"Sell", "SellBack", "Purchase"}) {
            const std::string trace = std::string(kind) + ": " + k.what;
            const bool purchase = std::string(kind) == "Purchase";
            const HttpReply r = Call("DALURL_" + std::string(kind) + "_InsertOrUpdate", {}, admin_,
                                     Bill(kind, {{"cCode", Value("L-" + std::to_string(++sales_))}, {"StoreID", Value(1)},
                                                 {purchase ? "VendorID" : "CustomerID", Value(purchase ? 4 : 5)}},
                                          {{"A1", 7, k.sizes, k.money}}));
            if (!k.refusal) {
                EXPECT_EQ(r.status, 200) << trace << ": " << r.body;
                continue;
            }
            ExpectRefused(r, k.refusal, trace);
        }
    }
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM sell WHERE iMoney < 0"), 1) << "the sale paying back what was brought back";
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM sell") + Scalar("SELECT COUNT(*) FROM sellback") +
                  Scalar("SELECT COUNT(*) FROM purchase"),
              6);
    // The sale of goods brought back pays them back at the till, and no more.
    const int64_t back = static_cast<int64_t>(Scalar("SELECT SellId FROM sell WHERE iMoney < 0"));
    Id(PostReceipt(clerk_, {{"SID", Value(back)}, {"ICashMoney", Value(-200.0)}}));
}

// A line without pieces carries no amount, on every kind of bill: a return of no goods at a million (or a sale,
// a purchase, a transfer of none) was stored with its million, and the return's refund paid it out. Every kind's
// lines are refused so, naming the line; a line of pieces with its amount, or of none without one, is taken.
TEST_P(Receipts, ALineWithoutPiecesCarriesNoAmountOnEveryKind) {
    const struct {
        const char* what;
        std::map<int, double> sizes;
        double money;
        bool taken;
    } lines[] = {
        {"no piece at a million", {}, 1000000, false},
        {"no piece at a fen", {}, 0.01, false},
        {"pieces that come to none, at a million", {{1, 1}, {2, -1}}, 1000000, false},
        {"one piece at a million", {{1, 1}}, 1000000, true},
        {"no piece and no amount", {}, 0, true},
    };
    const doctest::Fields parties = {{"StoreID", Value(1)}, {"StoreIDout", Value(1)}, {"StoreIDin", Value(2)},
                                     {"VendorID", Value(4)}, {"CustomerID", Value(5)}};
    for (const bills::BillKind& kind : bills::BillKinds()) {
        TDataSet empty;
        empty.SetData(Call("DALURL_" + kind.route + "_GetById", {{"id", "-1"}}).Packet("ds0"));
        for (const auto& k : lines) {
            const std::string trace = kind.route + ": " + k.what;
            doctest::Fields header{{"cCode", Value("Z-" + std::to_string(++sales_))}};
            for (const auto& [field, v] : parties)
                if (empty.FindField(field)) header[field] = v;
            // A line of another goods before it: the refusal names the second line.
            const HttpReply r = Call("DALURL_" + kind.route + "_InsertOrUpdate", {}, admin_,
                                     Bill(kind.route, header, {{"B2", 7, {{1, 1}}, 10}, {"A1", 7, k.sizes, k.money}}));
            if (k.taken) {
                EXPECT_EQ(r.status, 200) << trace << ": " << r.body;
                continue;
            }
            EXPECT_EQ(r.status, 422) << trace << ": " << r.body;
            EXPECT_NE(r.body.find("第2行没有数量"), std::string::npos) << trace << ": " << r.body;
            EXPECT_EQ(Scalar("SELECT COUNT(*) FROM " + kind.header + " WHERE cCode = 'Z-" + std::to_string(sales_) + "'"), 0)
                << trace;
        }
        EXPECT_EQ(Scalar("SELECT COUNT(*) FROM " + kind.lines() + " WHERE (iNum IS NULL OR iNum = 0) AND iMoney <> 0"), 0)
            << kind.route;
    }
}

// A stored-value top-up's receipt takes the money received, as a sale's receipt takes what is due: its cash and
// bank amounts are each on the side of the top-up and add up to the money received, to the fen, so the card is
// never credited with more (or less) than the drawer and the bank took; the money received and the bonus are
// stored to the fen as the tenders are. A top-up taken back pays out what it takes off the card, and its bonus
// goes with the money: never given with money paid out.
TEST_P(Receipts, AStoredValueTopUpTakesExactlyTheMoneyReceived) {
    AddBank("银行卡");
    const int64_t vip = Member("T1", 100, 0);
    const auto topUp = [&](double real, double rebate, double cash, double bank) {
        Row receipt = {{"RecieveID", Value(0)}, {"dDate", Value::FromDateTime(Today())},
                       {"cCode", Value("SK-" + std::to_string(++receipts_))}, {"ICashMoney", Value(cash)}};
        if (bank != 0) {
            receipt.emplace_back("IBankMoney", Value(bank));
            receipt.emplace_back("cBankName", Value("银行卡"));
        }
        return Call("DALURL_VipImprest_InsertOrUpdate", {}, admin_,
                    {{"ds0", OneTypedRow({{"vipimprestid", Value(0)}, {"cardid", Value("T1")}, {"realmoney", Value(real)},
                                          {"rebatemoney", Value(rebate)}})},
                     {"ds1", OneTypedRow(receipt)}});
    };
    const struct {
        const char* what;
        double real, rebate, cash, bank;
        const char* refusal;
    } refused[] = {
        {"nothing received", 100, 0, 0, 0, "必须等于实收金额 100"},
        {"less than received", 100, 0, 60, 39.99, "必须等于实收金额 100"},
        {"more than received", 100, 0, 100, 900, "必须等于实收金额 100"},
        {"cash below zero made up by the bank", 100, 0, -900, 1000, "金额不能为负数"},
        {"a bank amount below zero", 100, 0, 200, -100, "金额不能为负数"},
        {"money paid in on a top-up taken back", -50, 0, 50, 0, "退回储值的收款金额不能为正数"},
        {"a bonus given with money paid out", -50, 100, -50, 0, "退回储值时赠送金额不能为正数"},
        {"a bonus below zero with money received", 100, -150, 100, 0, "赠送金额不能为负数"},
    };
    for (const auto& k : refused) ExpectRefused(topUp(k.real, k.rebate, k.cash, k.bank), k.refusal, k.what);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM vipimprest"), 0);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM recieve"), 0);
    EXPECT_EQ(Of(vip), (Balances{100, 0}));

    const struct {
        double real, rebate, cash, bank;
        const char *storedReal, *storedRebate, *credited, *storedCash, *storedBank;
    } taken[] = {
        {100, 20, 50, 50, "100", "20", "120", "50", "50"},
        {100.005, 0.004, 60.005, 40, "100.01", "0", "100.01", "60.01", "40"},
        {-50, 0, -50, 0, "-50", "0", "-50", "-50", "0"},
    };
    Currency balance = Currency::Parse("100");
    for (const auto& k : taken) {
        const std::string trace = FormatDouble(k.real) + " + " + FormatDouble(k.rebate);
        const HttpReply r = topUp(k.real, k.rebate, k.cash, k.bank);
        ASSERT_EQ(r.status, 200) << trace << ": " << r.body;
        const auto column = [&](const std::string& sql) {
            const db::ResultSet rs = server_->db().Connect()->Query(sql, {{"id", Value(static_cast<int64_t>(std::stoll(r.Value("id"))))}});
            return rs.rows.at(0).at(0).IsNull() ? Currency() : rs.rows[0][0].AsCurrency();
        };
        EXPECT_EQ(column("SELECT realmoney FROM vipimprest WHERE vipimprestid = @id"), Currency::Parse(k.storedReal)) << trace;
        EXPECT_EQ(column("SELECT rebatemoney FROM vipimprest WHERE vipimprestid = @id"), Currency::Parse(k.storedRebate)) << trace;
        EXPECT_EQ(column("SELECT imoney FROM vipimprest WHERE vipimprestid = @id"), Currency::Parse(k.credited)) << trace;
        EXPECT_EQ(column("SELECT ICashMoney FROM recieve WHERE ireferid = @id"), Currency::Parse(k.storedCash)) << trace;
        EXPECT_EQ(column("SELECT IBankMoney FROM recieve WHERE ireferid = @id"), Currency::Parse(k.storedBank)) << trace;
        EXPECT_EQ(column("SELECT IMoney FROM recieve WHERE ireferid = @id"), Currency::Parse(k.storedReal)) << trace;
        balance += Currency::Parse(k.credited);
        EXPECT_NEAR(Of(vip).money, balance.ToDouble(), 1e-9) << trace;
    }
}

// Tenders typed with a third decimal are stored to the fen, halves away from zero, and the stored total is the
// sum of the stored tenders. The expected cents are worked out by hand.
TEST_P(Receipts, TendersAreStoredToTheFenAndAddUpToTheTotal) {
    AddBank("银行卡");
    const struct {
        double cash, bank;
        const char *storedCash, *storedBank, *total;
    } cases[] = {
        {10.005, 20.004, "10.01", "20", "30.01"},
        {0.125, 0.135, "0.13", "0.14", "0.27"},
        {49.9995, 0, "50", "0", "50"},
        {1.0049, 2.0051, "1", "2.01", "3.01"},
        {33.335, 33.334, "33.34", "33.33", "66.67"},
    };
    for (const auto& k : cases) {
        Row fields = {{"SID", Value(Sale(100))}, {"ICashMoney", Value(k.cash)}, {"IRealMoney", Value(k.cash)}};
        if (k.bank != 0) {
            fields.emplace_back("IBankMoney", Value(k.bank));
            fields.emplace_back("cBankName", Value("银行卡"));
        }
        const int64_t id = Id(PostReceipt(clerk_, fields));
        const std::string trace = FormatDouble(k.cash) + " + " + FormatDouble(k.bank);
        EXPECT_EQ(Stored("ICashMoney", id), Currency::Parse(k.storedCash)) << trace;
        EXPECT_EQ(Stored("IBankMoney", id), Currency::Parse(k.storedBank)) << trace;
        EXPECT_EQ(Stored("IRealMoney", id), Currency::Parse(k.storedCash)) << trace;
        EXPECT_EQ(Stored("IMoney", id), Currency::Parse(k.total)) << trace;
        EXPECT_EQ(Stored("IMoney", id), Stored("ICashMoney", id) + Stored("IBankMoney", id)) << trace;
    }
}

// A card payment with no bank chosen was stored under "现金" and reported as taken by the cash: a bank tender
// names one of the shop's bank accounts (开户银行资料). Once the shop has one (a new account's "银行卡"), the
// till, the top-up and the customer receipt book card payments to it; a refund paid as "现金" is cash.
TEST_P(Receipts, ABankTenderNamesABankOfTheShopNeverTheCash) {
    const auto card = [&](const std::string& bank) {
        Row fields = {{"SID", Value(Sale(100))}, {"IBankMoney", Value(100.0)}};
        if (!bank.empty()) fields.emplace_back("cBankName", Value(bank));
        return PostReceipt(clerk_, fields);
    };
    const auto topUp = [&](const std::string& bank) {
        return Call("DALURL_VipImprest_InsertOrUpdate", {}, admin_,
                    {{"ds0", OneTypedRow({{"vipimprestid", Value(0)}, {"cardid", Value("M001")}, {"realmoney", Value(100.0)},
                                     {"rebatemoney", Value(0.0)}})},
                     {"ds1", OneTypedRow({{"RecieveID", Value(0)}, {"dDate", Value::FromDateTime(Today())},
                                     {"ICashMoney", Value(80.0)}, {"IBankMoney", Value(20.0)}, {"cBankName", Value(bank)}})}});
    };
    const auto customer = [&](const std::string& bank) {
        return PostReceipt(manager_, {{"CustomerID", Value(5)}, {"IBankMoney", Value(70.0)}, {"cBankName", Value(bank)}});
    };
    for (const std::string& bank : {std::string("现金"), std::string(" 现金 "), std::string()}) {
        ExpectRefused(card(bank), "开户银行资料", "card payment under '" + bank + "'");
        ExpectRefused(topUp(bank), "开户银行资料", "top-up under '" + bank + "'");
        ExpectRefused(customer(bank), "开户银行资料", "customer receipt under '" + bank + "'");
    }
    ExpectRefused(card("招商银行"), "收款银行“招商银行”不存在", "a bank the shop does not have");
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM recieve"), 0);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM vipimprest"), 0);

    AddBank("银行卡");
    for (const HttpReply& r : {card(" 银行卡"), topUp("银行卡"), customer("银行卡")}) {
        const int64_t id = Id(r);
        EXPECT_GT(id, 0);
    }
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM recieve WHERE cBankName = '银行卡' AND IBankMoney > 0"), 3);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM recieve WHERE cBankName <> '银行卡'"), 0);
    // The refund window's one amount paid as "现金" is cash, not a bank's.
    const int64_t back = Save("SellBack", Bill("SellBack", {{"cCode", Value("TH-2")}, {"StoreID", Value(1)}},
                                               {{"A1", 7, {{1, 1}}, 40}}));
    const int64_t refund = Id(PostReceipt(manager_, {{"SBID", Value(back)}, {"RecieveType", Value("退款")},
                                                     {"IBankMoney", Value(40.0)}, {"cBankName", Value("现金")}}));
    EXPECT_EQ(Stored("ICashMoney", refund), Currency::Parse("40"));
    EXPECT_EQ(Stored("IBankMoney", refund), Currency());
}

// A paid sale keeps its store, date and number and the member cards of its header and lines, as it keeps its
// lines: changed, its takings would sit in another store or day and its points go to another member at the
// audit. Saved again unchanged (as the till does after the payment) it is taken; changed, refused until its
// receipt is deleted.
TEST_P(Receipts, APaidSaleKeepsItsStoreDateNumberAndMemberCards) {
    Member("V7", 0, 0);
    Member("V8", 0, 0);
    const auto bill = [&](int64_t id, doctest::Fields changed, const std::string& lineCard = "V7") {
        doctest::Fields header{{"SellId", Value(id)}, {"cCode", Value("RS-PAID")}, {"StoreID", Value(1)},
                               {"dDate", Value::FromDateTime(Today())}, {"vipcardid", Value("V7")}};
        for (const auto& [field, v] : changed) header[field] = v;
        return Bill("Sell", header, {{"A1", 7, {{1, 1}}, 100, lineCard}});
    };
    const int64_t sale = Save("Sell", bill(0, {}), clerk_);
    const int64_t receipt = Id(PostReceipt(clerk_, {{"SID", Value(sale)}, {"ICashMoney", Value(100.0)}}));
    const auto content = [&] {
        return server_->db().Connect()->Query(
            "SELECT h.StoreID, h.dDate, h.cCode, h.vipcardid, d.VipCardId FROM sell h JOIN selld d ON d.SellId = h.SellId "
            "WHERE h.SellId = @s", {{"s", sale}}).rows;
    };
    const auto paid = content();
    EXPECT_EQ(Call("DALURL_Sell_InsertOrUpdate", {}, clerk_, bill(sale, {})).status, 200) << "saved again unchanged";
    const struct {
        const char* what;
        doctest::Fields header;
        std::string lineCard;
    } changes[] = {
        {"another store", {{"StoreID", Value(2)}}, "V7"},
        {"another day", {{"dDate", Value::FromDateTime(Today() - 1)}}, "V7"},
        {"another number", {{"cCode", Value("RS-OTHER")}}, "V7"},
        {"another member on the header", {{"vipcardid", Value("V8")}}, "V7"},
        {"another member on the line", {}, "V8"},
    };
    for (const auto& k : changes) {
        const HttpReply r = Call("DALURL_Sell_InsertOrUpdate", {}, clerk_, bill(sale, k.header, k.lineCard));
        EXPECT_EQ(r.status, 422) << k.what << ": " << r.body;
        EXPECT_NE(r.body.find(bills::PaidBillRefusal(true)), std::string::npos) << k.what << ": " << r.body;
        EXPECT_EQ(content(), paid) << k.what;
    }
    // Once the receipt is deleted (by the manager), the sale is the clerk's to change again.
    ASSERT_EQ(Manage("DALURL_recieve_UnCheck", receipt).status, 200);
    ASSERT_EQ(Manage("DALURL_Recieve_DeleteById", receipt).status, 200);
    EXPECT_EQ(Call("DALURL_Sell_InsertOrUpdate", {}, clerk_, bill(sale, {{"vipcardid", Value("V8")}}, "V8")).status, 200);
}

INSTANTIATE_TEST_SUITE_P(Backends, Receipts, ::testing::ValuesIn(testkit::Backends()),
                         [](const auto& info) { return testkit::BackendName(info.param); });

}  // namespace
