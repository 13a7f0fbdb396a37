// Brands, seasons, units, system values, simple values, code lists, field permissions, the server scripts of the
// master data, and the login's set of caches, against a real service.
#include "dal/DalBrand.h"
#include "dal/DalFieldPermission.h"
#include "dal/DalGlobals.h"
#include "dal/DalMUnit.h"
#include "dal/DalSeason.h"
#include "dal/DalSimpleValue.h"
#include "dal/DalSysInfo.h"
#include "dal/RefdictDal.h"
#include "test_dal_server.h"

using dale2e::S;

TEST(DalBrand, SortedItemsFindOrAddAndAssign) {
    // Zeta is inserted before Alpha, so the sort check cannot pass simply because of insert order.
    const int zeta = static_cast<int>(S().Insert("insert into brand (CBraName, IsClosed) values ('H8Zeta', 0)", {}, "BrandId"));
    S().Exec("insert into brand (CBraName, IsClosed) values ('H8Alpha', 0)");
    TDalBrand b;
    b.LoadData("code");
    TStringList items;
    b.GetItems(items);
    for (int i = 1; i < items.Count(); ++i) EXPECT_LE(items.Strings(i - 1), items.Strings(i));
    EXPECT_EQ(b.GetIdByName("h8zeta"), zeta);
    // An existing brand is found trimmed and without regard to case, so no row is added.
    EXPECT_EQ(b.GetIdOrAdd("  H8ZETA "), zeta);
    // A new brand is written trimmed and open; the lowercase second call finds it in the cache,
    // leaving exactly one row.
    const int id = b.GetIdOrAdd(" H8Neu ");
    ASSERT_GT(id, 0);
    EXPECT_EQ(b.GetIdOrAdd("h8neu"), id);
    EXPECT_EQ(S().Scalar("select count(*) from brand where CBraName='H8Neu'").AsInteger(), 1);
    EXPECT_EQ(S().Scalar("select IsClosed from brand where BrandId=@i", {{"@i", id}}).AsInteger(), 0);
    TDataSet edited;
    // A copy of the cached rows with its first row deleted; after AssignData the cache holds the
    // same count and no pending changes.
    edited.SetData(b.BrandData.Data());
    edited.First();
    edited.Delete();
    b.AssignData(edited);
    EXPECT_EQ(b.BrandData.RecordCount(), edited.RecordCount());
    EXPECT_EQ(b.BrandData.ChangeCount(), 0);
    TStringList keys, names;
    // Read from the server, so the brand added above is listed.
    TDalBrand::LoadKeyItems(keys, names);
    EXPECT_GE(names.IndexOf("H8Neu"), 0);
}

TEST(DalSeason, SyncAddsOnlyMissingSeasonsTrimmedAndCaseBlind) {
    // The table is emptied so that the sync's result is exactly the two names checked below.
    S().Exec("delete from season");
    S().Exec("insert into season (cName) values ('H8Spring')");
    // 'h8spring ' matches the existing H8Spring once trimmed and compared without case, '
    // H8Autumn' is added trimmed, and the empty season is skipped.
    S().Exec("insert into inventory (cInvCode, cInvName, bClosed, cSeason) values ('H8-S1', 'x', 0, 'h8spring ')");
    S().Exec("insert into inventory (cInvCode, cInvName, bClosed, cSeason) values ('H8-S2', 'x', 0, ' H8Autumn')");
    S().Exec("insert into inventory (cInvCode, cInvName, bClosed, cSeason) values ('H8-S3', 'x', 0, '')");
    TDalSeason::SyncFromInventory();
    auto rs = S().Query("select cName from season order by cName");
    ASSERT_EQ(rs.rows.size(), 2u);
    EXPECT_EQ(rs.rows[0][0].AsString(), "H8Autumn");
    EXPECT_EQ(rs.rows[1][0].AsString(), "H8Spring");
    TDalSeason::SyncFromInventory();   // nothing missing: an empty packet is still sent and accepted
    EXPECT_EQ(S().Scalar("select count(*) from season").AsInteger(), 2);
    TStringList items;
    TDalSeason::LoadItems(items);
    EXPECT_EQ(items.DelimitedText(), "H8Autumn,H8Spring");
}

TEST(DalMUnit, NamesInServerOrder) {
    // Both units are inserted in one statement; the list has them next to each other, with object
    // 0 for each.
    S().Exec("insert into unit (cUnName) values ('H8件'), ('H8套')");
    TStringList items;
    TDalMUnit::LoadItems(items);
    const int a = items.IndexOf("H8件"), b = items.IndexOf("H8套");
    ASSERT_GE(a, 0);
    EXPECT_EQ(b, a + 1);
    EXPECT_EQ(items.Objects(a), 0);
}

TEST(DalSysInfo, CostPriceModeDefaultsToOneAndIsWritten) {
    // With no row the mode reads 1; a stored 0 reads as 1 too.
    S().Exec("delete from SysInfo where SysInfoId=2");
    EXPECT_EQ(TDalSysInfo().CostPriceMode, 1);
    S().Exec("insert into SysInfo (SysInfoId, InfoValue) values (2, 0)");
    TDalSysInfo info;
    EXPECT_EQ(info.CostPriceMode, 1);
    // Sets the field and writes the service, so a fresh instance reads 2.
    info.SetCostPriceMode(2);
    EXPECT_EQ(info.CostPriceMode, 2);
    EXPECT_EQ(S().Scalar("select InfoValue from SysInfo where SysInfoId=2").AsInteger(), 2);
    EXPECT_EQ(TDalSysInfo().CostPriceMode, 2);
}

TEST(DalSimpleValue, KeysIgnoreCase) {
    S().Exec("delete from SimpleValue where KeyName='Rule'");
    S().Exec("insert into SimpleValue (KeyName, KeyValue) values ('Rule', '2')");
    TDalSimpleValue sv;
    std::string v = "x";
    // The key matches without regard to case; a missing key overwrites the output with "".
    sv.GetValue("rule", v);
    EXPECT_EQ(v, "2");
    sv.GetValue("NoSuchKey", v);
    EXPECT_EQ(v, "");
}

TEST(RefdictDal, ListsAndFilters) {
    // PurBackBillType rows are removed so that its filter holds only the all-types entry with
    // object 0.
    S().Exec("delete from refdict where ClassId='PurBackBillType'");
    S().Exec("insert into refdict (ClassId, RefCode, RefCaption) values ('SellSeason', '901', 'H8季')");
    TRefdictDal r;
    TStringList keys, items, filter;
    r.GetSellSeasons(keys, items);
    const int at = items.IndexOf("H8季");
    ASSERT_GE(at, 0);
    EXPECT_EQ(keys.Strings(at), "901");
    // Each item carries its code as an integer object.
    r.GetItems("sellseason", filter);   // the class name compares without regard to case
    EXPECT_EQ(filter.Objects(filter.IndexOf("H8季")), 901);
    r.GetPurBackBillTypeFilter(filter);
    ASSERT_EQ(filter.Count(), 1);
    EXPECT_EQ(filter.Strings(0), "所有类型");
    EXPECT_EQ(filter.Objects(0), 0);
    r.GetPurchaseBillTypeFilter(filter);
    EXPECT_EQ(filter.Strings(0), "所有类型");
    // The purchase filter is the all-types entry followed by one entry per PurchaseBillType row.
    EXPECT_EQ(filter.Count(), 1 + S().Scalar("select count(*) from refdict where ClassId='PurchaseBillType'").AsInteger());
}

TEST(DalFieldPermission, HidesListedFieldsOnly) {
    S().Exec("delete from dicts where cName='h8window'");
    // bVisable 1 hides the field, 0 shows it; the entry for a field the set does not have is
    // ignored without an error.
    S().Exec("insert into dicts (cName, cFieldName, bVisable) values ('h8window', 'iPrice', 1), ('h8window', 'iNum', 0), "
             "('h8window', 'NotAField', 1)");
    TDataSet ds;
    ds.AddFieldDef("IPRICE", FieldType::Float);
    ds.AddFieldDef("inum", FieldType::Float);
    ds.AddFieldDef("other", FieldType::Float);
    ds.CreateDataSet();
    ds.FieldByName("inum").Visible = false;
    ds.FieldByName("other").Visible = false;
    // The window name and the field names are matched without regard to case.
    TDalFieldPermission().HideFields(ds, "H8Window");
    EXPECT_FALSE(ds.FieldByName("IPRICE").Visible);
    EXPECT_TRUE(ds.FieldByName("inum").Visible);
    EXPECT_FALSE(ds.FieldByName("other").Visible);   // not listed: left as it was
}

TEST(MasterDataScripts, ServerDateDictsAndRepairs) {
    TDataSet ds;
    ds.SetData(DalSelectScript("system-get-serverdate"));
    ASSERT_EQ(ds.RecordCount(), 1);
    // DateTime counts in days, so 1.0 / 24 allows one hour between the server and the local clock.
    EXPECT_NEAR(ds.CellAt(0, 0).AsDateTime(), Now(), 1.0 / 24);
    S().Exec("insert into dict (cName, cNameCh) values ('h8dict', 'H8窗口')");
    ds.SetData(DalSelectDataByPairs("DALURL_ServerScript_SelectFromSql", "cmdname=dict-getall"));
    EXPECT_TRUE(ds.Locate("cName", Value("H8DICT"), {true, false}));
    // The same key written twice: the second call updates the row to 0 rather than adding one.
    DalExecuteByPairs("DALURL_ServerScript_ExecuteSql", "cmdname=dicts-update&@cname=sellback&@cfieldname=H8Field&@bvisable=1");
    EXPECT_EQ(S().Scalar("select bVisable from dicts where cName='sellback' and cFieldName='H8Field'").AsInteger(), 1);
    DalExecuteByPairs("DALURL_ServerScript_ExecuteSql", "cmdname=dicts-update&@cname=sellback&@cfieldname=H8Field&@bvisable=0");
    EXPECT_EQ(S().Scalar("select bVisable from dicts where cName='sellback' and cFieldName='H8Field'").AsInteger(), 0);
    ds.SetData(DalSelectDataByPairs("DALURL_ServerScript_SelectFromSql", "cmdname=dicts-getall"));
    EXPECT_TRUE(ds.Locate("cFieldName", Value("H8Field"), {}));
    EXPECT_NE(ds.FindField("cFieldNameCh"), nullptr);

    // A document line whose goods code and colour master data lost.
    S().Exec("insert into selld (SellId, itemno, cInvCode, ColorID, iNum) values (900001, 1, 'H8-LOST', 987001, 1)");
    ds.SetData(DalSelectDataByPairs("DALURL_ServerScript_SelectFromSP", "cmdname=usp_sys_queryDeletedInvCode;1"));
    EXPECT_TRUE(ds.Locate("cInvCode", Value("H8-LOST"), {}));
    ds.SetData(DalSelectDataByPairs("DALURL_ServerScript_SelectFromSP", "cmdname=usp_Sys_QueryDeletedColor;1"));
    // The first column of the colour query holds the missing colour id.
    ASSERT_TRUE(ds.Locate(ds.Fields(0).FieldName(), Value(987001), {}));
    // Restoring the colour under that id takes it off the list of missing colours.
    DalExecuteByPairs("DALURL_ServerScript_ExecuteSql", "cmdname=color-insert&@colorid=987001&@name=987001");
    EXPECT_EQ(S().Scalar("select Name from color where ColorId=987001").AsString(), "987001");
    ds.SetData(DalSelectDataByPairs("DALURL_ServerScript_SelectFromSP", "cmdname=usp_Sys_QueryDeletedColor;1"));
    EXPECT_FALSE(ds.Locate(ds.Fields(0).FieldName(), Value(987001), {}));
    S().Exec("delete from selld where SellId=900001");
}

TEST(DalGlobals, ALoginBuildsEveryCacheInOrderAndCommitsOnlyWhole) {
    int steps = 0;
    // The callback runs once per build step, 16 in all.
    CreateGlobals("", 0, [&] { ++steps; });
    EXPECT_EQ(steps, 16);
    ASSERT_NE(DalColor, nullptr);
    EXPECT_TRUE(DalColor->ColorData.Active());
    EXPECT_TRUE(DalSize->SizeTableData.Active());
    EXPECT_TRUE(DalArea->AreaData.Active());
    // The goods and goods-barcode caches are left empty at login.
    EXPECT_FALSE(DalInventory->InventoryData.Active());   // filled on first use
    EXPECT_FALSE(DalIBarcode->IBarcodeData.Active());
    TDalColor* before = DalColor;
    // A failing build (the server is lost half way) leaves the committed set in place.
    const std::string url = GetBaseUrl();
    int failAt = 0;
    // At the fifth step the base URL points at a closed local port, so the later steps throw; the
    // URL is restored before anything else talks to the service.
    EXPECT_ANY_THROW(BuildGlobals("", 0, [&] {
        if (++failAt == 5) SetBaseUrl("http://127.0.0.1:1");
    }));
    SetBaseUrl(url);
    EXPECT_EQ(DalColor, before);
    // A full rebuild replaces the globals, while the old colour cache object stays usable.
    CreateGlobals("", 0);
    EXPECT_NE(DalColor, nullptr);
    EXPECT_TRUE(before->ColorData.Active());   // the replaced set stays alive for windows still showing it
    // Freeing sets the global cache pointers back to null.
    FreeGlobals();
    EXPECT_EQ(DalColor, nullptr);
    EXPECT_EQ(DalIBarcode, nullptr);
}
