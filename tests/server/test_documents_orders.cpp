// The allocation of a purchase order and its export, on every backend, as the service decides them: the
// allocation right, the order's state and month, and the receiving store, whatever the client asks.
#include "test_documents_fixture.h"

#include "core/DateTime.h"
#include "core/Rights.h"

namespace {

using doctest::Documents;
using doctest::Rights;
using testkit::HttpReply;

class OrderAllocation : public Documents {
protected:
    void SetUp() override {
        Documents::SetUp();
        order_ = std::to_string(Save("PurOrder", Bill("PurOrder", {}, {{"A1", 7, {{1, 5}, {2, 4}}}})));
    }

    struct AllotLine {
        std::string code, cells;   // the cells as the allocation text
        int colour = 7;
    };
    // Lines saved in one call.
    HttpReply SaveLines(const std::vector<AllotLine>& lines, const std::string& token = {}) {
        TDataSet rows;
        rows.AddFieldDef("cinvcode", FieldType::String, 50);
        rows.AddFieldDef("colorid", FieldType::Integer);
        rows.AddFieldDef("cells", FieldType::Memo);
        rows.CreateDataSet();
        for (const AllotLine& l : lines) rows.AppendRecord({Value(l.code), Value(l.colour), Value(l.cells)});
        rows.MergeChangeLog();
        return Call("DALURL_Allot_Save", {{"billtype", "1"}, {"billid", order_}}, token, {{"ds0", rows.Data(false)}});
    }
    // Store 2 given 3 of size 1 and 1 of size 2 of the order's one line.
    HttpReply SaveAllotment(const std::string& token = {}) { return SaveLines({{"A1", "1,2|2:3,1"}}, token); }
    HttpReply Export(const std::string& token = {}, const std::string& store = "1") {
        return Call("DALURL_Allot_Export", {{"billid", order_}, {"storeid", store}}, token);
    }
    double Documents() { return Scalar("SELECT COUNT(*) FROM purchase") * 1000 + Scalar("SELECT COUNT(*) FROM adjust"); }
    // Every transfer line as "store: number code/colour x quantity: size=quantity ...", by store and number.
    std::string TransferLines() {
        std::string made;
        auto c = server_->db().Connect();
        for (const auto& l : c->Query("SELECT j.StoreIDin, d.itemno, d.cInvCode, d.ColorID, d.iNum, d.AdjustId FROM adjustd "
                                      "d JOIN adjust j ON j.AdjustId = d.AdjustId ORDER BY j.StoreIDin, d.itemno").rows) {
            made += l[0].AsString() + ": " + l[1].AsString() + " " + l[2].AsString() + "/" + l[3].AsString() + " x " +
                    l[4].AsString() + ":";
            for (const auto& z : c->Query("SELECT sizeid, inum FROM adjustds WHERE AdjustId = @a AND itemno = @i ORDER "
                                          "BY sizeid", {{"a", l[5]}, {"i", l[1]}}).rows)
                made += " " + z[0].AsString() + "=" + (z[1].IsNull() ? "null" : z[1].AsString());
            made += "\n";
        }
        return made;
    }
    // The transfer lines of an export that reads the allocation as its rows lie, as an order's million rows are,
    // rather than through their key.
    std::string ExportedAsTheRowsLie() {
        Sql("ANALYZE allotd");
        const HttpReply r = Export();
        EXPECT_EQ(r.status, 200) << r.body;
        return TransferLines();
    }

    std::string order_;
};

TEST_P(OrderAllocation, RefusedWithoutTheRightOrInAStateTheOrderCannotBeAllocated) {
    ASSERT_EQ(SaveAllotment().status, 200);
    server_->AddOperator("clerk", "pw-12345", Rights({rights::PurchaseOrder}));
    const std::string clerk = server_->Login("clerk", "pw-12345");
    ASSERT_FALSE(clerk.empty());
    const std::string closeMonth = "INSERT INTO Stock (cMonth, StoreId, CInvCode, ColorId, SizeId, INum, cMemo) VALUES ('" +
                                   FormatDateTime(kMonthFormat, Today()) + "', 0, '', 0, 0, 0, '')";
    struct Case {
        const char* what;
        std::vector<std::string> setup, undo;
        int saveStatus, exportStatus;
        bool clerk;
    };
    const Case cases[] = {
        {"without the allocation right", {}, {}, 403, 403, true},
        {"an audited order", {"UPDATE purorder SET iAuditing = 1"}, {"UPDATE purorder SET iAuditing = 0"}, 422, 422, false},
        // the allocation is kept, but nothing is received into a closed month
        {"today's month closed", {closeMonth}, {"DELETE FROM Stock"}, 200, 422, false},
        {"an exported order, processed orders editable",
         {"UPDATE purorder SET iFlag = 3", "UPDATE toption SET bValue = 1 WHERE OptionID = 11"},
         {"UPDATE purorder SET iFlag = 0", "UPDATE toption SET bValue = 0 WHERE OptionID = 11"}, 422, 422, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::string& sql : c.setup) Sql(sql);
        const std::string token = c.clerk ? clerk : std::string();
        if (c.saveStatus == 200) {
            EXPECT_EQ(SaveAllotment(token).status, 200);
        } else {
            ExpectRefused(SaveAllotment(token), c.saveStatus);
        }
        ExpectRefused(Export(token), c.exportStatus);
        if (c.clerk)
            ExpectRefused(Call("DALURL_Allot_Load", {{"billtype", "1"}, {"billid", order_}, {"cinvcode", "A1"}, {"colorid", "7"}}, clerk),
                          403);
        EXPECT_EQ(Documents(), 0);
        EXPECT_EQ(Scalar("SELECT SUM(inum) FROM allotd"), 4);
        for (const std::string& sql : c.undo) Sql(sql);
    }

    // A closed receiving store takes nothing; then the export runs once, and not again.
    Sql("UPDATE store SET IsClosed = 1 WHERE StoreId = 3");
    ExpectRefused(Export({}, "3"), 422);
    EXPECT_EQ(Documents(), 0);
    ASSERT_EQ(Export().status, 200);
    EXPECT_EQ(Documents(), 1001);
    EXPECT_EQ(Scalar("SELECT iFlag FROM purorder"), 3);
    Sql("UPDATE toption SET bValue = 1 WHERE OptionID = 11");
    ExpectRefused(Export(), 422);
    EXPECT_EQ(Documents(), 1001);
}

// An order of a month that has been closed is still allocated and exported: orders post nothing and do not hold
// a closing up, and its goods come in after. The receipt and transfers are dated today; the order itself stays
// as it was in its closed month, save the export's mark.
TEST_P(OrderAllocation, AnOrderOfAClosedMonthIsAllocatedAndExported) {
    const DateParts today = DecodeDate(Today());
    const TDateTime lastMonth = IncMonth(EncodeDate(today.year, today.month, 1), -1);
    const std::string order = std::to_string(
        Save("PurOrder", Bill("PurOrder", {{"dDate", Value::FromDateTime(lastMonth + 9)}}, {{"A1", 7, {{1, 2}}}})));
    order_ = order;
    ASSERT_EQ(Call("DALURL_ServerScript_ExecuteSP",
                   {{"cmdname", "usp_Stock2_CloseAcc;1"}, {"@EndDate", FormatDateTime("yyyy-mm-dd 23:59:59", lastMonth)}})
                  .status,
              200);
    ExpectRefused(Call("DALURL_PurOrder_InsertOrUpdate", {}, {},
                       Reposted("PurOrder", "PurOrderID", std::stoll(order), {{"A1", 7, {{1, 3}}}})),
                  422);
    ASSERT_EQ(SaveLines({{"A1", "1|2:2"}}).status, 200);   // size 1: 2 pieces to store 2
    ASSERT_EQ(Export().status, 200);
    EXPECT_EQ(Documents(), 1001);
    for (const char* table : {"purchase", "adjust"})
        EXPECT_EQ(DateOf(server_->db().Connect()->Query(std::string("SELECT dDate FROM ") + table).rows.at(0).at(0).AsDateTime()),
                  Today())
            << table;
    EXPECT_EQ(Scalar("SELECT iFlag FROM purorder WHERE PurOrderID = " + order), 3);
    EXPECT_EQ(Scalar("SELECT SUM(inum) FROM purorderds WHERE PurOrderID = " + order), 2);
}

// The receipt's totals are worked out from the lines and sizes it was given, not taken from the order's header.
TEST_P(OrderAllocation, ReceiptTotalsAreWorkedOutFromItsLines) {
    Sql("UPDATE purorderd SET iMoney = 90");
    Sql("UPDATE purorder SET iNum = 1, iMoney = 1");
    ASSERT_EQ(Export().status, 200);
    EXPECT_EQ(Scalar("SELECT iNum FROM purchase"), 9);
    EXPECT_EQ(Scalar("SELECT iMoney FROM purchase"), 90);
    EXPECT_EQ(Scalar("SELECT SUM(inum) FROM purchaseds"), 9);
}

// A goods code holding what the bulk write has to escape (backslash, tab, quote, comma, braces, the text of a
// null) is stored, read back and exported exactly as the order spells it; the quantities keep every digit.
TEST_P(OrderAllocation, EveryCharacterOfACodeAndEveryDigitOfAQuantityKept) {
    const std::string code = "Q\\1\t\"{x},\\N";
    server_->db().Connect()->Execute("INSERT INTO inventory (cInvCode, cInvName, iInvOPrice) VALUES (@c, '特殊', 10)",
                                     {{"c", code}});
    order_ = std::to_string(Save("PurOrder", Bill("PurOrder", {}, {{code, 7, {{1, 5}}}})));
    ASSERT_EQ(SaveLines({{code, "1|3:0.1;2:1.2345678901234567"}}).status, 200);

    const HttpReply loaded = Call("DALURL_Allot_Load", {{"billtype", "1"}, {"billid", order_}, {"cinvcode", code}, {"colorid", "7"}});
    ASSERT_EQ(loaded.status, 200) << loaded.body;
    TDataSet cells;
    cells.SetData(loaded.Packet("ds0"));
    ASSERT_EQ(cells.RecordCount(), 2);
    cells.First();
    EXPECT_EQ(cells.FieldByName("storeid").AsInteger(), 2);
    EXPECT_EQ(cells.FieldByName("inum").AsFloat(), 1.2345678901234567);
    cells.Next();
    EXPECT_EQ(cells.FieldByName("inum").AsFloat(), 0.1);
    const db::ResultSet stored = server_->db().Connect()->Query("SELECT DISTINCT cinvcode FROM allotd");
    ASSERT_EQ(stored.rows.size(), 1u);
    EXPECT_EQ(stored.rows[0][0].AsString(), code);

    ASSERT_EQ(Export().status, 200);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM adjust"), 2);
    const db::ResultSet lines = server_->db().Connect()->Query("SELECT DISTINCT cInvCode FROM adjustd");
    ASSERT_EQ(lines.rows.size(), 1u);
    EXPECT_EQ(lines.rows[0][0].AsString(), code);
}

// Saving a line again replaces its cells, whatever they were; a line not in the save keeps its own, and an
// empty allocation leaves the line nothing.
TEST_P(OrderAllocation, ASavedLineReplacesItsCellsAndLeavesTheOthers) {
    Sql("INSERT INTO purorderd (PurOrderID, itemno, cInvCode, ColorID, iNum, iPrice, iMoney) VALUES (" + order_ +
        ", 9, 'B2', 7, 1, 0, 0)");
    const auto save = [&](const std::vector<AllotLine>& lines) {
        const HttpReply r = SaveLines(lines);
        EXPECT_EQ(r.status, 200) << r.body;
    };
    const auto cells = [&](const char* code) {
        const db::ResultSet rs = server_->db().Connect()->Query(
            "SELECT storeid, sizeid, inum FROM allotd WHERE cinvcode = @c ORDER BY storeid, sizeid", {{"c", code}});
        std::string text;
        for (const auto& r : rs.rows) text += r[0].AsString() + "/" + r[1].AsString() + ":" + r[2].AsString() + " ";
        return text;
    };
    save({{"A1", "1,2|2:3,1"}, {"B2", "1|3:1"}});
    EXPECT_EQ(cells("A1"), "2/1:3 2/2:1 ");
    save({{"A1", "1,2|3:2,"}});
    EXPECT_EQ(cells("A1"), "3/1:2 ");
    EXPECT_EQ(cells("B2"), "3/1:1 ");
    save({{"B2", "|"}});
    EXPECT_EQ(cells("B2"), "");
    EXPECT_EQ(cells("A1"), "3/1:2 ");
}

// Each store given goods, the receiving one aside, gets one transfer: numbered in the stores' order with the
// kind's imported numbers (passing over one stored already), its lines numbered from 1 by goods code and colour,
// priced at the tag price, its size rows the store's cells (a 0 too) and its totals its lines' sums.
TEST_P(OrderAllocation, EachStoreGetsItsTransferOfItsCellsNumberedAndPriced) {
    Sql("INSERT INTO color (ColorId, Name, BarCode, IsClosed) VALUES (8, '蓝', '', 0)");
    Sql("INSERT INTO store (StoreId, StoreCode, cStoName, IsClosed) VALUES (4, 'S4', '店4', 0)");
    Sql("UPDATE inventory SET iInvOPrice = 10.5 WHERE cInvCode = 'A1'");
    Sql("UPDATE inventory SET iInvOPrice = 20 WHERE cInvCode = 'B2'");
    const std::string day = FormatDateTime("yymmdd-", Today());
    Sql("INSERT INTO adjust (cCode, dDate, StoreIDout, StoreIDin, iAuditing) VALUES ('DB" + day + "0002(导入)', '" +
        FormatDateTime("yyyy-mm-dd", Today()) + "', 2, 3, 0)");
    const double before = Scalar("SELECT MAX(AdjustId) FROM adjust");
    order_ = std::to_string(Save("PurOrder", Bill("PurOrder", {}, {{"B2", 7, {{2, 4}}}, {"A1", 8, {{1, 3}}},
                                                                    {"A1", 7, {{1, 6}, {2, 7}, {3, 4}}}})));
    TDataSet rows;
    rows.AddFieldDef("cinvcode", FieldType::String, 50);
    rows.AddFieldDef("colorid", FieldType::Integer);
    rows.AddFieldDef("cells", FieldType::Memo);
    rows.CreateDataSet();
    rows.AppendRecord({Value("A1"), Value(7), Value("1,2,3|2:1,2,;3:0,,4;1:5,5,")});
    rows.AppendRecord({Value("B2"), Value(7), Value("2|3:2.5;4:1")});
    rows.AppendRecord({Value("A1"), Value(8), Value("1|4:3")});
    rows.MergeChangeLog();
    ASSERT_EQ(Call("DALURL_Allot_Save", {{"billtype", "1"}, {"billid", order_}}, {}, {{"ds0", rows.Data(false)}}).status, 200);
    const HttpReply r = Export();
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(r.Value("Transfers"), "3");

    // Each transfer as text: number, stores, totals; each line: number, goods, colour, price, quantity, amount
    // and its size rows.
    auto c = server_->db().Connect();
    std::string made;
    for (const auto& h : c->Query("SELECT AdjustId, cCode, StoreIDout, StoreIDin, iNum, iMoney, iAuditing, CMemo FROM "
                                  "adjust WHERE AdjustId > @b ORDER BY AdjustId", {{"b", before}}).rows) {
        made += h[1].AsString() + " " + h[2].AsString() + ">" + h[3].AsString() + " " + h[4].AsString() + " " +
                h[5].AsString() + " " + h[6].AsString() + " " + h[7].AsString() + "\n";
        for (const auto& l : c->Query("SELECT itemno, cInvCode, ColorID, iPrice, iNum, iMoney FROM adjustd WHERE "
                                      "AdjustId = @a ORDER BY itemno", {{"a", h[0]}}).rows) {
            made += "  " + l[0].AsString() + " " + l[1].AsString() + "/" + l[2].AsString() + " " + l[3].AsString() +
                    " x " + l[4].AsString() + " = " + l[5].AsString() + ":";
            for (const auto& z : c->Query("SELECT sizeid, inum FROM adjustds WHERE AdjustId = @a AND itemno = @i ORDER "
                                          "BY sizeid", {{"a", h[0]}, {"i", l[0]}}).rows)
                made += " " + z[0].AsString() + "=" + z[1].AsString();
            made += "\n";
        }
    }
    const std::string db = "DB" + day;
    EXPECT_EQ(made, db + "0001(导入) 1>2 3 31.5 0 由订单导入\n"
                    "  1 A1/7 10.5 x 3 = 31.5: 1=1 2=2\n" +
                    db + "0003(导入) 1>3 6.5 92 0 由订单导入\n"
                    "  1 A1/7 10.5 x 4 = 42: 1=0 3=4\n"
                    "  2 B2/7 20 x 2.5 = 50: 2=2.5\n" +
                    db + "0004(导入) 1>4 4 51.5 0 由订单导入\n"
                    "  1 A1/8 10.5 x 3 = 31.5: 1=3\n"
                    "  2 B2/7 20 x 1 = 20: 2=1\n");
}

// A transfer's lines go by goods code in one order on every engine, whatever the database's collation: the codes'
// ASCII letters upper-cased ("_" after the letters, "b1" before "C2"), the colour after the code.
TEST_P(OrderAllocation, TransferLinesAreNumberedInOneOrderOnEveryEngine) {
    Sql("INSERT INTO color (ColorId, Name, BarCode, IsClosed) VALUES (8, '蓝', '', 0)");
    const std::vector<std::string> codes = {"b1", "C2", "a_", "Ab"};
    std::vector<doctest::Line> ordered;
    for (const std::string& code : codes) {
        server_->db().Connect()->Execute("INSERT INTO inventory (cInvCode, cInvName, iInvOPrice) VALUES (@c, '款', 10)",
                                         {{"c", code}});
        ordered.push_back({code, 7, {{1, 9}}});
    }
    ordered.push_back({"Ab", 8, {{1, 9}}});
    order_ = std::to_string(Save("PurOrder", Bill("PurOrder", {}, ordered)));
    std::vector<AllotLine> lines;
    for (const std::string& code : codes) lines.push_back({code, "1|2:1"});   // size 1: a piece to store 2
    lines.push_back({"Ab", "1|2:1", 8});
    ASSERT_EQ(SaveLines(lines).status, 200);
    const HttpReply r = Export();
    ASSERT_EQ(r.status, 200) << r.body;
    std::string numbered;
    for (const auto& row : server_->db().Connect()->Query("SELECT itemno, cInvCode, ColorID FROM adjustd ORDER BY itemno").rows)
        numbered += " " + row[0].AsString() + ":" + row[1].AsString() + "/" + row[2].AsString();
    EXPECT_EQ(numbered, " 1:Ab/7 2:Ab/8 3:a_/7 4:b1/7 5:C2/7");
}

// The transfers' size rows are the allocation's cells, each under its store's transfer and the line of its goods
// code and colour: every cell of every other store (a 0 too), none of the receiving store's, each quantity to its
// last digit, whatever the code holds (characters a bulk write escapes, Chinese, upper and lower case) and
// whichever goods a store was given.
TEST_P(OrderAllocation, TransferSizeRowsAreTheAllocationsCellsExactly) {
    Sql("INSERT INTO store (StoreId, StoreCode, cStoName, IsClosed) VALUES (4, 'S4', '店4', 0)");
    const std::vector<std::string> codes = {"a2", "B1", "Q\\1\t\"{x},\\N", "货号1"};
    for (const std::string& code : codes)
        server_->db().Connect()->Execute("INSERT INTO inventory (cInvCode, cInvName, iInvOPrice) VALUES (@c, '款', 10)",
                                         {{"c", code}});
    std::vector<doctest::Line> ordered;
    for (const std::string& code : codes) ordered.push_back({code, 7, {{1, 9}, {2, 9}, {3, 9}}});
    order_ = std::to_string(Save("PurOrder", Bill("PurOrder", {}, ordered)));
    ASSERT_EQ(SaveLines({{"a2", "1,2,3|1:4,4,4;2:0.1,,1234567.125;3:0,1e-7,"},
                         {"B1", "1,2|4:2,3;2:5,"},
                         {codes[2], "3|3:1.2345678901234567;4:6"},
                         {"货号1", "1,2,3|4:1,2,3"}})
                  .status,
              200);
    const HttpReply r = Export();
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(r.Value("Transfers"), "3");

    using Cell = std::tuple<int64_t, std::string, int64_t, int64_t, double>;   // store, code, colour, size, quantity
    const auto read = [&](const std::string& sql) {
        std::vector<Cell> cells;
        for (const auto& row : server_->db().Connect()->Query(sql).rows)
            cells.emplace_back(row[0].AsInteger(), row[1].AsString(), row[2].AsInteger(), row[3].AsInteger(), row[4].AsFloat());
        std::sort(cells.begin(), cells.end());
        return cells;
    };
    const std::vector<Cell> allotted = read("SELECT storeid, cinvcode, colorid, sizeid, inum FROM allotd WHERE storeid <> 1");
    EXPECT_EQ(allotted.size(), 12u);
    EXPECT_EQ(read("SELECT j.StoreIDin, d.cInvCode, d.ColorID, s.sizeid, s.inum FROM adjustds s JOIN adjustd d ON "
                   "d.AdjustId = s.AdjustId AND d.itemno = s.itemno JOIN adjust j ON j.AdjustId = s.AdjustId"),
              allotted);
    // Each transfer's lines numbered from 1 without a gap, one per goods code and colour it was given.
    std::string numbered;
    for (const auto& row : server_->db().Connect()->Query("SELECT j.StoreIDin, d.itemno FROM adjustd d JOIN adjust j ON "
                                                         "j.AdjustId = d.AdjustId ORDER BY 1, 2").rows)
        numbered += " " + row[0].AsString() + "/" + row[1].AsString();
    EXPECT_EQ(numbered, " 2/1 2/2 3/1 3/2 4/1 4/2 4/3");
}

// A transfer's lines are numbered by goods code and colour whatever order the allocation was saved in and its rows
// lie in (a line at a time, one saved again): each store's lines from 1, each with its own cells summed. A goods
// code the allocation spells otherwise than its order (as allocations stored before the codes took the order's
// spelling do) is exported as spelt, in its place among the codes.
TEST_P(OrderAllocation, TransferLinesNumberedByGoodsAndColourWhateverOrderTheyWereSavedIn) {
    Sql("INSERT INTO color (ColorId, Name, BarCode, IsClosed) VALUES (8, '蓝', '', 0)");
    Sql("INSERT INTO store (StoreId, StoreCode, cStoName, IsClosed) VALUES (4, 'S4', '店4', 0)");
    order_ = std::to_string(Save("PurOrder", Bill("PurOrder", {}, {{"B2", 7, {{2, 9}}}, {"A1", 8, {{1, 9}}},
                                                                    {"A1", 7, {{1, 9}, {2, 9}}}, {"C3", 7, {{1, 9}}}})));
    // A line at a time, one of them saved again.
    const AllotLine saves[] = {{"C3", "1|2:1;3:2;4:6"},
                               {"B2", "2|3:2;4:1"},
                               {"A1", "1|2:3;4:3", 8},
                               {"A1", "1,2|2:1,2;3:0,4"},
                               {"B2", "2|2:5;3:2"}};
    for (const AllotLine& line : saves) {
        const HttpReply r = SaveLines({line});
        ASSERT_EQ(r.status, 200) << line.code << " " << r.body;
    }
    Sql("UPDATE allotd SET cinvcode = 'c3' WHERE cinvcode = 'C3' AND storeid = 4");
    EXPECT_EQ(ExportedAsTheRowsLie(), "2: 1 A1/7 x 3: 1=1 2=2\n"
                                      "2: 2 A1/8 x 3: 1=3\n"
                                      "2: 3 B2/7 x 5: 2=5\n"
                                      "2: 4 C3/7 x 1: 1=1\n"
                                      "3: 1 A1/7 x 4: 1=0 2=4\n"
                                      "3: 2 B2/7 x 2: 2=2\n"
                                      "3: 3 C3/7 x 2: 1=2\n"
                                      "4: 1 A1/8 x 3: 1=3\n"
                                      "4: 2 c3/7 x 6: 1=6\n");
}

// A line is loaded whole, and saved again replaces its stored cells, however their goods code is spelt (an allocation
// stored before the codes took the order's spelling, in one spelling or two), on every engine, and leaves the other
// lines' alone: the export then hands out the new cells once.
TEST_P(OrderAllocation, ALineSavedAgainReplacesItsCellsWhateverTheirCodesSpelling) {
    order_ = std::to_string(Save("PurOrder", Bill("PurOrder", {}, {{"A1", 7, {{1, 9}, {2, 9}}}, {"B2", 7, {{1, 9}}}})));
    ASSERT_EQ(SaveLines({{"A1", "1,2|2:3,1;3:4,"}, {"B2", "1|2:5"}}).status, 200);
    Sql("UPDATE allotd SET cinvcode = 'a1' WHERE cinvcode = 'A1' AND storeid = 2");
    Sql("UPDATE allotd SET cinvcode = 'b2' WHERE cinvcode = 'B2'");
    const HttpReply loaded = Call("DALURL_Allot_Load", {{"billtype", "1"}, {"billid", order_}, {"cinvcode", "A1"}, {"colorid", "7"}});
    ASSERT_EQ(loaded.status, 200) << loaded.body;
    TDataSet cells;
    cells.SetData(loaded.Packet("ds0"));
    std::string shown;
    for (cells.First(); !cells.Eof(); cells.Next())
        shown += cells.FieldByName("storeid").AsString() + "/" + cells.FieldByName("sizeid").AsString() + ":" +
                 cells.FieldByName("inum").AsString() + " ";
    EXPECT_EQ(shown, "2/1:3 2/2:1 3/1:4 ");
    ASSERT_EQ(SaveLines({{"A1", "1|3:2"}}).status, 200);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM allotd WHERE cinvcode = 'A1' AND storeid = 3 AND sizeid = 1 AND inum = 2"), 1);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM allotd"), 2);
    EXPECT_EQ(ExportedAsTheRowsLie(), "2: 1 b2/7 x 5: 1=5\n"
                                      "3: 1 A1/7 x 2: 1=2\n");
}

// A line's cells are gathered into it in size order wherever they lie: a cell rewritten since the save (which
// moves its row to the end of the table on PostgreSQL), and cells of the same goods code spelt otherwise lying
// between them in the key (on SQLite, whose key ignores the case); a cell written without a quantity gives a
// size row without one, and its line the sum of the others.
TEST_P(OrderAllocation, ALinesCellsAreGatheredInSizeOrderWhereverTheyLie) {
    Sql("INSERT INTO store (StoreId, StoreCode, cStoName, IsClosed) VALUES (4, 'S4', '店4', 0)");
    order_ = std::to_string(Save("PurOrder", Bill("PurOrder", {}, {{"A1", 7, {{1, 9}, {2, 9}, {3, 9}}}, {"B2", 7, {{1, 9}}}})));
    ASSERT_EQ(SaveLines({{"A1", "1,3|2:1,3;3:5,6"}, {"B2", "1|2:4;4:8"}}).status, 200);
    Sql("UPDATE allotd SET inum = 7 WHERE cinvcode = 'A1' AND storeid = 2 AND sizeid = 1");
    Sql("INSERT INTO allotd (billtype, billid, cinvcode, colorid, storeid, sizeid, inum) VALUES (1, " + order_ +
        ", 'a1', 7, 2, 2, 2)");
    Sql("INSERT INTO allotd (billtype, billid, cinvcode, colorid, storeid, sizeid, inum) VALUES (1, " + order_ +
        ", 'A1', 7, 3, 2, NULL)");
    EXPECT_EQ(ExportedAsTheRowsLie(), "2: 1 A1/7 x 10: 1=7 3=3\n"
                                      "2: 2 a1/7 x 2: 2=2\n"
                                      "2: 3 B2/7 x 4: 1=4\n"
                                      "3: 1 A1/7 x 11: 1=5 2=null 3=6\n"
                                      "4: 1 B2/7 x 8: 1=8\n");
}

// A transfer line takes its goods' name and tag price (0 without one) and its colour's name as they are stored (none
// for a colour no longer there), its quantity and amount none when no cell of it has a quantity. A goods code the
// allocation names that no goods has any more is refused, the first in byte order, and nothing is made.
TEST_P(OrderAllocation, ATransferLineTakesItsGoodsAndColourAsStoredAndAnAllocatedCodeWithoutGoodsIsRefused) {
    Sql("INSERT INTO color (ColorId, Name, BarCode, IsClosed) VALUES (8, '蓝', '', 0)");
    Sql("UPDATE inventory SET iInvOPrice = 10.5 WHERE cInvCode = 'A1'");
    Sql("UPDATE inventory SET iInvOPrice = 20 WHERE cInvCode = 'C3'");
    order_ = std::to_string(Save("PurOrder", Bill("PurOrder", {}, {{"A1", 7, {{1, 9}, {2, 9}}}, {"B2", 8, {{1, 9}}},
                                                                    {"C3", 7, {{1, 9}}}})));
    ASSERT_EQ(SaveLines({{"A1", "1,2|2:3,1;3:2,"}, {"B2", "1|2:4", 8}, {"C3", "1|3:5"}}).status, 200);
    Sql("UPDATE allotd SET inum = NULL WHERE cinvcode = 'C3'");
    Sql("DELETE FROM color WHERE ColorId = 8");

    Sql("UPDATE inventory SET cInvCode = 'C3x' WHERE cInvCode = 'C3'");
    Sql("UPDATE inventory SET cInvCode = 'B2x' WHERE cInvCode = 'B2'");
    const HttpReply refused = Export();
    ExpectRefused(refused, 422);
    EXPECT_NE(refused.body.find("分配的款号不存在：B2"), std::string::npos) << refused.body;
    EXPECT_EQ(Documents(), 0);
    EXPECT_EQ(Scalar("SELECT iFlag FROM purorder WHERE PurOrderID = " + order_), 0);
    Sql("UPDATE inventory SET cInvCode = 'B2' WHERE cInvCode = 'B2x'");
    Sql("UPDATE inventory SET cInvCode = 'C3' WHERE cInvCode = 'C3x'");

    const HttpReply r = Export();
    ASSERT_EQ(r.status, 200) << r.body;
    std::string made;
    for (const auto& l : server_->db().Connect()->Query(
                          "SELECT j.StoreIDin, d.itemno, d.cInvCode, d.cInvName, d.ColorID, d.ColorName, d.iPrice, d.iNum, "
                          "d.iMoney FROM adjustd d JOIN adjust j ON j.AdjustId = d.AdjustId ORDER BY 1, 2").rows) {
        for (const Value& v : l) made += (v.IsNull() ? "null" : v.AsString()) + " ";
        made += "\n";
    }
    EXPECT_EQ(made, "2 1 A1 衬衫 7 红 10.5 4 42 \n"
                    "2 2 B2 长裤 8 null 0 4 0 \n"
                    "3 1 A1 衬衫 7 红 10.5 2 21 \n"
                    "3 2 C3 外套 7 红 20 null null \n");
}

// Lines of every length are stored and exported cell for cell: a line given to thirty stores in nine sizes and one
// of thirteen cells, each cell's quantity its own.
TEST_P(OrderAllocation, LinesOfHundredsOfCellsAreStoredAndExportedCellForCell) {
    auto c = server_->db().Connect();
    for (int store = 4; store <= 33; ++store)
        c->Execute("INSERT INTO store (StoreId, StoreCode, cStoName, IsClosed) VALUES (@i, @c, @n, 0)",
                   {{"i", store}, {"c", "S" + std::to_string(store)}, {"n", "店" + std::to_string(store)}});
    for (int size = 7; size <= 9; ++size)
        c->Execute("INSERT INTO SizeTable (SizeId, ItemNo, Name) VALUES (@i, @i, @n)", {{"i", size}, {"n", std::to_string(size)}});
    order_ = std::to_string(Save("PurOrder", Bill("PurOrder", {}, {{"A1", 7, {{1, 9}}}, {"B2", 7, {{1, 9}}}})));
    // Each cell's quantity tells its store and size: store + size / 100.
    const auto line = [](int fromStore, int toStore, int sizes) {
        std::string text;
        for (int size = 1; size <= sizes; ++size) text += (size > 1 ? "," : "") + std::to_string(size);
        text += "|";
        for (int store = fromStore; store <= toStore; ++store) {
            text += (store > fromStore ? ";" : "") + std::to_string(store) + ":";
            for (int size = 1; size <= sizes; ++size)
                text += (size > 1 ? "," : "") + std::to_string(store) + "." + (size < 10 ? "0" : "") + std::to_string(size);
        }
        return text;
    };
    ASSERT_EQ(SaveLines({{"A1", line(1, 33, 9)}, {"B2", line(1, 2, 6) + ";3:3.01"}}).status, 200);

    using Cell = std::tuple<int64_t, std::string, int64_t, double>;   // store, code, size, quantity
    const auto read = [&](const std::string& sql) {
        std::vector<Cell> cells;
        for (const auto& row : c->Query(sql).rows)
            cells.emplace_back(row[0].AsInteger(), row[1].AsString(), row[2].AsInteger(), row[3].AsFloat());
        std::sort(cells.begin(), cells.end());
        return cells;
    };
    std::vector<Cell> saved;
    for (int store = 1; store <= 33; ++store)
        for (int size = 1; size <= 9; ++size) saved.emplace_back(store, "A1", size, store + size / 100.0);
    for (int store = 1; store <= 3; ++store)
        for (int size = 1; size <= (store == 3 ? 1 : 6); ++size) saved.emplace_back(store, "B2", size, store + size / 100.0);
    std::sort(saved.begin(), saved.end());
    ASSERT_EQ(read("SELECT storeid, cinvcode, sizeid, inum FROM allotd"), saved);

    const HttpReply r = Export();
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(r.Value("Transfers"), "32");
    std::erase_if(saved, [](const Cell& cell) { return std::get<0>(cell) == 1; });
    EXPECT_EQ(read("SELECT j.StoreIDin, d.cInvCode, s.sizeid, s.inum FROM adjustds s JOIN adjustd d ON d.AdjustId = "
                   "s.AdjustId AND d.itemno = s.itemno JOIN adjust j ON j.AdjustId = s.AdjustId"),
              saved);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM adjustd"), 34);
}

INSTANTIATE_TEST_SUITE_P(Backends, OrderAllocation, ::testing::ValuesIn(testkit::Backends()),
                         [](const auto& info) { return testkit::BackendName(info.param); });

}  // namespace
