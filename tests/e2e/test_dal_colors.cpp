// Colours, colour groups, sizes and barcode rules against a real service.
#include "dal/DalBarcode.h"
#include "dal/DalColor.h"
#include "dal/DalColorGroup.h"
#include "dal/DalSize.h"
#include "core/Errors.h"
#include "test_dal_server.h"

using dale2e::S;

namespace dal_colors_test {

// Ids of the seeded rows that the tests below look up and compare against.
struct Seed {
    int red = 0, closed = 0, none = 0, s1 = 0, s2 = 0, s3 = 0, goods = 0, goodsNoGroup = 0;
};

// Seeds the service once per process: the function-local static runs its lambda on the first call
// only, so every test calls Data() first to have the rows in place, even when it keeps none of the
// ids.
const Seed& Data() {
    static const Seed seed = [] {
        Seed d;
        // Inserts one colour and returns the new ColorId, which Insert reads back from the named
        // key column.
        auto color = [](const char* name, const char* code, int closed) {
            return static_cast<int>(S().Insert("insert into color (Name, BarCode, IsClosed) values (@n, @b, @c)",
                                               {{"@n", name}, {"@b", code}, {"@c", closed}}, "ColorId"));
        };
        d.red = color("H8红", "R8", 0);
        d.none = color("H8无色", "-1", 0);
        d.closed = color("H8旧色", "O8", 1);
        // Stored with spaces around it and its id not kept; the lookups below show that names are
        // trimmed before they are compared.
        color(" H8Blue ", "B8", 0);
        auto size = [](int item, const char* name) {
            return static_cast<int>(S().Insert("insert into SizeTable (ItemNo, Name) values (@i, @n)",
                                               {{"@i", item}, {"@n", name}}, "SizeId"));
        };
        // Both size tables are emptied so that exactly the three sizes below exist, which the size
        // count, the positions and the captions in DalSize rely on.
        S().Exec("delete from SizeTable");
        S().Exec("delete from BarcodeSize");
        d.s1 = size(1, "S|150");
        // Spaces kept in the stored name: SizeList keeps them while IdNameList trims them, as
        // ListsPositionsAndLookups checks.
        d.s2 = size(2, " M ");
        d.s3 = size(3, "L");
        // Only the first two sizes get a size barcode; the third is used to show that a barcode
        // lookup miss leaves its output alone.
        S().Exec("insert into BarcodeSize (SizeID, SizeBarcode) values (@s, 'XS1')", {{"@s", d.s1}});
        S().Exec("insert into BarcodeSize (SizeID, SizeBarcode) values (@s, 'M2')", {{"@s", d.s2}});
        d.goods = static_cast<int>(S().Insert("insert into inventory (cInvCode, cInvName, bClosed) values ('H8-CG1', 'g', 0)", {}, "InventoryID"));
        // Seeded without a colour group; AddColorGroup's AddColors fills it and the tests delete
        // its group rows again afterwards.
        d.goodsNoGroup = static_cast<int>(S().Insert("insert into inventory (cInvCode, cInvName, bClosed) values ('H8-CG2', 'g2', 0)", {}, "InventoryID"));
        // H8-CG1 allows two colours, red and the no-colour colour, which the pick list test
        // expects as its count.
        S().Exec("insert into colorgroup (inventoryid, colorid) values (@g, @c)", {{"@g", d.goods}, {"@c", d.red}});
        S().Exec("insert into colorgroup (inventoryid, colorid) values (@g, @c)", {{"@g", d.goods}, {"@c", d.none}});
        // A rule of total length 12: goods part from 1 for 6, colour from 7 for 2, size from 9 for
        // 2; DalBarcode reads back the 12 and the size start 9.
        S().Exec("insert into Barcode (cRuleName, IBarcodeLen, iInvBegin, iInvLen, isColor, iColorBegin, iColorLen, isSize, iSizeBegin, iSizeLen) "
                 "values ('H8规则', 12, 1, 6, 1, 7, 2, 1, 9, 2)");
        return d;
    }();
    return seed;
}


TEST(DalColor, LoadsNamesIdsAndBarcodes) {
    const Seed& d = Data();
    TDalColor c;
    // Before LoadData the new-colour set is already open and empty.
    ASSERT_TRUE(c.NewColorData.Active());
    EXPECT_EQ(c.NewColorData.RecordCount(), 0);
    c.LoadData();
    std::string name;
    c.GetNameById(d.red, name);
    EXPECT_EQ(name, "H8红");
    EXPECT_EQ(c.GetIdByName("h8红"), d.red);           // case of the ASCII letters ignored
    EXPECT_EQ(c.GetIdByName("  H8Blue "), c.GetIdByName("H8BLUE"));   // names trimmed
    EXPECT_NE(c.GetIdByName("H8Blue"), 0);
    // A colour taken out of use: found by name, not by id.
    EXPECT_EQ(c.GetIdByName("H8旧色"), d.closed);
    // An id missing from the cache overwrites the name with "", unlike GetBarcodeById below, which
    // leaves its output untouched on a miss.
    c.GetNameById(d.closed, name);
    EXPECT_EQ(name, "");
    EXPECT_TRUE(c.NameExists("H8旧色"));
    EXPECT_FALSE(c.NameExists("nothing"));
    EXPECT_EQ(c.GetIdByName("nothing"), 0);
    // Barcode first, then name; "-1" is the no-colour colour.
    EXPECT_EQ(c.GetIdByBarcodeOrName("r8"), d.red);
    EXPECT_EQ(c.GetIdByBarcodeOrName("-1"), d.none);
    EXPECT_EQ(c.GetIdByBarcodeOrName("H8无色"), d.none);
    // The barcode of a closed colour finds nothing, since only open colours are held.
    EXPECT_EQ(c.GetIdByBarcodeOrName("O8"), 0);          // closed colours are not cached
    std::string code = "kept";
    c.GetBarcodeById(999999, code);
    EXPECT_EQ(code, "kept");
    c.GetBarcodeById(d.red, code);
    EXPECT_EQ(code, "R8");
}

TEST(DalColor, ListsFollowTheServerOrder) {
    Data();
    TDalColor c;
    c.LoadData();
    TStringList items, keys, names;
    c.GetItems(items);
    c.GetKeyItems(keys, names);
    // GetItems and GetKeyItems run in the same row order: each item's object is the id that the
    // key list holds as text, and the names match position by position.
    ASSERT_EQ(items.Count(), c.ColorData.RecordCount());
    ASSERT_EQ(keys.Count(), items.Count());
    for (int i = 0; i < items.Count(); ++i) {
        EXPECT_EQ(std::to_string(items.Objects(i)), keys.Strings(i));
        EXPECT_EQ(items.Strings(i), names.Strings(i));
    }
    TStringList fresh;
    // The static loader reads the server and gives the same list as the loaded instance.
    TDalColor::LoadItems(fresh);
    EXPECT_EQ(fresh, items);
    TDataPacket all;
    // SelectAll returns every row of the table, closed colours included, as the count(*)
    // comparison shows.
    TDalColor::SelectAll(all);
    TDataSet ds;
    ds.SetData(all);
    EXPECT_EQ(ds.RecordCount(), S().Scalar("select count(*) from color").AsInteger());
}

TEST(DalColor, AddIsFoundByNameAtOnceAndByIdAfterReload) {
    Data();
    TDalColor c;
    c.LoadData();
    // Name and barcode are both trimmed before they are written, as the two queries after it
    // check.
    const int id = c.Add("  H8新色 ", " N8 ");
    ASSERT_GT(id, 0);
    EXPECT_EQ(S().Scalar("select Name from color where ColorId=@i", {{"@i", id}}).AsString(), "H8新色");
    EXPECT_EQ(S().Scalar("select BarCode from color where ColorId=@i", {{"@i", id}}).AsString(), "N8");
    // The new name is found at once, but its id gives no name until LoadData reloads the cache.
    EXPECT_EQ(c.GetIdByName("H8新色"), id);
    std::string name;
    c.GetNameById(id, name);
    EXPECT_EQ(name, "");
    c.LoadData();
    c.GetNameById(id, name);
    EXPECT_EQ(name, "H8新色");
}

TEST(DalColor, ReloadForgetsARenamedColour) {
    Data();
    // Inserted straight into the table, so only the following LoadData brings it into the cache.
    const int id = static_cast<int>(S().Insert("insert into color (Name, BarCode, IsClosed) values ('H8改前', 'C8', 0)", {}, "ColorId"));
    TDalColor c;
    c.LoadData();
    EXPECT_EQ(c.GetIdByName("H8改前"), id);
    TDataSet row;
    TDataPacket p;
    TDalColor::GetById(id, p);
    row.SetData(p);
    ASSERT_EQ(row.RecordCount(), 1);
    row.Edit();
    row.FieldByName("Name").SetAsString("H8改后");
    row.Post();
    // Posting the edited row returns the existing id: an update, not a second row.
    EXPECT_EQ(TDalColor::InsertOrUpdate(row.Data()), id);
    c.LoadData();
    // After the reload the old name no longer resolves.
    EXPECT_EQ(c.GetIdByName("H8改前"), 0);
    EXPECT_EQ(c.GetIdByName("H8改后"), id);
    EXPECT_TRUE(TDalColor::DeleteById(id));
    // With the row deleted, the scalar query returns Null.
    EXPECT_TRUE(S().Scalar("select Name from color where ColorId=@i", {{"@i", id}}).IsNull());
}

TEST(DalColorGroup, PickListFallsBackToServerThenToAllColours) {
    const Seed& d = Data();
    TDalColorGroup g;
    g.LoadData();
    TStringList s;
    g.GetItemColors("H8-CG1", s);
    ASSERT_EQ(s.Count(), 2);
    EXPECT_NE(s.IndexOfObject(d.red), -1);
    EXPECT_NE(s.IndexOfObject(d.none), -1);
    // Letter case counts in the cache; the server then answers for the code.
    g.GetItemColors("h8-cg1", s);
    EXPECT_EQ(s.Count(), 2);
    // A group added after the load is found on the server.
    S().Exec("insert into colorgroup (inventoryid, colorid) values (@g, @c)", {{"@g", d.goodsNoGroup}, {"@c", d.red}});
    g.GetItemColors("H8-CG2", s);
    ASSERT_EQ(s.Count(), 1);
    EXPECT_EQ(s.Objects(0), d.red);
    // Removed again so that the AddColors part of the next test starts with no group for this
    // goods.
    S().Exec("delete from colorgroup where inventoryid=@g", {{"@g", d.goodsNoGroup}});
    // No group anywhere: every colour in name order.
    g.GetItemColors("H8-NONE", s);
    EXPECT_EQ(s, g.ColorList);
    ASSERT_GT(s.Count(), 2);
    for (int i = 1; i < s.Count(); ++i) EXPECT_LE(s.Strings(i - 1), s.Strings(i));
    // A quote in a code is just a character of the code.
    g.GetItemColors("H8'x", s);
    EXPECT_EQ(s.Count(), g.ColorList.Count());
}

TEST(DalColorGroup, AddColorAndAddColorsWriteTheGroup) {
    const Seed& d = Data();
    // The inner catch checks the message, which quotes the code exactly as it was passed, spaces
    // included, and then rethrows so that EXPECT_THROW still sees EDumoError.
    EXPECT_THROW(
        {
            try {
                TDalColorGroup::AddColor(" H8-NOPE ", d.red);
            } catch (const EDumoError& e) {
                EXPECT_STREQ(e.what(), "无此款号： H8-NOPE ");
                throw;
            }
        },
        EDumoError);
    // Red is already in the group: the goods id is returned and the row count stays at 2.
    EXPECT_EQ(TDalColorGroup::AddColor("H8-CG1", d.red), d.goods);   // already allowed: nothing sent
    EXPECT_EQ(S().Scalar("select count(*) from colorgroup where inventoryid=@g", {{"@g", d.goods}}).AsInteger(), 2);
    // Looked up by its untrimmed stored name, since that is how the seed inserted it.
    const int blue = static_cast<int>(S().Scalar("select ColorId from color where Name=' H8Blue '").AsInteger());
    // The leading space is trimmed before the code is resolved; a new colour adds one group row,
    // making 3.
    EXPECT_EQ(TDalColorGroup::AddColor(" H8-CG1", blue), d.goods);
    EXPECT_EQ(S().Scalar("select count(*) from colorgroup where inventoryid=@g", {{"@g", d.goods}}).AsInteger(), 3);
    std::string names;
    TDalColorGroup::GetColorNames(d.goods, names);
    // Three names joined by commas give two commas.
    EXPECT_EQ(std::count(names.begin(), names.end(), ','), 2);
    EXPECT_NE(names.find("H8红"), std::string::npos);
    TDalColorGroup::GetColorNames(0, names);
    EXPECT_EQ(names, "");

    // The id list tolerates spaces and skips the non-numeric "x", so only two rows are written.
    TDalColorGroup::AddColors(d.goodsNoGroup, std::to_string(d.red) + ", x , " + std::to_string(d.none));
    auto rs = S().Query("select colorid from colorgroup where inventoryid=@g order by colorid", {{"@g", d.goodsNoGroup}});
    ASSERT_EQ(rs.rows.size(), 2u);
    // Ordered by colorid, so the expected pair is taken with min and max.
    EXPECT_EQ(rs.rows[0][0].AsInteger(), std::min(d.red, d.none));
    EXPECT_EQ(rs.rows[1][0].AsInteger(), std::max(d.red, d.none));
    S().Exec("delete from colorgroup where inventoryid=@g", {{"@g", d.goodsNoGroup}});
}

TEST(DalSize, ListsPositionsAndLookups) {
    const Seed& d = Data();
    TDalSize z;
    z.LoadData();
    EXPECT_EQ(z.SizeCount, 3);
    EXPECT_EQ(z.SizeList.Strings(1), " M ");
    EXPECT_EQ(z.IdNameList.Strings(1), std::to_string(d.s2) + "=M");
    EXPECT_EQ(z.NameIdList.Strings(1), " M =" + std::to_string(d.s2));
    std::string name;
    z.GetNameById(d.s1, name);
    EXPECT_EQ(name, "S|150");
    z.GetNameById(424242, name);
    EXPECT_EQ(name, "");
    // Name lookups ignore case; a miss or a blank name gives -1, where GetIdByBarcodeOrName gives
    // 0.
    EXPECT_EQ(z.GetIdByName("l"), d.s3);
    EXPECT_EQ(z.GetIdByName("XXL"), -1);
    EXPECT_EQ(z.GetIdByName("  "), -1);
    EXPECT_EQ(z.GetIdByBarcodeOrName("xs1"), d.s1);
    // " M " matches no size barcode and then matches the untrimmed name.
    EXPECT_EQ(z.GetIdByBarcodeOrName(" M "), d.s2);    // the size barcode misses, the name matches
    EXPECT_EQ(z.GetIdByBarcodeOrName("zz"), 0);
    std::string code = "kept";
    z.GetBarcodeById(d.s3, code);
    EXPECT_EQ(code, "kept");
    z.GetBarcodeById(d.s2, code);
    EXPECT_EQ(code, "M2");
    // Positions of the size columns; one past the end gives the first size.
    EXPECT_EQ(z.GetIdByPosition(4, 4), d.s1);
    EXPECT_EQ(z.GetIdByPosition(4, 6), d.s3);
    EXPECT_EQ(z.GetIdByPosition(4, 7), d.s1);
    EXPECT_THROW(z.GetIdByPosition(4, 3), EDumoError);
    std::string captions;
    // One S_<id>=尺码N entry per size, with N counted from 1 in ItemNo order and the entries joined
    // by commas.
    z.GetSizeFieldCaptions(captions);
    EXPECT_EQ(captions, "S_" + std::to_string(d.s1) + "=尺码1,S_" + std::to_string(d.s2) + "=尺码2,S_" +
                            std::to_string(d.s3) + "=尺码3");
    TStringList copy, keys, names;
    z.GetItems(copy);
    EXPECT_EQ(copy, z.SizeList);
    TDalSize::LoadKeyItems(keys, names);
    EXPECT_EQ(keys.DelimitedText(), std::to_string(d.s1) + "," + std::to_string(d.s2) + "," + std::to_string(d.s3));
}

TEST(DalSize, SavingTheTableReloadsIt) {
    Data();
    TDalSize z;
    z.LoadData();
    // A new row with SizeId 0; SaveSizeTable sends it and reloads, so the count becomes 4, XL
    // resolves and no changes stay pending.
    z.SizeTableData.Append();
    z.SizeTableData.FieldByName("SizeId").SetAsInteger(0);
    z.SizeTableData.FieldByName("ItemNo").SetAsInteger(4);
    z.SizeTableData.FieldByName("Name").SetAsString("XL");
    z.SizeTableData.Post();
    z.SaveSizeTable(std::nullopt);
    EXPECT_EQ(z.SizeCount, 4);
    EXPECT_GT(z.GetIdByName("XL"), 0);
    EXPECT_EQ(z.SizeTableData.ChangeCount(), 0);
    // Deleted straight on the service, so the size table the other tests see keeps its three
    // seeded sizes.
    S().Exec("delete from SizeTable where Name='XL'");
}

TEST(DalBarcode, RulesWithTheirLengths) {
    Data();
    TDalBarcode b;
    b.LoadData();
    TStringList rules;
    b.GetItems(rules);
    const int i = rules.IndexOf("H8规则");
    ASSERT_GE(i, 0);
    // Each rule name carries its barcode length as its object.
    EXPECT_EQ(rules.Objects(i), 12);
    // The name is given with a lowercase h and still found; the row holds the seeded size start.
    ASSERT_TRUE(b.RuleData.Locate("CRuleName", Value("h8规则"), {true, false}));
    EXPECT_EQ(b.RuleData.FieldByName("iSizeBegin").AsInteger(), 9);
}

}  // namespace dal_colors_test
