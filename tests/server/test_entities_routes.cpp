// The master-data routes on every backend: round trips of every entity, the in-use flag, filters, new
// codes, secrets, typed packets and the refusals.
#include <gtest/gtest.h>

#include "core/Codec.h"

#include <algorithm>
#include <map>

#include "core/TextUtil.h"
#include "core/DataSet.h"
#include "FreshDatabase.h"
#include "TestServer.h"
#include "server/entities/EntityDef.h"
#include "server/entities/EntityRoutes.h"
#include "server/entities/SecretColumns.h"
#include "server/http/HttpService.h"
#include "server/schema/Schema.h"

namespace {

using Fields = testkit::Fields;

// Fixture run once per backend name from testdb::Backends(). Each test gets its own fresh database
// and an HttpService whose registry the constructor fills with the entity routes. The helpers
// below then run those routes' handlers directly, with no HTTP in between.
class Entities : public ::testing::TestWithParam<std::string> {
protected:
    // Routes must be registered before any Call, since Call looks them up by name in this same
    // registry.
    Entities() { entities::Register(service); }

    // Builds a request the way the client sends one. Plain values become params that carry only a
    // value; packets become params that carry the packet's XML. The named route's handler is then
    // run with a new connection and the administrator operator. An unknown route throws
    // runtime_error, so a misspelled route fails the test instead of answering nothing.
    svc::Reply Call(const std::string& route, std::vector<std::pair<std::string, std::string>> values = {},
                    std::vector<std::pair<std::string, TDataPacket>> packets = {}) {
        svc::Request req;
        req.route = route;
        // A plain value fills the value slot and leaves the packet slot empty; the next line does
        // the reverse for packets.
        for (auto& [n, v] : values) req.params.push_back({n, "", "", 0, v, std::nullopt});
        for (auto& [n, p] : packets) req.params.push_back({n, "", "", 0, std::nullopt, p.Xml()});
        const svc::RouteDef* def = registry.ByName(route);
        if (!def) throw std::runtime_error("no route " + route);
        // Each call takes its own connection from fresh.Connect() and shares the fresh database.
        svc::Context ctx{fresh.database(), fresh.Connect(), &admin, req};
        return def->handler(ctx);
    }
    // The reply's table, wherever the reply keeps it (master data answers from the text kept for them).
    void Load(const svc::Reply& r, TDataSet& ds) {
        ASSERT_FALSE(r.rows.empty());
        const svc::ReplyRow& row = r.rows[0];
        std::string encoded = row.encoded;
        // A reply row may carry a writer that appends the rest of the table's encoded text piece
        // by piece. It is drained on a copy because the reply is const, and stops once next
        // returns false.
        if (row.writer.next) {
            svc::TableWriter writer = row.writer;
            while (writer.next(encoded)) {
            }
        }
        // When no encoded text came at all, the row's own table packet is used; otherwise the
        // gathered text is Base64-decoded into a packet.
        ds.SetData(encoded.empty() ? row.table : TDataPacket(Base64Decode(encoded)));
    }
    // Answers an empty string when the first row has no value; at() throws when the reply has no
    // rows at all.
    std::string Scalar(const svc::Reply& r) { return r.rows.at(0).value.value_or(""); }

    // An empty table of the entity's columns, as the client takes it from GetById(-1) or GetAll.
    void Structure(const std::string& entity, TDataSet& ds) {
        const entities::EntityDef* e = entities::FindDefinition(entity);
        if (e->ops & entities::GetById) {
            Load(Call("DALURL_" + entity + "_GetById", {{"id", "-1"}}), ds);
        } else if (e->ops & entities::GetAll) {
            Load(Call("DALURL_" + entity + "_GetAll", {{"IsDeleted", "1"}}), ds);
        } else {   // staff: the client takes the structure by SQL
            for (const auto& c : schema::FindTable(e->table)->columns)
                ds.AddFieldDef(c.name, schema::FieldTypeOf(c), c.size);
            ds.CreateDataSet();
        }
        ds.EmptyDataSet();
    }
    // Fills the entity's structure with the given field maps, so the packet's columns and types
    // are the ones the server answers.
    TDataPacket Rows(const std::string& entity, const std::vector<Fields>& rows) {
        TDataSet ds;
        Structure(entity, ds);
        return testkit::RowsPacket(ds, rows);
    }
    // Posts the rows as ds0 and parses the scalar answer as the saved key. A refusal propagates as
    // svc::Refusal for RefusalOf to catch; an answer that is not a number makes stoll throw.
    int64_t Save(const std::string& entity, const std::vector<Fields>& rows) {
        return std::stoll(Scalar(Call("DALURL_" + entity + "_InsertOrUpdate", {}, {{"ds0", Rows(entity, rows)}})));
    }
    // GetAll rows keyed by the entity's key.
    std::map<int64_t, Fields> All(const std::string& entity, std::vector<std::pair<std::string, std::string>> f = {}) {
        TDataSet ds;
        Load(Call("DALURL_" + entity + "_GetAll", std::move(f)), ds);
        const std::string key = entities::FindDefinition(entity)->key;
        std::map<int64_t, Fields> out;
        for (ds.First(); !ds.Eof(); ds.Next()) {
            Fields row;
            for (int i = 0; i < ds.FieldCount(); ++i) row[ds.Fields(i).FieldName()] = ds.Fields(i).AsValue();
            out[ds.FieldByName(key).AsInteger()] = row;
        }
        return out;
    }
    // Returns the refusal's message, or an empty string when f finishes. Other exceptions pass
    // through and fail the test.
    std::string RefusalOf(const std::function<void()>& f) {
        try {
            f();
        } catch (const svc::Refusal& r) {
            return r.what();
        }
        return "";
    }

    // Declared before service because members are built in declaration order, and service is built
    // from this database.
    testdb::FreshDatabase fresh{GetParam()};
    svc::HttpService service{fresh.database(), {}};
    // A reference into service, and it lives exactly as long as the fixture does.
    svc::Registry& registry = service.routes();
    // The handlers are called directly, as the administrator, who holds every right.
    svc::Operator admin{1, "管理员", std::string(180, '1'), "", 0};
};

// One entity's insert fields, plus the single field an update changes and the value it must read
// back with.
struct RoundTrip {
    const char* entity;
    Fields insert;
    const char* field;     // changed by the update
    Value changed;
};

// For each entity, the test saves a row, reads it back through GetAll, and updates one field under
// the returned key. It then checks that the row count grew by exactly one overall. GetById and
// DeleteById are tried only where the entity's ops flags include them.
TEST_P(Entities, EveryEntitySavesReadsUpdatesAndDeletes) {
    const RoundTrip cases[] = {
        {"Inventory", {{"cInvCode", "A100"}, {"cInvName", "衬衫"}, {"iInvOPrice", Currency::Parse("99.5")}}, "cInvName", "长袖衬衫"},
        {"InventoryC", {{"CInvCCode", "01"}, {"CInvCName", "上装"}}, "CInvCName", "外套"},
        {"IBarcode", {{"CBarcode", "6900001"}, {"CInvCode", "A100"}, {"ColorId", 1}, {"SizeId", 1}}, "SizeId", 2},
        {"Color", {{"Name", "红色"}, {"BarCode", "01"}}, "Name", "大红"},
        {"SizeTable", {{"ItemNo", 1}, {"Name", "S|36"}}, "Name", "M|38"},
        {"BarcodeSize", {{"SizeID", 1}, {"SizeBarcode", "1"}}, "SizeBarcode", "2"},
        {"Barcode", {{"cRuleName", "标准"}, {"iInvBegin", 1}, {"iInvLen", 6}}, "iInvLen", 7},
        {"Store", {{"StoreCode", "001"}, {"cStoName", "总店"}, {"PriceType", 1}}, "cStoName", "旗舰店"},
        {"Customer", {{"cCusCode", "001"}, {"cCusShortName", "张记"}, {"ITaxRate", 0.17}}, "cCusShortName", "李记"},
        {"Vendor", {{"cVenCode", "001"}, {"cVenName", "织造厂"}}, "cVenName", "二厂"},
        {"Area", {{"cArCode", "01"}, {"CArName", "华东"}}, "CArName", "华南"},
        {"Bank", {{"cBankName", "工行"}, {"cBankCode", "6222"}}, "cBankName", "农行"},
        {"Brand", {{"CBraName", "品牌甲"}}, "CBraName", "品牌乙"},
        {"Season", {{"cName", "春季"}}, "cName", "夏季"},
        {"Unit", {{"cUnName", "件"}}, "cUnName", "套"},
        {"SysInfo", {{"InfoValue", 1}}, "InfoValue", 2},
        {"RefDict", {{"ClassId", "TestClass"}, {"RefCode", "201"}, {"RefCaption", "甲"}}, "RefCaption", "乙"},
        {"TblList", {{"ListName", "Test_List"}, {"SizePos", "3"}}, "SizePos", "4"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.entity);
        const entities::EntityDef& e = *entities::FindDefinition(k.entity);
        // Counted first, so the final count needs no assumption about rows a fresh database
        // already holds.
        const size_t before = All(k.entity).size();
        const int64_t id = Save(k.entity, {k.insert});
        ASSERT_GT(id, 0);
        auto rows = All(k.entity);
        ASSERT_TRUE(rows.count(id));
        // Compared as text, so a Currency such as 99.5 or a float such as 0.17 is checked in its
        // string form.
        for (const auto& [f, v] : k.insert) EXPECT_EQ(rows[id][f].AsString(), v.AsString()) << f;

        Fields update = k.insert;
        // With the key set, InsertOrUpdate must write onto this row and answer the same key.
        update[e.key] = id;
        update[k.field] = k.changed;
        EXPECT_EQ(Save(k.entity, {update}), id);
        rows = All(k.entity);
        EXPECT_EQ(rows[id][k.field].AsString(), k.changed.AsString());
        // The count being before + 1 after both saves shows that the update added no second row.
        EXPECT_EQ(rows.size(), before + 1);

        if (e.ops & entities::GetById) {
            TDataSet one;
            Load(Call("DALURL_" + e.name + "_GetById", {{"id", std::to_string(id)}}), one);
            EXPECT_EQ(one.RecordCount(), 1);
            EXPECT_EQ(one.FieldByName(k.field).AsString(), k.changed.AsString());
        }
        if (e.ops & entities::DeleteById) {
            Call("DALURL_" + e.name + "_DeleteById", {{"id", std::to_string(id)}});
            EXPECT_FALSE(All(k.entity).count(id));
        }
    }
}

// GetById with id -1 must answer no rows but every inventory column, with its schema type and
// size. An id that matches nothing, such as 999, must still answer the columns.
TEST_P(Entities, EmptyStructureCarriesEveryColumnWithItsDeclaredType) {
    TDataSet ds;
    Load(Call("DALURL_Inventory_GetById", {{"id", "-1"}}), ds);
    EXPECT_EQ(ds.RecordCount(), 0);
    const auto& t = *schema::FindTable("inventory");
    // The field count must equal the schema's column count, so a column the route leaves out fails
    // here.
    ASSERT_EQ(ds.FieldCount(), static_cast<int>(t.columns.size()));
    EXPECT_EQ(ds.FieldByName("iInvOPrice").DataType(), FieldType::Currency);
    EXPECT_EQ(ds.FieldByName("bClosed").DataType(), FieldType::Boolean);
    EXPECT_EQ(ds.FieldByName("PubDate").DataType(), FieldType::DateTime);
    EXPECT_EQ(ds.FieldByName("InventoryID").DataType(), FieldType::Integer);
    EXPECT_EQ(ds.FieldByName("cInvCode").Size(), 50);
    TDataSet unknown;
    Load(Call("DALURL_Color_GetById", {{"id", "999"}}), unknown);
    EXPECT_EQ(unknown.RecordCount(), 0);
    EXPECT_NE(unknown.FindField("BarCode"), nullptr);
}

// A closed row drops out of plain GetAll. IsDeleted=1 answers only the closed rows, not every row,
// and Unit has no closed rows, so its list is empty.
TEST_P(Entities, RowsOutOfUseShowOnlyWhenAsked) {
    const int64_t open = Save("Color", {{{"Name", "白"}}});
    const int64_t closed = Save("Color", {{{"Name", "黑"}, {"IsClosed", true}}});
    auto inUse = All("Color");
    auto out = All("Color", {{"IsDeleted", "1"}});
    EXPECT_TRUE(inUse.count(open));
    EXPECT_FALSE(inUse.count(closed));
    EXPECT_TRUE(out.count(closed));
    EXPECT_FALSE(out.count(open));
    EXPECT_TRUE(All("Unit", {{"IsDeleted", "1"}}).empty());
}

// Three rows posted in one packet answer the key of the last of them, and that key is the largest
// in the map. A packet with no rows answers 0.
TEST_P(Entities, MultiRowPacketsAnswerTheLastIdAndEmptyPacketsZero) {
    const int64_t last = Save("Season", {{{"cName", "春"}}, {{"cName", "夏"}}, {{"cName", "秋"}}});
    auto rows = All("Season");
    EXPECT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows.rbegin()->first, last);
    EXPECT_EQ(Save("Season", {}), 0);
}

// A large packet goes into the table in multi-row statements: every row is stored with its own values, new
// rows are numbered in the posted order, whatever runs of rows with the same columns and stored rows between them
// there are, and the answer is the last posted row's key.
TEST_P(Entities, LargePacketsStoreEveryRowInOrderAndAnswerTheLastKey) {
    struct Case {
        const char* what;
        bool endsWithStoredRow;
    };
    // Run twice. In the first run the packet's last row is new, so the answer is the key of the
    // last new row. In the second run the packet ends with an update of the stored row, so the
    // answer is that stored key.
    for (const Case& k : {Case{"last row new", false}, Case{"last row a stored one", true}}) {
        SCOPED_TRACE(k.what);
        auto c = fresh.Connect();
        // Cleared for each case, so the counts below start from the single stored row saved next.
        c->Execute("DELETE FROM IBarcode");
        const int64_t stored = Save("IBarcode", {{{"CBarcode", "S0"}, {"CInvCode", "OLD"}, {"ColorId", 1}, {"SizeId", 1}}});
        // An update of the stored row, with its key given, that moves it to another goods code and
        // a given size.
        const auto storedRow = [&](int size) {
            return Fields{{"ibarcodeid", stored}, {"CBarcode", "S0"}, {"CInvCode", "MOVED"}, {"ColorId", 1}, {"SizeId", size}};
        };
        std::vector<Fields> rows;
        std::vector<std::string> codes;   // the goods code each posted barcode must keep
        // Codes written by appending: GCC 12 wrongly warns about "literal" + std::to_string(...).
        const auto coded = [](std::string prefix, size_t n) { return prefix.append(std::to_string(n)); };
        // 950 new rows fall into three runs by column set. Rows 0 to 419 and 700 to 949 post a
        // goods code; rows 420 to 699 do not. The stored row's update is posted after row 500. The
        // total check is 950 new rows plus 1 stored row, which makes 951, because an update adds
        // no row.
        for (int i = 0; i < 950; ++i) {
            const std::string code = coded("B", i);
            // A barcode is kept with a colour and a size: rows 420-699 set one column fewer, the goods code.
            Fields row{{"CBarcode", code}, {"ColorId", 1 + i % 5}, {"SizeId", 1 + i % 3}};
            if (i < 420 || i >= 700) row["CInvCode"] = coded("G", i % 7);
            rows.push_back(row);
            codes.push_back(code);
            // Placed inside the run that lacks the goods code, so a row with other columns and a
            // key breaks that run in two.
            if (i == 500) rows.push_back(storedRow(1));
        }
        if (k.endsWithStoredRow) rows.push_back(storedRow(2));
        const int64_t last = Save("IBarcode", rows);

        const auto all = All("IBarcode");
        ASSERT_EQ(all.size(), 951u);
        EXPECT_EQ(all.at(stored).at("CInvCode").AsString(), "MOVED");
        // When the packet also ends with storedRow(2), both updates touch the same key and the
        // later one, size 2, must win.
        EXPECT_EQ(all.at(stored).at("SizeId").AsInteger(), k.endsWithStoredRow ? 2 : 1);
        // Keys must rise in posted order. Each code's key must exceed the one before it, starting
        // above the stored row's key, which was saved first.
        int64_t previous = stored;
        for (size_t i = 0; i < codes.size(); ++i) {
            const auto it = std::find_if(all.begin(), all.end(),
                                         [&](const auto& kv) { return kv.second.at("CBarcode").AsString() == codes[i]; });
            ASSERT_NE(it, all.end()) << codes[i];
            EXPECT_GT(it->first, previous) << codes[i];
            previous = it->first;
            const Fields& f = it->second;
            // The values are recomputed from the row's position. For example, row 7 was posted
            // with ColorId 1+7%5=3 and SizeId 1+7%3=2.
            EXPECT_EQ(f.at("ColorId").AsInteger(), static_cast<int64_t>(1 + i % 5));
            EXPECT_EQ(f.at("SizeId").AsInteger(), static_cast<int64_t>(1 + i % 3));
            if (i < 420 || i >= 700) EXPECT_EQ(f.at("CInvCode").AsString(), coded("G", i % 7)) << codes[i];
            else EXPECT_TRUE(f.at("CInvCode").IsNull()) << codes[i];
        }
        // By now previous holds the key of the last posted new code.
        EXPECT_EQ(last, k.endsWithStoredRow ? stored : previous);
    }
}

// Retail applies a goods' default discount as a factor, so goods saved without one (as a bill import creates
// them) must sell at full price; a discount given, or changed later, is kept.
TEST_P(Entities, NewGoodsWithoutADefaultDiscountSellAtFullPrice) {
    // Saved with no DefaultDiscount, this row must read back 1.0, while the one given 0.8 keeps
    // 0.8.
    const int64_t bare = Save("Inventory", {{{"cInvCode", "N1"}, {"cInvName", "导入"}}});
    const int64_t given = Save("Inventory", {{{"cInvCode", "N2"}, {"DefaultDiscount", 0.8}}});
    auto discountOf = [&](int64_t id) {
        TDataSet one;
        Load(Call("DALURL_Inventory_GetById", {{"id", std::to_string(id)}}), one);
        return one.FieldByName("DefaultDiscount").AsFloat();
    };
    EXPECT_EQ(discountOf(bare), 1.0);
    EXPECT_EQ(discountOf(given), 0.8);
    // A later save with 0.5 replaces the stored 1.0.
    Save("Inventory", {{{"InventoryID", bare}, {"cInvCode", "N1"}, {"DefaultDiscount", 0.5}}});
    EXPECT_EQ(discountOf(bare), 0.5);
}

// Filters are passed as GetAll params under lowercase names. Each one must match regardless of
// case, and the filters combine.
TEST_P(Entities, FiltersNarrowWithoutRegardToCase) {
    const int64_t brand = Save("Brand", {{{"CBraName", "B1"}}});
    Save("Inventory", {{{"cInvCode", "Abc-1"}, {"cInvName", "夹克"}, {"BrandId", brand}, {"cSeason", "春季"}},
                       {{"cInvCode", "XYZ-2"}, {"cInvName", "T恤"}, {"cSeason", "夏季"}}});
    EXPECT_EQ(All("Inventory", {{"searchtext", "abc"}}).size(), 1u);
    // The % is matched as a plain character, not as a wildcard: neither code contains one, so
    // nothing answers.
    EXPECT_EQ(All("Inventory", {{"searchtext", "%"}}).size(), 0u);
    EXPECT_EQ(All("Inventory", {{"brandid", std::to_string(brand)}}).size(), 1u);
    // A brandid of 0 and this season value narrow nothing, so both goods answer.
    EXPECT_EQ(All("Inventory", {{"brandid", "0"}, {"cseason", "所有季节"}}).size(), 2u);
    // An unknown filter name is ignored rather than refused, while cseason still narrows the
    // result to one row.
    EXPECT_EQ(All("Inventory", {{"cseason", "夏季"}, {"unknownfilter", "x"}}).size(), 1u);

    Save("IBarcode", {{{"CBarcode", "ab01"}, {"CInvCode", "Abc-1"}, {"ColorId", 1}, {"SizeId", 1}},
                      {{"CBarcode", "ab02"}, {"CInvCode", "Abc-1"}, {"ColorId", 1}, {"SizeId", 2}}});
    EXPECT_EQ(All("IBarcode", {{"cinvcode", "ABC-1"}}).size(), 2u);
    EXPECT_EQ(All("IBarcode", {{"cbarcode", "AB02"}}).size(), 1u);
    TDataSet found;
    Load(Call("DALURL_Inventory_GetByCInvCode", {{"cinvcode", "abc-1"}}), found);
    EXPECT_EQ(found.RecordCount(), 1);
    // Exists answers the text "true" or "false", and matches the code regardless of case.
    EXPECT_EQ(Scalar(Call("DALURL_Inventory_Exists", {{"cinvcode", "ABC-1"}})), "true");
    EXPECT_EQ(Scalar(Call("DALURL_Inventory_Exists", {{"cinvcode", "nope"}})), "false");
    // DeleteById given a cinvcode instead of an id removes every barcode of that goods, whatever
    // the case of the code.
    Call("DALURL_IBarcode_DeleteById", {{"cinvcode", "abc-1"}});
    EXPECT_TRUE(All("IBarcode").empty());

    const int64_t east = Save("Area", {{{"cArCode", "01"}, {"CArName", "华东"}}});
    const int64_t sub = Save("Area", {{{"cArCode", "0101"}, {"CArName", "上海"}}});
    const int64_t south = Save("Area", {{{"cArCode", "02"}, {"CArName", "华南"}}});
    Save("Customer", {{{"cCusCode", "1"}, {"AreaID", east}}, {{"cCusCode", "2"}, {"AreaID", sub}},
                      {{"cCusCode", "3"}, {"AreaID", south}}});
    // Code 0101 extends east's code 01, and filtering by east answers both their customers: 2 of
    // the 3.
    EXPECT_EQ(All("Customer", {{"areaid", std::to_string(east)}}).size(), 2u);
    EXPECT_EQ(All("Customer", {{"areaid", "0"}}).size(), 3u);
}

// With no customers the new code is 001. After 007 and A9 are saved it is 008, so the non-numeric
// A9 does not count. For Area, 01 and 0199 give 02, and Store's 0042 gives 0043: the padding
// follows the stored codes' width.
TEST_P(Entities, NewCodesFollowTheLargestNumericCode) {
    EXPECT_EQ(Scalar(Call("DALURL_Customer_GetNewCode")), "001");
    Save("Customer", {{{"cCusCode", "007"}}, {{"cCusCode", "A9"}}});
    EXPECT_EQ(Scalar(Call("DALURL_Customer_GetNewCode")), "008");
    EXPECT_EQ(Scalar(Call("DALURL_Area_GetNewCode")), "01");
    Save("Area", {{{"cArCode", "01"}}, {{"cArCode", "0199"}}});
    EXPECT_EQ(Scalar(Call("DALURL_Area_GetNewCode")), "02");
    Save("Store", {{{"StoreCode", "0042"}}});
    EXPECT_EQ(Scalar(Call("DALURL_Store_GetNewCode")), "0043");
}

// Password columns never come back from GetAll, yet CheckSecret still matches the posted value. An
// empty password on update keeps the stored one, a new one replaces it, and deleting the row makes
// every check fail.
TEST_P(Entities, PasswordColumnsAreNeverAnsweredAndEmptyKeepsTheStoredOne) {
    const int64_t id = Save("Customer", {{{"cCusCode", "001"}, {"Password", "4173"}, {"Password2", "2951"}}});
    auto rows = All("Customer");
    EXPECT_TRUE(rows[id]["Password"].IsNull());
    EXPECT_TRUE(rows[id]["Password2"].IsNull());
    auto c = fresh.Connect();
    // The plain column is null in the table itself, not only in the answers.
    EXPECT_TRUE(c->Query("SELECT Password FROM customer").rows.at(0)[0].IsNull());
    EXPECT_TRUE(entities::CheckSecret(*c, "customer", id, "Password", "4173"));
    Save("Customer", {{{"CustomerId", id}, {"cCusCode", "001"}, {"Password", ""}}});
    EXPECT_TRUE(entities::CheckSecret(*c, "customer", id, "Password", "4173"));
    Save("Customer", {{{"CustomerId", id}, {"cCusCode", "001"}, {"Password", "9999"}}});
    EXPECT_FALSE(entities::CheckSecret(*c, "customer", id, "Password", "4173"));
    EXPECT_TRUE(entities::CheckSecret(*c, "customer", id, "Password", "9999"));
    Call("DALURL_Customer_DeleteById", {{"id", std::to_string(id)}});
    EXPECT_FALSE(entities::CheckSecret(*c, "customer", id, "Password", "9999"));
}

// An import posts many new rows with the shop's starting passwords in one packet: each secret is hashed once
// for the packet, every row still answers to its own password and to no other.
TEST_P(Entities, RowsOfOnePacketWithTheSameSecretShareItsDigest) {
    Save("Customer", {{{"cCusCode", "101"}, {"Password", "4173"}},
                      {{"cCusCode", "102"}, {"Password", "4173"}},
                      {{"cCusCode", "103"}, {"Password", "5555"}}});
    auto c = fresh.Connect();
    std::map<std::string, int64_t> ids;
    // The key column's name may come back in another case, hence the case-blind match on cCusCode.
    for (const auto& [id, row] : All("Customer"))
        for (const auto& [name, value] : row)
            if (EqualsNoCase(name, "cCusCode")) ids[value.AsString()] = id;
    struct Case {
        const char* code;
        const char* right;
        const char* wrong;
    };
    for (const Case& k : {Case{"101", "4173", "5555"}, Case{"102", "4173", "5555"}, Case{"103", "5555", "4173"}}) {
        EXPECT_TRUE(entities::CheckSecret(*c, "customer", ids.at(k.code), "Password", k.right)) << k.code;
        EXPECT_FALSE(entities::CheckSecret(*c, "customer", ids.at(k.code), "Password", k.wrong)) << k.code;
    }
    // Three rows give two distinct digests, because the two 4173 rows share one.
    const auto digests = c->Query("SELECT COUNT(DISTINCT Secret) FROM dumo_credential WHERE TableName = 'customer'");
    EXPECT_EQ(digests.rows.at(0)[0].AsInteger(), 2);
}

// A save is judged as a whole: two of its rows may not share a code, nor may one of its rows take a code that a
// stored row keeps; a stored row that the same save gives another code frees its old one. A refused save
// leaves the stored codes as they were.
TEST_P(Entities, UniqueCodesAreJudgedOnWhatTheWholeSaveLeaves) {
    struct Case {
        const char* what;
        std::vector<Fields> rows;   // the stored rows 1001 and 1002 hold "A1" and "B1"
        const char* refusal;        // empty: saved
        std::vector<std::string> codes;
    };
    // The refusal quotes the code exactly as posted. In the first case that is "C1", the later of
    // the two clashing rows.
    const Case cases[] = {
        {"two new rows, one code in two cases", {{{"cVenCode", "c1"}}, {{"cVenCode", "C1"}}}, "供应商代码“C1”已存在！",
         {"A1", "B1"}},
        {"a new row with a stored code", {{{"cVenCode", "n1"}}, {{"cVenCode", "a1"}}}, "供应商代码“a1”已存在！",
         {"A1", "B1"}},
        {"a stored row given another's code", {{{"VendorID", 1002}, {"cVenCode", "A1"}}}, "供应商代码“A1”已存在！",
         {"A1", "B1"}},
        {"a stored row keeping its code in another case", {{{"VendorID", 1001}, {"cVenCode", "a1"}}}, "", {"B1", "a1"}},
        {"a renamed row's old code taken by a new row", {{{"VendorID", 1001}, {"cVenCode", "A9"}}, {{"cVenCode", "A1"}}},
         "", {"A1", "A9", "B1"}},
        {"two stored rows swapping codes", {{{"VendorID", 1001}, {"cVenCode", "B1"}}, {{"VendorID", 1002}, {"cVenCode", "A1"}}},
         "", {"A1", "B1"}},
    };
    auto c = fresh.Connect();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        c->Execute("DELETE FROM vendor");
        // Every case starts from the same two rows, keys 1001 and 1002, inserted straight into the
        // table outside the routes.
        c->Execute("INSERT INTO vendor (VendorID, cVenCode, IsClosed) VALUES (1001, 'A1', 0), (1002, 'B1', 0)");
        // An expected refusal that is empty means the save must go through.
        EXPECT_EQ(RefusalOf([&] { Save("Vendor", k.rows); }), k.refusal);
        std::vector<std::string> codes;
        for (const auto& row : c->Query("SELECT cVenCode FROM vendor").rows) codes.push_back(row[0].AsString());
        // Sorted byte-wise, so the backend's row order does not matter; uppercase sorts first,
        // which is why "B1" comes before "a1".
        std::sort(codes.begin(), codes.end());
        EXPECT_EQ(codes, k.codes);
    }
}

TEST_P(Entities, RefusalsKeepDataWhole) {
    Save("Inventory", {{{"cInvCode", "K1"}}});
    // k1 differs from the stored K1 only in case, and is still refused.
    EXPECT_FALSE(RefusalOf([&] { Save("Inventory", {{{"cInvCode", "k1"}}}); }).empty());
    // a failing row leaves none of its packet saved
    EXPECT_FALSE(RefusalOf([&] { Save("Inventory", {{{"cInvCode", "K2"}}, {{"cInvCode", "K1"}}}); }).empty());
    EXPECT_EQ(All("Inventory").size(), 1u);
    // An update naming a key that no row holds is refused rather than inserted.
    EXPECT_FALSE(RefusalOf([&] { Save("Color", {{{"ColorId", 4242}, {"Name", "x"}}}); }).empty());

    const int64_t color = Save("Color", {{{"Name", "蓝"}}});
    Save("IBarcode", {{{"CBarcode", "z1"}, {"CInvCode", "K1"}, {"ColorId", color}, {"SizeId", 1}}});
    // A colour that a barcode uses cannot be deleted, and it stays listed.
    EXPECT_FALSE(RefusalOf([&] { Call("DALURL_Color_DeleteById", {{"id", std::to_string(color)}}); }).empty());
    EXPECT_TRUE(All("Color").count(color));
    const int64_t goods = All("Inventory").begin()->first;
    // The only goods row, K1, is named by barcode z1, so its delete is refused too.
    EXPECT_FALSE(RefusalOf([&] { Call("DALURL_Inventory_DeleteById", {{"id", std::to_string(goods)}}); }).empty());

    const int64_t root = Save("Employ", {{{"EmployNo", "001"}, {"Name", "root"}}});
    // Only that some refusal is given is checked, not its text.
    EXPECT_FALSE(RefusalOf([&] { Call("DALURL_Employ_DeleteById", {{"id", std::to_string(root)}}); }).empty());
}

TEST_P(Entities, ColourGroupsAreReplacedPerGoodsAndFieldListsByName) {
    const int64_t goods = Save("Inventory", {{{"cInvCode", "G1"}}});
    // Posts one goods' colour list, built by hand with lowercase column names, then reads the
    // group back by goods code in lowercase. {3,5,3} reads back as 3 and 5, each stored once. A
    // later {5} replaces the whole list, and an empty packet leaves 5 in place.
    auto group = [&](std::vector<int> colors) {
        TDataSet ds;
        ds.AddFieldDef("inventoryid", FieldType::Integer);
        ds.AddFieldDef("colorid", FieldType::Integer);
        ds.CreateDataSet();
        for (int c : colors) ds.AppendRecord({Value(goods), Value(c)});
        ds.MergeChangeLog();
        Call("DALURL_ColorGroup_InsertOrUpdate", {}, {{"ds0", ds.Data(false)}});
        TDataSet out;
        Load(Call("DALURL_ColorGroup_GetAll", {{"cinvcode", "g1"}}), out);
        std::vector<int64_t> got;
        for (out.First(); !out.Eof(); out.Next()) got.push_back(out.FieldByName("colorid").AsInteger());
        return got;
    };
    EXPECT_EQ(group({3, 5, 3}), (std::vector<int64_t>{3, 5}));
    EXPECT_EQ(group({5}), (std::vector<int64_t>{5}));
    EXPECT_EQ(group({}), (std::vector<int64_t>{5}));

    // Posts a TblList head row with the given id as ds0 and three field rows as ds1, then answers
    // the key the save returns.
    auto saveList = [&](int64_t id) {
        TDataSet head, fields;
        Structure("TblList", head);
        head.AppendRecord({Value(id), Value("Test_L"), Value("测试"), Value("2")});
        head.MergeChangeLog();
        Load(Call("DALURL_TblFa_GetById", {{"id", "-1"}}), fields);
        for (int i = 1; i <= 3; ++i) {
            fields.Append();
            fields.FieldByName("itemno").SetAsInteger(i);
            // Names run from 'A'+1, so itemno 1 to 3 get "B", "C" and "D".
            fields.FieldByName("faFieldName").SetAsString(std::string(1, static_cast<char>('A' + i)));
            fields.Post();
        }
        fields.MergeChangeLog();
        return std::stoll(Scalar(Call("DALURL_TblList_InsertOrUpdate", {},
                                      {{"ds0", head.Data(false)}, {"ds1", fields.Data(false)}})));
    };
    const int64_t id = saveList(0);
    // The same list posted again with id 0 answers the existing key. Its fields are replaced
    // rather than added, so three remain, not six.
    EXPECT_EQ(saveList(0), id);   // sent again without its id
    TDataSet fa;
    Load(Call("DALURL_TblFa_GetById", {{"id", std::to_string(id)}}), fa);
    EXPECT_EQ(fa.RecordCount(), 3);
    // The listname filter matches the saved name "Test_L" regardless of case.
    EXPECT_EQ(All("TblList", {{"listname", "test_l"}}).size(), 1u);
    Call("DALURL_TblList_DeleteById", {{"id", std::to_string(id)}});
    Load(Call("DALURL_TblFa_GetById", {{"id", std::to_string(id)}}), fa);
    // Deleting the list also removes its field rows.
    EXPECT_EQ(fa.RecordCount(), 0);
}

// One instance per backend, each named by the backend's own string, so a failure shows which
// backend it came from.
INSTANTIATE_TEST_SUITE_P(Backends, Entities, ::testing::ValuesIn(testdb::Backends()),
                         [](const auto& info) { return info.param; });

}  // namespace
