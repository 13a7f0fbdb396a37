// Barcode scanning, members and sales figures against a real service.
#include <cmath>
#include <set>

#include "dal/BarcodeRule.h"
#include "dal/BarcodeSearch.h"
#include "dal/DalCheckStore.h"
#include "dal/DalGlobals.h"
#include "dal/DalOnHand.h"
#include "dal/DalSell.h"
#include "dal/DalVip.h"
#include "core/Errors.h"
#include "dal/SpCall.h"
#include "dal/DalWeb.h"
#include "server/auth/Passwords.h"
#include "test_dal_server.h"

using dale2e::S;

namespace sales_members_test {

// Ids of the rows that Data() seeds once for every test in this namespace; each field stays 0
// until the seed lambda fills it.
struct Seed {
    int red = 0, none = 0, small = 0, medium = 0, store = 0, store2 = 0, customer = 0, vip = 0, vip2 = 0;
};

// Runs an insert through the shared test service and returns the generated value of the column
// named by key, narrowed to int.
int Id(const std::string& sql, const db::Params& p, const std::string& key) { return static_cast<int>(S().Insert(sql, p, key)); }

// The function-local static seeds the rows on the first call only, and every later call returns
// the same ids. Tests may therefore run in any order, but they all share and can change the same
// rows, which is why tests that switch the rule mode set it back.
const Seed& Data() {
    static const Seed seed = [] {
        Seed d;
        auto color = [](const char* name, const char* code) {
            // A colour is found by its barcode part. The "-1" code is the colour that the
            // goods-only rule yields, as the B777 parse case expects.
            return Id("insert into color (Name, BarCode, IsClosed) values (@n, @b, 0)", {{"@n", name}, {"@b", code}}, "ColorId");
        };
        d.red = color("H12红", "01");
        d.none = color(".", "-1");
        auto size = [](int item, const char* name, const char* code) {
            // Each size gets a SizeTable row and a BarcodeSize row with its two-character code.
            // That lets a parse map the size part of a barcode back to this id.
            const int id = Id("insert into SizeTable (ItemNo, Name) values (@i, @n)", {{"@i", item}, {"@n", name}}, "SizeId");
            S().Exec("insert into BarcodeSize (SizeID, SizeBarcode) values (@s, @b)", {{"@s", id}, {"@b", code}});
            return id;
        };
        d.small = size(101, "H12S", "S1");
        d.medium = size(102, "H12M", "M2");
        // A12345 has the goods barcode 690001, which a scan's goods part may carry instead of the
        // code, and a cost of 50, which the stock summary multiplies. B777 has no goods barcode,
        // and its cost of 30 is the moving cost before anything is received.
        S().Exec("insert into inventory (cInvCode, cInvName, cInvBarcode, iInvOPrice, iInvCPrice, bClosed, cSeason) "
                 "values ('A12345', 'h12 goods', '690001', 199, 50, 0, '2026春')");
        S().Exec("insert into inventory (cInvCode, cInvName, iInvOPrice, iInvCPrice, bClosed) values ('B777', 'h12 b', 99, 30, 0)");
        // Goods at 1 (6), colour at 7 (2), size at 9 (2); a 13-character rule; one without colour and size.
        auto rule = [](const char* name, int len, int inv, int invLen, int hasColor, int cb, int cl, int hasSize, int sb, int sl) {
            // Positions are 1-based. A begin gives where a part starts and a length gives its
            // character count. A hasColor or hasSize of 0 turns that part off.
            S().Exec("insert into Barcode (cRuleName, IBarcodeLen, iInvBegin, iInvLen, isColor, iColorBegin, iColorLen, "
                     "isSize, iSizeBegin, iSizeLen) values (@n, @l, @ib, @il, @hc, @cb, @cl, @hs, @sb, @sl)",
                     {{"@n", name}, {"@l", len}, {"@ib", inv}, {"@il", invLen}, {"@hc", hasColor}, {"@cb", cb},
                      {"@cl", cl}, {"@hs", hasSize}, {"@sb", sb}, {"@sl", sl}});
        };
        // Ten characters: goods at 1–6, colour at 7–8 and size at 9–10, so "A1234501S1" reads as
        // A12345, 01 and S1.
        rule("H12十位", 10, 1, 6, 1, 7, 2, 1, 9, 2);
        // Thirteen characters with a three-character lead, so the goods start at 4, the colour at
        // 10 and the size at 12.
        rule("H12十三位", 13, 4, 6, 1, 10, 2, 1, 12, 2);
        // Goods only. The parse test expects the colour to become the "-1" colour and the size to
        // be left as the caller passed it.
        rule("H12只货号", 6, 1, 6, 0, 0, 0, 0, 0, 0);
        // A thirteen-digit goods barcode bound to A12345 in red, medium size, which the mode "2"
        // scan looks up whole.
        S().Exec("insert into IBarcode (CBarcode, CInvCode, ColorId, SizeId) values ('6901234567890', 'A12345', @c, @s)",
                 {{"@c", d.red}, {"@s", d.medium}});
        // Deleting and then inserting leaves exactly one 'Rule' row, so every SetRule update hits
        // it. Mode '0' is the rules mode the scan tests start from.
        S().Exec("delete from SimpleValue where KeyName = 'Rule'");
        S().Exec("insert into SimpleValue (KeyName, KeyValue) values ('Rule', '0')");
        d.store = Id("insert into store (StoreCode, cStoName, IsClosed) values ('H12A', 'H12店', 0)", {}, "StoreId");
        d.store2 = Id("insert into store (StoreCode, cStoName, IsClosed) values ('H12B', 'H12二店', 0)", {}, "StoreId");
        // This customer has a return rate of 0.3. The sales test creates its own customer with a
        // rate of 0.25.
        d.customer = Id("insert into customer (cCusCode, cCusShortName, cCusName, ICanBackRate, IsClosed) "
                        "values ('H12C', 'H12客户', 'H12客户', 0.3, 0)", {}, "CustomerId");
        // The member with a 0.9 discount at the first store, a card type and a group. The test
        // expects its birthday inside the year-end window.
        d.vip = Id("insert into vip (vipcardid, vipname, iDiscount, StoreId, dBirthDay, cCardType, GroupType) "
                   "values ('V12001', '张三', 0.9, @s, @b, '积分卡', 'H12组')",
                   {{"@s", d.store}, {"@b", Value::FromDateTime(EncodeDate(1990, 12, 30))}}, "vipid");
        // The second member, at the second store, whose card type SelectCardTypes must list. Its
        // birthday falls just after the year turns.
        d.vip2 = Id("insert into vip (vipcardid, vipname, iDiscount, StoreId, dBirthDay, cCardType) "
                    "values ('V12002', '李四', 1, @s, @b, '金卡')",
                    {{"@s", d.store2}, {"@b", Value::FromDateTime(EncodeDate(1985, 1, 2))}}, "vipid");
        // The third member has no card type and a mid-year birthday. Its id is not kept, and the
        // birthday test finds it only by card id.
        Id("insert into vip (vipcardid, vipname, iDiscount, StoreId, dBirthDay) values ('V12003', '王五', 1, @s, @b)",
           {{"@s", d.store}, {"@b", Value::FromDateTime(EncodeDate(1980, 6, 1))}}, "vipid");
        CreateGlobals("", 0);
        return d;
    }();
    return seed;
}

// A sale or return with one line and its size rows; audited or not.
int Bill(const char* header, const char* key, const std::string& date, int store, int customer, const char* card,
         const char* code, int color, const std::vector<std::pair<int, double>>& sizes, double money, int audited,
         int season = 0) {
    // The header quantity is the sum of the size rows. For example, {{small,3},{medium,2}} gives
    // an iNum of 5, so the header, the line and the size rows agree.
    double num = 0;
    for (const auto& s : sizes) num += s.second;
    // header names the bill table and key its id column. The detail and size tables are that name
    // plus "d" and "ds", so sell, selld and sellds.
    const std::string h(header), k(key);
    // audited goes to iAuditing, and these tests expect only bills with 1 to count toward points,
    // balances, analyses and stock. season fills SellSeasonId, which GetCanBackMoney filters on.
    const int id = Id("insert into " + h + " (cCode, dDate, StoreID, CustomerID, iAuditing, iNum, iMoney, SellSeasonId, iFlag) "
                      "values ('H12', @d, @s, @c, @a, @n, @m, @season, 0)",
                      {{"@d", Value::FromDateTime(StrToDateTime(date))}, {"@s", store}, {"@c", customer}, {"@a", audited},
                       {"@n", num}, {"@m", money}, {"@season", season}}, k);
    // One detail line, item 1, with both iMoney and iBMoney set to money and the member card on
    // the line. An empty card means the bill has no member.
    S().Exec("insert into " + h + "d (" + k + ", itemno, cInvCode, ColorID, iNum, iMoney, iBMoney, VipCardId, IsNotPile) "
             "values (@id, 1, @code, @color, @n, @m, @m, @card, 0)",
             {{"@id", id}, {"@code", code}, {"@color", color}, {"@n", num}, {"@m", money}, {"@card", card}});
    // Each size row points at item 1 of the same bill.
    for (const auto& [size, n] : sizes)
        S().Exec("insert into " + h + "ds (" + k + ", itemno, sizeid, inum) values (@id, 1, @s, @n)",
                 {{"@id", id}, {"@s", size}, {"@n", n}});
    return id;
}

// LoadData re-reads the cached simple values after the update, so the next scan uses the new mode.
void SetRule(const char* mode) { S().Exec("update SimpleValue set KeyValue = @v where KeyName = 'Rule'", {{"@v", mode}}); DalSimpleValue->LoadData(); }

// Builds an empty scan matrix with goods, colour id, colour name and discount, plus one Float
// column per seeded size. Each size column is named "S_" plus the size id, and that is where
// scanned quantities are added.
TDataSet& Matrix(TDataSet& detail) {
    const Seed& d = Data();
    detail.AddFieldDef("cinvcode", FieldType::String, 50);
    detail.AddFieldDef("ColorID", FieldType::Integer);
    detail.AddFieldDef("ColorName", FieldType::String, 50);
    detail.AddFieldDef("idiscount", FieldType::Float);
    detail.AddFieldDef("S_" + std::to_string(d.small), FieldType::Float);
    detail.AddFieldDef("S_" + std::to_string(d.medium), FieldType::Float);
    detail.CreateDataSet();
    return detail;
}


// Begin is 1-based. A begin past the end gives an empty part, and a short tail gives what is left
// ("M" for 9,2). Begin 0 reads like begin 1, and a length of 0 gives nothing.
TEST(BarcodeScan, PartsAreCutOutByPosition) {
    const struct { const char* barcode; int begin, len; const char* part; } cases[] = {
        {"A1234501M", 1, 6, "A12345"}, {"A1234501M", 7, 2, "01"}, {"A1234501M", 9, 2, "M"},
        {"A1234501M", 10, 2, ""}, {"A1234501M", 0, 2, "A1"}, {"A1234501M", 3, 0, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(BarcodePart(c.barcode, c.begin, c.len), c.part) << c.begin;
}

// Each case reloads the named rule and starts colour and size at -7, which shows that parts the
// barcode is too short to hold leave the outputs as they were.
TEST(BarcodeScan, ParseByRuleAndItsRefusals) {
    const Seed& d = Data();
    SetRule("0");
    const int untouched = -7;
    // The second case names the rule in lower case and still gets the ten-character rule. Its
    // goods part 690001 resolves through the goods barcode to A12345.
    const struct { const char* rule; const char* barcode; const char* code; int color, size; const char* error; } cases[] = {
        {"H12十位", "A1234501S1", "A12345", d.red, d.small, nullptr},
        {"h12十位", "69000101M2", "A12345", d.red, d.medium, nullptr},            // goods part as a goods barcode
        {"H12十位", "A1234501", "A12345", d.red, untouched, nullptr},              // short: no size part, size kept
        {"H12十位", "A12345", "A12345", untouched, untouched, nullptr},            // shorter than the colour position
        {"H12十位", "Z9999901S1", "", 0, 0, "无此货号：Z99999"},
        {"H12十位", "A1234509S1", "", 0, 0, "无此颜色：09"},
        {"H12十位", "A1234501X9", "", 0, 0, "无此尺码: X9"},
        {"H12十三位", "XYZA1234501M2", "A12345", d.red, d.medium, nullptr},
        {"H12只货号", "B777", "B777", d.none, untouched, nullptr},               // no colour: the "-1" colour
    };
    for (const auto& c : cases) {
        LoadBarcodeRule(c.rule);
        std::string code;
        int color = untouched, size = untouched;
        // Error cases must throw EDumoError with exactly this message, so a parse that returns
        // counts as a failure.
        if (c.error) {
            try {
                ParseBarcode(c.barcode, code, color, size);
                ADD_FAILURE() << c.barcode << " parsed";
            } catch (const EDumoError& e) {
                EXPECT_EQ(std::string(e.what()), c.error) << c.barcode;
            }
            continue;
        }
        ParseBarcode(c.barcode, code, color, size);
        EXPECT_EQ(code, c.code) << c.barcode;
        EXPECT_EQ(color, c.color) << c.barcode;
        EXPECT_EQ(size, c.size) << c.barcode;
    }
}

// selected is passed by reference. A scan whose length fits another rule moves the index to that
// rule, as the thirteen-character scan does here.
TEST(BarcodeScan, ScansFillTheMatrixAndSwitchRuleByLength) {
    const Seed& d = Data();
    SetRule("0");
    TStringList rules;
    GetBarcodeRuleNames(rules);
    const int ten = rules.IndexOf("H12十位");
    ASSERT_GE(ten, 0);
    int selected = ten;
    LoadBarcodeRule("H12十位");
    TDataSet detail;
    Matrix(detail);
    // The discount text "0.8" sets the line discount, and the later scans with an empty discount
    // leave it at 0.8.
    ScanBarcodeIntoBill(detail, "A1234501S1", "0.8", 0, rules, selected);
    // The lower-case scan lands on the same goods-and-colour line, so small becomes 2. The
    // thirteen-character scan then adds one medium to that line, which leaves a single record.
    ScanBarcodeIntoBill(detail, "a1234501S1", "", 0, rules, selected);   // goods code found whatever its case
    ScanBarcodeIntoBill(detail, "XYZA1234501M2", "", 0, rules, selected);
    EXPECT_EQ(rules.Strings(selected), "H12十三位");
    EXPECT_EQ(detail.RecordCount(), 1);
    detail.First();
    EXPECT_EQ(detail.FieldByName("ColorName").AsString(), "H12红");
    EXPECT_DOUBLE_EQ(detail.FieldByName("idiscount").AsFloat(), 0.8);
    EXPECT_DOUBLE_EQ(detail.FieldByName("S_" + std::to_string(d.small)).AsFloat(), 2);
    EXPECT_DOUBLE_EQ(detail.FieldByName("S_" + std::to_string(d.medium)).AsFloat(), 1);

    // An empty rule list with index -1 means no rule is selected.
    TStringList none;
    int noSelection = -1;
    // Under the rules mode a scan without a rule is refused, however the barcode reads.
    try {
        ScanBarcodeIntoBill(detail, "A1234501S1", "", 0, none, noSelection);
        ADD_FAILURE();
    } catch (const EDumoError& e) {
        EXPECT_EQ(std::string(e.what()), "没有条码解析规则，请到“系统管理”->“设置条码解析规则”中设置！");
    }
    // The refused scan left the small quantity at 2.
    EXPECT_DOUBLE_EQ(detail.FieldByName("S_" + std::to_string(d.small)).AsFloat(), 2);

    // Mode "2" looks up the whole scan as a goods barcode. The seeded thirteen-digit code adds one
    // medium to the existing line, so medium goes from 1 to 2.
    SetRule("2");   // goods barcodes: the rule box is not needed
    ScanBarcodeIntoBill(detail, "6901234567890", "", 0, none, noSelection);
    EXPECT_DOUBLE_EQ(detail.FieldByName("S_" + std::to_string(d.medium)).AsFloat(), 2);
    try {
        ScanBarcodeIntoBill(detail, "0000000000000", "", 0, none, noSelection);
        ADD_FAILURE();
    } catch (const EDumoError& e) {
        EXPECT_EQ(std::string(e.what()), "国标条码，未找到条码 0000000000000 对应的数据！");
    }
    // The unknown mode throws and the record count stays 1. Mode "0" is restored because the
    // fixture is shared.
    SetRule("5");   // an unknown mode refuses instead of adding an empty line
    EXPECT_THROW(ScanBarcodeIntoBill(detail, "A1234501S1", "", 0, rules, selected), EDumoError);
    EXPECT_EQ(detail.RecordCount(), 1);
    SetRule("0");
}

TEST(BarcodeScan, LookupsBindTheirArguments) {
    const Seed& d = Data();
    TBarcodeSearch search;
    EXPECT_EQ(search.GetColorIdByBarcode("01"), d.red);
    EXPECT_EQ(search.GetColorIdByBarcode("x' or '1'='1"), 0);
    std::string text;
    search.GetGoodsBarcode("A12345", text);
    EXPECT_EQ(text, "690001");
    search.GetGoodsBarcode("B777", text);
    EXPECT_EQ(text, "??");
    EXPECT_DOUBLE_EQ(search.GetGoodsPrice("A12345"), 199);
    search.GetSizeBarcode(d.medium, text);
    EXPECT_EQ(text, "M2");
    search.GetSizeName(d.small, text);
    EXPECT_EQ(text, "H12S");
    search.GetColorBarcode(d.red, text);
    EXPECT_EQ(text, "01");
}

// Card ids are matched exactly as given, so a leading space fails. An unknown card makes
// GetDiscount return false with a discount of 1.0 and a vipId of 0, and its points text is "0".
TEST(Members, CardLookups) {
    const Seed& d = Data();
    double discount = 0;
    int vipId = -1;
    EXPECT_TRUE(TDalVip::CardExists("V12001"));
    EXPECT_FALSE(TDalVip::CardExists(" V12001"));   // sent as typed
    EXPECT_TRUE(TDalVip::GetDiscount("V12001", discount, vipId));
    EXPECT_DOUBLE_EQ(discount, 0.9);
    EXPECT_EQ(vipId, d.vip);
    EXPECT_FALSE(TDalVip::GetDiscount("NOPE", discount, vipId));
    EXPECT_DOUBLE_EQ(discount, 1.0);
    EXPECT_EQ(vipId, 0);
    EXPECT_EQ(TDalVip::GetVipId("V12002"), d.vip2);
    std::string pile;
    TDalVip::GetPileText("NOPE", pile);
    EXPECT_EQ(pile, "0");
}

// The till's consumption password: stored as a digest, compared by the service; no password matches only an
// empty one; an unknown card is refused.
TEST(Members, ConsumptionPasswordIsComparedByTheService) {
    // Called only for its seeding.
    Data();
    // The service answers "0" for a match and "1" for a mismatch, and it throws for a card it does
    // not know.
    auto check = [](const std::string& card, const std::string& pwd) {
        return DalExecute("DALURL_Vip_ValidatePwd", {{"vipcardid", card}, {"vippwd", pwd}});
    };
    // Stores the digest of "8642" for the first member's vippwd, keyed by table, row id and
    // column.
    S().Exec("insert into dumo_credential (TableName, RowId, ColumnName, Secret) "
             "select 'vip', vipid, 'vippwd', @p from vip where vipcardid = 'V12001'", {{"@p", auth::HashPassword("8642")}});
    // Removes any credential of the second member, so it has no password and only an empty one
    // matches.
    S().Exec("delete from dumo_credential where TableName = 'vip' and RowId in "
             "(select vipid from vip where vipcardid = 'V12002')");
    EXPECT_EQ(check("V12001", "8642"), "0");
    // Here the card id matches whatever its case, unlike CardExists.
    EXPECT_EQ(check("v12001", "8642"), "0");
    EXPECT_EQ(check("V12001", "8643"), "1");
    EXPECT_EQ(check("V12001", ""), "1");
    EXPECT_EQ(check("V12002", ""), "0");
    EXPECT_EQ(check("V12002", "1"), "1");
    EXPECT_THROW(check("NOPE", "8642"), EDumoError);
}

TEST(Members, PointsFollowAuditedSalesAndReturns) {
    const Seed& d = Data();
    // The audited sale is 300.5, the draft is 150 and not audited, and the audited return is 100.
    const int sale = Bill("sell", "SellId", "2026-03-01", d.store, d.customer, "V12001", "A12345", d.red, {{d.small, 2}}, 300.5, 1);
    const int draft = Bill("sell", "SellId", "2026-03-02", d.store, d.customer, "V12001", "A12345", d.red, {{d.small, 1}}, 150, 0);
    const int back = Bill("sellback", "SellBackID", "2026-03-03", d.store, d.customer, "V12001", "A12345", d.red, {{d.small, 1}}, 100, 1);
    TDalVip::UpdatePileBill(sale, "S");
    TDalVip::UpdatePileBill(draft, "S");
    TDalVip::UpdatePileBill(back, "SB");
    // Repeating a bill does not count it twice. 300.5 − 100 = 200.5 shows as "200", a whole
    // number.
    TDalVip::UpdatePileBill(sale, "S");   // again: nothing changes
    std::string pile;
    TDalVip::GetPileText("V12001", pile);
    EXPECT_EQ(pile, "200");

    S().Exec("update sell set iAuditing = 1 where SellId = @id", {{"@id", draft}});
    // Once audited, the draft counts: 200.5 + 150 = 350.5, shown as "350".
    TDalVip::UpdatePileBill(draft, "S");
    TDalVip::GetPileText("V12001", pile);
    EXPECT_EQ(pile, "350");

    // A recompute from scratch gives the same balance, for one member and for all.
    S().Exec("delete from vippile where vipmainid = @v", {{"@v", d.vip}});
    // Deleting the member's vippile rows first makes UpdatePile rebuild the total from the bills
    // alone.
    TDalVip::UpdatePile("V12001");
    TDalVip::GetPileText("V12001", pile);
    EXPECT_EQ(pile, "350");
    TDalVip::UpdatePileAll();
    TDalVip::GetPileText("V12001", pile);
    EXPECT_EQ(pile, "350");

    std::string info[2];
    // Fills the card on the sale's line and that member's current points.
    TDalSell::GetTicketVipInfo(sale, info);
    EXPECT_EQ(info[0], "V12001");
    EXPECT_EQ(info[1], "350");
}

TEST(Members, BirthdayWindowOverTheYearEndFindsBothSides) {
    Data();
    // The window runs from the start day through start plus 7 days. Across the year end it splits
    // into two month-day ranges, one ending the year and one starting the next.
    const TBirthdayWindow w = TDalVip::BirthdayWindow(EncodeDate(2026, 12, 28), 7);
    ASSERT_EQ(w.Ranges.size(), 2u);
    EXPECT_EQ(w.Ranges[0].Begin, "12-28");
    EXPECT_EQ(w.Ranges[1].End, "01-04");
    TDataSet ds;
    TDataPacket data;
    TDalVip::SelectBirthdaysIn(w, data);
    ds.SetData(data);
    std::set<std::string> cards;
    for (ds.First(); !ds.Eof(); ds.Next()) cards.insert(ds.FieldByName("vipcardid").AsString());
    EXPECT_TRUE(cards.count("V12001"));
    EXPECT_TRUE(cards.count("V12002"));
    EXPECT_FALSE(cards.count("V12003"));

    // Five days reaching from late May into early June catch only the third member, and within one
    // year the window stays a single range.
    TDalVip::SelectBirthdaysIn(TDalVip::BirthdayWindow(EncodeDate(2026, 5, 30), 5), data);
    ds.SetData(data);
    ASSERT_EQ(ds.RecordCount(), 1);
    EXPECT_EQ(ds.FieldByName("vipcardid").AsString(), "V12003");
    EXPECT_EQ(TDalVip::BirthdayWindow(EncodeDate(2026, 5, 30), 5).Ranges.size(), 1u);

    TDalVip::SelectCardTypes(data);
    ds.SetData(data);
    // The card type list holds the second member's type.
    EXPECT_TRUE(ds.Locate("cCardType", Value("金卡")));
}

TEST(Sales, BalanceReturnableMoneyAndQuantitiesSold) {
    const Seed& d = Data();
    const int customer = Id("insert into customer (cCusCode, cCusShortName, cCusName, ICanBackRate, IsClosed) "
                            "values ('H12D', 'H12批发', 'H12批发', 0.25, 0)", {}, "CustomerId");
    // All three bills are in season 7. The second sale stays unaudited, so the figures below
    // ignore its 400.
    Bill("sell", "SellId", "2026-04-01", d.store, customer, "", "B777", d.red, {{d.small, 3}, {d.medium, 2}}, 1000, 1, 7);
    Bill("sell", "SellId", "2026-04-02", d.store, customer, "", "B777", d.red, {{d.small, 4}}, 400, 0, 7);   // not audited
    Bill("sellback", "SellBackID", "2026-04-03", d.store, customer, "", "B777", d.red, {{d.small, 1}}, 100, 1, 7);
    S().Exec("insert into recieve (RecieveType, CustomerID, dDate, IMoney, IAuditing) values ('收款', @c, @d, 600, 1)",
             {{"@c", customer}, {"@d", Value::FromDateTime(EncodeDate(2026, 4, 5))}});

    // The audited sale counts −1000, the audited return +100 and the audited receipt +600, giving
    // −300. A customer with no documents gives 0.
    EXPECT_DOUBLE_EQ(TDalSell::GetEndMoney(customer), -1000 + 100 + 600) << "below nothing while the customer owes";
    EXPECT_DOUBLE_EQ(TDalSell::GetEndMoney(999999), 0);
    // Returnable money is the season's audited sales times the rate, less audited returns: 1000 ×
    // 0.25 − 100 = 150. Another season gives 0.
    EXPECT_DOUBLE_EQ(TDalSell::GetCanBackMoney(customer, 7), 1000 * 0.25 - 100);
    EXPECT_DOUBLE_EQ(TDalSell::GetCanBackMoney(customer, 8), 0);

    TSellNum sold;
    // With a size given, Num is the net quantity: 3 small sold − 1 returned = 2. With size 0, Data
    // holds one row per size, and medium shows 2.
    TDalSell::SelectSellNum(customer, "B777", d.red, d.small, sold);
    EXPECT_EQ(sold.Num, 2);
    TDalSell::SelectSellNum(customer, "B777", d.red, 0, sold);
    TDataSet bySize;
    bySize.SetData(sold.Data);
    ASSERT_TRUE(bySize.Locate("SizeId", Value(d.medium)));
    EXPECT_DOUBLE_EQ(bySize.FieldByName("INum").AsFloat(), 2);

    // After the two received lines the cost is (350 + 1250) / (10 + 30) = 40.
    EXPECT_DOUBLE_EQ(TDalSell::GetMovingCostPrice("B777"), 30);   // nothing received yet: the goods' cost
    const int pur = Id("insert into purchase (cCode, dDate, StoreID, iAuditing, iFlag) values ('H12P', @d, @s, 1, 0)",
                       {{"@d", Value::FromDateTime(EncodeDate(2026, 4, 1))}, {"@s", d.store}}, "PurchaseID");
    S().Exec("insert into purchased (PurchaseID, itemno, cInvCode, ColorID, iNum, iMoney) values (@p, 1, 'B777', @c, 10, 350)",
             {{"@p", pur}, {"@c", d.red}});
    S().Exec("insert into purchased (PurchaseID, itemno, cInvCode, ColorID, iNum, iMoney) values (@p, 2, 'B777', @c, 30, 1250)",
             {{"@p", pur}, {"@c", d.red}});
    EXPECT_DOUBLE_EQ(TDalSell::GetMovingCostPrice("B777"), 40);
}

TEST(Sales, AnalysesAndStockAfterAuditedDocuments) {
    const Seed& d = Data();
    const int customer = Id("insert into customer (cCusCode, cCusShortName, cCusName, IsClosed) values ('H12E', 'H12分析', 'H12分析', 0)", {}, "CustomerId");
    // The purchase at the second store is audited and brings 5 small and 3 medium of A12345 in
    // red.
    const int pur = Id("insert into purchase (cCode, dDate, StoreID, iAuditing, iFlag) values ('H12Q', @d, @s, 1, 0)",
                       {{"@d", Value::FromDateTime(EncodeDate(2025, 1, 1))}, {"@s", d.store2}}, "PurchaseID");
    S().Exec("insert into purchased (PurchaseID, itemno, cInvCode, ColorID, iNum, iMoney) values (@p, 1, 'A12345', @c, 8, 80)",
             {{"@p", pur}, {"@c", d.red}});
    S().Exec("insert into purchaseds (PurchaseID, itemno, sizeid, inum) values (@p, 1, @s, 5)", {{"@p", pur}, {"@s", d.small}});
    S().Exec("insert into purchaseds (PurchaseID, itemno, sizeid, inum) values (@p, 1, @s, 3)", {{"@p", pur}, {"@s", d.medium}});
    Bill("sell", "SellId", "2025-02-10 10:00:00", d.store2, customer, "", "A12345", d.red, {{d.small, 2}}, 200, 1);
    Bill("sell", "SellId", "2025-02-11", d.store2, customer, "", "A12345", d.red, {{d.medium, 1}}, 120, 1);
    Bill("sellback", "SellBackID", "2025-02-12", d.store2, customer, "", "A12345", d.red, {{d.small, 1}}, 100, 1);
    // Rebuilds stock with StockType 1 after all the documents. Small is 5 − 2 + 1 = 4 and medium
    // is 3 − 1 = 2, for 6 in total.
    TSpCall("usp_Stock_EndDate;1").Int("@StockType", 1).Execute();

    // True when the quantity on hand reaches the one asked for, so 4 passes and 5 does not. An
    // unknown store asked for 0 passes.
    EXPECT_TRUE(TDalOnHand::HasStock("A12345", d.red, d.small, d.store2, 4));   // 5 - 2 + 1
    EXPECT_FALSE(TDalOnHand::HasStock("A12345", d.red, d.small, d.store2, 5));
    EXPECT_TRUE(TDalOnHand::HasStock("A12345", d.red, d.small, 999999, 0));
    double total = 0;
    TDataPacket lines;
    TDalOnHand::GetLineStock("A12345", d.red, d.store2, total, lines);
    EXPECT_DOUBLE_EQ(total, 6);
    TDataSet head, cells;
    // The goods prefix "A123" gives one head row with 6 pieces and cost money 6 × 50, plus one
    // cell per size.
    TDalOnHand::SelectSummary(head, cells, d.store2, 0, "A123", "", "", "");
    ASSERT_EQ(head.RecordCount(), 1);
    EXPECT_DOUBLE_EQ(head.FieldByName("iNum").AsFloat(), 6);
    EXPECT_DOUBLE_EQ(head.FieldByName("icmoney").AsFloat(), 6 * 50);
    EXPECT_EQ(cells.RecordCount(), 2);

    TDataPacket data;
    TDataSet ds;
    // Two rows, one per sale day, with the return's day giving none. The first row is the earlier
    // sale at 200.
    TDalSell::SelectByDay(d.store2, 0, EncodeDate(2025, 2, 1), EncodeDate(2025, 2, 28), "", "", data);
    ds.SetData(data);
    ASSERT_EQ(ds.RecordCount(), 2);
    ds.First();
    EXPECT_EQ(ds.FieldByName("sDate").AsString().substr(0, 10), "2025-02-10");
    EXPECT_DOUBLE_EQ(ds.FieldByName("imoney").AsFloat(), 200);
    // A season prefix that A12345's season does not start with returns no rows.
    TDalSell::SelectBySize(d.store2, 0, EncodeDate(2025, 2, 1), EncodeDate(2025, 2, 28), "2024", "", data);
    ds.SetData(data);
    EXPECT_EQ(ds.RecordCount(), 0);   // season prefix that matches nothing
    TDalSell::SelectBySize(d.store2, 0, EncodeDate(2025, 2, 1), EncodeDate(2025, 2, 28), "", "", data);
    ds.SetData(data);
    ASSERT_TRUE(ds.Locate("xlabel", Value("H12S")));
    EXPECT_DOUBLE_EQ(ds.FieldByName("inum").AsFloat(), 2);
    // All stores: the second store's sales are 200 + 120 = 320.
    TDalSell::SelectByStore(0, "", EncodeDate(2025, 2, 1), EncodeDate(2025, 2, 28), "", data);
    ds.SetData(data);
    ASSERT_TRUE(ds.Locate("xlabel", Value("H12二店")));
    EXPECT_DOUBLE_EQ(ds.FieldByName("imoney").AsFloat(), 320);

    // A code filter holding a quote and "or 1=1" finds nothing, so it is bound as a value.
    TDalSell::SelectList(d.store2, 0, EncodeDate(2025, 2, 1), EncodeDate(2025, 2, 11), " H12' or 1=1 -- ", "", data);
    ds.SetData(data);
    EXPECT_EQ(ds.RecordCount(), 0);
    // The end day counts whole, so the midnight sale on the last day is included with the earlier
    // one, and the newest comes first.
    TDalSell::SelectList(d.store2, 0, EncodeDate(2025, 2, 1), EncodeDate(2025, 2, 11), "", "", data);
    ds.SetData(data);
    ASSERT_EQ(ds.RecordCount(), 2);
    ds.First();
    EXPECT_EQ(DateToStr(ds.FieldByName("dDate").AsDateTime()), "2025-02-11");   // newest first, end day whole
}

}  // namespace sales_members_test
