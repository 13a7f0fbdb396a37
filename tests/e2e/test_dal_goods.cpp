// Goods, categories and goods barcodes against a real service.
#include "dal/DalIBarcode.h"
#include "dal/DalInventory.h"
#include "dal/DalInventoryC.h"
#include "core/Errors.h"
#include "gateway/NameValueDataSet.h"
#include "test_dal_server.h"

#include <chrono>
#include <thread>
#include <tuple>

using dale2e::S;

namespace dal_goods_test {

struct Seed {
    int cat = 0, open = 0, closed = 0;
};

const Seed& Data() {
    static const Seed seed = [] {
        Seed d;
        d.cat = static_cast<int>(S().Insert("insert into InventoryC (CInvCCode, CInvCName) values ('H801', 'H8上衣')", {}, "InventoryCId"));
        d.open = static_cast<int>(S().Insert(
            "insert into inventory (cInvCode, cInvName, cInvBarcode, InventoryCId, iInvOPrice, iInvIPrice, iInvCPrice, "
            "DefaultDiscount, cSeason, bClosed) values ('H8-A1', 'H8外套', '690H8A1', @c, 299, 120, 130, 0.8, '春', 0)",
            {{"@c", d.cat}}, "InventoryID"));
        S().Exec("insert into inventory (cInvCode, cInvName, bClosed, cSeason) values ('H8-B2', 'H8裤', 0, ' 夏 ')");
        d.closed = static_cast<int>(S().Insert(
            "insert into inventory (cInvCode, cInvName, cInvBarcode, bClosed) values ('H8-OLD', 'H8旧款', '690OLD', 1)", {}, "InventoryID"));
        S().Exec("insert into IBarcode (CBarcode, CInvCode, ColorId, SizeId) values ('H8IB1', 'H8-A1', 1, 2)");
        S().Exec("insert into IBarcode (CBarcode, CInvCode, ColorId, SizeId) values ('H8IB2', 'H8-A1', 1, 3)");
        return d;
    }();
    return seed;
}


// The cache fills on first use (one call, where a file of codes checked one by one made one each), unless its
// load is on its way in the background; a goods it does not hold is asked for.
TEST(DalInventory, ExistsFillsTheCacheOnFirstUse) {
    Data();
    TDalInventory g;
    EXPECT_TRUE(g.Exists("H8-A1"));
    EXPECT_TRUE(g.InventoryData.Active());          // the check loaded the cache
    EXPECT_TRUE(g.Exists("h8-a1"));
    EXPECT_FALSE(g.Exists("H8-NONE"));
    EXPECT_TRUE(TDalInventory::ExistsOnServer("H8-OLD"));
    EXPECT_TRUE(g.Exists("H8-OLD"));                  // closed: not cached, the server knows it
}

TEST(DalInventory, CodeBehindATextComesFromCacheThenServer) {
    Data();
    TDalInventory g;
    struct Case { const char* text; const char* code; };
    const Case cases[] = {{"H8-A1", "H8-A1"}, {"h8-a1", "H8-A1"}, {"690h8a1", "H8-A1"}, {"H8-OLD", "H8-OLD"},
                          {"690OLD", "H8-OLD"}, {"H8-NONE", ""}, {"x' or '1'='1", ""}};
    for (bool loaded : {false, true}) {
        if (loaded) g.LoadData();
        for (const Case& c : cases) {
            std::string code = "stale";
            g.GetCodeByCodeOrBarcode(c.text, code);
            EXPECT_EQ(code, c.code) << c.text << (loaded ? " (cache loaded)" : "");
        }
    }
}

TEST(DalInventory, FieldValuesFromCacheOrServer) {
    Data();
    TDalInventory g;
    auto v = g.GetFieldValues("H8-A1", {"cInvName", "iInvOPrice", "CInvCCode"});
    EXPECT_TRUE(g.InventoryData.Active());
    ASSERT_TRUE(v);
    EXPECT_EQ((*v)[0], Value("H8外套"));
    EXPECT_EQ((*v)[1], Value(299.0));
    EXPECT_EQ((*v)[2], Value("H801"));
    // Closed goods and another letter case miss the cache and are read from the server.
    v = g.GetFieldValues("H8-OLD", {"cInvName", "bClosed"});
    ASSERT_TRUE(v);
    EXPECT_EQ((*v)[0], Value("H8旧款"));
    EXPECT_EQ((*v)[1], Value(true));
    v = g.GetFieldValues("h8-a1", {"cSeason"});
    ASSERT_TRUE(v);
    EXPECT_EQ((*v)[0], Value("春"));
    // Unknown code: typed empty values, not Null.
    v = g.GetFieldValues("H8-NONE", {"cInvName", "iInvOPrice"});
    ASSERT_TRUE(v);
    EXPECT_EQ((*v)[0], Value(""));
    EXPECT_EQ((*v)[1], Value(0.0));
    // The code is bound: a quote can neither break nor widen the query.
    v = g.SelectFieldValues("x' or '1'='1", {"cInvName"});
    ASSERT_TRUE(v);
    EXPECT_EQ((*v)[0], Value(""));
    try {
        g.SelectFieldValues("H8-A1", {""});
        FAIL() << "no error for an empty field list";
    } catch (const EDumoError& e) {
        EXPECT_STREQ(e.what(), "空的查询语句，参数错误！");
    }
}

TEST(DalInventory, BarcodeByCodeAndCodeList) {
    Data();
    TDalInventory g;
    std::string barcode;
    g.GetBarcodeByCode("h8-a1", barcode);
    EXPECT_EQ(barcode, "690H8A1");
    g.GetBarcodeByCode("H8-B2", barcode);
    EXPECT_EQ(barcode, "");
    g.GetBarcodeByCode("H8-OLD", barcode);
    EXPECT_EQ(barcode, "H8-OLD");
    TStringList codes;
    g.GetCodeList(codes);
    EXPECT_EQ(codes.Count(), g.InventoryData.RecordCount());
    EXPECT_GE(codes.IndexOf("H8-A1"), 0);
    EXPECT_EQ(codes.IndexOf("H8-OLD"), -1);
}

TEST(DalInventory, AddSearchAndRoundTrip) {
    Data();
    TDalInventory g;
    g.Add("H8-NEW", "H8新款", 99, 40, 45);
    EXPECT_EQ(S().Scalar("select iInvOPrice from inventory where cInvCode='H8-NEW'").AsFloat(), 99.0);
    TDataPacket found;
    TDalInventory::Search("H8-NEW", false, found);
    TDataSet ds;
    ds.SetData(found);
    ASSERT_EQ(ds.RecordCount(), 1);
    const int id = static_cast<int>(ds.FieldByName("InventoryID").AsInteger());
    ds.Edit();
    ds.FieldByName("cInvName").SetAsString("H8改名");
    ds.Post();
    EXPECT_EQ(TDalInventory::InsertOrUpdate(ds.Data()), id);
    EXPECT_EQ(S().Scalar("select cInvName from inventory where InventoryID=@i", {{"@i", id}}).AsString(), "H8改名");
    TDalInventory::DeleteById(id);
    EXPECT_FALSE(TDalInventory::ExistsOnServer("H8-NEW"));
}

TEST(DalInventoryC, LookupsAndFindOrAdd) {
    const Seed& d = Data();
    TDalInventoryC c;
    c.LoadData();
    std::string code = "x";
    c.GetCodeById(d.cat, code);
    EXPECT_EQ(code, "H801");
    c.GetCodeById(987654, code);
    EXPECT_EQ(code, "");
    EXPECT_EQ(c.GetIdByName("h8上衣"), d.cat);
    EXPECT_EQ(c.GetIdByName("nothing"), 0);
    EXPECT_EQ(c.GetIdOrAdd("  H8上衣 "), d.cat);
    const int before = static_cast<int>(S().Scalar("select count(*) from InventoryC").AsInteger());
    const int id = c.GetIdOrAdd("  H8Shoes ");
    EXPECT_GT(id, 0);
    EXPECT_EQ(c.GetIdOrAdd("h8shoes"), id);   // the cache grew; no second row
    EXPECT_EQ(S().Scalar("select count(*) from InventoryC").AsInteger(), before + 1);
    EXPECT_EQ(S().Scalar("select CInvCName from InventoryC where InventoryCId=@i", {{"@i", id}}).AsString(), "H8Shoes");
    EXPECT_FALSE(S().Scalar("select CInvCCode from InventoryC where InventoryCId=@i", {{"@i", id}}).AsString().empty());
    TStringList items, keys, names;
    TDalInventoryC::LoadItems(items);
    TDalInventoryC::LoadKeyItems(keys, names);
    ASSERT_EQ(items.Count(), before + 1);
    for (int i = 1; i < names.Count(); ++i) EXPECT_LE(names.Strings(i - 1), names.Strings(i));
    EXPECT_EQ(items.Objects(items.IndexOf("H8Shoes")), id);
}

TEST(DalIBarcode, CacheServerAndWrites) {
    Data();
    TDalIBarcode b;
    std::string code;
    b.GetBarcode("h8-a1", 1, 3, code);
    EXPECT_TRUE(b.IBarcodeData.Active());
    EXPECT_EQ(code, "H8IB2");
    b.GetBarcode("H8-A1", 2, 3, code);
    EXPECT_EQ(code, "");
    std::string inv = "x";
    int color = -5, size = -5;
    EXPECT_FALSE(b.FindBarcode("H8-NOPE", inv, color, size));
    EXPECT_EQ(inv, "x");
    EXPECT_EQ(color, -5);
    // Added, imported or scanned barcodes are found at once: FindBarcode always asks the server.
    EXPECT_TRUE(b.Add("H8IB9", "H8-B2", 4, 5));
    EXPECT_FALSE(b.Add("H8IB9", "H8-A1", 1, 1));
    EXPECT_EQ(S().Scalar("select count(*) from IBarcode where CBarcode='H8IB9'").AsInteger(), 1);
    ASSERT_TRUE(b.FindBarcode("h8ib9", inv, color, size));
    EXPECT_EQ(inv, "H8-B2");
    EXPECT_EQ(color, 4);
    EXPECT_EQ(size, 5);
    b.GetBarcode("H8-B2", 4, 5, code);
    EXPECT_EQ(code, "");   // the cache is not reloaded

    TDataPacket rows;
    b.GetByCode("H8-A1", rows);
    TDataSet ds;
    ds.SetData(rows);
    ASSERT_EQ(ds.RecordCount(), 2);
    ds.Append();
    ds.FieldByName("CBarcode").SetAsString("H8IB3");
    ds.FieldByName("CInvCode").SetAsString("H8-A1");
    ds.FieldByName("ColorId").SetAsInteger(2);
    ds.FieldByName("SizeId").SetAsInteger(2);
    ds.Post();
    b.SaveForCode("H8-A1", ds);
    EXPECT_EQ(S().Scalar("select count(*) from IBarcode where CInvCode='H8-A1'").AsInteger(), 3);

    auto filter = CreateNameValueDataSet();
    filter->AppendRecord({"cinvcode", "H8-A1"});
    TDalIBarcode::GetAll(filter.get(), rows);
    ds.SetData(rows);
    EXPECT_EQ(ds.RecordCount(), 3);

    EXPECT_TRUE(TDalIBarcode::DeleteByCode("h8-a1"));
    EXPECT_EQ(S().Scalar("select count(*) from IBarcode where CInvCode='H8-A1'").AsInteger(), 0);
    DeleteAllIBarcodes();
    EXPECT_EQ(S().Scalar("select count(*) from IBarcode").AsInteger(), 0);
}

// Loaded behind the window: a lookup before the cache has been taken in is answered by the service, the same
// as the cache answers it afterwards; a load on first use waits for the one on its way.
TEST(DalCachesInTheBackground, LookupsAnswerTheSameBeforeAndAfterTheCacheIsTakenIn) {
    Data();
    // other tests of this program change the barcodes: one of its own
    S().Exec("delete from IBarcode where CBarcode = 'H8BG1'");
    S().Exec("insert into IBarcode (CBarcode, CInvCode, ColorId, SizeId) values ('H8BG1', 'H8-A1', 71, 72)");
    TDalInventory g;
    TDalIBarcode b;
    g.LoadInBackground();
    b.LoadInBackground();
    const auto lookups = [&](const char* when) {
        const auto v = g.GetFieldValues("H8-A1", {"cInvName", "iInvOPrice"});
        ASSERT_TRUE(v) << when;
        EXPECT_EQ((*v)[0], Value("H8外套")) << when;
        EXPECT_EQ((*v)[1], Value(299.0)) << when;
        std::string barcode;
        g.GetBarcodeByCode("H8-A1", barcode);
        EXPECT_EQ(barcode, "690H8A1") << when;
        g.GetBarcodeByCode("H8-NONE", barcode);
        EXPECT_EQ(barcode, "H8-NONE") << when;
        for (const auto& [code, c, z, expected] :
             {std::tuple{"H8-A1", 71, 72, "H8BG1"}, std::tuple{"h8-a1", 71, 72, "H8BG1"}, std::tuple{"H8-A1", 72, 72, ""}}) {
            b.GetBarcode(code, c, z, barcode);
            EXPECT_EQ(barcode, expected) << when << " " << code << " " << c << " " << z;
        }
    };
    lookups("on its way");
    // taken in between events, as the main window's timer does
    for (int i = 0; i < 3000 && !(g.AdoptLoaded() && b.AdoptLoaded()); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(g.InventoryData.Active());
    ASSERT_TRUE(b.IBarcodeData.Active());
    EXPECT_EQ(g.InventoryData.RecordCount(), S().Scalar("select count(*) from inventory where bClosed = 0").AsInteger());
    EXPECT_EQ(b.IBarcodeData.RecordCount(), S().Scalar("select count(*) from IBarcode").AsInteger());
    EXPECT_FALSE(g.LoadPending());
    lookups("taken in");

    TDalInventory waited;
    waited.LoadInBackground();
    waited.LoadData();   // the picker needs the whole list: waits for the load on its way
    EXPECT_TRUE(waited.InventoryData.Active());
    EXPECT_FALSE(waited.LoadPending());
    EXPECT_EQ(waited.InventoryData.RecordCount(), g.InventoryData.RecordCount());
}

}  // namespace dal_goods_test
