// Documents over the wire on every backend: save and reload, audit and un-audit with the stock (and points)
// they post, the state rules and rights that refuse stale or unauthorised writes, an audit that fails half
// way, and bill numbers taken by many clients at once.
#include <algorithm>
#include <set>
#include <thread>

#include "bills/BillKind.h"
#include "server/schema/Schema.h"
#include "test_documents_fixture.h"

namespace {

using doctest::Documents;
using doctest::Line;
using doctest::Rights;
using testkit::HttpReply;
using Fields = doctest::Fields;

TEST_P(Documents, SaveAndReloadKeepsHeaderLinesAndSizeRows) {
    // A new bill posted as audited is stored unaudited: only the audit route may post stock.
    const int64_t id = Save("Purchase", Bill("Purchase", {{"cCode", Value("CR240101-0001")}, {"StoreID", Value(1)},
                                                          {"iAuditing", Value(1)}, {"iNum", Value(5.0)}},
                                             {{"A1", 7, {{1, 2}, {2, 0}}, 10}, {"B2", 0, {{3, 3}}, 20}}, 5));
    ASSERT_GT(id, 0);
    const HttpReply r = Call("DALURL_Purchase_GetById", {{"id", std::to_string(id)}});
    ASSERT_EQ(r.status, 200);
    TDataSet h, d, s;
    h.SetData(r.Packet("ds0"));
    d.SetData(r.Packet("ds1"));
    s.SetData(r.Packet("ds2"));
    ASSERT_EQ(h.RecordCount(), 1);
    EXPECT_EQ(h.FieldByName("cCode").AsString(), "CR240101-0001");
    // The route stores a new bill unaudited even though the packet posted iAuditing 1; only the
    // audit route may post stock.
    EXPECT_EQ(h.FieldByName("iAuditing").AsInteger(), 0);
    EXPECT_EQ(h.FieldByName("PurchaseID").AsInteger(), id);
    ASSERT_EQ(d.RecordCount(), 2);
    d.First();
    EXPECT_EQ(d.FieldByName("itemno").AsInteger(), 1);   // renumbered from 5
    EXPECT_EQ(d.FieldByName("cInvName").AsString(), "衬衫");
    EXPECT_EQ(d.FieldByName("ColorName").AsString(), "红");
    d.Next();
    EXPECT_EQ(d.FieldByName("itemno").AsInteger(), 2);   // renumbered from 8
    EXPECT_EQ(d.FieldByName("cInvCode").AsString(), "B2");
    // A set makes the check independent of the order the size rows come back in. The zero-quantity
    // cell {2, 0} must still be stored as a row.
    std::set<std::tuple<int64_t, int64_t, double>> sizes;
    for (s.First(); !s.Eof(); s.Next()) {
        EXPECT_EQ(s.FieldByName("PurchaseID").AsInteger(), id);
        sizes.insert({s.FieldByName("itemno").AsInteger(), s.FieldByName("sizeid").AsInteger(), s.FieldByName("inum").AsFloat()});
    }
    // The size rows are keyed by the renumbered itemno: 1 and 2, not the posted 5 and 8. Each
    // keeps its own sizeid and quantity.
    EXPECT_EQ(sizes, (std::set<std::tuple<int64_t, int64_t, double>>{{1, 1, 2}, {1, 2, 0}, {2, 3, 3}}));

    // Size rows that name no posted line, or one cell twice, refuse the save and change nothing.
    for (const Value& item : {Value(99), Value(1)}) {
        // Reposted gives the packets for re-saving bill id with the new line C3, whose size rows
        // already hold (itemno 1, size 4).
        auto broken = Reposted("Purchase", "PurchaseID", id, {{"C3", 0, {{4, 9}}, 1}});
        TDataSet posted;
        posted.SetData(broken[2].second);
        // Appends one more size row for size 4 under the itemno being tried, with quantity 1.
        posted.AppendRecord({Value(0), item, Value(4), Value(1.0)});
        // Folds the appended record into the data, so that the re-serialised packet carries it as
        // a plain row.
        posted.MergeChangeLog();
        broken[2].second = posted.Data(false);
        ExpectRefused(Call("DALURL_Purchase_InsertOrUpdate", {}, {}, broken), 400);
    }
    // Still the three size rows of the first save: the refused saves rolled back.
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM purchaseds"), 3);

    // A second save replaces lines and size rows wholesale.
    ASSERT_EQ(Save("Purchase", Reposted("Purchase", "PurchaseID", id, {{"C3", 0, {{4, 9}}, 1}})), id);
    // One line with one size row of 9: the earlier two lines and three size rows are gone.
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM purchased"), 1);
    EXPECT_EQ(Scalar("SELECT SUM(inum) FROM purchaseds"), 9);
}

// A line is stored with its colour's name, whatever name the packet gives it: the reports and prints that read
// the lines' names show the colour the line books. A line without a colour keeps the posted name.
TEST_P(Documents, LinesStoreTheirColoursName) {
    Sql("INSERT INTO color (ColorId, Name, BarCode, IsClosed) VALUES (8, '白', '', 0)");
    for (const char* kind : {"CheckInv", "Purchase", "Adjust"}) {
        SCOPED_TRACE(kind);
        // Transfers name a store out and a store in instead of a single StoreID.
        const Fields header = std::string(kind) == "Adjust" ? Fields{{"StoreIDout", Value(1)}, {"StoreIDin", Value(2)}}
                                                            : Fields{{"StoreID", Value(1)}};
        // Three lines: colour 7, no colour (0) and colour 8, one piece of size 1 each.
        auto bill = Bill(kind, header, {{"A1", 7, {{1, 1}}}, {"B2", 0, {{1, 1}}}, {"C3", 8, {{1, 1}}}});
        TDataSet lines;
        lines.SetData(bill[1].second);
        for (lines.First(); !lines.Eof(); lines.Next()) {
            lines.Edit();
            lines.FieldByName("ColorName").SetAsString("白");   // the first colour's name, kept by mistake
            lines.Post();
        }
        lines.MergeChangeLog();
        bill[1].second = lines.Data(false);
        const int64_t id = Save(kind, bill);
        const bills::BillKind& k = bills::BillKindOf(kind);
        // Reads the lines table straight through the database, not through the route, so the check
        // sees exactly what was stored. Ordering by itemno matches the posted order.
        const db::ResultSet rs = server_->db().Connect()->Query(
            "SELECT cInvCode, ColorName FROM " + k.lines() + " WHERE " + k.key + " = @id ORDER BY itemno", {{"id", id}});
        ASSERT_EQ(rs.rows.size(), 3u);
        // Colour 7's name comes from the colour table and replaces the posted one.
        EXPECT_EQ(rs.rows[0][1].AsString(), "红");
        EXPECT_EQ(rs.rows[1][1].AsString(), "白");   // no colour: the posted name stays
        EXPECT_EQ(rs.rows[2][1].AsString(), "白");
    }
}

TEST_P(Documents, EmptyStructuresForANewBill) {
    for (const char* kind : {"Sell", "SellBack", "Purchase", "PurBack", "Adjust", "CheckInv", "CheckStore", "PurOrder",
                             "SellOrder", "CKCInit", "CusSell", "CusPurBack", "CusPurOrder"}) {
        // An id of -1 asks for the empty packets a new bill is filled into.
        const HttpReply r = Call(std::string("DALURL_") + kind + "_GetById", {{"id", "-1"}});
        ASSERT_EQ(r.status, 200) << kind << r.body;
        for (const char* ds : {"ds0", "ds1", "ds2"}) {
            TDataSet t;
            t.SetData(r.Packet(ds));
            EXPECT_TRUE(t.Active()) << kind << ds;
            EXPECT_EQ(t.RecordCount(), 0) << kind << ds;
            // The comparison of two booleans requires itemno to be missing from the header packet
            // ds0 and present in the lines (ds1) and size rows (ds2).
            EXPECT_NE(t.FindField("itemno") != nullptr, std::string(ds) == "ds0") << kind << ds;
        }
    }
}

struct Posting {
    const char* kind;
    const char* key;
    // Passed as @btype to usp_Stock_CalcBill. 0 skips the recomputation for kinds that have no
    // such code.
    int stockCode;
    Fields header;
    // An empty map means the audit moves no stock in any store.
    std::map<int, double> expected;   // store -> stock of A1/7/size 1 after the audit of 4 pieces
};

TEST_P(Documents, AuditPostsStockAndUnauditTakesItBack) {
    const std::vector<Posting> cases = {
        {"Purchase", "PurchaseID", 1, {{"StoreID", Value(1)}}, {{1, 4}}},
        {"PurBack", "PurBackID", 2, {{"StoreID", Value(1)}}, {{1, -4}}},
        {"Sell", "SellId", 3, {{"StoreID", Value(2)}}, {{2, -4}}},
        {"SellBack", "SellBackID", 4, {{"StoreID", Value(2)}}, {{2, 4}}},
        {"Adjust", "AdjustId", 5, {{"StoreIDout", Value(1)}, {"StoreIDin", Value(2)}}, {{1, -4}, {2, 4}}},
        {"CheckInv", "CheckInvId", 6, {{"StoreID", Value(1)}}, {{1, 4}}},
        {"CheckStore", "CheckStoreID", 0, {{"StoreID", Value(1)}}, {}},
        {"CusPurBack", "CusPurBackId", 0, {}, {}},
    };
    for (const Posting& p : cases) {
        SCOPED_TRACE(p.kind);
        // Clears on-hand stock so that each kind starts from zero and earlier cases cannot leak
        // into its figures.
        Sql("DELETE FROM OnHand");
        // Two lines of the same cell: the audit adds both.
        const int64_t id = Save(p.kind, Bill(p.kind, p.header, {{"A1", 7, {{1, 1}, {2, 0}}, 10}, {"A1", 7, {{1, 3}}, 30}}));
        auto stockOf = [&](int store) { return Stock(store, "A1", 7, 1); };
        // Saving alone posts nothing.
        EXPECT_EQ(stockOf(1) + stockOf(2), 0);
        const std::string sid = std::to_string(id);
        ASSERT_EQ(Call(std::string("DALURL_") + p.kind + "_Check", {{"id", sid}}).status, 200);
        EXPECT_EQ(Scalar(std::string("SELECT iAuditing FROM ") + p.kind + " WHERE " + p.key + " = " + sid), 1);
        // Stores missing from expected must stay at 0. This is how CheckStore and CusPurBack are
        // shown to move no stock.
        for (int store : {1, 2}) EXPECT_EQ(stockOf(store), p.expected.count(store) ? p.expected.at(store) : 0) << store;
        if (p.stockCode) {
            // The client's follow-up recomputation finds the figures the audit posted.
            const HttpReply calc = Call("DALURL_ServerScript_ExecuteSP", {{"cmdname", "usp_Stock_CalcBill;1"},
                                                                          {"@id", sid},
                                                                          {"@btype", std::to_string(p.stockCode)}});
            ASSERT_EQ(calc.status, 200) << calc.body;
            // The recomputation must not add the bill a second time.
            for (int store : {1, 2}) EXPECT_EQ(stockOf(store), p.expected.count(store) ? p.expected.at(store) : 0);
        }
        ASSERT_EQ(Call(std::string("DALURL_") + p.kind + "_UnCheck", {{"id", sid}}).status, 200);
        EXPECT_EQ(stockOf(1) + stockOf(2), 0);
        // Un-auditing must not leave rows holding a non-zero quantity anywhere, not only in the
        // cell under test.
        EXPECT_EQ(Scalar("SELECT COUNT(*) FROM OnHand WHERE INum <> 0"), 0);
        // The purchase delete un-audits whatever it deletes: un-auditing an unaudited bill changes nothing.
        EXPECT_EQ(Call(std::string("DALURL_") + p.kind + "_UnCheck", {{"id", sid}}).status, 200);
        EXPECT_EQ(stockOf(1) + stockOf(2), 0);
    }
}

TEST_P(Documents, RecomputationsAgreeWithPostedStock) {
    // Stock in: 10 of size 1 and 5 of size 2 into store 1. Stock out: 3 of A1 size 1 and 1 of B2
    // from store 1.
    const int64_t in = Save("Purchase", Bill("Purchase", {{"StoreID", Value(1)}}, {{"A1", 7, {{1, 10}, {2, 5}}, 0}}));
    const int64_t out = Save("Sell", Bill("Sell", {{"StoreID", Value(1)}}, {{"A1", 7, {{1, 3}}, 0}, {"B2", 0, {{1, 1}}, 0}}));
    ASSERT_EQ(Call("DALURL_Purchase_Check", {{"id", std::to_string(in)}}).status, 200);
    // The route name is also accepted in lower case.
    ASSERT_EQ(Call("DALURL_sell_Check", {{"id", std::to_string(out)}}).status, 200);
    // 10 in minus 3 out leaves 7.
    EXPECT_EQ(Stock(1, "A1", 7, 1), 7);
    EXPECT_EQ(Stock(1, "a1", 7, 2), 5);   // goods codes compare without case
    // Selling B2 with nothing on hand drives it to -1: the audit does not refuse negative stock.
    EXPECT_EQ(Stock(1, "B2", 0, 1), -1);

    // Overwrites every on-hand figure. The recomputation must then rebuild them from the audited
    // bills rather than adjust what is there.
    Sql("UPDATE OnHand SET INum = 999");
    // Runs twice: a second recomputation must give the same figures, not add on top of the first.
    for (int i = 0; i < 2; ++i) {
        const HttpReply r = Call("DALURL_ServerScript_ExecuteSP",
                                 {{"cmdname", "usp_Stock_EndDate;1"}, {"@EndDate", std::nullopt}, {"@BeginDate", std::nullopt},
                                  {"@StoreID", "0"}, {"@BrandID", "0"}, {"@InvCode", ""}, {"@InvCCode", ""},
                                  {"@InvName", ""}, {"@SeasonName", ""}, {"@StockType", "1"}});
        ASSERT_EQ(r.status, 200) << r.body;
        EXPECT_EQ(Stock(1, "A1", 7, 1), 7);
        EXPECT_EQ(Stock(1, "A1", 7, 2), 5);
        EXPECT_EQ(Stock(1, "B2", 0, 1), -1);
    }
    // Store 0 asks for all stores. ds0 holds one row per size (two here), and ds1 the total 7 + 5
    // = 12.
    const HttpReply sum = Call("DALURL_OnHand_GetSumLineStock", {{"cinvcode", "A1"}, {"colorid", "7"}, {"storeid", "0"}});
    TDataSet sizes, total;
    sizes.SetData(sum.Packet("ds0"));
    total.SetData(sum.Packet("ds1"));
    EXPECT_EQ(sizes.RecordCount(), 2);
    EXPECT_EQ(total.Fields(0).AsFloat(), 12);
}

TEST_P(Documents, AuditedBillRefusesStaleSaveDeleteAndSecondAudit) {
    const int64_t id = Save("Purchase", Bill("Purchase", {{"StoreID", Value(1)}}, {{"A1", 7, {{1, 4}}, 0}}));
    const std::string sid = std::to_string(id);
    // Built before the audit, so it is the kind of edit a client still holding the unaudited bill
    // would send.
    const auto stale = Reposted("Purchase", "PurchaseID", id, {{"A1", 7, {{1, 40}}, 0}});
    ASSERT_EQ(Call("DALURL_Purchase_Check", {{"id", sid}}).status, 200);

    ExpectRefused(Call("DALURL_Purchase_InsertOrUpdate", {}, {}, stale), 422);
    ExpectRefused(Call("DALURL_Purchase_DeleteById", {{"id", sid}}), 422);
    ExpectRefused(Call("DALURL_Purchase_Check", {{"id", sid}}), 422);
    // The refused save left the size rows at the audited 4, not 40, and the stock likewise.
    EXPECT_EQ(Scalar("SELECT SUM(inum) FROM purchaseds"), 4);
    EXPECT_EQ(Stock(1, "A1", 7, 1), 4);

    ASSERT_EQ(Call("DALURL_Purchase_UnCheck", {{"id", sid}}).status, 200);
    // Once the bill is unaudited, the same packet is accepted and keeps the bill's id.
    EXPECT_EQ(Save("Purchase", stale), id);
    ASSERT_EQ(Call("DALURL_Purchase_DeleteById", {{"id", sid}}).status, 200);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM purchase") + Scalar("SELECT COUNT(*) FROM purchased") +
                  Scalar("SELECT COUNT(*) FROM purchaseds"), 0);
    // Auditing an id that no longer exists is refused with the same status as a state conflict.
    ExpectRefused(Call("DALURL_Purchase_Check", {{"id", sid}}), 422);
}

TEST_P(Documents, DeletingAnOrderTakesItsAllocationAlong) {
    const int64_t order = Save("PurOrder", Bill("PurOrder", {}, {{"A1", 7, {{1, 5}}}}));
    const std::string sid = std::to_string(order);
    // Three allocation rows: kind 1 for this order, kind 1 for the id after it, and kind 2 for
    // this same id. Only the first matches both kind and id.
    Sql("INSERT INTO allotd (billtype, billid, cinvcode, colorid, storeid, sizeid, inum) VALUES (1, " + sid +
        ", 'A1', 7, 2, 1, 5), (1, " + std::to_string(order + 1) + ", 'A1', 7, 2, 1, 5), (2, " + sid + ", 'A1', 7, 2, 1, 5)");
    ASSERT_EQ(Call("DALURL_PurOrder_DeleteById", {{"id", sid}}).status, 200);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM purorder") + Scalar("SELECT COUNT(*) FROM purorderd"), 0);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM allotd"), 2);   // other orders' and other kinds' rows stay
}

TEST_P(Documents, ReceiptAuditFlagAndTheCustomersClosing) {
    // The receipt is inserted straight into the table, dated today and unaudited, so no save route
    // is involved.
    Sql("INSERT INTO recieve (RecieveID, cCode, dDate, IAuditing, IMoney) VALUES (5, 'SK1', '" +
        FormatDateTime(kDateTimeFormat, Today()) + "', 0, 100)");
    // Right 25 alone is not enough to audit a receipt.
    server_->AddOperator("clerk", "pw-12345", Rights({25}));
    ExpectRefused(Call("DALURL_recieve_Check", {{"id", "5"}}, server_->Login("clerk", "pw-12345")), 403);
    // The fixture's own session does hold the right.
    ASSERT_EQ(Call("DALURL_recieve_Check", {{"id", "5"}}).status, 200);
    EXPECT_EQ(Scalar("SELECT IAuditing FROM recieve"), 1);
    ASSERT_EQ(Call("DALURL_recieve_UnCheck", {{"id", "5"}}).status, 200);
    EXPECT_EQ(Scalar("SELECT IAuditing FROM recieve"), 0);
    // a customers' period closed on or after the receipt's date locks it
    Sql("INSERT INTO CusAccount (EndDate, cmonth, isclosed, cmemo) VALUES ('" + FormatDateTime(kDateTimeFormat, Today()) +
        "', '', 1, '')");
    ExpectRefused(Call("DALURL_recieve_Check", {{"id", "5"}}), 422);
    EXPECT_EQ(Scalar("SELECT IAuditing FROM recieve"), 0);
    // An unknown receipt id is refused too, not silently accepted.
    ExpectRefused(Call("DALURL_recieve_Check", {{"id", "6"}}), 422);
}

TEST_P(Documents, ClosedMonthAndFlagRules) {
    // The bill is saved with iFlag 3 while option 11 is still off. The first save of a new bill is
    // not locked by the flag.
    const int64_t id = Save("Adjust", Bill("Adjust", {{"StoreIDout", Value(1)}, {"StoreIDin", Value(2)}, {"iFlag", Value(3)}},
                                           {{"A1", 7, {{1, 1}}, 0}}));
    const std::string sid = std::to_string(id);
    const auto again = Reposted("Adjust", "AdjustId", id, {{"A1", 7, {{1, 2}}, 0}});
    // iFlag other than 0 locks the bill unless option 11 is on.
    ExpectRefused(Call("DALURL_Adjust_InsertOrUpdate", {}, {}, again), 422);
    ExpectRefused(Call("DALURL_Adjust_Check", {{"id", sid}}), 422);
    // Option 11 on lifts the flag's lock, and the same re-save now passes.
    Sql("UPDATE toption SET bValue = 1 WHERE OptionID = 11");
    EXPECT_EQ(Save("Adjust", again), id);

    // Closing the bill's month (its closing row, no stock) freezes it; new bills may not be dated in it either.
    Sql("INSERT INTO Stock (cMonth, StoreId, CInvCode, ColorId, SizeId, INum, cMemo) VALUES ('" +
        FormatDateTime(kMonthFormat, Today()) + "', 0, '', 0, 0, 0, '')");
    ExpectRefused(Call("DALURL_Adjust_InsertOrUpdate", {}, {}, again), 422);
    ExpectRefused(Call("DALURL_Adjust_Check", {{"id", sid}}), 422);
    ExpectRefused(Call("DALURL_Adjust_DeleteById", {{"id", sid}}), 422);
    // A new bill with no date fields falls in the closed month as well and is refused.
    ExpectRefused(Call("DALURL_Adjust_InsertOrUpdate", {}, {}, Bill("Adjust", {}, {})), 422);
    // None of the refused calls created or removed a bill.
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM adjust"), 1);

    // Dated more than three days ahead of the server.
    Sql("DELETE FROM Stock");
    // Today + 5 is more than three days ahead of the server's date.
    ExpectRefused(Call("DALURL_Adjust_InsertOrUpdate", {}, {},
                       Bill("Adjust", {{"dDate", Value::FromDateTime(Today() + 5)}}, {})), 422);
}

TEST_P(Documents, RightsOfAddEditAuditAndTheOption18Audit) {
    server_->AddOperator("clerk", "pw-12345", Rights({25}));
    // Operator other has rights 25 and 22. It can save purchases too, so that a bill saved by
    // someone else exists for the option 18 check.
    server_->AddOperator("other", "pw-12345", Rights({25, 22}));
    const std::string clerk = server_->Login("clerk", "pw-12345");
    const std::string other = server_->Login("other", "pw-12345");
    ASSERT_FALSE(clerk.empty());
    const auto bill = Bill("Purchase", {{"StoreID", Value(1)}}, {{"A1", 7, {{1, 2}}, 0}});
    // Right 25 does not cover saving a sale.
    ExpectRefused(Call("DALURL_Sell_InsertOrUpdate", {}, clerk, Bill("Sell", {}, {})), 403);
    // It does cover adding a new purchase, but not re-saving, deleting or auditing one.
    const int64_t id = Save("Purchase", bill, clerk);
    const std::string sid = std::to_string(id);
    // Re-posting the existing bill, even with no lines, counts as an edit and is refused.
    ExpectRefused(Call("DALURL_Purchase_InsertOrUpdate", {}, clerk, Reposted("Purchase", "PurchaseID", id, {})), 403);
    ExpectRefused(Call("DALURL_Purchase_DeleteById", {{"id", sid}}, clerk), 403);
    ExpectRefused(Call("DALURL_Purchase_Check", {{"id", sid}}, clerk), 403);

    // With option 18 the audit right is waived for the audit of one's own save, and only for that.
    Sql("UPDATE toption SET bValue = 1 WHERE OptionID = 18");
    const int64_t mine = Save("Purchase", bill, clerk);
    const int64_t theirs = Save("Purchase", bill, other);
    // The waiver follows who saved the bill: clerk may not audit the bill that other saved.
    ExpectRefused(Call("DALURL_Purchase_Check", {{"id", std::to_string(theirs)}}, clerk), 403);
    EXPECT_EQ(Call("DALURL_Purchase_Check", {{"id", std::to_string(mine)}}, clerk).status, 200);
    // The waiver covers auditing only; un-auditing still needs the right.
    ExpectRefused(Call("DALURL_Purchase_UnCheck", {{"id", std::to_string(mine)}}, clerk), 403);
    // Only clerk's own audited bill posted its 2 pieces.
    EXPECT_EQ(Stock(1, "A1", 7, 1), 2);
}

TEST_P(Documents, AClerkAuditsOnlyTransfersIntoItsOwnStore) {
    // This operator holds right 54 and is tied to store 2 by the last argument.
    server_->AddOperator("till", "pw-12345", Rights({54}), "营业员", "2");
    const std::string till = server_->Login("till", "pw-12345");
    // The out store is 3 - in, so transfer(1) moves goods from store 2 into store 1, and
    // transfer(2) from store 1 into store 2.
    auto transfer = [&](int in) {
        return std::to_string(Save("Adjust", Bill("Adjust", {{"StoreIDout", Value(3 - in)}, {"StoreIDin", Value(in)}},
                                                  {{"A1", 7, {{1, 1}}}})));
    };
    const std::string intoOther = transfer(1), intoOwn = transfer(2);
    ExpectRefused(Call("DALURL_Adjust_Check", {{"id", intoOther}}, till), 403);
    // The refused audit posted no stock rows at all.
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM OnHand"), 0);
    EXPECT_EQ(Call("DALURL_Adjust_Check", {{"id", intoOwn}}, till).status, 200);
    EXPECT_EQ(Stock(2, "A1", 7, 1), 1);
}

// A failure after the stock rows were written (here: the points ledger refuses) leaves nothing behind.
TEST_P(Documents, FailedAuditLeavesNothingPosted) {
    Sql("INSERT INTO vip (vipcardid, vipname, IsClose) VALUES ('V001', '张三', 0)");
    // The line carries amount 150 and card V001, so auditing the sale writes a points row to
    // vippile after the stock rows.
    const int64_t id = Save("Sell", Bill("Sell", {{"StoreID", Value(1)}}, {{"A1", 7, {{1, 2}}, 150, "V001"}}));
    const std::string sid = std::to_string(id);
    // Each backend needs its own trigger syntax. SQLite raises inside the trigger body; PostgreSQL
    // needs a plpgsql function for the trigger to call.
    if (GetParam() == testkit::TestDb::Kind::SQLite) {
        Sql("CREATE TRIGGER refuse_points BEFORE INSERT ON vippile BEGIN SELECT RAISE(ABORT, 'ledger closed'); END");
    } else {
        Sql("CREATE FUNCTION refuse_points() RETURNS trigger AS $$ BEGIN RAISE EXCEPTION 'ledger closed'; END $$ "
            "LANGUAGE plpgsql");
        Sql("CREATE TRIGGER refuse_points BEFORE INSERT ON vippile FOR EACH ROW EXECUTE FUNCTION refuse_points()");
    }
    const HttpReply r = Call("DALURL_sell_Check", {{"id", sid}});
    EXPECT_GE(r.status, 400);
    // A failed audit is reported as a refusal, the same way as the rule checks.
    EXPECT_TRUE(r.refusalHeader);
    // The stock rows already written and the audit flag were both rolled back with the points
    // insert.
    EXPECT_EQ(Scalar("SELECT iAuditing FROM sell"), 0);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM OnHand"), 0);

    // PostgreSQL's DROP TRIGGER needs the table name; SQLite's takes only the trigger name.
    Sql("DROP TRIGGER refuse_points" + std::string(GetParam() == testkit::TestDb::Kind::SQLite ? "" : " ON vippile"));
    ASSERT_EQ(Call("DALURL_sell_Check", {{"id", sid}}).status, 200);
    EXPECT_EQ(Stock(1, "A1", 7, 1), -2);
    // The points written equal the line's amount, 150.
    EXPECT_EQ(Scalar("SELECT SUM(pile) FROM vippile WHERE cardid = 'V001'"), 150);
    ASSERT_EQ(Call("DALURL_sell_UnCheck", {{"id", sid}}).status, 200);
    // Un-auditing removes the points row along with the stock.
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM vippile"), 0);
}

TEST_P(Documents, BillNumbersAreUniqueUnderConcurrency) {
    // A second login of the same user. Odd threads use it and even threads use admin_, so numbers
    // are drawn across sessions as well as threads.
    const std::string second = server_->Login(auth::kAdminName, testkit::kAdminPassword);
    constexpr int kThreads = 6, kEach = 25;
    std::vector<std::vector<int64_t>> got(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                const HttpReply r = Call("DALURL_NextKey_GetBillNo", {{"profix", "XS"}, {"month", "240315-"}},
                                         t % 2 ? second : admin_);
                TDataSet ds;
                ds.SetData(r.Packet("ds0"));
                // An empty or inactive reply records -1. That cannot match the expected run 1..n,
                // so a failed call shows up as a mismatch.
                got[t].push_back(ds.Active() && ds.RecordCount() ? std::stoll(ds.FieldByName("inknextkey").AsString()) : -1);
            }
        });
    for (auto& t : threads) t.join();
    std::vector<int64_t> all;
    for (const auto& g : got) all.insert(all.end(), g.begin(), g.end());
    std::sort(all.begin(), all.end());
    // With 6 threads of 25 calls each, the expected numbers are exactly 1 to 150.
    std::vector<int64_t> expected(kThreads * kEach);
    for (size_t i = 0; i < expected.size(); ++i) expected[i] = static_cast<int64_t>(i) + 1;
    EXPECT_EQ(all, expected);   // 1..n, none twice, none lost

    // Each prefix and date part counts on its own.
    const HttpReply other = Call("DALURL_NextKey_GetBillNo", {{"profix", "XS"}, {"month", "240316-"}});
    TDataSet ds;
    ds.SetData(other.Packet("ds0"));
    EXPECT_EQ(ds.FieldByName("inknextkey").AsString(), "1");
}

// Every kind of bill stores the quantity and amount of its lines in its header, whatever header totals the
// packet carried, on the first save, on a re-save with other lines and with no lines at all.
TEST_P(Documents, HeaderTotalsAreTheSumsOfTheStoredLines) {
    // The lines as the grid posts them: each line's quantity is the sum of its size cells.
    const auto post = [&](const bills::BillKind& k, Fields header, const std::vector<Line>& lines) {
        // Deliberately wrong header totals that the save must replace.
        header["iNum"] = Value(999.0);
        header["iMoney"] = Value(99999.0);
        auto bill = Bill(k.route, header, lines);
        TDataSet d;
        d.SetData(bill[1].second);
        d.First();
        // Walks the line records in posted order. Each line's iNum is set to the sum of its size
        // cells, as the grid does.
        for (const Line& l : lines) {
            double n = 0;
            for (const auto& [_, q] : l.sizes) n += q;
            d.Edit();
            d.FieldByName("iNum").SetAsFloat(n);
            d.Post();
            d.Next();
        }
        d.MergeChangeLog();
        bill[1].second = d.Data(false);
        return Save(k.route, bill);
    };
    // Reads a bill's stored header quantity and amount.
    const auto totals = [&](const bills::BillKind& k, int64_t id) {
        const std::string where = " FROM " + k.header + " WHERE " + k.key + " = " + std::to_string(id);
        return std::pair(Scalar("SELECT iNum" + where), Scalar("SELECT iMoney" + where));
    };
    for (const bills::BillKind& k : bills::BillKinds()) {
        SCOPED_TRACE(k.route);
        // Quantities 2 + 1 and -4 give -1. Amounts 30.5 and -12.25 give 18.25.
        const int64_t id = post(k, {}, {{"A1", 7, {{1, 2}, {2, 1}}, 30.5}, {"B2", 0, {{3, -4}}, -12.25}});
        ASSERT_GT(id, 0);
        EXPECT_EQ(totals(k, id), std::pair(-1.0, 18.25));
        // Posting with the key re-saves the same bill. The lines are replaced, so the totals are
        // C3's 5 and 50 only.
        ASSERT_EQ(post(k, {{k.key, Value(id)}}, {{"C3", 0, {{4, 5}}, 50}}), id);
        EXPECT_EQ(totals(k, id), std::pair(5.0, 50.0));
        ASSERT_EQ(post(k, {{k.key, Value(id)}}, {}), id);
        EXPECT_EQ(totals(k, id), std::pair(0.0, 0.0));
    }

    // A purchase return's cash amount follows its iCash flag, not the posted iCashMoney.
    const bills::BillKind& back = bills::BillKindOf("PurBack");
    // With iCash 0 the cash amount is the bill's amount, 80. With iCash 1 it is 0. The posted 7 is
    // ignored either way.
    for (const auto& [cash, expected] : {std::pair(0, 80.0), std::pair(1, 0.0)}) {
        const int64_t id = post(back, {{"iCash", Value(cash)}, {"iCashMoney", Value(7.0)}}, {{"A1", 0, {{1, 2}}, 80}});
        EXPECT_EQ(Scalar("SELECT iCashMoney FROM purback WHERE PurBackID = " + std::to_string(id)), expected) << cash;
    }
}

TEST_P(Documents, ALineWithSizeRowsHoldsTheirSum) {
    // The lines as posted: the packet's quantity and amount, and the prices the family's lines keep.
    struct Posted {
        // The line as built by Bill. num, when set, overwrites the packet's iNum; priced false
        // leaves the price fields unset.
        Line line;
        std::optional<double> num;
        bool priced = true;
    };
    const auto post = [&](const bills::BillKind& k, const std::vector<Posted>& lines) {
        std::vector<Line> plain;
        for (const Posted& p : lines) plain.push_back(p.line);
        auto bill = Bill(k.route, {}, plain);
        TDataSet d;
        d.SetData(bill[1].second);
        d.First();
        for (const Posted& p : lines) {
            d.Edit();
            if (p.num) d.FieldByName("iNum").SetAsFloat(*p.num);
            if (p.priced)
                for (const auto& [field, v] : {std::pair("iPrice", 10.0), std::pair("iSPrice", 8.0),
                                               std::pair("iCPrice", 6.0), std::pair("iDiscount", 0.5)})
                    if (TField* f = d.FindField(field)) f->SetAsFloat(v);
            d.Post();
            d.Next();
        }
        d.MergeChangeLog();
        bill[1].second = d.Data(false);
        return Save(k.route, bill);
    };
    const auto line = [&](const bills::BillKind& k, int64_t id, int item, const char* column) {
        return Scalar("SELECT " + std::string(column) + " FROM " + k.lines() + " WHERE " + k.key + " = " +
                      std::to_string(id) + " AND itemno = " + std::to_string(item));
    };
    // The amount of 5 at iPrice 10, iSPrice 8, iCPrice 6, iDiscount 0.5 by each family's rule: tag amount,
    // cost amount, and the amount the customer pays.
    struct Rule {
        std::vector<const char*> families;
        // For 5 pieces: sales 10 x 5 x 0.5 = 25, customer sales 8 x 5 = 40, the rest 10 x 5 = 50.
        // iBMoney is 10 x 5 = 50 and iCMoney 6 x 5 = 30 where those columns exist.
        double money, bmoney, cmoney;
    };
    const Rule rules[] = {
        {{"sell", "sellback", "sellorder"}, 25, 50, 30},
        {{"cussell"}, 40, 50, 30},
        {{"purchase", "purback", "adjust", "checkinv", "checkstore", "purorder", "ckcinit", "cuspurback", "cuspurorder"},
         50, 0, 0},
    };
    // Counts every family visited, so that the check after the loops can catch a bill kind missing
    // from the table.
    int families = 0;
    for (const Rule& rule : rules)
        for (const char* family : rule.families) {
            const bills::BillKind& k = *bills::FindBillKind(family);
            SCOPED_TRACE(k.route);
            ++families;
            const int64_t id = post(k, {
                {{"A1", 7, {{1, 2}, {2, 3}}, 1}, 99.0},                  // wrong quantity: worked out again
                {{"B2", 7, {}, 7}, 4.0},                                 // no size rows: kept as sent
                {{"C3", 7, {{1, 1}, {3, 1}}, 33.3}, 2.0},                // right quantity: the amount sent stays
                {{"A1", 0, {{4, 2}}, 12}, std::nullopt, false},          // no price: the quantity only
            });
            ASSERT_GT(id, 0);
            // Size cells 2 + 3 = 5 replace the posted 99, and the amount is worked out again from
            // the prices.
            EXPECT_EQ(line(k, id, 1, "iNum"), 5);
            EXPECT_DOUBLE_EQ(line(k, id, 1, "iMoney"), rule.money);
            // Only lines tables that have an iBMoney column are checked for iBMoney and iCMoney.
            if (schema::FindTable(k.lines())->Find("iBMoney")) {
                EXPECT_DOUBLE_EQ(line(k, id, 1, "iBMoney"), rule.bmoney);
                EXPECT_DOUBLE_EQ(line(k, id, 1, "iCMoney"), rule.cmoney);
            }
            EXPECT_EQ(std::pair(line(k, id, 2, "iNum"), line(k, id, 2, "iMoney")), std::pair(4.0, 7.0));
            EXPECT_EQ(std::pair(line(k, id, 3, "iNum"), line(k, id, 3, "iMoney")), std::pair(2.0, 33.3));
            // The unpriced line takes its quantity 2 from its size rows and keeps the posted
            // amount 12.
            EXPECT_EQ(std::pair(line(k, id, 4, "iNum"), line(k, id, 4, "iMoney")), std::pair(2.0, 12.0));
            // the header sums what the lines now hold
            const std::string where = " FROM " + k.header + " WHERE " + k.key + " = " + std::to_string(id);
            // 5 + 4 + 2 + 2 = 13.
            EXPECT_DOUBLE_EQ(Scalar("SELECT iNum" + where), 13);
            EXPECT_DOUBLE_EQ(Scalar("SELECT iMoney" + where), rule.money + 7 + 33.3 + 12);
        }
    // This only balances if every bill kind appears once in the rules.
    EXPECT_EQ(families, static_cast<int>(bills::BillKinds().size())) << "a family without its rule in the table";

    // The sale's rounding options apply to the amount worked out for 5.5: the sale price with option 15
    // (8 x 5.5), whole units toward zero with option 3 (10 x 5.5 x 0.5 = 27.5).
    const bills::BillKind& sale = bills::BillKindOf("Sell");
    for (const auto& [option, money] : {std::pair(15, 44.0), std::pair(3, 27.0)}) {
        Sql("UPDATE toption SET bValue = 1 WHERE OptionID = " + std::to_string(option));
        // Size cells 2 + 3.5 = 5.5.
        const int64_t id = post(sale, {{{"A1", 7, {{1, 2}, {2, 3.5}}, 1}, 99.0}});
        EXPECT_DOUBLE_EQ(line(sale, id, 1, "iMoney"), money) << option;
        // Switches the option off again, so each pass sees only its own option.
        Sql("UPDATE toption SET bValue = 0 WHERE OptionID = " + std::to_string(option));
    }
}

// Runs every test of the suite once per backend the test kit offers, naming each run after its
// backend.
INSTANTIATE_TEST_SUITE_P(Backends, Documents, ::testing::ValuesIn(testkit::Backends()),
                         [](const auto& info) { return testkit::BackendName(info.param); });

}  // namespace
