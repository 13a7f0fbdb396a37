// Price lists, customer targets, the cost refill, and the rules the master-data routes keep on every backend:
// unique codes, deletes refused while a row is in use (saying where), the protected salesperson.
#include <latch>
#include <thread>

#include "server/http/RouteList.h"
#include "test_documents_fixture.h"

namespace {

using doctest::Documents;
using doctest::OneRow;
using doctest::Rights;
using testkit::HttpReply;

class MasterLists : public Documents {
protected:
    // Every stored goods barcode, a "barcode|code|colour|size" line each, by barcode.
    std::string StoredBarcodes() {
        std::string out;
        for (const auto& row : server_->db().Connect()->Query(
                 "SELECT CBarcode, CInvCode, ColorId, SizeId FROM IBarcode ORDER BY CBarcode").rows)
            out += row[0].AsString() + "|" + row[1].AsString() + "|" + row[2].AsString() + "|" + row[3].AsString() + "\n";
        return out;
    }
    // A price list as the editor posts it: header, then the lines in grid order with the numbers they had.
    HttpReply SavePriceList(int64_t id, const std::string& title,
                            const std::vector<std::tuple<std::string, double, int>>& lines, const std::string& token = {}) {
        const HttpReply empty = Call("DALURL_PriceList_GetById", {{"id", "-1"}});
        TDataSet h, d;
        h.SetData(empty.Packet("ds0"));
        d.SetData(empty.Packet("ds1"));
        h.AppendRecord({});
        h.Edit();
        h.FieldByName("pricelistid").SetValue(Value(id));
        h.FieldByName("ccode").SetValue(Value("JG260101-0001"));
        h.FieldByName("title").SetValue(Value(title));
        h.FieldByName("cusername").SetValue(Value("冒名"));
        h.Post();
        for (const auto& [code, discount, itemno] : lines) {
            d.Append();
            d.FieldByName("pricelistid").SetValue(Value(id));
            d.FieldByName("itemno").SetValue(Value(itemno));
            d.FieldByName("cinvcode").SetValue(Value(code));
            d.FieldByName("idiscount").SetValue(Value(discount));
            d.FieldByName("iprice").SetValue(Value(99.5));
            d.Post();
        }
        h.MergeChangeLog();
        d.MergeChangeLog();
        return Call("DALURL_PriceList_InsertOrUpdate", {}, token, {{"ds0", h.Data(false)}, {"ds1", d.Data(false)}});
    }
    // Every body posted to the path at one moment, each from a thread of its own; every second one to the other
    // service on the database, when there is one.
    std::vector<HttpReply> PostAtOnce(const std::string& path, const std::vector<std::string>& bodies,
                                      const testkit::SecondService* other) {
        std::vector<HttpReply> replies(bodies.size());
        std::latch ready(static_cast<std::ptrdiff_t>(bodies.size()));
        std::vector<std::thread> tills;
        for (size_t i = 0; i < bodies.size(); ++i)
            tills.emplace_back([&, i] {
                ready.arrive_and_wait();
                replies[i] = server_->PostPath(path, bodies[i], admin_, other && i % 2 ? other->port() : 0);
            });
        for (auto& t : tills) t.join();
        return replies;
    }
    // How many of the saves were stored; every other one is refused naming a value that exists already.
    static int StoredOthersRefused(const std::vector<HttpReply>& replies, int refusal = 422) {
        int stored = 0;
        for (const HttpReply& r : replies) {
            if (r.status == 200) {
                ++stored;
                continue;
            }
            ExpectRefused(r, refusal);
            EXPECT_NE(r.body.find("已存在！"), std::string::npos) << r.body;
        }
        return stored;
    }
    std::vector<std::string> Lines(int64_t id) {
        std::vector<std::string> out;
        const HttpReply r = Call("DALURL_PriceList_GetById", {{"id", std::to_string(id)}});
        TDataSet d;
        d.SetData(r.Packet("ds1"));
        for (d.First(); !d.Eof(); d.Next())
            out.push_back(std::to_string(d.FieldByName("itemno").AsInteger()) + ":" + d.FieldByName("cinvcode").AsString());
        return out;
    }
};

TEST_P(MasterLists, PriceListLinesAreReplacedWholeAndNumberedInOrder) {
    const HttpReply saved = SavePriceList(0, "春季", {{"B2", 0.9, 5}, {"A1", 1.0, 5}, {"C3", 0.8, 2}});
    ASSERT_EQ(saved.status, 200) << saved.body;
    const int64_t id = std::stoll(saved.Value("id"));
    EXPECT_EQ(Lines(id), (std::vector<std::string>{"1:B2", "2:A1", "3:C3"}));
    // the operator of the list is the caller, not what the packet says
    const HttpReply head = Call("DALURL_PriceList_GetById", {{"id", std::to_string(id)}});
    TDataSet h;
    h.SetData(head.Packet("ds0"));
    EXPECT_EQ(h.FieldByName("cusername").AsString(), "管理员");

    ASSERT_EQ(SavePriceList(id, "春季", {{"C3", 0.7, 1}}).status, 200);
    EXPECT_EQ(Lines(id), (std::vector<std::string>{"1:C3"}));

    struct Refused { const char* title; std::vector<std::tuple<std::string, double, int>> lines; const char* text; };
    const Refused refused[] = {
        {"春季", {{"A1", 1.01, 1}}, "折扣可能输入有误！"},
        {"春季", {{"A1", 0.5, 1}, {"ZZ9", 0.5, 2}}, "款号“ZZ9”不存在！"},
        {"春季", {{"  ", 0.5, 1}}, "款号不能为空！"},
        {" ", {{"A1", 0.5, 1}}, "清单名称不能为空，请起一个有意义的名称，以便区分不同清单！"},
    };
    for (const Refused& r : refused) {
        const HttpReply reply = SavePriceList(id, r.title, r.lines);
        ExpectRefused(reply, 422);
        EXPECT_EQ(reply.body, r.text);
    }
    EXPECT_EQ(Lines(id), (std::vector<std::string>{"1:C3"}));   // a refused save keeps the stored lines

    server_->AddOperator("店长", "pw-m", Rights({94, 95}));
    const std::string manager = server_->Login("店长", "pw-m");
    ExpectRefused(SavePriceList(id, "春季", {}, manager), 403);
    ExpectRefused(Call("DALURL_PriceList_DeleteById", {{"id", std::to_string(id)}}, manager), 403);
}

TEST_P(MasterLists, APriceListAStoreSellsByIsNotDeleted) {
    const int64_t id = std::stoll(SavePriceList(0, "会员价", {{"A1", 0.9, 1}}).Value("id"));
    Sql("UPDATE store SET pricelistid = " + std::to_string(id) + " WHERE StoreId = 2");
    const HttpReply refused = Call("DALURL_PriceList_DeleteById", {{"id", std::to_string(id)}});
    ExpectRefused(refused, 422);
    EXPECT_EQ(refused.body, "该价格清单已被仓库“店2”使用，不能删除！");
    Sql("UPDATE store SET pricelistid = 0");
    EXPECT_EQ(Call("DALURL_PriceList_DeleteById", {{"id", std::to_string(id)}}).status, 200);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM pricelistd"), 0);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM pricelist"), 0);
}

TEST_P(MasterLists, CustomerTargetsSetPlansAgainstTheMonthsSales) {
    Sql("INSERT INTO customer (CustomerId, cCusCode, cCusShortName, IsClosed) VALUES (11, '001', '甲商行', 0)");
    Sql("INSERT INTO customer (CustomerId, cCusCode, cCusShortName, IsClosed) VALUES (12, '002', '乙商行', 0)");
    Sql("INSERT INTO customerplan (CustomerId, PlanYear, PlanMonth, PlanNum, PlanMoney) VALUES (11, 2025, 3, 10, 1000)");
    Sql("INSERT INTO customerplan (CustomerId, PlanYear, PlanMonth, PlanNum, PlanMoney) VALUES (11, 2024, 3, 99, 9900)");
    auto sell = [&](int customer, int y, int m, double n, double money) {
        Save("Sell", Bill("Sell", {{"StoreID", Value(1)}, {"CustomerID", Value(customer)},
                                   {"dDate", Value::FromDateTime(EncodeDate(y, m, 15))}},
                          {{"A1", 7, {{1, n}}, money}}));
    };
    sell(11, 2025, 3, 4, 400);
    sell(11, 2025, 3, 2, 200);
    sell(11, 2025, 12, 1, 50);
    sell(12, 2025, 3, 5, 500);
    sell(11, 2026, 1, 8, 800);   // another year

    auto report = [&](int customer) {
        const HttpReply r = Call("DALURL_ServerScript_SelectFromSP", {{"cmdname", "usp_CustomerTask;1"},
                                                                      {"@CustomerId", std::to_string(customer)},
                                                                      {"@Year", "2025"}});
        EXPECT_EQ(r.status, 200) << r.body;
        TDataSet ds;
        ds.SetData(r.Packet("ds0"));
        std::vector<std::string> rows;
        for (ds.First(); !ds.Eof(); ds.Next()) {
            char line[160];
            snprintf(line, sizeof line, "%s %lld %g/%g %g/%g", ds.FieldByName("CCusShortName").AsString().c_str(),
                     static_cast<long long>(ds.FieldByName("PlanMonth").AsInteger()), ds.FieldByName("PlanNum").AsFloat(),
                     ds.FieldByName("DoneNum").AsFloat(), ds.FieldByName("PlanMoney").AsFloat(),
                     ds.FieldByName("DoneMoney").AsFloat());
            rows.push_back(line);
        }
        return rows;
    };
    EXPECT_EQ(report(11), (std::vector<std::string>{"甲商行 3 10/6 1000/600", "甲商行 12 0/1 0/50"}));
    EXPECT_EQ(report(0).size(), 3u);
}

TEST_P(MasterLists, CostRefillFillsAllLinesOrOnlyTheMissingOnes) {
    Sql("UPDATE inventory SET iInvCPrice = 30 WHERE cInvCode = 'A1'");
    const int64_t id = Save("Sell", Bill("Sell", {{"StoreID", Value(1)}}, {{"A1", 7, {{1, 2}}, 0}, {"B2", 0, {{1, 1}}, 0}}));
    Sql("UPDATE selld SET iCPrice = 12 WHERE cInvCode = 'A1'");
    auto refill = [&](const char* flag) {
        EXPECT_EQ(Call("DALURL_ServerScript_ExecuteSP", {{"cmdname", "usp_core_refillCPrice"}, {"@Flag", flag}}).status, 200);
        return Scalar("SELECT iCPrice FROM selld WHERE cInvCode = 'A1' AND SellId = " + std::to_string(id));
    };
    EXPECT_EQ(refill("1"), 12);   // already has a cost
    EXPECT_EQ(refill("0"), 30);
    EXPECT_EQ(Scalar("SELECT COALESCE(iCPrice, 0) FROM selld WHERE cInvCode = 'B2'"), 0);   // goods without a cost

    server_->AddOperator("收银", "pw-c", Rights({41}));
    ExpectRefused(Call("DALURL_ServerScript_ExecuteSP", {{"cmdname", "usp_core_refillCPrice"}, {"@Flag", "0"}},
                       server_->Login("收银", "pw-c")), 403);
}

// A code names one row; so does the name of a category, brand, season or colour, which goods, imports and
// reports find them by.
TEST_P(MasterLists, CodesAndNamesAreUniqueWithoutRegardToCase) {
    struct Case { const char* kind; const char* column; const char* first; const char* second; const char* text; };
    const Case cases[] = {
        {"Customer", "cCusCode", "k01", "K01", "客户代码“K01”已存在！"},
        {"Vendor", "cVenCode", "v01", "V01", "供应商代码“V01”已存在！"},
        {"Store", "StoreCode", "s1", "S1", "仓库编码“S1”已存在！"},   // the fixture's store 1
        {"Employ", "EmployNo", "e7", "E7", "营业员编号“E7”已存在！"},
        {"Barcode", "cRuleName", "规则1", "规则1", "规则名称“规则1”已存在！"},
        {"Bank", "cBankName", "工行", "工行", "帐号名称“工行”已存在！"},
        {"InventoryC", "CInvCName", "h59上装", "h59上装", "类别名称“h59上装”已存在！"},
        {"Brand", "CBraName", "ab牌", "AB牌", "品牌名称“AB牌”已存在！"},
        {"Season", "cName", "h59春", "h59春", "季节名称“h59春”已存在！"},
        {"Color", "Name", "h59红", "h59红", "颜色名称“h59红”已存在！"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const std::string route = "DALURL_" + std::string(c.kind) + "_InsertOrUpdate";
        if (std::string(c.kind) != "Store") {
            ASSERT_EQ(Call(route, {}, {}, {{"ds0", OneRow({{c.column, Value(c.first)}})}}).status, 200);
        }
        const HttpReply twice = Call(route, {}, {}, {{"ds0", OneRow({{c.column, Value(c.second)}})}});
        ExpectRefused(twice, 422);
        EXPECT_EQ(twice.body, c.text);
    }
    // a row saved again under its own code is no duplicate
    const std::string id = Call("DALURL_Vendor_InsertOrUpdate", {}, {}, {{"ds0", OneRow({{"cVenCode", Value("v02")}})}}).Value("id");
    EXPECT_EQ(Call("DALURL_Vendor_InsertOrUpdate", {}, {},
                   {{"ds0", OneRow({{"VendorID", Value(static_cast<int64_t>(std::stoll(id)))}, {"cVenCode", Value("V02")}})}}).status, 200);
}

// A lost colour comes back under its id and a name no other colour holds, in any letter case, and only while no
// colour holds the id; saves of it at once (through two services on PostgreSQL) under one name or one id store it
// once.
TEST_P(MasterLists, ALostColourComesBackOnlyUnderAFreeName) {
    Sql("INSERT INTO color (ColorId, Name, BarCode, IsClosed) VALUES (901, 'h59红', '', 0), (902, '913', '', 0)");
    const std::string script = "DALURL_ServerScript_ExecuteSql";
    // `held`: the one colour of the number afterwards (none when empty).
    struct Case { const char* id; const char* name; int status; const char* text; const char* held; };
    const Case cases[] = {
        {"911", "H59红", 422, "颜色名称“H59红”已存在！", ""},
        {"913", "913", 422, "颜色名称“913”已存在！", ""},   // its own number, another colour's name
        {"912", "912", 200, "", "912"},
        {"901", "h59红", 409, "颜色编号“901”已存在！", "h59红"},   // a colour that was never lost, under its own name
        {"912", "新绿", 409, "颜色编号“912”已存在！", "912"},       // the same repair a second time
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.id) + " " + c.name);
        const HttpReply r = Call(script, {{"cmdname", "color-insert"}, {"@colorid", c.id}, {"@name", c.name}});
        EXPECT_EQ(r.status, c.status) << r.body;
        if (c.status != 200) {
            EXPECT_EQ(r.body, c.text);
        }
        EXPECT_EQ(Scalar(std::string("SELECT COUNT(*) FROM color WHERE ColorId = ") + c.id), *c.held ? 1 : 0);
        EXPECT_EQ(Scalar(std::string("SELECT COUNT(*) FROM color WHERE ColorId = ") + c.id + " AND Name = '" + c.held + "'"),
                  *c.held ? 1 : 0);
    }

    std::unique_ptr<testkit::SecondService> other;
    if (GetParam() == testkit::TestDb::Kind::PostgreSQL) other = std::make_unique<testkit::SecondService>(server_->db().url());
    std::vector<std::string> bodies;
    for (int i = 0; i < 12; ++i)
        bodies.push_back(testkit::EncodeBody(
            {{"cmdname", "color-insert"}, {"@colorid", std::to_string(920 + i)}, {"@name", i % 3 ? "h7蓝" : "H7蓝"}}));
    EXPECT_EQ(StoredOthersRefused(PostAtOnce(svc::RoutePath(script), bodies, other.get())), 1);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM color WHERE LOWER(Name) = LOWER('h7蓝')"), 1);
    // Two clerks bringing back one lost colour at once, each under a name of their own: it comes back once.
    bodies.clear();
    for (int i = 0; i < 12; ++i)
        bodies.push_back(testkit::EncodeBody({{"cmdname", "color-insert"}, {"@colorid", "940"}, {"@name", "g" + std::to_string(i)}}));
    EXPECT_EQ(StoredOthersRefused(PostAtOnce(svc::RoutePath(script), bodies, other.get()), 409), 1);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM color WHERE ColorId = 940"), 1);
}

// Many saves at once of one new code or name, from many tills and, on PostgreSQL, through two services on one
// database: one is stored and every other refused naming the value, whatever letter case each wrote it in.
TEST_P(MasterLists, ManySavesAtOnceOfOneCodeOrNameStoreItOnce) {
    std::unique_ptr<testkit::SecondService> other;
    if (GetParam() == testkit::TestDb::Kind::PostgreSQL) other = std::make_unique<testkit::SecondService>(server_->db().url());
    struct Case { const char* kind; const char* table; const char* column; const char* lower; const char* upper; };
    const Case cases[] = {
        {"Customer", "customer", "cCusCode", "k77", "K77"},     {"Vendor", "vendor", "cVenCode", "v77", "V77"},
        {"Store", "store", "StoreCode", "s77", "S77"},          {"Area", "Area", "cArCode", "a7", "A7"},
        {"Employ", "employ", "EmployNo", "e77", "E77"},         {"Barcode", "Barcode", "cRuleName", "rule7", "RULE7"},
        {"BarcodeSize", "BarcodeSize", "SizeBarcode", "x7", "X7"}, {"Bank", "bank", "cBankName", "bank7", "BANK7"},
        {"InventoryC", "InventoryC", "CInvCName", "t恤", "T恤"},  {"Brand", "brand", "CBraName", "ab牌", "AB牌"},
        {"Season", "season", "cName", "h7春", "H7春"},           {"Color", "color", "Name", "h7红", "H7红"},
    };
    constexpr int kSaves = 12;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.kind);
        std::vector<std::string> bodies;
        for (int i = 0; i < kSaves; ++i)
            bodies.push_back(testkit::EncodeBody({}, {{"ds0", OneRow({{k.column, Value(i % 3 ? k.lower : k.upper)}})}}));
        const int stored =
            StoredOthersRefused(PostAtOnce(svc::RoutePath("DALURL_" + std::string(k.kind) + "_InsertOrUpdate"), bodies, other.get()));
        EXPECT_EQ(stored, 1);
        EXPECT_EQ(Scalar("SELECT COUNT(*) FROM " + std::string(k.table) + " WHERE LOWER(" + k.column + ") = LOWER('" +
                         k.lower + "')"),
                  1);
    }
}

TEST_P(MasterLists, ARowInUseIsKeptAndTheRefusalSaysWhere) {
    Sql("INSERT INTO customer (CustomerId, cCusCode, cCusShortName, IsClosed) VALUES (11, '001', '甲', 0)");
    Sql("INSERT INTO vendor (VendorID, cVenCode, cVenShortName, IsClosed) VALUES (21, '001', '乙', 0)");
    Sql("INSERT INTO bank (bankId, cBankName) VALUES (31, '农行')");
    Sql("INSERT INTO Area (AreaId, cArCode, CArName) VALUES (41, '01', '批发')");
    Sql("UPDATE customer SET AreaID = 41");
    Save("Sell", Bill("Sell", {{"StoreID", Value(2)}, {"CustomerID", Value(11)}}, {{"A1", 7, {{1, 1}}, 0}}));
    Save("Purchase", Bill("Purchase", {{"StoreID", Value(3)}, {"VendorID", Value(21)}}, {{"A1", 7, {{1, 1}}, 0}}));
    Sql("INSERT INTO pay (PayID, cCode, VendorID, cBankName, iMoney) VALUES (51, 'FK1', 0, '农行', 10)");
    struct Case { const char* kind; int id; const char* text; };
    const Case cases[] = {
        {"Customer", 11, "该资料已被销售单使用，不能删除！"},
        {"Vendor", 21, "该资料已被采购入库单使用，不能删除！"},
        {"Bank", 31, "该资料已被付款单使用，不能删除！"},
        {"Area", 41, "该资料已被客户资料使用，不能删除！"},
        {"Color", 7, "该资料已被销售单使用，不能删除！"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const HttpReply r = Call("DALURL_" + std::string(c.kind) + "_DeleteById", {{"id", std::to_string(c.id)}});
        ExpectRefused(r, 422);
        EXPECT_EQ(r.body, c.text);
    }
    // the built-in remote administrator, by its number in any case; "root1" is an ordinary salesperson
    Sql("INSERT INTO employ (EmployId, EmployNo, Name, StoreId) VALUES (61, 'ROOT', '远程', 1)");
    Sql("INSERT INTO employ (EmployId, EmployNo, Name, StoreId) VALUES (62, 'root1', '张三', 1)");
    const HttpReply root = Call("DALURL_Employ_DeleteById", {{"id", "61"}});
    ExpectRefused(root, 422);
    EXPECT_EQ(root.body, "内置远程管理员用户，不能删除！");
    EXPECT_EQ(Call("DALURL_Employ_DeleteById", {{"id", "62"}}).status, 200);
}

// A goods code's barcodes are stored only with a colour and a size each, whatever client posts them: a scan
// finds the goods' cell through them. A refused save names the row and leaves the code's barcodes as they were.
TEST_P(MasterLists, BarcodesOfAGoodsCodeAreRefusedWithoutAColourOrASize) {
    using testkit::TypedRow;
    auto save = [this](const std::vector<TypedRow>& rows) {
        return Call("DALURL_IBarcode_SaveForCode", {{"cinvcode", "A1"}}, {}, {{"ds0", testkit::TypedRows(rows)}});
    };
    ASSERT_EQ(save({{{"CBarcode", Value("690001")}, {"ColorId", Value(7)}, {"SizeId", Value(1)}}}).status, 200);
    const std::string before = StoredBarcodes();
    ASSERT_EQ(before, "690001|A1|7|1\n");

    const struct {
        const char* what;
        TypedRow second;
        const char* refusal;
    } cases[] = {
        {"no colour", {{"CBarcode", Value("690002")}, {"ColorId", Value(0)}, {"SizeId", Value(2)}}, "第 2 行（条码 690002）：颜色为空"},
        {"no size", {{"CBarcode", Value("690003")}, {"ColorId", Value(7)}, {"SizeId", Value(0)}}, "第 2 行（条码 690003）：尺码为空"},
        {"neither posted", {{"CBarcode", Value("690004")}}, "第 2 行（条码 690004）：颜色为空"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const HttpReply r = save({{{"CBarcode", Value("690005")}, {"ColorId", Value(7)}, {"SizeId", Value(2)}}, c.second});
        ExpectRefused(r, 422);
        EXPECT_EQ(r.body, c.refusal);
        EXPECT_EQ(StoredBarcodes(), before);
    }
    ASSERT_EQ(save({{{"CBarcode", Value("690005")}, {"ColorId", Value(7)}, {"SizeId", Value(2)}}}).status, 200);
    EXPECT_EQ(StoredBarcodes(), "690005|A1|7|2\n");
}

// The barcode import's save keeps the same rule, whatever client posts it: every row it would store, new or
// changed, carries a colour and a size, and a stored row posted without them keeps its own. A refused save
// names the row and stores none of its rows.
TEST_P(MasterLists, GoodsBarcodesSavedAsAListAreRefusedWithoutAColourOrASize) {
    using testkit::TypedRow;
    auto save = [this](const std::vector<TypedRow>& rows) {
        return Call("DALURL_IBarcode_InsertOrUpdate", {}, {}, {{"ds0", testkit::TypedRows(rows)}});
    };
    auto idOf = [this](const char* barcode) {
        return server_->db().Connect()->Query("SELECT ibarcodeid FROM IBarcode WHERE CBarcode = @b", {{"b", barcode}})
            .rows.at(0).at(0);
    };
    auto row = [](Value id, const char* barcode, Value color, Value size) {
        return TypedRow{{"ibarcodeid", std::move(id)}, {"CBarcode", Value(barcode)}, {"CInvCode", Value("A1")},
                        {"ColorId", std::move(color)}, {"SizeId", std::move(size)}};
    };
    ASSERT_EQ(save({row(Value(0), "691001", Value(7), Value(1))}).status, 200);
    const std::string before = StoredBarcodes();
    ASSERT_EQ(before, "691001|A1|7|1\n");
    const Value id = idOf("691001");

    const struct {
        const char* what;
        TypedRow second;
        const char* refusal;
    } cases[] = {
        {"no colour", row(Value(0), "691003", Value(0), Value(2)), "第 2 行（条码 691003）：颜色为空"},
        {"no size", row(Value(0), "691004", Value(7), Value()), "第 2 行（条码 691004）：尺码为空"},
        {"neither", row(Value(0), "691005", Value(), Value()), "第 2 行（条码 691005）：颜色为空"},
        {"a stored row's colour taken away", row(id, "691001", Value(0), Value(1)), "第 2 行（条码 691001）：颜色为空"},
        {"a stored row's size taken away", row(id, "691006", Value(7), Value()), "第 2 行（条码 691006）：尺码为空"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const HttpReply r = save({row(Value(0), "691002", Value(7), Value(2)), c.second});
        ExpectRefused(r, 422);
        EXPECT_EQ(r.body, c.refusal);
        EXPECT_EQ(StoredBarcodes(), before);
    }

    // Posted with its barcode alone, a stored row keeps its colour and size; one stored without a colour (before
    // the rule) is not saved again so.
    ASSERT_EQ(save({{{"ibarcodeid", id}, {"CBarcode", Value("691009")}}}).status, 200);
    server_->db().Connect()->Execute("INSERT INTO IBarcode (CBarcode, CInvCode, SizeId) VALUES ('691010', 'A1', 1)");
    const std::string kept = StoredBarcodes();
    EXPECT_EQ(kept, "691009|A1|7|1\n691010|A1||1\n");
    const HttpReply r = save({{{"ibarcodeid", idOf("691010")}, {"CBarcode", Value("691011")}}});
    ExpectRefused(r, 422);
    EXPECT_EQ(r.body, "第 1 行（条码 691011）：颜色为空");
    EXPECT_EQ(StoredBarcodes(), kept);
}

INSTANTIATE_TEST_SUITE_P(Backends, MasterLists, ::testing::ValuesIn(testkit::Backends()),
                         [](const auto& info) { return testkit::BackendName(info.param); });

}  // namespace
