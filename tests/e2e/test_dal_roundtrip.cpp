// Every kind's shared route operations, one table of kinds: insert, read, update, take out of use, delete.
#include "dal/DalArea.h"
#include "dal/DalBrand.h"
#include "dal/DalColor.h"
#include "dal/DalCustomer.h"
#include "dal/DalEmploy.h"
#include "dal/DalInventoryC.h"
#include "dal/DalMUnit.h"
#include "dal/DalSeason.h"
#include "dal/DalStore.h"
#include "dal/DalVendor.h"
#include "core/Errors.h"
#include "gateway/NameValueDataSet.h"
#include "test_dal_server.h"

using dale2e::S;

namespace dal_roundtrip_test {

// Each entry gathers one kind's table, field names and functions, so that a single loop runs the
// same steps for every kind.
struct Kind {
    const char* name;           // for messages
    const char* table;          // server table
    const char* idField;
    const char* nameField;
    const char* closedField;    // "" when the kind has no flag of rows out of use
    int (*insertOrUpdate)(const TDataPacket&);
    bool (*deleteById)(int);
    // This is nullptr for a kind read without a GetAll here. The loop then skips the read-back and
    // close checks for that kind.
    TDataPacket (*getAll)(bool isDeleted);
};

// Adapts a GetAll that takes a filter to the shared pointer type, always passing a null filter.
template <class T>
TDataPacket GetAllWithFilter(bool isDeleted) {
    TDataPacket p;
    T::GetAll(isDeleted, nullptr, p);
    return p;
}

// Adapts a GetAll that has no filter argument to the same pointer type.
template <class T>
TDataPacket GetAllPlain(bool isDeleted) {
    TDataPacket p;
    T::GetAll(isDeleted, p);
    return p;
}

// Active is checked first, so a packet that loads no table counts as not holding the id, instead
// of Locate running on an inactive set.
bool Holds(const TDataPacket& p, const char* idField, int id) {
    TDataSet ds;
    ds.SetData(p);
    return ds.Active() && ds.Locate(idField, Value(id));
}

// Table names keep the server's spelling, as in Area or InventoryC. Salesperson has no getAll, so
// its closedField must stay "", because the close step calls getAll whenever a flag is set.
const Kind kKinds[] = {
    {"store", "store", "StoreId", "cStoName", "IsClosed", TDalStore::InsertOrUpdate, TDalStore::DeleteById, GetAllPlain<TDalStore>},
    {"customer", "customer", "CustomerId", "cCusShortName", "IsClosed", TDalCustomer::InsertOrUpdate, TDalCustomer::DeleteById,
     GetAllWithFilter<TDalCustomer>},
    {"vendor", "vendor", "VendorID", "cVenName", "IsClosed", TDalVendor::InsertOrUpdate, TDalVendor::DeleteById,
     GetAllWithFilter<TDalVendor>},
    {"brand", "brand", "BrandId", "CBraName", "IsClosed", TDalBrand::InsertOrUpdate, TDalBrand::DeleteById, GetAllWithFilter<TDalBrand>},
    {"area", "Area", "AreaId", "CArName", "", TDalArea::InsertOrUpdate, TDalArea::DeleteById, GetAllPlain<TDalArea>},
    {"category", "InventoryC", "InventoryCId", "CInvCName", "", TDalInventoryC::InsertOrUpdate, TDalInventoryC::DeleteById,
     GetAllWithFilter<TDalInventoryC>},
    {"season", "season", "seasonid", "cName", "", TDalSeason::InsertOrUpdate, TDalSeason::DeleteById, GetAllWithFilter<TDalSeason>},
    {"unit", "unit", "unitid", "cUnName", "", TDalMUnit::InsertOrUpdate, TDalMUnit::DeleteById, GetAllWithFilter<TDalMUnit>},
    {"salesperson", "employ", "EmployId", "Name", "", TDalEmploy::InsertOrUpdate, TDalEmploy::DeleteById, nullptr},
};


TEST(DalKinds, InsertReadUpdateCloseDelete) {
    for (const Kind& k : kKinds) {
        SCOPED_TRACE(k.name);
        TDataSet row;
        // The row starts from the server table's structure, so every field named in the Kind
        // exists.
        row.SetData(DalGetTableStruct(k.table));
        ASSERT_TRUE(row.Active());
        row.Append();
        row.FieldByName(k.nameField).SetAsString("H8RT新");
        row.Post();
        // The id is left unset on append. The call inserts and must return the new key, which is
        // greater than 0.
        const int id = k.insertOrUpdate(row.Data());
        ASSERT_GT(id, 0);
        // The id is bound as @i. The same query checks the row after the insert, after the update
        // and after the delete.
        const std::string byId = std::string("select ") + k.nameField + " from " + k.table + " where " + k.idField + "=@i";
        EXPECT_EQ(S().Scalar(byId, {{"@i", id}}).AsString(), "H8RT新");
        if (k.getAll) {
            EXPECT_TRUE(Holds(k.getAll(false), k.idField, id));
        }

        row.Edit();
        // Writing the returned id into the row makes the second call an update, which must return
        // the same id.
        row.FieldByName(k.idField).SetAsInteger(id);
        row.FieldByName(k.nameField).SetAsString("H8RT改");
        // With the flag set, getAll(false) must leave the row out and getAll(true) must list it.
        if (*k.closedField) row.FieldByName(k.closedField).SetAsBoolean(true);
        row.Post();
        EXPECT_EQ(k.insertOrUpdate(row.Data()), id);
        EXPECT_EQ(S().Scalar(byId, {{"@i", id}}).AsString(), "H8RT改");
        if (*k.closedField) {
            EXPECT_FALSE(Holds(k.getAll(false), k.idField, id));   // out of use
            EXPECT_TRUE(Holds(k.getAll(true), k.idField, id));
        }

        EXPECT_TRUE(k.deleteById(id));
        // Server::Scalar returns a null Value when the query yields no rows. This shows that the
        // delete removed the row.
        EXPECT_TRUE(S().Scalar(byId, {{"@i", id}}).IsNull());
    }
}

// For each kind, the new code must be non-empty and unused: its count in the kind's code column is
// 0.
TEST(DalKinds, NewCodesAreFreeCodes) {
    struct Coded { const char* name; void (*getNewCode)(std::string&); const char* sql; };
    const Coded kinds[] = {
        {"customer", TDalCustomer::GetNewCode, "select count(*) from customer where cCusCode=@c"},
        {"vendor", TDalVendor::GetNewCode, "select count(*) from vendor where cVenCode=@c"},
        {"area", TDalArea::GetNewCode, "select count(*) from Area where cArCode=@c"},
        {"category", TDalInventoryC::GetNewCode, "select count(*) from InventoryC where CInvCCode=@c"},
        {"salesperson", TDalEmploy::GetNewCode, "select count(*) from employ where EmployNo=@c"},
    };
    for (const Coded& k : kinds) {
        SCOPED_TRACE(k.name);
        std::string code;
        k.getNewCode(code);
        EXPECT_FALSE(code.empty());
        EXPECT_EQ(S().Scalar(k.sql, {{"@c", code}}).AsInteger(), 0);
    }
}

TEST(DalKinds, GetAllSendsFilterRows) {
    // Two customers in one new area differ only in price policy, 5 and 4. The filter on that area
    // and policy 5 must keep exactly H8F1.
    const int area = static_cast<int>(S().Insert("insert into Area (cArCode, CArName) values ('97', 'H8F')", {}, "AreaId"));
    S().Exec("insert into customer (cCusCode, cCusShortName, AreaID, iPricePolicy, IsClosed) values ('H8F1', 'H8F1', @a, 5, 0)", {{"@a", area}});
    S().Exec("insert into customer (cCusCode, cCusShortName, AreaID, iPricePolicy, IsClosed) values ('H8F2', 'H8F2', @a, 4, 0)", {{"@a", area}});
    auto filter = CreateNameValueDataSet();
    filter->AppendRecord({"areaid", std::to_string(area)});
    filter->AppendRecord({"IPricePolicy", "5"});
    TDataPacket p;
    TDalCustomer::GetAll(false, filter.get(), p);
    TDataSet ds;
    ds.SetData(p);
    ASSERT_EQ(ds.RecordCount(), 1);
    EXPECT_EQ(ds.FieldByName("cCusCode").AsString(), "H8F1");
    EXPECT_TRUE(filter->Eof());   // the filter table is left after its last row
}

TEST(DalKinds, ARefusedDeleteRaisesInsteadOfReportingSuccess) {
    // The colour is referenced from a colorgroup row, so the server refuses to delete it. The call
    // throws EDumoError and the colour row keeps its name.
    const int color = static_cast<int>(S().Insert("insert into color (Name, BarCode, IsClosed) values ('H8Used', 'U8', 0)", {}, "ColorId"));
    const int goods = static_cast<int>(S().Insert("insert into inventory (cInvCode, cInvName, bClosed) values ('H8-USED', 'x', 0)", {}, "InventoryID"));
    S().Exec("insert into colorgroup (inventoryid, colorid) values (@g, @c)", {{"@g", goods}, {"@c", color}});
    EXPECT_THROW(TDalColor::DeleteById(color), EDumoError);
    EXPECT_EQ(S().Scalar("select Name from color where ColorId=@i", {{"@i", color}}).AsString(), "H8Used");
}

}  // namespace dal_roundtrip_test
