// Stores, customers, suppliers, customer types, staff, operators and banks against a real service.
#include "dal/DalArea.h"
#include "dal/DalBank.h"
#include "dal/DalCustomer.h"
#include "dal/DalEmploy.h"
#include "dal/DalOperator.h"
#include "dal/DalStore.h"
#include "dal/DalVendor.h"
#include "test_dal_server.h"

using dale2e::S;

namespace dal_parties_test {

struct Seed {
    int storeA = 0, storeB = 0, area = 0, subArea = 0, subSub = 0, otherArea = 0, cust = 0;
};

// Compares each entry with the one before it using the strings' own ordering, so an empty list or
// a one-entry list counts as sorted.
bool Sorted(const TStringList& s) {
    for (int i = 1; i < s.Count(); ++i)
        if (s.Strings(i - 1) > s.Strings(i)) return false;
    return true;
}

// The function-local static runs the seeding lambda on the first call only, so every test can call
// Data() first whatever order the tests run in, and the rows are inserted once per process.
const Seed& Data() {
    static const Seed seed = [] {
        Seed d;
        // Store A gets price type 3 and price list 7 so that its lookups differ from the zero
        // returned for an unknown id; the names Zeta and Alpha put the later insert first in
        // sorted order.
        d.storeA = static_cast<int>(S().Insert("insert into store (cStoName, PriceType, pricelistid, IsClosed) values ('H8Zeta店', 3, 7, 0)", {}, "StoreId"));
        d.storeB = static_cast<int>(S().Insert("insert into store (cStoName, PriceType, pricelistid, IsClosed) values ('H8Alpha店', 1, 0, 0)", {}, "StoreId"));
        // Area codes nest by prefix: 8101 sits under 81 and 810101 under 8101, while 82 is a
        // separate branch for checking that the tree filter stops at its own root.
        auto area = [](const char* code, const char* name) {
            return static_cast<int>(S().Insert("insert into Area (cArCode, CArName) values (@c, @n)", {{"@c", code}, {"@n", name}}, "AreaId"));
        };
        d.area = area("81", "H8华东");
        d.subArea = area("8101", "H8上海");
        d.subSub = area("810101", "H8浦东");
        d.otherArea = area("82", "H8华南");
        // Writes the same name into both the short and the full name column; policy and closed go
        // into iPricePolicy and IsClosed.
        auto cust = [](const char* code, const char* name, int area, int policy, int closed) {
            return static_cast<int>(S().Insert(
                "insert into customer (cCusCode, cCusShortName, cCusName, AreaID, iPricePolicy, IsClosed) "
                "values (@c, @n, @n, @a, @p, @x)",
                {{"@c", code}, {"@n", name}, {"@a", area}, {"@p", policy}, {"@x", closed}}, "CustomerId"));
        };
        // Five customers: C1 (8101, policy 3), C2 (81, policy 2), C3 (810101, policy 3), C4 (82,
        // policy 3) and C5 (8101, closed). Only C1's id is kept.
        d.cust = cust("H8C1", "H8Zed", d.subArea, 3, 0);
        cust("H8C2", "H8Abe", d.area, 2, 0);
        cust("H8C3", "H8Mid", d.subSub, 3, 0);
        cust("H8C4", "H8South", d.otherArea, 3, 0);
        cust("H8C5", "H8Closed", d.subArea, 3, 1);
        S().Exec("insert into vendor (cVenCode, cVenName, IsClosed) values ('H8V1', 'H8供应商', 0)");
        // Two staff in store A and one in store B, inserted in an order that is not alphabetical
        // so the sorted lists can be checked.
        S().Exec("insert into employ (EmployNo, Name, StoreId) values ('H801', 'H8Zoe', @s)", {{"@s", d.storeA}});
        S().Exec("insert into employ (EmployNo, Name, StoreId) values ('H802', 'H8Amy', @s)", {{"@s", d.storeA}});
        S().Exec("insert into employ (EmployNo, Name, StoreId) values ('H803', 'H8Bob', @s)", {{"@s", d.storeB}});
        S().Exec("insert into bank (cBankName) values ('H8工行'), ('H8Abank')");
        return d;
    }();
    return seed;
}

// Reads column 0 of every row as the id and sorts the result, so comparisons do not depend on the
// order the server returns rows in.
std::vector<int> CustomerIds(const TDataPacket& p) {
    TDataSet ds;
    ds.SetData(p);
    std::vector<int> ids;
    for (int r = 0; r < ds.RecordCount(); ++r) ids.push_back(static_cast<int>(ds.CellAt(r, 0).AsInteger()));
    std::sort(ids.begin(), ids.end());
    return ids;
}


TEST(DalStore, LookupsSortedFillsAndAppendingLists) {
    const Seed& d = Data();
    TDalStore st;
    st.LoadData("whatever");
    std::string name;
    st.GetNameById(d.storeA, name);
    EXPECT_EQ(name, "H8Zeta店");
    // An unknown id leaves the output set to the empty string and does not keep the previous name.
    st.GetNameById(-3, name);
    EXPECT_EQ(name, "");
    EXPECT_EQ(st.GetPriceType(d.storeA), 3);
    EXPECT_EQ(st.GetPriceListId(d.storeA), 7);
    // Both price lookups return 0 for an id that is not in the cache.
    EXPECT_EQ(st.GetPriceType(123456), 0);
    EXPECT_EQ(st.GetPriceListId(123456), 0);
    TStringList items, keys, names;
    st.GetItems(items);
    EXPECT_TRUE(Sorted(items));
    // The Objects slot of each item carries the store id.
    EXPECT_EQ(items.Objects(items.IndexOf("H8Alpha店")), d.storeB);
    st.GetKeyItems(keys, names);
    // The names list from GetKeyItems must match the GetItems strings entry for entry and in the
    // same order; the lambda copies only the strings.
    EXPECT_EQ(names, [&] { TStringList n; for (int i = 0; i < items.Count(); ++i) n.Add(items.Strings(i)); return n; }());
    // The cache keeps the server's order.
    EXPECT_LT(st.StoreData.CellAt(0, 0).AsInteger(), st.StoreData.CellAt(st.StoreData.RecordCount() - 1, 0).AsInteger());
    THashedStringList idNames;
    st.GetIdNameList(idNames);
    // Called twice on the same list: it appends without clearing, so the count doubles.
    st.GetIdNameList(idNames);
    EXPECT_EQ(idNames.Count(), 2 * st.StoreData.RecordCount());
    EXPECT_EQ(idNames.Values(std::to_string(d.storeB)), "H8Alpha店");
    TStringList nameIds;
    st.GetNameIdList(nameIds);
    // The lookup uses the lower-case name and still finds store A, so the name keys are matched
    // without regard to case.
    EXPECT_EQ(nameIds.Values("h8zeta店"), std::to_string(d.storeA));
    TStringList fresh;
    // The static loader fills a list without an instance and yields one entry per row in the
    // instance cache.
    TDalStore::LoadItems(fresh);
    EXPECT_EQ(fresh.Count(), st.StoreData.RecordCount());
}

TEST(DalCustomer, FreshnessCheckReloadsWhenTheServerCountDiffers) {
    Data();
    TDalCustomer c;
    c.LoadData("");
    // One customer is closed, so the cache counts fewer rows than the server: every fill reloads.
    EXPECT_EQ(c.GetServerCount(), S().Scalar("select count(*) from customer").AsInteger());
    TStringList items, keys, names;
    c.GetItems(items);
    EXPECT_TRUE(Sorted(items));
    // The new row goes straight into the table behind the cache, so finding it in the keyed lists
    // below proves that the fill reloaded.
    const int added = static_cast<int>(S().Insert(
        "insert into customer (cCusCode, cCusShortName, IsClosed) values ('H8C9', 'H8Newbie', 0)", {}, "CustomerId"));
    c.GetKeyItems(keys, names);
    const int at = names.IndexOf("H8Newbie");
    ASSERT_GE(at, 0);
    // Keys hold the customer id as a decimal string at the same index as its name.
    EXPECT_EQ(keys.Strings(at), std::to_string(added));
    TStringList fresh;
    TDalCustomer::LoadItems(fresh);
    EXPECT_GE(fresh.IndexOf("H8Newbie"), 0);
}

TEST(DalCustomer, FieldValuesAndPasswordsNeverLeave) {
    const Seed& d = Data();
    TDalCustomer c;
    c.LoadData();
    // Values come back in the order the field names are requested.
    auto v = c.GetFieldValues(d.cust, {"cCusCode", "iPricePolicy", "IsClosed", "Password"});
    ASSERT_TRUE(v);
    EXPECT_EQ((*v)[0], Value("H8C1"));
    EXPECT_EQ((*v)[1], Value(int64_t{3}));
    // IsClosed comes back as a boolean and the password as an empty string.
    EXPECT_EQ((*v)[2], Value(false));
    EXPECT_EQ((*v)[3], Value(""));
    // An id that is not cached yields an empty result, not a row of defaults.
    EXPECT_FALSE(c.GetFieldValues(999999, {"cCusCode"}));
    // A password written through the service is stored but never read back by the caches.
    TDataSet row;
    // The row is built from the server's table structure; Append and Post add one record whose
    // packet is then sent as the new customer.
    row.SetData(DalGetTableStruct("customer"));
    row.Append();
    row.FieldByName("cCusCode").SetAsString("H8PW");
    row.FieldByName("cCusShortName").SetAsString("H8Pw");
    row.FieldByName("Password").SetAsString("h8-secret-4173");
    row.Post();
    const int id = TDalCustomer::InsertOrUpdate(row.Data());
    TDataPacket all;
    TDalCustomer::SelectAll(all);
    // Searches the serialized packet of every customer for the secret text.
    EXPECT_EQ(all.Xml().find("h8-secret-4173"), std::string::npos);
    // Reloads so that the row inserted above is present in the cache.
    c.LoadData();
    v = c.GetFieldValues(id, {"Password"});
    ASSERT_TRUE(v);
    EXPECT_EQ((*v)[0], Value(""));
}

TEST(DalCustomer, PickerNarrowsByTypeTreeOrPricePolicy) {
    const Seed& d = Data();
    TDalCustomer c;
    TDataPacket p, active;
    c.SelectActive(active);
    auto open = CustomerIds(active);
    // A group value of 0 returns exactly the active customers whichever kind is passed.
    c.SelectByGroup(0, 0, p);
    EXPECT_EQ(CustomerIds(p), open);
    c.SelectByGroup(0, 1, p);
    EXPECT_EQ(CustomerIds(p), open);   // value 0 ignores the kind
    // Type 81 and its sub-types 8101, 810101; not 82, and not the closed customer.
    c.SelectByGroup(d.area, 0, p);
    auto ids = CustomerIds(p);
    // Three rows: C1 in 8101, C2 in 81 and C3 in 810101; C4 in 82 and the closed C5 are left out.
    EXPECT_EQ(ids.size(), 3u);
    EXPECT_TRUE(std::binary_search(ids.begin(), ids.end(), d.cust));
    c.SelectByGroup(d.subSub, 0, p);
    // The leaf area matches only C3, so the tree filter goes down from the given node and not up.
    EXPECT_EQ(CustomerIds(p).size(), 1u);
    // An area id that does not exist gives an empty reply.
    c.SelectByGroup(424242, 0, p);
    EXPECT_TRUE(CustomerIds(p).empty());
    // Kind 1 reads the value as a price policy; policy 3 includes C1.
    c.SelectByGroup(3, 1, p);
    auto byPolicy = CustomerIds(p);
    EXPECT_TRUE(std::binary_search(byPolicy.begin(), byPolicy.end(), d.cust));
    c.SelectByGroup(2, 1, p);
    // The expected count is read from the server so that customers added by other tests do not
    // change the result.
    EXPECT_EQ(CustomerIds(p).size(), static_cast<size_t>(S().Scalar(
        "select count(*) from customer where iPricePolicy=2 and IsClosed=0").AsInteger()));
}

TEST(DalCustomer, RoundTripThroughTheRoutes) {
    Data();
    std::string code;
    // A fresh code from the service is used as the new customer's code.
    TDalCustomer::GetNewCode(code);
    EXPECT_FALSE(code.empty());
    TDataPacket empty;
    TDataSet row;
    row.SetData(DalGetTableStruct("customer"));
    row.Append();
    row.FieldByName("cCusCode").SetAsString(code);
    row.FieldByName("cCusShortName").SetAsString("H8RoundTrip");
    row.Post();
    const int id = TDalCustomer::InsertOrUpdate(row.Data());
    ASSERT_GT(id, 0);
    EXPECT_EQ(S().Scalar("select cCusCode from customer where CustomerId=@i", {{"@i", id}}).AsString(), code);
    EXPECT_TRUE(TDalCustomer::DeleteById(id));
    // After the delete the lookup returns null because the row no longer exists.
    EXPECT_TRUE(S().Scalar("select cCusCode from customer where CustomerId=@i", {{"@i", id}}).IsNull());
}

TEST(DalArea, TreeFindOrAddAndLists) {
    const Seed& d = Data();
    TDalArea a;   // loads itself
    ASSERT_TRUE(a.AreaData.Active());
    TStringList items, ids;
    a.GetTreeItems(items, ids);
    struct Case { int id; const char* text; };
    // Each level below the root is indented by two more spaces; the ids list and the Objects slots
    // hold the area id at the same index as its text.
    for (const Case& c : {Case{d.area, "H8华东"}, Case{d.subArea, "  H8上海"}, Case{d.subSub, "    H8浦东"}}) {
        const int at = ids.IndexOf(std::to_string(c.id));
        ASSERT_GE(at, 0);
        EXPECT_EQ(items.Strings(at), c.text);
        EXPECT_EQ(items.Objects(at), c.id);
    }
    // The name lookup ignores case, and an unknown name gives 0.
    EXPECT_EQ(a.GetIdByName("h8华南"), d.otherArea);
    EXPECT_EQ(a.GetIdByName("none"), 0);
    // Surrounding spaces are trimmed before matching, so an existing area is found and no row is
    // added.
    EXPECT_EQ(a.GetIdOrAdd(" H8华南 "), d.otherArea);
    // A name that is not found is added, stored trimmed, and its new id is returned.
    const int id = a.GetIdOrAdd(" H8West ");
    EXPECT_GT(id, 0);
    // The second call finds the added area by its lower-case name, so the table holds it only
    // once.
    EXPECT_EQ(a.GetIdOrAdd("h8west"), id);
    EXPECT_EQ(S().Scalar("select count(*) from Area where CArName='H8West'").AsInteger(), 1);
    // The added area is also given a non-empty code.
    EXPECT_FALSE(S().Scalar("select cArCode from Area where AreaId=@i", {{"@i", id}}).AsString().empty());
    THashedStringList list;
    a.GetIdNameList(list);
    EXPECT_EQ(list.Values(std::to_string(id)), "H8West");
}

TEST(DalEmploy, AClerkSeesOnlyTheStaffOfTheStore) {
    const Seed& d = Data();
    TDalEmploy e;
    e.LoadData(d.storeA);
    TStringList items;
    e.GetItems(items);
    // Only store A's two staff, in sorted order; DelimitedText joins them with commas.
    EXPECT_EQ(items.DelimitedText(), "H8Amy,H8Zoe");
    // A store id of 0 loads the staff of every store.
    e.LoadData(0);
    e.GetItems(items);
    EXPECT_TRUE(Sorted(items));
    EXPECT_GE(items.IndexOf("H8Bob"), 0);
    // The count matches the whole employ table, so no staff row is filtered out.
    EXPECT_EQ(items.Count(), S().Scalar("select count(*) from employ").AsInteger());
    std::string no;
    TDalEmploy::GetNewCode(no);
    EXPECT_FALSE(no.empty());
}

TEST(DalVendorOperatorBank, ListsInTheirOrder) {
    Data();
    TDalVendor v;
    v.LoadData();
    TStringList items, keys, names;
    v.GetItems(items);
    v.GetKeyItems(keys, names);
    const int at = items.IndexOf("H8供应商");
    ASSERT_GE(at, 0);
    // Keys and items line up by index, and each key is the decimal form of the id in Objects.
    EXPECT_EQ(keys.Strings(at), std::to_string(items.Objects(at)));

    TDalOperator op;
    op.LoadData("x");
    op.GetItems(items);
    // This operator name is expected to exist in the service's own data, since Data() does not
    // insert operators.
    EXPECT_GE(items.IndexOf("管理员"), 0);
    TDataPacket me;
    TDalOperator::GetByUserName("管理员", me);
    TDataSet row;
    row.SetData(me);
    ASSERT_GE(row.RecordCount(), 1);
    // The password column of the operator's row comes back empty.
    EXPECT_EQ(row.FieldByName("cPassword").AsString(), "");

    TDalBank b;
    b.GetItems(items);   // loads on first use
    EXPECT_TRUE(b.BankData.Active());
    EXPECT_TRUE(Sorted(items));
    EXPECT_GE(items.IndexOf("H8工行"), 0);
}

}  // namespace dal_parties_test
