// One number, one document: a new document of every numbered kind (each bill family, customer receipts, member
// top-ups, payments, cash-book entries, price lists) posted again with a number its kind has stored already is
// refused, whether the two posts come one after the other (a save whose answer was lost, saved again) or at
// once, through one service or two on the same database; the counter passes over numbers stored already.
#include <algorithm>
#include <functional>
#include <latch>
#include <thread>

#include "bills/BillKind.h"
#include "core/DateTime.h"
#include "core/TextUtil.h"
#include "server/documents/BillNumbers.h"
#include "server/http/RouteList.h"
#include "server/schema/Migrations.h"
#include "test_documents_fixture.h"

namespace {

using doctest::Documents;
using testkit::HttpReply;
using Fields = testkit::Fields;

class BillNumbers : public Documents {
protected:
    void SetUp() override {
        Documents::SetUp();
        AddParties();
    }

    // One row of the route's own structure (its GetById of a missing key), as the windows post it.
    TDataPacket Row(const std::string& entity, const Fields& fields) {
        const HttpReply empty = Call("DALURL_" + entity + "_GetById", {{"id", "-1"}});
        TDataSet ds;
        ds.SetData(empty.Packet("ds0"));
        return testkit::RowsPacket(ds, {fields});
    }

    // A document of each numbered kind with the given number, posted as its window posts it: a new one (id 0)
    // or, where its window saves one again, the stored one of that id.
    struct Kind {
        std::string what, table;
        std::function<HttpReply(const std::string& number, const std::string& token, int64_t id)> post;
        bool savedAgain = true;
    };
    std::vector<Kind> Kinds() {
        std::vector<Kind> kinds;
        const Value today = Value::FromDateTime(Today());
        for (const bills::BillKind& k : bills::BillKinds())
            kinds.push_back({k.route, k.header, [this, k](const std::string& number, const std::string& token, int64_t id) {
                                 doctest::Fields header{{"cCode", Value(number)}, {k.key, Value(id)}};
                                 if (schema::FindTable(k.header)->Find("StoreID")) header["StoreID"] = Value(1);
                                 return Call("DALURL_" + k.route + "_InsertOrUpdate", {}, token,
                                             Bill(k.route, header, {{"A1", 7, {{1, 2}}, 10}}));
                             }});
        kinds.push_back({"receipt", "recieve", [this, today](const std::string& number, const std::string& token, int64_t id) {
                             return Call("DALURL_Recieve_InsertOrUpdate", {}, token,
                                         {{"ds0", Row("Recieve", {{"RecieveID", Value(id)}, {"cCode", Value(number)},
                                                                  {"dDate", today}, {"RecieveType", Value("收款")},
                                                                  {"CustomerID", Value(5)}, {"ICashMoney", Value(10.0)}})}});
                         }});
        kinds.push_back({"top-up", "recieve", [this, today](const std::string& number, const std::string& token, int64_t) {
                             TDataSet topUp;
                             topUp.AddFieldDef("vipimprestid", FieldType::Integer);
                             topUp.AddFieldDef("cardid", FieldType::String, 50);
                             topUp.AddFieldDef("realmoney", FieldType::Float);
                             topUp.AddFieldDef("rebatemoney", FieldType::Float);
                             topUp.CreateDataSet();
                             return Call("DALURL_VipImprest_InsertOrUpdate", {}, token,
                                         {{"ds0", testkit::RowsPacket(topUp, {{{"vipimprestid", Value(0)},
                                                                               {"cardid", Value("M001")},
                                                                               {"realmoney", Value(50.0)},
                                                                               {"rebatemoney", Value(0.0)}}})},
                                          {"ds1", Row("Recieve", {{"RecieveID", Value(0)}, {"cCode", Value(number)},
                                                                  {"dDate", today}, {"ICashMoney", Value(50.0)}})}});
                         }, false});
        kinds.push_back({"payment", "pay", [this, today](const std::string& number, const std::string& token, int64_t id) {
                             return Call("DALURL_Pay_InsertOrUpdate", {}, token,
                                         {{"ds0", Row("Pay", {{"PayID", Value(id)}, {"cCode", Value(number)}, {"dDate", today},
                                                              {"VendorID", Value(4)}, {"iMoney", Value(10.0)},
                                                              {"cBankName", Value("现金")}})}});
                         }});
        kinds.push_back({"cash-book entry", "Cash", [this, today](const std::string& number, const std::string& token, int64_t id) {
                             return Call("DALURL_Cash_InsertOrUpdate", {}, token,
                                         {{"ds0", Row("Cash", {{"CashID", Value(id)}, {"cCode", Value(number)}, {"dDate", today},
                                                               {"cSummary", Value("零用")}, {"cOpType", Value("支出")},
                                                               {"iMoney", Value(10.0)}, {"cBankName", Value("现金")}})}});
                         }});
        kinds.push_back({"price list", "pricelist", [this](const std::string& number, const std::string& token, int64_t id) {
                             return Call("DALURL_PriceList_InsertOrUpdate", {}, token,
                                         {{"ds0", Row("PriceList", {{"pricelistid", Value(id)}, {"ccode", Value(number)},
                                                                    {"title", Value("清单")}})}});
                         }});
        return kinds;
    }

    int64_t Stored(const std::string& table, const std::string& number) {
        return server_->db().Connect()->Query("SELECT COUNT(*) FROM " + table + " WHERE cCode = @n", {{"n", number}})
            .rows.at(0).at(0).AsInteger();
    }
};

void ExpectNumberTaken(const HttpReply& r, const std::string& what) {
    EXPECT_EQ(r.status, 422) << what << ": " << r.body;
    EXPECT_TRUE(r.refusalHeader) << what;
    EXPECT_NE(r.body.find(documents::kBillNumberTaken), std::string::npos) << what << ": " << r.body;
}

TEST_P(BillNumbers, ANumberStoredForItsKindIsRefusedOnEveryKind) {
    int n = 0;
    for (const Kind& k : Kinds()) {
        SCOPED_TRACE(k.what);
        // One after the other: the first is stored, the second refused, and a number of another kind or another
        // number is no obstacle.
        const std::string number = "NO" + std::to_string(++n) + "-0001";
        const HttpReply first = k.post(number, admin_, 0);
        ASSERT_EQ(first.status, 200) << first.body;
        ExpectNumberTaken(k.post(number, admin_, 0), k.what);
        EXPECT_EQ(Stored(k.table, number), 1);

        // At once, from two tills: one is stored, the other refused.
        const std::string second = server_->Login(auth::kAdminName, testkit::kAdminPassword);
        const std::string racing = "NO" + std::to_string(n) + "-0002";
        std::vector<HttpReply> replies(2);
        std::vector<std::thread> tills;
        for (size_t i = 0; i < replies.size(); ++i)
            tills.emplace_back([&, i] { replies[i] = k.post(racing, i ? second : admin_, 0); });
        for (auto& t : tills) t.join();
        EXPECT_EQ(std::count_if(replies.begin(), replies.end(), [](const HttpReply& r) { return r.status == 200; }), 1);
        for (const HttpReply& r : replies)
            if (r.status != 200) ExpectNumberTaken(r, k.what);
        EXPECT_EQ(Stored(k.table, racing), 1);
    }
    // The same number in another letter case is the same number.
    ExpectNumberTaken(Kinds().front().post("no1-0001", admin_, 0), "lower case");
}

// Many saves at once of one new number, written in other letter cases and with blanks around it: one document
// of the kind is stored under it, every other save is refused.
TEST_P(BillNumbers, ManySavesAtOnceOfOneNumberStoreItOnce) {
    constexpr size_t kSaves = 12;
    const std::vector<std::string> tokens = {admin_, server_->Login(auth::kAdminName, testkit::kAdminPassword)};
    int n = 0;
    for (const Kind& k : Kinds()) {
        SCOPED_TRACE(k.what);
        const std::string number = "MANY" + std::to_string(++n) + "-0001";
        std::vector<HttpReply> replies(kSaves);
        std::latch ready(kSaves);
        std::vector<std::thread> tills;
        for (size_t i = 0; i < kSaves; ++i)
            tills.emplace_back([&, i] {
                const std::string written = i % 3 == 0 ? number : i % 3 == 1 ? " " + LowerAscii(number) + "\t" : number + " ";
                ready.arrive_and_wait();
                replies[i] = k.post(written, tokens[i % 2], 0);
            });
        for (auto& t : tills) t.join();
        EXPECT_EQ(std::count_if(replies.begin(), replies.end(), [](const HttpReply& r) { return r.status == 200; }), 1);
        for (const HttpReply& r : replies)
            if (r.status != 200) ExpectNumberTaken(r, k.what);
        EXPECT_EQ(Scalar("SELECT COUNT(*) FROM " + k.table + " WHERE LOWER(cCode) = '" + LowerAscii(number) + "'"), 1);
    }
}

// A document saved again under the number another of its kind holds is refused as a new one is, the number
// compared without the blanks and tabs around it and without regard to case; a number is kept trimmed.
TEST_P(BillNumbers, NoSaveTakesTheNumberOfAnotherDocumentOfItsKind) {
    int n = 0;
    for (const Kind& k : Kinds()) {
        SCOPED_TRACE(k.what);
        const std::string held = "HELD" + std::to_string(++n), own = "OWN" + std::to_string(n);
        ASSERT_EQ(k.post(held, admin_, 0).status, 200);
        for (const std::string& blanks : {" " + held, held + "\t", "\t " + held + " "})
            ExpectNumberTaken(k.post(blanks, admin_, 0), k.what + " new, '" + blanks + "'");
        const HttpReply mine = k.post(" " + own + "\t", admin_, 0);
        ASSERT_EQ(mine.status, 200) << mine.body;
        EXPECT_EQ(Stored(k.table, own), 1) << "kept trimmed";
        if (!k.savedAgain) continue;
        const int64_t id = std::stoll(mine.Value("id"));
        // a receipt is born audited, and changed once un-audited
        if (k.table == "recieve") {
            ASSERT_EQ(Call("DALURL_recieve_UnCheck", {{"id", std::to_string(id)}}).status, 200);
        }
        for (const std::string& taken : {held, " " + LowerAscii(held) + "\t"})
            ExpectNumberTaken(k.post(taken, admin_, id), k.what + " saved again, '" + taken + "'");
        EXPECT_EQ(Stored(k.table, held), 1);
        EXPECT_EQ(Stored(k.table, own), 1);
        const HttpReply renamed = k.post(own + "-2 ", admin_, id);
        ASSERT_EQ(renamed.status, 200) << renamed.body;
        EXPECT_EQ(Stored(k.table, own + "-2"), 1);
        EXPECT_EQ(Stored(k.table, own), 0);
    }
}

// Numbers that print alike are one number, on every kind, new or saved again: the blanks of any script around a
// number are trimmed as ASCII blanks are, and a number holding a character that prints nothing is refused with a
// message naming the number and the character, nothing stored.
TEST_P(BillNumbers, NumbersThatPrintAlikeAreOneNumber) {
    const struct {
        const char* what;
        std::string before, inside, after;
    } blanks[] = {
        {"no-break space after", "", "", "\u00A0"},
        {"ideographic space before", "\u3000", "", ""},
        {"em space and narrow no-break space around", "\u2003", "", "\u202F"},
        {"medium mathematical space, no-break space and a blank", "\u205F", "", "\u00A0 "},
    };
    const struct {
        const char* what;
        std::string silent, code;
    } silents[] = {
        {"zero-width space inside", "\u200B", "U+200B"},    {"byte-order mark", "\uFEFF", "U+FEFF"},
        {"soft hyphen", "\u00AD", "U+00AD"},                {"right-to-left mark", "\u200F", "U+200F"},
        {"word joiner", "\u2060", "U+2060"},                {"next line", "\u0085", "U+0085"},
        {"variation selector", "\uFE0F", "U+FE0F"},         {"tag beyond the first plane", "\U000E0041", "U+E0041"},
    };
    int n = 0;
    for (const Kind& k : Kinds()) {
        SCOPED_TRACE(k.what);
        const std::string held = "S5N-39489" + std::to_string(++n), own = "OWN5N-" + std::to_string(n);
        ASSERT_EQ(k.post(held, admin_, 0).status, 200);
        for (const auto& b : blanks) ExpectNumberTaken(k.post(b.before + held + b.after, admin_, 0), b.what);
        const HttpReply mine = k.post("\u3000" + own + "\u00A0", admin_, 0);
        ASSERT_EQ(mine.status, 200) << mine.body;
        EXPECT_EQ(Stored(k.table, own), 1) << "kept trimmed";
        const int64_t id = k.savedAgain ? std::stoll(mine.Value("id")) : 0;
        if (id && k.table == "recieve") {   // a receipt is born audited, and changed once un-audited
            ASSERT_EQ(Call("DALURL_recieve_UnCheck", {{"id", std::to_string(id)}}).status, 200);
        }
        for (const auto& s : silents) {
            const std::string number = s.what == std::string("byte-order mark") ? s.silent + "S5N-X" + std::to_string(n)
                                                                                : "S5N-" + s.silent + "X" + std::to_string(n);
            std::vector<int64_t> saves = {0};   // new, and saved again
            if (id) saves.push_back(id);
            for (const int64_t saved : saves) {
                const HttpReply r = k.post(number, admin_, saved);
                EXPECT_EQ(r.status, 422) << s.what << ": " << r.body;
                EXPECT_EQ(r.body, "单据号“" + number + "”含有不显示的字符（" + s.code + "），请删除后再试！") << s.what;
            }
            EXPECT_EQ(Scalar("SELECT COUNT(*) FROM " + k.table + " WHERE cCode LIKE '%S5N-%X" + std::to_string(n) + "'"), 0);
        }
        EXPECT_EQ(Stored(k.table, own), 1) << "the stored one kept its number";
    }
}

// Numbers stored with blanks around them before every save kept them trimmed are trimmed by the migration, so
// that a new document of one of those numbers is found and refused.
TEST_P(BillNumbers, NumbersStoredWithBlanksBeforeAreTrimmedAndFound) {
    Sql("INSERT INTO sell (cCode, dDate, iAuditing) VALUES (' RS-OLD\t', '2024-03-15', 0)");
    Sql("INSERT INTO pay (cCode, dDate, VendorID, iMoney, iFlag) VALUES ('FK-OLD  ', '2024-03-15', 4, 10, 0)");
    int version = 0;
    for (const auto& m : schema::AllMigrations())
        if (m.name.find("bill numbers kept without the blanks") != std::string::npos) version = m.version;
    ASSERT_GT(version, 0);
    Sql("DELETE FROM dumo_migrations WHERE version = " + std::to_string(version));
    server_->db().database().Migrate();
    EXPECT_EQ(Stored("sell", "RS-OLD"), 1);
    EXPECT_EQ(Stored("pay", "FK-OLD"), 1);
    ExpectNumberTaken(Call("DALURL_Sell_InsertOrUpdate", {}, {},
                           Bill("Sell", {{"cCode", Value("rs-old")}, {"StoreID", Value(1)}}, {{"A1", 7, {{1, 1}}, 10}})),
                      "a sale of a number stored with blanks");
}

// The till clerk re-saves its own unaudited sale under the number of its other sale: refused as well.
TEST_P(BillNumbers, AClerkSavesNoSaleUnderAnotherSalesNumber) {
    server_->AddOperator("店员", "clerk-pw", doctest::Rights({41, 42, 43, 45}), "营业员", "1");
    const std::string clerk = server_->Login("店员", "clerk-pw");
    ASSERT_FALSE(clerk.empty());
    const auto sale = [&](int64_t id, const std::string& number) {
        return Call("DALURL_Sell_InsertOrUpdate", {}, clerk,
                    Bill("Sell", {{"SellId", Value(id)}, {"cCode", Value(number)}, {"StoreID", Value(1)}},
                         {{"A1", 7, {{1, 1}}, 10}}));
    };
    ASSERT_EQ(sale(0, "RS-1").status, 200);
    const HttpReply second = sale(0, "RS-2");
    ASSERT_EQ(second.status, 200);
    const int64_t id = std::stoll(second.Value("id"));
    ExpectNumberTaken(sale(id, "RS-1"), "the clerk's second sale under the first's number");
    ExpectNumberTaken(sale(id, "rs-1 "), "in lower case with a blank");
    EXPECT_EQ(Stored("sell", "RS-1"), 1);
    EXPECT_EQ(Stored("sell", "RS-2"), 1);
}

// An opened bill saved again keeps its number: only a new one is refused.
TEST_P(BillNumbers, AStoredBillSavedAgainKeepsItsNumber) {
    for (const bills::BillKind& k : bills::BillKinds()) {
        SCOPED_TRACE(k.route);
        const int64_t id = Save(k.route, Bill(k.route, {{"cCode", Value("RE-0001")}}, {{"A1", 7, {{1, 2}}, 10}}));
        ASSERT_GT(id, 0);
        EXPECT_EQ(Save(k.route, Bill(k.route, {{k.key, Value(id)}, {"cCode", Value("RE-0001")}}, {{"B2", 0, {{3, 1}}, 5}})), id);
        EXPECT_EQ(Stored(k.header, "RE-0001"), 1);
    }
}

int64_t Counter(const HttpReply& r) {
    TDataSet ds;
    ds.SetData(r.Packet("ds0"));
    return ds.Active() && ds.RecordCount() ? std::stoll(ds.FieldByName("inknextkey").AsString()) : -1;
}

// Numbers stored without the counter (a restored backup whose counters started again, an import, another
// counter's bills) are passed over: the number handed out is one no stored document has.
TEST_P(BillNumbers, TheCounterPassesOverNumbersStoredAlready) {
    Sql("INSERT INTO sell (cCode, dDate, iAuditing) VALUES ('RS240315-0001', '2024-03-15', 0)");
    Sql("INSERT INTO sell (cCode, dDate, iAuditing) VALUES ('RS240315-0002', '2024-03-15', 0)");
    Sql("INSERT INTO recieve (cCode, dDate, IAuditing) VALUES ('RS240315-0004', '2024-03-15', 1)");
    Sql("INSERT INTO sell (cCode, dDate, iAuditing) VALUES ('RS240316-0001(导入)', '2024-03-16', 0)");
    struct Case { const char* prefix; const char* month; int64_t expected; };
    for (const Case& c : {Case{"RS", "240315-", 3}, Case{"RS", "240315-", 5}, Case{"RS", "240315-", 6},
                          Case{"RS", "240316-", 1}, Case{"XT", "240315-", 1}})
        EXPECT_EQ(Counter(Call("DALURL_NextKey_GetBillNo", {{"profix", c.prefix}, {"month", c.month}})), c.expected)
            << c.prefix << c.month;
}

// Counters taken many at once for documents made together pass over numbers stored already, as one at a time
// does, and leave the counter after the last one taken.
TEST_P(BillNumbers, ManyCountersTakenAtOncePassOverNumbersStoredAlready) {
    Sql("INSERT INTO sell (cCode, dDate, iAuditing) VALUES ('DB240315-0002', '2024-03-15', 0)");
    Sql("INSERT INTO recieve (cCode, dDate, IAuditing) VALUES ('db240315-0004', '2024-03-15', 1)");
    auto c = server_->db().Connect();
    db::Transaction tx(*c);
    EXPECT_EQ(documents::BillNumbers::NextMany(*c, "DB", "240315-", 4), (std::vector<int64_t>{1, 3, 5, 6}));
    EXPECT_EQ(documents::BillNumbers::Next(*c, "DB", "240315-"), 7);
    EXPECT_EQ(documents::BillNumbers::NextMany(*c, "DB", "240316-", 2), (std::vector<int64_t>{1, 2}));
    EXPECT_EQ(documents::BillNumbers::NextMany(*c, "DB", "240316-", 0), (std::vector<int64_t>{}));
    tx.Commit();
}

// Two services behind one address share a PostgreSQL database: a bill posted to both at once is stored once.
TEST_P(BillNumbers, TwoServicesOnOneDatabaseStoreANumberOnce) {
    if (GetParam() != testkit::TestDb::Kind::PostgreSQL) GTEST_SKIP() << "two services share a PostgreSQL database";
    testkit::SecondService other(server_->db().url());
    constexpr int kPairs = 10;
    for (int i = 0; i < kPairs; ++i) {
        const std::string number = "RS-TWO-" + std::to_string(i);
        const auto bill = Bill("Sell", {{"cCode", Value(number)}, {"StoreID", Value(1)}}, {{"A1", 7, {{1, 1}}, 10}});
        const std::string body = testkit::EncodeBody({}, bill);
        std::vector<HttpReply> replies(2);
        std::vector<std::thread> tills;
        for (size_t t = 0; t < replies.size(); ++t)
            tills.emplace_back([&, t] {
                replies[t] = server_->PostPath(svc::RoutePath("DALURL_Sell_InsertOrUpdate"), body, admin_,
                                               t ? other.port() : 0);
            });
        for (auto& t : tills) t.join();
        EXPECT_EQ(std::count_if(replies.begin(), replies.end(), [](const HttpReply& r) { return r.status == 200; }), 1)
            << replies[0].body << " / " << replies[1].body;
        EXPECT_EQ(Stored("sell", number), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, BillNumbers, ::testing::ValuesIn(testkit::Backends()),
                         [](const auto& info) { return testkit::BackendName(info.param); });

}  // namespace
