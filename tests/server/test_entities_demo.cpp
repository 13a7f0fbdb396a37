// The demo account: what it holds, that its users log in with the given password, and that seeding twice
// adds nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "FreshDatabase.h"
#include "core/Currency.h"
#include "core/DateTime.h"
#include "server/auth/Passwords.h"
#include "server/demo/Demo.h"
#include "server/demo/DemoHistory.h"
#include "server/documents/BillNumbers.h"
#include "server/documents/BillPoints.h"
#include "server/documents/StockPosting.h"

namespace {

class Demo : public ::testing::TestWithParam<std::string> {
protected:
    testdb::FreshDatabase fresh{GetParam()};
    int64_t Count(const std::string& table) {
        return fresh.Connect()->Query(std::string("SELECT COUNT(*) FROM ").append(table)).rows.at(0).at(0).AsInteger();
    }
};

TEST_P(Demo, SmallAccountHoldsEveryKindOfMasterDataOnce) {
    demo::Seed(fresh.database(), "small", "pw-1");
    struct { const char* table; int64_t rows; } expected[] = {
        {"operator", 2}, {"store", 3}, {"inventory", 20}, {"colorgroup", 40}, {"IBarcode", 120},
        {"SizeTable", 6}, {"BarcodeSize", 6}, {"Barcode", 1}, {"color", 9}, {"customer", 5}, {"vendor", 3},
        {"Area", 3}, {"brand", 3}, {"season", 4}, {"unit", 3}, {"vip", 200}, {"dumo_account", 1},
    };
    for (const auto& e : expected) EXPECT_EQ(Count(e.table), e.rows) << e.table;
    EXPECT_GT(Count("tblList"), 20);

    auto c = fresh.Connect();
    auto ops = c->Query("SELECT cUserName, cPassword, cType, cWhCode FROM operator ORDER BY OperatorID");
    ASSERT_EQ(ops.rows.size(), 2u);
    EXPECT_EQ(ops.rows[0][0].AsString(), "管理员");
    EXPECT_EQ(ops.rows[1][2].AsString(), "营业员");
    EXPECT_FALSE(ops.rows[1][3].AsString().empty());
    for (const auto& r : ops.rows) {
        EXPECT_NE(r[1].AsString(), "pw-1");
        EXPECT_TRUE(auth::VerifyPassword(r[1].AsString(), "pw-1"));
    }
    // every barcode names a goods, a colour of its group and a size
    EXPECT_EQ(c->Query("SELECT COUNT(*) FROM IBarcode b JOIN inventory i ON i.cInvCode = b.CInvCode "
                       "JOIN colorgroup g ON g.inventoryid = i.InventoryID AND g.colorid = b.ColorId "
                       "JOIN SizeTable s ON s.SizeId = b.SizeId").rows[0][0].AsInteger(), 120);
    // every member has an opening points row, and a stored balance equal to its ledger
    EXPECT_EQ(Count("vippile"), 200);
    EXPECT_GT(Count("vipmoney"), 0);
    EXPECT_EQ(c->Query("SELECT COUNT(*) FROM vip v WHERE ABS(v.imoney - COALESCE((SELECT SUM(m.imoney) FROM vipmoney m "
                       "WHERE m.vipmainid = v.vipid), 0)) > 0.001").rows[0][0].AsInteger(), 0);

    demo::Seed(fresh.database(), "small", "other");
    EXPECT_EQ(Count("inventory"), 20);
    EXPECT_EQ(Count("operator"), 2);
}

// The history's stores sell, send out, give back and count only what they hold: no cell of the stock on hand
// (or of any month-end snapshot) is below nothing, every shop holds goods and sold some, and the transfers
// filled the shops from the warehouse.
TEST_P(Demo, HistoryKeepsEveryStoreStockAboveNothing) {
    demo::Seed(fresh.database(), "small", "pw-1");
    const demo::HistoryCounts made = demo::SeedHistory(fresh.database(), "small");
    EXPECT_GT(made.sales, 100);
    auto c = fresh.Connect();
    EXPECT_EQ(c->Query("SELECT COUNT(*) FROM (SELECT StoreId FROM OnHand GROUP BY StoreId, CInvCode, ColorId, SizeId "
                       "HAVING SUM(INum) < 0) x").rows[0][0].AsInteger(), 0);
    EXPECT_EQ(c->Query("SELECT COUNT(*) FROM Stock WHERE INum < 0").rows[0][0].AsInteger(), 0);
    const auto shops = c->Query("SELECT s.StoreId, (SELECT SUM(o.INum) FROM OnHand o WHERE o.StoreId = s.StoreId), "
                                "(SELECT COUNT(*) FROM sell h WHERE h.StoreID = s.StoreId), (SELECT COUNT(*) FROM "
                                "adjust a WHERE a.StoreIDin = s.StoreId) FROM store s ORDER BY s.StoreId");
    ASSERT_EQ(shops.rows.size(), 3u);
    for (const auto& r : shops.rows) {
        EXPECT_GT(r[1].AsFloat(), 0) << "store " << r[0].AsInteger();
        EXPECT_GT(r[2].AsInteger(), 0) << "store " << r[0].AsInteger();
    }
    EXPECT_GT(shops.rows[1][3].AsInteger(), 0);
    EXPECT_GT(shops.rows[2][3].AsInteger(), 0);
}

// The counters go on after the numbers the history used: every number stored for a prefix and day lies at or
// below its counter, so the first bill a new user saves today is not given RS…-0001 again.
TEST_P(Demo, HistoryAdvancesTheCountersOfTheNumbersItUsed) {
    demo::Seed(fresh.database(), "small", "pw-1");
    demo::SeedHistory(fresh.database(), "small");
    auto c = fresh.Connect();
    std::map<std::pair<std::string, std::string>, int64_t> used;   // (prefix, date part) -> highest counter
    for (const char* table : {"sell", "sellback", "purchase", "purback", "adjust", "checkinv", "purorder", "sellorder",
                              "recieve", "pay", "Cash"})
        for (const auto& r : c->Query(std::string("SELECT cCode FROM ") + table).rows) {
            const std::string code = r[0].AsString();
            const size_t dash = code.find('-');
            ASSERT_NE(dash, std::string::npos) << code;
            auto& top = used[{code.substr(0, 2), code.substr(2, dash - 1)}];
            top = std::max<int64_t>(top, std::stoll(code.substr(dash + 1)));
        }
    ASSERT_GT(used.size(), 50u);
    for (const auto& [key, top] : used) {
        const db::ResultSet counter = c->Query("SELECT inknextkey FROM NextKey WHERE profix = @p AND month = @m",
                                               {{"p", key.first}, {"m", key.second}});
        ASSERT_EQ(counter.rows.size(), 1u) << key.first << key.second;
        EXPECT_GE(counter.rows[0][0].AsInteger(), top) << key.first << key.second;
    }
    db::Transaction tx(*c);
    const std::string today = FormatDateTime("yymmdd-", Today());
    EXPECT_FALSE(documents::BillNumbers::Stored(
        *c, "sell", documents::BillNumbers::Format("RS", today, documents::BillNumbers::Next(*c, "RS", today))));
}

// The history's documents are dated with their day, as the windows date a new one, so that a day's documents list
// by their numbers and a sale the shop makes next lists above today's; today's print times stand before the moment
// the demo was made, and today's sales are there.
TEST_P(Demo, HistoryIsDatedByTheDay) {
    demo::Seed(fresh.database(), "small", "pw-1");
    demo::SeedHistory(fresh.database(), "small");
    const TDateTime made = Now();
    auto c = fresh.Connect();
    for (const char* table : {"sell", "sellback", "purchase", "purback", "adjust", "checkinv", "purorder", "sellorder",
                              "recieve", "pay", "Cash"}) {
        const db::ResultSet dates = c->Query(std::string("SELECT dDate FROM ") + table);
        ASSERT_FALSE(dates.rows.empty()) << table;
        int timed = 0;
        for (const auto& row : dates.rows)
            if (row.at(0).IsNull() || DateOf(row[0].AsDateTime()) != row[0].AsDateTime()) ++timed;
        EXPECT_EQ(timed, 0) << table << ": dates with a time of day";
    }
    const db::ResultSet printed = c->Query("SELECT MAX(DPrintTime) FROM sell");
    EXPECT_LE(printed.rows.at(0).at(0).AsDateTime(), made);
    EXPECT_GT(c->Query("SELECT COUNT(*) FROM sell WHERE dDate = @d", {{"d", Value::FromDateTime(Today())}})
                  .rows.at(0).at(0).AsInteger(), 0);
}

// The demo's orders are as the order windows leave them, none audited (no window audits an order), those of last
// month too: a past order can still be allocated and received, as a shop's own could, and last month closes with
// its orders in it.
TEST_P(Demo, OrdersStayUnauditedAndTheirMonthCloses) {
    demo::Seed(fresh.database(), "small", "pw-1");
    demo::SeedHistory(fresh.database(), "small");
    auto c = fresh.Connect();
    const DateParts today = DecodeDate(Today());
    const TDateTime thisMonth = EncodeDate(today.year, today.month, 1);
    for (const char* table : {"purorder", "sellorder"}) {
        SCOPED_TRACE(table);
        EXPECT_EQ(c->Query(std::string("SELECT COUNT(*) FROM ") + table + " WHERE COALESCE(iAuditing, 0) <> 0")
                      .rows.at(0).at(0).AsInteger(), 0);
        EXPECT_GT(c->Query(std::string("SELECT COUNT(*) FROM ") + table + " WHERE dDate < @d",
                           {{"d", Value::FromDateTime(thisMonth)}})
                      .rows.at(0).at(0).AsInteger(), 0)
            << "last month holds orders";
    }
    db::Transaction tx(*c);
    EXPECT_NO_THROW(documents::StockPosting::CloseMonth(*c, thisMonth - 1));
}

// The history's sale lines are stored as the sale windows store them: 售价 the price the store's price type (the
// shops' type 1: the tag price) or the customer's price policy gives (2 to 5: the goods' price levels, which the
// demo goods have), the amount the tag price at the line's discount to the fen.
TEST_P(Demo, HistorySaleLinesKeepTheirSalePriceAsTheSaleWindowsDo) {
    demo::Seed(fresh.database(), "small", "pw-1");
    demo::SeedHistory(fresh.database(), "small");
    auto c = fresh.Connect();
    EXPECT_EQ(c->Query("SELECT COUNT(*) FROM inventory WHERE NOT (iPrice1 > iPrice2 AND iPrice2 > iPrice3 AND "
                       "iPrice3 > iPrice4 AND iPrice4 > 0 AND iPrice1 < iInvOPrice)").rows[0][0].AsInteger(), 0);
    struct Case { const char* what; const char* where; const char* salePrice; };
    const Case cases[] = {
        {"retail", "h.cCode LIKE 'RS%'", "d.iPrice"},
        {"wholesale, policy 3", "h.cCode LIKE 'XS%' AND cu.iPricePolicy = 3", "i.iPrice2"},
        {"wholesale, policy 2", "h.cCode LIKE 'XS%' AND cu.iPricePolicy = 2", "i.iPrice1"},
        {"wholesale, policy 5", "h.cCode LIKE 'XS%' AND cu.iPricePolicy = 5", "i.iPrice4"},
    };
    for (const Case& k : cases) {
        const std::string from = std::string(" FROM selld d JOIN sell h ON h.SellId = d.SellId JOIN customer cu ON "
                                             "cu.CustomerId = h.CustomerID JOIN inventory i ON i.cInvCode = d.cInvCode WHERE ") +
                                 k.where;
        EXPECT_GT(c->Query("SELECT COUNT(*)" + from).rows[0][0].AsInteger(), 0) << k.what;
        EXPECT_EQ(c->Query("SELECT COUNT(*)" + from + " AND (ABS(d.iSPrice - " + k.salePrice +
                           ") > 0.00001 OR ABS(d.iMoney - ROUND(CAST(d.iPrice * d.iNum * d.iDiscount AS NUMERIC), 2)) > 0.00001)")
                      .rows[0][0].AsInteger(),
                  0)
            << k.what;
    }
}

// What a new user looks at first adds up: each member's stored value is its ledger's sum and neither it nor the
// points go below nothing; every receipt paid from a card is a member's card with its ledger row, every points
// payment has its points row, every top-up its receipt; and the goods have the price of each customer's policy.
TEST_P(Demo, TheDemosLedgersAgreeWithEachOther) {
    demo::Seed(fresh.database(), "small", "pw-1");
    demo::SeedHistory(fresh.database(), "small");
    auto c = fresh.Connect();
    const auto count = [&](const std::string& sql) { return c->Query(sql).rows.at(0).at(0).AsInteger(); };
    struct Check { const char* what; const char* sql; };
    const Check none[] = {
        {"members whose stored value is not their ledger's",
         "SELECT COUNT(*) FROM vip v WHERE ABS(COALESCE(v.imoney, 0) - COALESCE((SELECT SUM(m.imoney) FROM vipmoney m "
         "WHERE m.vipmainid = v.vipid), 0)) > 0.005"},
        {"members below nothing", "SELECT COUNT(*) FROM vip v WHERE (SELECT COALESCE(SUM(m.imoney), 0) FROM vipmoney m "
                                  "WHERE m.vipmainid = v.vipid) < -0.005 OR (SELECT COALESCE(SUM(p.pile), 0) FROM "
                                  "vippile p WHERE p.vipmainid = v.vipid) < 0"},
        {"stored-value payments without their member's ledger row",
         "SELECT COUNT(*) FROM recieve r WHERE r.ICardMoney <> 0 AND NOT EXISTS (SELECT 1 FROM vipmoney m JOIN vip v ON "
         "v.vipid = m.vipmainid WHERE m.sourcetype = 3 AND m.sourceid = r.RecieveID AND v.vipcardid = r.CardId AND "
         "ABS(m.imoney + r.ICardMoney) < 0.005)"},
        {"points payments without their member's points row",
         "SELECT COUNT(*) FROM recieve r WHERE (r.IPile <> 0 OR r.IPileMoney <> 0) AND NOT EXISTS (SELECT 1 FROM vippile "
         "p JOIN vip v ON v.vipid = p.vipmainid WHERE p.sourcetype = 3 AND p.sourceid = r.RecieveID AND v.vipcardid = "
         "r.VipCardId AND ABS(p.pile + r.IPile) < 0.005 AND ABS(p.imoney + r.IPileMoney) < 0.005)"},
        {"receipts whose tenders are not their total",
         "SELECT COUNT(*) FROM recieve WHERE ABS(COALESCE(ICashMoney, 0) + COALESCE(IBankMoney, 0) + COALESCE(ICardMoney, "
         "0) + COALESCE(ITicketMoney, 0) + COALESCE(IPileMoney, 0) - IMoney) > 0.005"},
        {"top-ups without their receipt",
         "SELECT COUNT(*) FROM vipimprest i WHERE NOT EXISTS (SELECT 1 FROM recieve r WHERE r.paytypeid = 3 AND "
         "r.ireferid = i.vipimprestid AND r.vipmainid = i.vipmainid AND ABS(r.IMoney - i.realmoney) < 0.005)"},
        // Amounts as a shop's are, to the fen: none with a remainder a floating-point sum leaves (1.42e-14 for a
        // card spent down to nothing, 110.00000000000001 for a top-up of 100 with 10%).
        {"stored values with a remainder below the fen", "SELECT COUNT(*) FROM vip WHERE imoney <> ROUND(imoney, 2)"},
        {"stored-value movements with a remainder", "SELECT COUNT(*) FROM vipmoney WHERE imoney <> ROUND(imoney, 2)"},
        {"sales with a remainder", "SELECT COUNT(*) FROM sell WHERE iMoney <> ROUND(iMoney, 2)"},
        {"sale lines with a remainder",
         "SELECT COUNT(*) FROM selld WHERE iMoney <> ROUND(iMoney, 2) OR iBMoney <> ROUND(iBMoney, 2) OR iPrice <> "
         "ROUND(iPrice, 2)"},
        {"purchases with a remainder", "SELECT COUNT(*) FROM purchase WHERE iMoney <> ROUND(iMoney, 2)"},
        {"receipts with a remainder",
         "SELECT COUNT(*) FROM recieve WHERE IMoney <> ROUND(IMoney, 2) OR ICashMoney <> ROUND(ICashMoney, 2)"},
        // A retail sale is paid what it comes to, so the walk-in customer owes nothing.
        {"retail sales paid other than their amount",
         "SELECT COUNT(*) FROM sell s JOIN recieve r ON r.SID = s.SellId WHERE r.IMoney <> s.iMoney"},
        {"goods without the price of a customer's policy",
         "SELECT COUNT(*) FROM inventory i CROSS JOIN customer c WHERE c.iPricePolicy BETWEEN 2 AND 5 AND COALESCE(CASE "
         "c.iPricePolicy WHEN 2 THEN i.iPrice1 WHEN 3 THEN i.iPrice2 WHEN 4 THEN i.iPrice3 ELSE i.iPrice4 END, 0) <= 0"},
    };
    for (const Check& k : none) EXPECT_EQ(count(k.sql), 0) << k.what;
    // and the demo has each of them to show
    const Check some[] = {
        {"stored-value payments", "SELECT COUNT(*) FROM recieve WHERE ICardMoney > 0"},
        {"points payments", "SELECT COUNT(*) FROM recieve WHERE IPile > 0"},
        {"top-ups", "SELECT COUNT(*) FROM vipimprest"},
        {"customers of policy 2", "SELECT COUNT(*) FROM customer WHERE iPricePolicy = 2"},
    };
    for (const Check& k : some) EXPECT_GT(count(k.sql), 0) << k.what;
}

// A member's sale at the till carries the member's card, as a real shop's do: two in five of the demo's retail
// sales are a member's, each line with the card; their points are booked as the audit books them (so that a
// recompute of every bill finds nothing to change), each sale's the sum of its lines' amounts counted here apart;
// and a sale paid from a member's stored value or points is paid by the member who bought.
TEST_P(Demo, MemberSalesCarryTheirCardAndEarnTheirPoints) {
    demo::Seed(fresh.database(), "small", "pw-1");
    demo::SeedHistory(fresh.database(), "small");
    auto c = fresh.Connect();
    const auto count = [&](const std::string& sql) { return c->Query(sql).rows.at(0).at(0).AsInteger(); };
    const int64_t retail = count("SELECT COUNT(*) FROM sell WHERE cCode LIKE 'RS%'");
    const int64_t carded = count("SELECT COUNT(*) FROM sell h WHERE h.cCode LIKE 'RS%' AND EXISTS (SELECT 1 FROM selld d "
                                 "WHERE d.SellId = h.SellId AND d.VipCardId IS NOT NULL)");
    EXPECT_GT(carded, retail / 5) << carded << " of " << retail;
    EXPECT_LT(carded, retail * 3 / 5) << carded << " of " << retail;
    struct Check { const char* what; const char* sql; };
    const Check none[] = {
        {"carded lines of no member", "SELECT COUNT(*) FROM selld d WHERE d.VipCardId IS NOT NULL AND NOT EXISTS (SELECT 1 "
                                      "FROM vip v WHERE v.vipcardid = d.VipCardId)"},
        {"member sales whose lines name another card or none",
         "SELECT COUNT(*) FROM sell h JOIN selld d ON d.SellId = h.SellId WHERE h.vipcardid IS NOT NULL AND "
         "COALESCE(d.VipCardId, '') <> h.vipcardid"},
        {"card or points payments of a sale by somebody else",
         "SELECT COUNT(*) FROM recieve r JOIN sell h ON h.SellId = r.SID WHERE (r.ICardMoney > 0 AND r.CardId <> "
         "COALESCE(h.vipcardid, '')) OR (r.IPile > 0 AND r.VipCardId <> COALESCE(h.vipcardid, ''))"},
    };
    for (const Check& k : none) EXPECT_EQ(count(k.sql), 0) << k.what;

    // Each member sale's points, summed here from its lines, against its ledger row.
    std::map<int64_t, std::pair<std::string, Currency>> earned;
    for (const auto& r : c->Query("SELECT d.SellId, d.VipCardId, d.iMoney FROM selld d JOIN sell h ON h.SellId = d.SellId "
                                  "WHERE h.iAuditing = 1 AND d.VipCardId IS NOT NULL").rows) {
        auto& [card, money] = earned[r[0].AsInteger()];
        card = r[1].AsString();
        money += Currency::FromDouble(r[2].AsFloat()).RoundedToCents();
    }
    std::map<int64_t, std::pair<std::string, Currency>> booked;
    for (const auto& r : c->Query("SELECT sourceid, cardid, pile FROM vippile WHERE sourcetype = 1").rows)
        booked[r[0].AsInteger()] = {r[1].AsString(), Currency::FromDouble(r[2].AsFloat()).RoundedToCents()};
    EXPECT_EQ(booked, earned);

    const auto ledger = [&] {
        std::vector<std::string> rows;
        for (const auto& r : c->Query("SELECT vipmainid, cardid, sourcetype, sourceid, imoney, pile, summary FROM vippile "
                                      "ORDER BY sourcetype, sourceid, vipmainid").rows) {
            std::string line;
            for (const Value& v : r) line += (v.IsNull() ? std::string("-") : v.AsString()) + "|";
            rows.push_back(line);
        }
        return rows;
    };
    const std::vector<std::string> before = ledger();
    documents::BillPoints::RecalcAll(*c, "管理员");
    EXPECT_EQ(ledger(), before);
}

INSTANTIATE_TEST_SUITE_P(Backends, Demo, ::testing::ValuesIn(testdb::Backends()),
                         [](const auto& info) { return info.param; });

}  // namespace
