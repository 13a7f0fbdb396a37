/*
 * Fills an empty database with a demo account inside one transaction. It first waits its turn
 * against other starting services, then looks for the manager operator, and stops with false when
 * that operator exists. Otherwise it writes the stores, operators, staff and lookup tables, then
 * goods with their colour groups and barcodes, then members with opening points, stored-value
 * top-ups, ledger entries and their receipts, and commits once at the end. Single rows go through
 * Add, which returns the new key. Bulk rows go through InsertRows, and their keys are read back by
 * query in key order.
 */
#include "server/demo/Demo.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <stdexcept>

#include "core/DateTime.h"
#include "server/auth/Passwords.h"
#include "server/db/BulkInsert.h"
#include "server/documents/BillNumbers.h"
#include "server/procs/reports.h"
#include "server/procs/salesdocs.h"
#include "server/schema/Schema.h"

namespace demo {

namespace {

// Builds "INSERT INTO t (a, b) VALUES (@p0, @p1)", binding row[i] to the parameter p{i}, so row
// needs a value for every column. The key column comes from the schema's table definition and is
// empty for an unknown table or one without an id column. Insert's result is what callers keep as
// the new row's key.
int64_t Add(db::Connection& c, const std::string& table, const std::vector<std::string>& cols, const Row& row) {
    std::string sql = "INSERT INTO " + table + " (", vals;
    db::Params p;
    for (size_t i = 0; i < cols.size(); ++i) {
        std::string name(1, 'p');
        name += std::to_string(i);
        sql += (i ? ", " : "") + cols[i];
        vals += (i ? ", @" : "@") + name;
        p.emplace_back(name, row[i]);
    }
    const schema::TableDef* t = schema::FindTable(table);
    const std::string key = (t && t->IdColumn()) ? t->IdColumn()->name : std::string();
    return c.Insert(sql + ") VALUES (" + vals + ")", p, key);
}

// Left-pads with zeros and never cuts: Pad(7, 3) is "007", while Pad(1234, 3) stays "1234".
std::string Pad(int64_t n, int width) {
    std::string s = std::to_string(n);
    if (static_cast<int>(s.size()) < width) s.insert(0, static_cast<size_t>(width) - s.size(), '0');
    return s;
}

// Code("D", 12, 6) gives "D000012".
std::string Code(const char* prefix, int64_t n, int width) {
    std::string s(prefix);
    s += Pad(n, width);
    return s;
}

}  // namespace

std::string LoginHint() {
    return std::string("演示账号：") + kAccount + "，用户：管理员（内勤）或 " + kClerk +
           "（营业员），密码为 --demo-password 的值";
}

// An empty scale counts as small. Bad arguments throw before any connection is taken.
bool Seed(db::Database& database, const std::string& scale, const std::string& password,
          const std::function<void()>& starting) {
    const bool large = scale == "large";
    if (!large && scale != "small" && !scale.empty()) throw std::invalid_argument("demo scale: small or large");
    if (password.empty()) throw std::invalid_argument("demo password is empty");
    auto conn = database.Acquire();
    db::Connection& c = *conn;
    // Looked for in the transaction that makes it, after the services starting beside this one have made theirs:
    // each found none and made the demo again, all but one failing on the account's name.
    db::Transaction tx(c);
    db::TakeTurn(c, db::kAccountTurn, "account");
    // Returns before any write and before starting is called, without committing.
    if (!c.Query("SELECT 1 FROM operator WHERE cUserName = '管理员'").rows.empty()) return false;
    if (starting) starting();

    const int goodsCount = large ? 50000 : 20;
    const int memberCount = large ? 100000 : 200;
    // Hashed once; the manager and the clerk share the hash.
    const std::string hash = auth::HashPassword(password);
    const TDateTime today = Today();

    Add(c, "dumo_account", {"AccountName", "CreatedAt"}, {kAccount, Value::FromDateTime(Now())});

    const char* stores[] = {"总仓", "一号店", "二号店"};
    std::vector<int64_t> storeIds;
    // Codes "001" to "003". storeIds[0] is the warehouse, and storeIds[1] is the clerk's shop.
    for (int i = 0; i < 3; ++i)
        storeIds.push_back(Add(c, "store", {"StoreCode", "cStoName", "PriceType", "pricelistid", "cStoValueStyle"},
                               {Pad(i + 1, 3), stores[i], 1, 0, "移动加权平均"}));
    // A super user with all 180 right flags set.
    Add(c, "operator", {"cUserName", "cPassword", "bSuper", "cRight", "cType", "cClass", "cWhCode"},
        {"管理员", hash, true, std::string(180, '1'), "内勤人员", "", ""});
    // One character per right, numbered from 1: right r sits at index r-1, so the listed rights
    // set indices 40, 41, 44, 45, 46 and 49.
    std::string clerkRights(180, '0');
    // A till clerk: sales and returns opened, started and corrected while unaudited; auditing, un-auditing and
    // deleting them, purchases, stock and the back office stay with the manager.
    for (int r : {41, 42, 45, 46, 47, 50})
        clerkRights[static_cast<size_t>(r - 1)] = '1';
    // The clerk's class is the shop's name, and cWhCode holds that shop's id as text.
    Add(c, "operator", {"cUserName", "cPassword", "bSuper", "cRight", "cType", "cClass", "cWhCode"},
        {kClerk, hash, false, clerkRights, "营业员", stores[1], std::to_string(storeIds[1])});
    Add(c, "employ", {"EmployNo", "Name", "StoreId", "Sex", "Culture", "isOperate"},
        {"001", "root", storeIds[0], "男", "大专", 1});
    Add(c, "employ", {"EmployNo", "Name", "StoreId", "Sex", "Culture", "isOperate"},
        {"002", "小王", storeIds[1], "女", "大专", 1});

    for (const char* b : {"工商银行", "农业银行", "现金"}) Add(c, "bank", {"cBankName"}, {b});
    std::vector<int64_t> brands;
    for (const char* b : {"朝阳", "东方", "远山"}) brands.push_back(Add(c, "brand", {"CBraName"}, {b}));
    const char* seasons[] = {"春季", "夏季", "秋季", "冬季"};
    for (const char* s : seasons) Add(c, "season", {"cName"}, {s});
    for (const char* u : {"件", "条", "套"}) Add(c, "unit", {"cUnName"}, {u});
    std::vector<int64_t> cats;
    int catNo = 0;
    // Pre-increment makes the category codes "01", "02" and "03".
    for (const char* n : {"上装", "下装", "配饰"}) cats.push_back(Add(c, "InventoryC", {"CInvCCode", "CInvCName"}, {Pad(++catNo, 2), n}));
    const int64_t east = Add(c, "Area", {"cArCode", "CArName"}, {"01", "华东"});
    Add(c, "Area", {"cArCode", "CArName"}, {"0101", "上海"});
    const int64_t south = Add(c, "Area", {"cArCode", "CArName"}, {"02", "华南"});
    // Price policies come out as 1 + i % 6, that is 2 to 6 for i = 1..5. Odd customers go to east
    // and even ones to south.
    for (int i = 1; i <= 5; ++i)
        Add(c, "customer", {"cCusCode", "cCusShortName", "cCusName", "iPricePolicy", "iCusDiscount", "AreaID", "ITaxRate"},
            {Pad(i, 3), "客户" + std::to_string(i), "演示客户" + std::to_string(i) + "有限公司", 1 + i % 6, 0.9,
             i % 2 ? east : south, 0.17});
    for (int i = 1; i <= 3; ++i)
        Add(c, "vendor", {"cVenCode", "cVenName", "cVenShortName"},
            {Pad(i, 3), "供应商" + std::to_string(i) + "服饰厂", "供应商" + std::to_string(i)});

    const char* colorNames[] = {"黑色", "白色", "红色", "蓝色", "灰色", "绿色", "黄色", "紫色"};
    std::vector<std::pair<int64_t, std::string>> colors;
    // Each colour's id is paired with its two-digit barcode. The "无颜色" row is not kept, so no
    // goods gets it.
    for (int i = 0; i < 8; ++i)
        colors.emplace_back(Add(c, "color", {"Name", "BarCode"}, {colorNames[i], Pad(i + 1, 2)}), Pad(i + 1, 2));
    Add(c, "color", {"Name", "BarCode"}, {"无颜色", "-1"});
    const char* sizeNames[] = {"S|36|28", "M|38|29", "L|40|30", "XL|42|31", "XXL|44|32", "XXXL|46|33"};
    std::vector<std::pair<int64_t, std::string>> sizes;
    for (int i = 0; i < 6; ++i) {
        // Size i+1 gets the one-digit barcode "i+1", also registered in BarcodeSize.
        const int64_t id = Add(c, "SizeTable", {"ItemNo", "Name"}, {i + 1, sizeNames[i]});
        sizes.emplace_back(id, std::to_string(i + 1));
        Add(c, "BarcodeSize", {"SizeID", "SizeBarcode"}, {id, std::to_string(i + 1)});
    }
    // Ten characters: a 7-character goods code from position 1, a 2-digit colour from 8 and a
    // 1-digit size at 10. This matches "D000001" + "01" + "1" built below.
    Add(c, "Barcode", {"cRuleName", "IBarcodeLen", "iInvBegin", "iInvLen", "isColor", "iColorBegin", "iColorLen",
                       "isSize", "iSizeBegin", "iSizeLen"},
        {"标准条码", 10, 1, 7, true, 8, 2, true, 10, 1});

    // goods: every goods comes in two colours and three sizes, each cell with its barcode
    std::vector<Row> goods;
    goods.reserve(goodsCount);
    for (int i = 1; i <= goodsCount; ++i) {
        // Tag prices run from 59 to 449 yuan in steps of 10. For i = 1 the tag is 69. percent
        // truncates in whole units, so percent(45) of 69 yuan is 31.05.
        const Currency tag = Currency::FromUnits((59 + (i % 40) * 10) * Currency::Scale);
        const auto percent = [&tag](int p) { return Currency::FromUnits(tag.Units() * p / 100); };
        // The four price levels the customers' price policies 2 to 5 sell at.
        goods.push_back({Code("D", i, 6), Code("款式", i, 6), cats[i % cats.size()], brands[i % brands.size()],
                         seasons[i % 4], percent(45), tag, percent(40), percent(90), percent(85), percent(80),
                         percent(75), 1.0, "件", Value::FromDateTime(today)});
    }
    db::InsertRows(c, "inventory", {"cInvCode", "cInvName", "InventoryCId", "BrandId", "cSeason", "iInvIPrice",
                                "iInvOPrice", "iInvCPrice", "iPrice1", "iPrice2", "iPrice3", "iPrice4",
                                "DefaultDiscount", "cInvUnit", "PubDate"},
               goods);
    std::vector<Row> groups, barcodes;
    groups.reserve(goodsCount * 2);
    barcodes.reserve(goodsCount * 6);
    // Read back in key order, so n counts the goods in the order they were inserted.
    auto ids = c.Query("SELECT InventoryID, cInvCode FROM inventory ORDER BY InventoryID");
    int n = 0;
    for (const auto& r : ids.rows) {
        const std::string code = r[1].AsString();
        for (int k = 0; k < 2; ++k) {
            // Colours n % 8 and (n + 3) % 8 always differ. The three sizes n % 6 .. (n + 2) % 6
            // differ too, giving 2 groups and 6 barcodes per goods. For the first goods, "D000001"
            // gets colours 01 and 04, and barcodes such as "D000001011".
            const auto& color = colors[(n + k * 3) % colors.size()];
            groups.push_back({r[0], color.first});
            for (int s = 0; s < 3; ++s) {
                const auto& size = sizes[(n + s) % sizes.size()];
                barcodes.push_back({code + color.second + size.second, code, color.first, size.first});
            }
        }
        ++n;
    }
    db::InsertRows(c, "colorgroup", {"inventoryid", "colorid"}, groups);
    db::InsertRows(c, "IBarcode", {"CBarcode", "CInvCode", "ColorId", "SizeId"}, barcodes);

    std::vector<int64_t> types;
    // Point ranges 0–999 and 1000–99999 split the two card types.
    types.push_back(Add(c, "viptype", {"typename", "pile", "pile2", "idiscount"}, {"普通会员", 0, 999, 0.95}));
    types.push_back(Add(c, "viptype", {"typename", "pile", "pile2", "idiscount"}, {"金卡会员", 1000, 99999, 0.88}));
    // Members with birthdays on every day of the year, groups and card types, opening points, and stored value
    // on every fourth card (topped up with a bonus, so the balance is the stored-value ledger's).
    const char* groupTypes[] = {"老客", "新客", "VIP"};
    std::vector<Row> members;
    members.reserve(memberCount);
    for (int i = 1; i <= memberCount; ++i) {
        // Every fourth member holds 110 × (1 + i % 5) yuan, e.g. 550 for i = 4. This equals real +
        // rebate booked below for the same member, provided vipid order follows this insert order.
        const Currency money = Currency::FromUnits(i % 4 ? 0 : 110 * (1 + i % 5) * Currency::Scale);
        // Card "V0000001", name "会员1" and an 11-digit mobile. The birthday offset (i × 37) % 365
        // cycles through all 365 days because 37 and 365 share no factor. Every fifth member is
        // gold at 0.88, and every seventh has a stored-value card. Shops alternate between
        // storeIds[1] and storeIds[2].
        members.push_back({Code("V", i, 7), Code("会员", i, 1), Code("138", i, 8), i % 2 ? "女" : "男",
                           Value::FromDateTime(EncodeDate(1960 + i % 40, 1, 1) + (i * 37) % 365),
                           Value::FromDateTime(today - i % 700), i % 5 ? 0.95 : 0.88, types[i % 5 ? 0 : 1],
                           i % 7 ? "积分卡" : "储值卡", groupTypes[i % 3], storeIds[1 + i % 2], money});
    }
    db::InsertRows(c, "vip", {"vipcardid", "vipname", "Mobile", "Sex", "dBirthDay", "dBeginDate", "iDiscount", "viptypeid",
                          "cCardType", "GroupType", "StoreId", "imoney"},
               members);
    std::vector<Row> points, topUps, money, receipts;
    points.reserve(memberCount);
    int64_t topUpId = 0;
    std::map<std::string, int64_t> receiptNumbers;   // date part -> last number of the day
    int memberNo = 0;
    for (const auto& r : c.Query("SELECT vipid, vipcardid FROM vip ORDER BY vipid").rows) {
        ++memberNo;
        // Opening points come in as source type 5, (memberNo × 13) % 2000 each.
        points.push_back({r[0], r[1], 5, 0, 0.0, static_cast<double>((memberNo * 13) % 2000), "期初积分",
                          Value::FromDateTime(today), Value::FromDateTime(today), "管理员"});
        if (memberNo % 4) continue;
        const Currency real = Currency::FromUnits(100 * (1 + memberNo % 5) * Currency::Scale);
        // The rebate is a tenth of the real money, truncated to whole units. The top-up is dated
        // up to 59 days back.
        const Currency rebate = Currency::FromUnits(real.Units() / 10);
        const TDateTime day = today - memberNo % 60;
        // Ids are given here from 1, because the receipts and ledger rows refer to them.
        // SyncKeySequence afterwards moves the table's key past them.
        topUps.push_back({++topUpId, r[0], r[1], real, rebate, real + rebate, Value::FromDateTime(day), "管理员",
                          storeIds[1 + memberNo % 2]});
        money.push_back({r[0], r[1], real + rebate, procs::kTopUpSource, topUpId, "管理员", Value::FromDateTime(day)});
        // the money taken, as the top-up window's receipt books it
        const std::string datePart = FormatDateTime("yymmdd-", day);
        // Only the real money is taken, in cash, and audited. The rebate appears on no receipt.
        receipts.push_back({"收款", documents::BillNumbers::Format("SK", datePart, ++receiptNumbers[datePart]),
                            Value::FromDateTime(day), "管理员", "储值收款", real, Currency(), real, real, 3, topUpId, r[0], 1, 0});
    }
    db::InsertRows(c, "vippile", {"vipmainid", "cardid", "sourcetype", "sourceid", "imoney", "pile", "summary", "opdate",
                              "optime", "opname"},
               points);
    db::InsertRows(c, "vipimprest", {"vipimprestid", "vipmainid", "cardid", "realmoney", "rebatemoney", "imoney", "opdate",
                                 "opname", "storeid"},
               topUps);
    schema::SyncKeySequence(c, "vipimprest");
    db::InsertRows(c, "vipmoney", {"vipmainid", "cardid", "imoney", "sourcetype", "sourceid", "opname", "optime"}, money);
    db::InsertRows(c, "recieve", {"RecieveType", "cCode", "dDate", "cUserName", "CSummary", "ICashMoney", "IBankMoney",
                                  "IMoney", "IRealMoney", "paytypeid", "ireferid", "vipmainid", "IAuditing", "iFlag"},
                   receipts);
    // Reserves each day's last number so later receipts of that day continue after it.
    for (const auto& [datePart, last] : receiptNumbers) documents::BillNumbers::Reserve(c, "SK", datePart, last);
    procs::SeedStarterReports(c);
    // Nothing above is visible to other connections until this commit.
    tx.Commit();
    return true;
}

}  // namespace demo
