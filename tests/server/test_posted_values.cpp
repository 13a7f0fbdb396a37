// What a route stores is what its column holds, the same on both engines: every amount, price, discount and
// quantity is a finite number within one range (prices and discounts of a price list not below zero), every
// whole number fits its integer column, and every text fits its column's characters. Beyond, the call is
// refused with a 422 that names the column, and nothing of it is stored; within, the value is stored as sent.
#include <cmath>
#include <functional>
#include <limits>

#include "bills/BillKind.h"
#include "core/DateTime.h"
#include "core/TextUtil.h"
#include "server/schema/Schema.h"
#include "test_documents_fixture.h"

namespace {

using doctest::Documents;
using testkit::HttpReply;
using Packets = std::vector<std::pair<std::string, TDataPacket>>;
using testkit::TypedRows;

class PostedValues : public Documents {
protected:
    void SetUp() override {
        Documents::SetUp();
        AddParties();
        vip_ = static_cast<int64_t>(Scalar("SELECT vipid FROM vip"));
        order_ = Save("PurOrder", Bill("PurOrder", {{"cCode", Value("PO-1")}, {"VendorID", Value(4)}},
                                       {{"A1", 7, {{1, 2}}, 10}}));
    }

    // Every row of the tables a refused call might have written, as one text.
    std::string Stored() {
        std::string out;
        auto c = server_->db().Connect();
        std::vector<std::string> tables = {"pay", "Cash", "pricelist", "pricelistd", "recieve", "vipimprest", "vipmoney",
                                           "CusAccount", "cusaccountd", "inventory", "customer", "vippile", "allotd",
                                           "SimpleValue", "IBarcode", "color"};
        for (const bills::BillKind& k : bills::BillKinds())
            tables.insert(tables.end(), {k.header, k.lines(), k.sizes()});
        for (const std::string& t : tables)
            for (const auto& row : c->Query("SELECT * FROM " + t + " ORDER BY 1").rows) {
                out += t;
                for (const Value& v : row) out += "|" + (v.IsNull() ? std::string("-") : v.AsString());
                out += "\n";
            }
        return out;
    }

    HttpReply Post(const std::string& route, const Packets& packets, const std::vector<testkit::Row>& rows = {}) {
        return Call(route, rows, {}, packets);
    }

    // A bill of one line, its line amount (or price), size quantity and header fields as given.
    HttpReply PostBill(const std::string& kind, const char* lineColumn, double lineValue, double pieces) {
        const Value today = Value::FromDateTime(Today());
        return Post("DALURL_" + kind + "_InsertOrUpdate",
                    {{"ds0", TypedRows({{{"cCode", Value("B-" + kind)}, {"dDate", today}, {"StoreID", Value(1)}, {"VendorID", Value(4)}}})},
                     {"ds1", TypedRows({{{"itemno", Value(1)}, {"cInvCode", Value("A1")}, {"ColorID", Value(7)}, {lineColumn, Value(lineValue)}}})},
                     {"ds2", TypedRows({{{"itemno", Value(1)}, {"sizeid", Value(1)}, {"inum", Value(pieces)}}})}});
    }

    // The money routes, each with one value of one column in the rows it posts.
    struct Field {
        const char* what;
        const char* column;
        std::function<HttpReply(double)> post;
    };
    std::vector<Field> MoneyFields() {
        const Value today = Value::FromDateTime(Today());
        std::vector<Field> fields = {
            {"payment", "iMoney",
             [=, this](double v) {
                 return Post("DALURL_Pay_InsertOrUpdate",
                             {{"ds0", TypedRows({{{"PayID", Value(0)}, {"cCode", Value("FK-1")}, {"dDate", today}, {"VendorID", Value(4)},
                                             {"iMoney", Value(v)}, {"cBankName", Value("现金")}}})}});
             }},
            {"cash-book entry", "iMoney",
             [=, this](double v) {
                 return Post("DALURL_Cash_InsertOrUpdate",
                             {{"ds0", TypedRows({{{"CashID", Value(0)}, {"cCode", Value("XJ-1")}, {"dDate", today},
                                             {"cSummary", Value("零用")}, {"cOpType", Value("支出")}, {"iMoney", Value(v)},
                                             {"cBankName", Value("现金")}}})}});
             }},
            {"price-list price", "iprice", [this](double v) { return PostPriceList(1.0, v); }},
            {"price-list discount", "idiscount", [this](double v) { return PostPriceList(v, 100.0); }},
            {"customer receipt", "ICashMoney",
             [=, this](double v) {
                 return Post("DALURL_Recieve_InsertOrUpdate",
                             {{"ds0", TypedRows({{{"RecieveID", Value(0)}, {"cCode", Value("SK-1")}, {"dDate", today},
                                             {"RecieveType", Value("收款")}, {"CustomerID", Value(5)}, {"ICashMoney", Value(v)}}})}});
             }},
            {"stored-value top-up", "realmoney",
             [=, this](double v) {
                 return Post("DALURL_VipImprest_InsertOrUpdate",
                             {{"ds0", TypedRows({{{"vipimprestid", Value(0)}, {"cardid", Value("M001")}, {"realmoney", Value(v)},
                                             {"rebatemoney", Value(0.0)}}})},
                              {"ds1", TypedRows({{{"RecieveID", Value(0)}, {"cCode", Value("SK-2")}, {"dDate", today},
                                             {"ICashMoney", Value(50.0)}}})}});
             }},
            {"sale size quantity", "inum", [this](double v) { return PostBill("Sell", "iMoney", 10, v); }},
            {"purchase line price", "iPrice", [this](double v) { return PostBill("Purchase", "iPrice", v, 1); }},
            {"customer opening balance", "IEMoney",
             [=, this](double v) {
                 return Post("DALURL_CusAccount_InsertOrUpdate",
                             {{"ds0", TypedRows({{{"cusaccountid", Value(0)}, {"EndDate", today}, {"cmemo", Value("")}}})},
                              {"ds1", TypedRows({{{"CustomerId", Value(5)}, {"IEMoney", Value(v)}}})}});
             }},
            {"goods price", "iInvOPrice",
             [this](double v) {
                 return Post("DALURL_Inventory_InsertOrUpdate",
                             {{"ds0", TypedRows({{{"InventoryID", Value(0)}, {"cInvCode", Value("N1")}, {"iInvOPrice", Value(v)}}})}});
             }},
            {"points adjustment", "pile",
             [this](double v) {
                 return Post("DALURL_VipPile_InsertOrUpdate",
                             {{"ds0", TypedRows({{{"vippileid", Value(0)}, {"vipmainid", Value(vip_)}, {"sourcetype", Value(5)},
                                             {"pile", Value(v)}, {"summary", Value("积分调整")}}})}});
             }},
            {"allocated quantity", "inum",
             [this](double v) {
                 char cells[64];
                 std::snprintf(cells, sizeof cells, "1|2:%.17g", v);
                 return Post("DALURL_Allot_Save",
                             {{"ds0", TypedRows({{{"cinvcode", Value("A1")}, {"colorid", Value(7)}, {"cells", Value(cells)}}})}},
                             {{"billtype", "1"}, {"billid", std::to_string(order_)}});
             }},
        };
        // the line amount of every kind of bill
        for (const bills::BillKind& k : bills::BillKinds())
            fields.push_back({k.route.c_str(), "iMoney", [this, &k](double v) { return PostBill(k.route, "iMoney", v, 1); }});
        return fields;
    }

    HttpReply PostPriceList(double discount, double price) {
        return Post("DALURL_PriceList_InsertOrUpdate",
                    {{"ds0", TypedRows({{{"pricelistid", Value(0)}, {"ccode", Value("JG-1")}, {"title", Value("清单")}}})},
                     {"ds1", TypedRows({{{"cinvcode", Value("A1")}, {"idiscount", Value(discount)}, {"iprice", Value(price)}}})}});
    }

    void ExpectRefusedNaming(const HttpReply& r, const std::string& column, const std::string& what) {
        EXPECT_EQ(r.status, 422) << what << ": " << r.body;
        EXPECT_TRUE(r.refusalHeader) << what;
        EXPECT_NE(r.body.find(column), std::string::npos) << what << ": " << r.body;
    }

    int64_t vip_ = 0, order_ = 0;
};

TEST_P(PostedValues, EveryMoneyRouteTakesOneFiniteRange) {
    const std::string before = Stored();
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    for (const Field& f : MoneyFields())
        for (const double v : {nan, inf, -inf, 1e15, -1e12, schema::kMaxAmount + 0.01}) {
            // an allocation's cells are text, whose reading refuses what is no finite number as malformed
            if (!std::isfinite(v) && f.column == std::string("inum") && f.what == std::string("allocated quantity")) continue;
            const HttpReply r = f.post(v);
            ExpectRefusedNaming(r, f.column, std::string(f.what) + " " + FormatDouble(v));
        }
    EXPECT_EQ(Stored(), before);
    // The ends of the range are stored as sent, on both engines (a payment and a cash-book entry take no amount
    // below zero: the lower end is a customer's opening balance).
    for (const Field& f : {MoneyFields()[0], MoneyFields()[1]}) {
        const HttpReply r = f.post(schema::kMaxAmount);
        ASSERT_EQ(r.status, 200) << f.what << ": " << r.body;
        const std::string table = std::string(f.what) == "payment" ? "pay" : "Cash";
        const std::string key = table == "pay" ? "PayID" : "CashID";
        EXPECT_EQ(Scalar("SELECT iMoney FROM " + table + " WHERE " + key + " = " + r.Value("id")), schema::kMaxAmount)
            << f.what;
        Sql("DELETE FROM " + table);
    }
    const HttpReply r = Post("DALURL_CusAccount_InsertOrUpdate",
                             {{"ds0", TypedRows({{{"cusaccountid", Value(0)}, {"EndDate", Value::FromDateTime(Today() - 1)},
                                             {"cmemo", Value("")}}})},
                              {"ds1", TypedRows({{{"CustomerId", Value(5)}, {"IEMoney", Value(-schema::kMaxAmount)}}})}});
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(Scalar("SELECT IEMoney FROM cusaccountd"), -schema::kMaxAmount);
}

// A payment is money paid to the supplier and a cash-book entry money of its direction: the amount is what went,
// never below zero (an income of -500 took 500 out of the book as an entry named income; a payment of -500 raised
// what the shop owes). Refused with the reason, nothing stored; nought and the positive amounts are stored.
TEST_P(PostedValues, APaymentOrCashEntryTakesNoAmountBelowZero) {
    const Value today = Value::FromDateTime(Today());
    const auto cash = [&](const char* direction, double amount, const char* code) {
        return Post("DALURL_Cash_InsertOrUpdate",
                    {{"ds0", TypedRows({{{"CashID", Value(0)}, {"cCode", Value(code)}, {"dDate", today}, {"cSummary", Value("零用")},
                                    {"cOpType", Value(direction)}, {"iMoney", Value(amount)}, {"cBankName", Value("现金")}}})}});
    };
    const auto payment = [&](double amount, const char* code) {
        return Post("DALURL_Pay_InsertOrUpdate",
                    {{"ds0", TypedRows({{{"PayID", Value(0)}, {"cCode", Value(code)}, {"dDate", today}, {"VendorID", Value(4)},
                                    {"iMoney", Value(amount)}, {"cBankName", Value("现金")}}})}});
    };
    const struct {
        const char* what;
        std::function<HttpReply()> post;
        const char* reason;
    } refused[] = {
        {"income -500", [&] { return cash("收入", -500, "XJ-1"); }, "收入与支出由现金流向区分"},
        {"expense -0.01", [&] { return cash("支出", -0.01, "XJ-2"); }, "收入与支出由现金流向区分"},
        {"payment -500", [&] { return payment(-500, "FK-1"); }, "付款金额不能为负数"},
    };
    const std::string before = Stored();
    for (const auto& k : refused) ExpectRefusedNaming(k.post(), k.reason, k.what);
    EXPECT_EQ(Stored(), before);
    for (const double amount : {0.0, 500.0}) {
        const std::string n = FormatDouble(amount);
        ASSERT_EQ(cash("收入", amount, ("XJ-A" + n).c_str()).status, 200) << amount;
        ASSERT_EQ(cash("支出", amount, ("XJ-B" + n).c_str()).status, 200) << amount;
        ASSERT_EQ(payment(amount, ("FK-A" + n).c_str()).status, 200) << amount;
    }
    EXPECT_EQ(Scalar("SELECT SUM(iMoney) FROM Cash"), 1000);
    EXPECT_EQ(Scalar("SELECT SUM(iMoney) FROM pay"), 500);
    // a stored entry is not turned below zero by saving it again
    const int64_t id = static_cast<int64_t>(Scalar("SELECT PayID FROM pay WHERE iMoney = 500"));
    const HttpReply again = Post("DALURL_Pay_InsertOrUpdate",
                                 {{"ds0", TypedRows({{{"PayID", Value(id)}, {"cCode", Value("FK-A500")}, {"dDate", today},
                                                 {"VendorID", Value(4)}, {"iMoney", Value(-500.0)}, {"cBankName", Value("现金")}}})}});
    ExpectRefusedNaming(again, "付款金额不能为负数", "payment re-saved at -500");
    EXPECT_EQ(Scalar("SELECT iMoney FROM pay WHERE PayID = " + std::to_string(id)), 500);
}

// A price list's price and discount are not below zero (a line sold at a negative price pays the buyer).
TEST_P(PostedValues, APriceListTakesNoPriceOrDiscountBelowZero) {
    const std::string before = Stored();
    ExpectRefusedNaming(PostPriceList(1.0, -100), "iprice", "price -100");
    ExpectRefusedNaming(PostPriceList(-5, 100), "idiscount", "discount -5");
    ExpectRefusedNaming(PostPriceList(-0.01, 100), "idiscount", "discount -0.01");
    EXPECT_EQ(Stored(), before);
    const HttpReply free = PostPriceList(0, 0);
    ASSERT_EQ(free.status, 200) << free.body;
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM pricelistd WHERE idiscount = 0 AND iprice = 0"), 1);
}

// An integer column takes a whole number it holds, read exactly, on SQLite as on PostgreSQL (which cannot hold
// more): a fraction, a text with a point or an exponent, and a number past the column are refused naming the
// column and the value as posted; a whole number is stored as it is, whatever the field's type.
TEST_P(PostedValues, AWholeNumberFitsItsIntegerColumn) {
    const auto post = [&](const Value& v, const std::string& code) {
        return Post("DALURL_Inventory_InsertOrUpdate",
                    {{"ds0", TypedRows({{{"InventoryID", Value(0)}, {"cInvCode", Value(code)}, {"BrandId", v}}})}});
    };
    const struct {
        Value posted;
        const char* shown;
    } refused[] = {
        {Value(3e9), "3000000000"},          {Value(-3e9), "-3000000000"},       {Value(1e15), "1e+15"},
        {Value(1.5), "1.5"},                 {Value(2147483647.5), "2147483647.5"},
        {Value("99999999999"), "99999999999"}, {Value("1e3"), "1e3"},          {Value("12.0"), "12.0"},
        {Value("1.5"), "1.5"},               {Value("0x10"), "0x10"},           {Value("99999999999999999999"), "99999999999999999999"},
    };
    const std::string before = Stored();
    for (const auto& k : refused) {
        const HttpReply r = post(k.posted, "N2");
        ExpectRefusedNaming(r, "“BrandId”的值“" + std::string(k.shown) + "”", k.shown);
    }
    EXPECT_EQ(Stored(), before);
    const struct {
        Value posted;
        double stored;
    } taken[] = {
        {Value(12.0), 12}, {Value(" 42 "), 42}, {Value("+7"), 7}, {Value(int64_t{2147483647}), 2147483647},
        {Value("-2147483648"), -2147483648.0},
    };
    int n = 0;
    for (const auto& k : taken) {
        const std::string code = "W" + std::to_string(++n);
        const HttpReply r = post(k.posted, code);
        ASSERT_EQ(r.status, 200) << code << ": " << r.body;
        EXPECT_EQ(Scalar("SELECT BrandId FROM inventory WHERE cInvCode = '" + code + "'"), k.stored) << code;
    }
}

// A text longer than its column is refused on every route, a data set's field or a parameter alike; the
// longest text the column holds is stored whole.
TEST_P(PostedValues, EveryTextFitsItsColumn) {
    const Value today = Value::FromDateTime(Today());
    const std::string megabyte(1 << 20, 'x');
    const auto cash = [&](const std::string& summary) {
        return Post("DALURL_Cash_InsertOrUpdate",
                    {{"ds0", TypedRows({{{"CashID", Value(0)}, {"cCode", Value("XJ-9")}, {"dDate", today}, {"cSummary", Value(summary)},
                                    {"cOpType", Value("收入")}, {"iMoney", Value(1.0)}, {"cBankName", Value("现金")}}})}});
    };
    const auto payment = [&](const std::string& number) {
        return Post("DALURL_Pay_InsertOrUpdate",
                    {{"ds0", TypedRows({{{"PayID", Value(0)}, {"cCode", Value(number)}, {"dDate", today}, {"VendorID", Value(4)},
                                    {"iMoney", Value(1.0)}, {"cBankName", Value("现金")}}})}});
    };
    const auto setting = [&](const std::string& value) {
        return Call("DALURL_ServerScript_ExecuteSql", {{"cmdname", "simplevalue-update"}, {"@keyname", "k"}, {"@keyvalue", value}});
    };
    const struct {
        const char* what;
        const char* column;
        std::function<HttpReply()> post;
    } texts[] = {
        {"cash-book summary", "cSummary", [&] { return cash(megabyte); }},
        {"payment number", "cCode", [&] { return payment(megabyte); }},
        {"setting value", "KeyValue", [&] { return setting(megabyte); }},
        {"price-list title", "title",
         [&] {
             return Post("DALURL_PriceList_InsertOrUpdate",
                         {{"ds0", TypedRows({{{"pricelistid", Value(0)}, {"ccode", Value("JG-9")}, {"title", Value(megabyte)}}})}});
         }},
        {"receipt summary", "CSummary",
         [&] {
             return Post("DALURL_Recieve_InsertOrUpdate",
                         {{"ds0", TypedRows({{{"RecieveID", Value(0)}, {"dDate", today}, {"CustomerID", Value(5)},
                                         {"ICashMoney", Value(1.0)}, {"CSummary", Value(megabyte)}}})}});
         }},
        {"barcodes' goods code", "CInvCode",
         [&] {
             return Call("DALURL_IBarcode_SaveForCode", {{"cinvcode", megabyte}}, {},
                         {{"ds0", TypedRows({{{"CBarcode", Value("690001")}, {"ColorId", Value(7)}, {"SizeId", Value(1)}}})}});
         }},
        {"lost colour's name", "Name",
         [&] {
             return Call("DALURL_ServerScript_ExecuteSql", {{"cmdname", "color-insert"}, {"@colorid", "88"}, {"@name", megabyte}});
         }},
    };
    const std::string before = Stored();
    for (const auto& t : texts) ExpectRefusedNaming(t.post(), std::string("“") + t.column + "”太长", t.what);
    EXPECT_EQ(Stored(), before);
    // 100 characters of a column of 100, Chinese counted as characters, are stored whole.
    std::string hundred;
    for (int i = 0; i < 100; ++i) hundred += "账";
    ASSERT_EQ(cash(hundred).status, 200);
    EXPECT_EQ(server_->db().Connect()->Query("SELECT cSummary FROM Cash").rows.at(0).at(0).AsString(), hundred);
    ExpectRefusedNaming(cash(hundred + "x"), "“cSummary”太长", "101 characters");
    ASSERT_EQ(setting(std::string(255, 'v')).status, 200);
}

INSTANTIATE_TEST_SUITE_P(Backends, PostedValues, ::testing::ValuesIn(testkit::Backends()),
                         [](const auto& info) { return testkit::BackendName(info.param); });

}  // namespace
