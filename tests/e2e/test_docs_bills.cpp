// Documents against a real service: a size matrix built from the server's dictionary, saved in its stored
// form, reloaded, audited and un-audited with the stock checked after each step; bill numbers taken by two
// clients at once; options, shop settings and field-attribute lists.
#include <set>
#include <thread>

#include "dal/DalBillHelper.h"
#include "dal/DalGlobals.h"
#include "dal/DalOption.h"
#include "dal/DalStock.h"
#include "dal/DalTblList.h"
#include "dal/DalWeb.h"
#include "dal/DataHelper.h"
#include "core/Errors.h"
#include "dal/FuncDb.h"
#include "dal/MySet.h"
#include "gateway/WebHelper.h"
#include "test_dal_server.h"
#include "core/ShopOptions.h"

using dale2e::S;

namespace docs_bills_test {

// Keys of the rows seeded for these tests: two sizes, a colour and a store.
struct Seed {
    int small = 0, medium = 0, red = 0, store = 0;
};

// Inserts a row and narrows the int64 key it returns to int.
int Id(const std::string& sql, const db::Params& p, const std::string& key)
{
    return static_cast<int>(S().Insert(sql, p, key));
}

const Seed& Data()
{
    // Seeds the rows once per program, then creates the client globals and options. Every test
    // calls Data() first, so the seeding happens whichever test runs first.
    static const Seed seed = [] {
        Seed d;
        d.small = Id("insert into SizeTable (ItemNo, Name) values (201, 'H10S')", {}, "SizeId");
        d.medium = Id("insert into SizeTable (ItemNo, Name) values (202, 'H10M')", {}, "SizeId");
        d.red = Id("insert into color (Name, BarCode, IsClosed) values ('H10红', 'h1', 0)", {}, "ColorId");
        S().Exec("insert into inventory (cInvCode, cInvName, iInvOPrice, iInvCPrice, bClosed) "
                 "values ('H10-A', 'h10 衬衫', 120, 40, 0)");
        d.store = Id("insert into store (StoreCode, cStoName, IsClosed) values ('H10S', 'H10店', 0)", {}, "StoreId");
        S().Exec("insert into vendor (cVenCode, cVenName, cVenShortName, IsClosed) values ('H10V', 'h10 供应商', 'h10', 0)");
        CreateGlobals("", 0);
        CreateDalOption();
        return d;
    }();
    return seed;
}

// On-hand quantity of H10-A in red for the seeded store and the given size. A missing OnHand row
// counts as 0.
double Stock(int size)
{
    const Seed& d = Data();
    Value v = S().Scalar("select INum from OnHand where StoreId = @s and CInvCode = 'H10-A' and ColorId = @c and SizeId = @z",
                         {{"@s", d.store}, {"@c", d.red}, {"@z", size}});
    return v.IsNull() ? 0.0 : v.AsFloat();
}

// A bill as a window keeps it: the header of the server's empty structure and the matrix of its dictionary.
struct Bill {
    // GetById with -1 returns the empty structure. The header takes packet 0, and the matrix gets
    // its columns from the dictionary, with one S_<SizeId> column per size.
    explicit Bill(const std::string& name, const std::string& dict) : name(name)
    {
        auto empty = TWebHelper::GetByIdArray("DALURL_" + name + "_GetById", -1);
        header.SetData(empty.at(0));
        TDataHelper::BuildDictDataSet(dict, matrix, true);
    }
    // medium is a Value so that a null cell can be told apart from 0. iNum is the sum of the size
    // cells: small 5 and medium 0 give 5. iMoney is price times iNum: 40 × 5 = 200.
    void Line(int color, double small, const Value& medium, double price)
    {
        const Seed& d = Data();
        matrix.Append();
        matrix.FieldByName("cInvCode").SetAsString("H10-A");
        matrix.FieldByName("ColorID").SetAsInteger(color);
        matrix.FieldByName("S_" + std::to_string(d.small)).SetAsFloat(small);
        matrix.FieldByName("S_" + std::to_string(d.medium)).SetValue(medium);
        matrix.FieldByName("iNum").SetAsFloat(TDataHelper::SumSizeFields(matrix));
        matrix.FieldByName("iPrice").SetAsFloat(price);
        matrix.FieldByName("iMoney").SetAsFloat(price * matrix.FieldByName("iNum").AsFloat());
        matrix.Post();
    }
    // The matrix is split into line and size tables shaped like the server's "<name>d" and
    // "<name>ds". CheckBrowseMode posts any pending header edit before the header is packed. After
    // saving, the bill is reloaded so the header and matrix hold the server's values.
    int Save()
    {
        TDataSet lines, sizes;
        lines.SetData(DalGetTableStruct(name + "d"));
        sizes.SetData(DalGetTableStruct(name + "ds"));
        TDalBillHelper::SaveSizeMatrix(matrix, lines, sizes);
        header.CheckBrowseMode();
        std::vector<TDataPacket> packets{header.Data(), lines.Data(), sizes.Data()};
        int id = TWebHelper::PostDataArray("DALURL_" + name + "_InsertOrUpdate", &packets);
        Load(id);
        return id;
    }
    void Load(int id)
    {
        // Packet 0 is the header, packet 1 the lines and packet 2 the size rows. The last two are
        // rebuilt into the matrix.
        auto packets = TWebHelper::GetByIdArray("DALURL_" + name + "_GetById", id);
        header.SetData(packets.at(0));
        TDalBillHelper::LoadSizeMatrix(matrix, packets.at(1), packets.at(2));
    }
    std::string name;
    TDataSet header, matrix;
};

// Id 0 marks a new bill. StoreID is set only when the header has that field. The bill starts
// unaudited.
void NewHeader(Bill& bill, const std::string& prefix)
{
    const Seed& d = Data();
    bill.header.Append();
    bill.header.FieldByName(bill.name + "id").SetAsInteger(0);
    bill.header.FieldByName("cCode").SetAsString(TDataHelper::NewBillNo(prefix));
    bill.header.FieldByName("dDate").SetAsDateTime(Today());
    if (TField* store = bill.header.FindField("StoreID")) store->SetAsInteger(d.store);
    bill.header.FieldByName("iAuditing").SetAsInteger(0);
    bill.header.FieldByName("iFlag").SetAsInteger(0);
    bill.header.Post();
}


TEST(Documents, SaveReloadAuditAndUnauditMoveStock)
{
    const Seed& d = Data();
    ASSERT_TRUE(TDalBillHelper::CheckBaseData("purchase"));
    EXPECT_FALSE(TDalBillHelper::CheckBaseData("Sell"));

    Bill purchase("Purchase", "Core_Purchase");
    NewHeader(purchase, billprefix::Purchase);
    purchase.Line(d.red, 5, 0.0, 40);        // a 0 cell is stored
    purchase.Line(d.red, 2, Value(), 40);    // an empty cell is not
    const int id = purchase.Save();
    ASSERT_GT(id, 0);
    // Three size rows: small 5 and medium 0 from the first line, small 2 from the second. The
    // empty cell is not stored.
    EXPECT_EQ(S().Scalar("select count(*) from purchaseds where PurchaseID = @i", {{"@i", id}}).AsInteger(), 3);
    ASSERT_EQ(purchase.matrix.RecordCount(), 2);
    purchase.matrix.First();
    EXPECT_EQ(purchase.matrix.FieldByName("cInvName").AsString(), "h10 衬衫");
    EXPECT_DOUBLE_EQ(purchase.matrix.FieldByName("S_" + std::to_string(d.medium)).AsFloat(), 0.0);
    EXPECT_FALSE(purchase.matrix.FieldByName("S_" + std::to_string(d.medium)).IsNull());
    purchase.matrix.Next();
    EXPECT_TRUE(purchase.matrix.FieldByName("S_" + std::to_string(d.medium)).IsNull());
    // Saving leaves the stock unchanged. Only auditing moves it: 5 + 2 = 7.
    EXPECT_DOUBLE_EQ(Stock(d.small), 0.0);
    EXPECT_TRUE(TDataHelper::CanEditBill(purchase.header));

    TDalBillHelper::CheckBill("Purchase", purchase.header);
    EXPECT_EQ(purchase.header.FieldByName("iAuditing").AsInteger(), 1);
    // After auditing, the header matches the server and has no pending changes.
    EXPECT_EQ(purchase.header.ChangeCount(), 0);
    EXPECT_DOUBLE_EQ(Stock(d.small), 7.0);
    EXPECT_FALSE(TDataHelper::CanEditBill(purchase.header));
    EXPECT_TRUE(TDataHelper::CanUncheckBill(purchase.header));

    // The ledger shows the two audited lines; a full rebuild of the stock gives the same figures.
    TDataPacket ledger;
    TDalStock::SelectDetail("H10-A", d.store, d.red, Today(), ledger);
    TDataSet ledgerRows;
    ledgerRows.SetData(ledger);
    EXPECT_EQ(ledgerRows.RecordCount(), 2);
    EXPECT_DOUBLE_EQ(ledgerRows.Sum("iNum"), 7.0);
    TDalStock::RecalcCurrentStock();
    EXPECT_DOUBLE_EQ(Stock(d.small), 7.0);
    TDalStock::CalcBill("purchased", id);   // the follow-up recomputation changes nothing
    EXPECT_DOUBLE_EQ(Stock(d.small), 7.0);
    TDataSet pssDetail, pssSummary;
    TDalStock::SelectPss(pssDetail, pssSummary, d.store, 0, d.red, "", "", "H10-A", "", Today() - 1, Today(), false);
    ASSERT_EQ(pssDetail.RecordCount(), 1);
    EXPECT_DOUBLE_EQ(pssDetail.FieldByName("iNum").AsFloat(), 7.0);
    // red + 1000 is not a seeded colour, so no rows come back.
    TDalStock::SelectPss(pssDetail, pssSummary, d.store, 0, d.red + 1000, "", "", "H10-A", "", Today() - 1, Today(),
                         false);
    EXPECT_EQ(pssDetail.RecordCount(), 0);   // the colour filter reaches the service

    // A second audit and a stale save of the audited bill are refused and change nothing.
    EXPECT_THROW(TDalBillHelper::CheckBill("Purchase", purchase.header), EDumoError);
    // The header is forced back to unaudited only on the client. The server still holds the bill
    // as audited, so the save below is refused and the stock stays at 7.
    purchase.header.Edit();
    purchase.header.FieldByName("iAuditing").SetAsInteger(0);
    purchase.header.Post();
    purchase.matrix.First();
    purchase.matrix.Edit();
    purchase.matrix.FieldByName("S_" + std::to_string(d.small)).SetAsFloat(50);
    purchase.matrix.Post();
    EXPECT_THROW(purchase.Save(), EDumoError);
    EXPECT_DOUBLE_EQ(Stock(d.small), 7.0);

    // A sale from the stock, then the purchase un-audited: stock follows every step.
    Bill sale("sell", "Core_Sell");
    NewHeader(sale, billprefix::Sale);
    sale.Line(d.red, 3, Value(), 120);
    const int saleId = sale.Save();
    TDalBillHelper::CheckBill("sell", sale.header);
    // The sale takes 3 from stock: 7 − 3 = 4.
    EXPECT_DOUBLE_EQ(Stock(d.small), 4.0);

    purchase.Load(id);
    TDalBillHelper::UnCheckBill("Purchase", purchase.header);
    EXPECT_EQ(purchase.header.FieldByName("iAuditing").AsInteger(), 0);
    // Un-auditing the purchase removes its 7, so the stock goes negative: 4 − 7 = −3. Un-auditing
    // the sale then gives −3 + 3 = 0.
    EXPECT_DOUBLE_EQ(Stock(d.small), -3.0);
    TDalBillHelper::UnCheckBill("sell", sale.header);
    EXPECT_DOUBLE_EQ(Stock(d.small), 0.0);
    EXPECT_EQ(S().Scalar("select iAuditing from sell where SellId = @i", {{"@i", saleId}}).AsInteger(), 0);

    TDataPacket recent;
    TDataHelper::GetRecentBillIds("purchase", "PurchaseID", recent);
    TDataSet recentIds;
    recentIds.SetData(recent);
    ASSERT_FALSE(recentIds.IsEmpty());
    recentIds.First();
    EXPECT_EQ(recentIds.FieldByName("id").AsInteger(), id);
    // A table name carrying an extra statement is refused with EDumoError.
    EXPECT_THROW(TDataHelper::GetRecentBillIds("purchase; delete from sell", "PurchaseID", recent), EDumoError);

    // Un-audited again, the purchase can be edited and saved: its lines are replaced.
    purchase.matrix.First();
    // Deleting the first line (small 5, medium 0) leaves the second one. The purchase therefore
    // has one line and one size row (small 2).
    purchase.matrix.Delete();
    const int again = purchase.Save();
    EXPECT_EQ(again, id);
    EXPECT_EQ(S().Scalar("select count(*) from purchased where PurchaseID = @i", {{"@i", id}}).AsInteger(), 1);
    EXPECT_EQ(S().Scalar("select count(*) from purchaseds where PurchaseID = @i", {{"@i", id}}).AsInteger(), 1);
}

TEST(Documents, CustomerSaleIsAuditedWithoutStock)
{
    const Seed& d = Data();
    const double before = Stock(d.small);
    // CusSell uses the CusSellServer dictionary. Auditing it sets iAuditing on the server but
    // leaves OnHand as it was.
    Bill cus("CusSell", "CusSellServer");
    NewHeader(cus, billprefix::CustomerSale);
    cus.Line(d.red, 4, 1.0, 10);
    const int id = cus.Save();
    TDalBillHelper::CheckBill("CusSell", cus.header);
    EXPECT_EQ(cus.header.FieldByName("iAuditing").AsInteger(), 1);
    EXPECT_EQ(S().Scalar("select iAuditing from cussell where CusSellid = @i", {{"@i", id}}).AsInteger(), 1);
    EXPECT_DOUBLE_EQ(Stock(d.small), before);
}

TEST(Documents, TwoClientsNeverShareABillNumber)
{
    Data();
    std::vector<std::string> a, b;
    // Each thread takes 40 numbers with prefix "DB" and part "991231-". The 80 must all differ and
    // run from 0001 to 0080.
    auto take = [](std::vector<std::string>& into) {
        for (int i = 0; i < 40; ++i) {
            std::string no;
            TDataHelper::GetBillNo("DB", "991231-", no);
            into.push_back(no);
        }
    };
    std::thread t1(take, std::ref(a)), t2(take, std::ref(b));
    t1.join();
    t2.join();
    std::set<std::string> all(a.begin(), a.end());
    all.insert(b.begin(), b.end());
    EXPECT_EQ(all.size(), 80u);
    EXPECT_EQ(*all.begin(), "DB991231-0001");
    EXPECT_EQ(*all.rbegin(), "DB991231-0080");
}

TEST(Documents, ServerDateOptionsSettingsAndLists)
{
    Data();
    EXPECT_LE(std::abs(TDataHelper::GetServerDate() - Now()), 1.0);

    // The option rows are changed straight in the database, so DalOption must Reload to see them.
    // A row with IsClosed 1 reads as off even when bValue is 1, and an unknown option reads as
    // off.
    S().Exec("update toption set bValue = 1, IsClosed = 0 where OptionID = 11");
    S().Exec("update toption set bValue = 1, IsClosed = 1 where OptionID = 18");
    DalOption->Reload();
    EXPECT_TRUE(TDataHelper::IsOptionOn(TShopOption::ProcessedBillsEditable));
    EXPECT_FALSE(TDataHelper::IsOptionOn(TShopOption::AuditOnSave));   // retired
    EXPECT_FALSE(TDataHelper::IsOptionOn(static_cast<TShopOption>(9999)));
    S().Exec("update toption set bValue = 0 where OptionID = 11");
    DalOption->Reload();
    EXPECT_FALSE(TDataHelper::IsOptionOn(TShopOption::ProcessedBillsEditable));

    // MySettings is rebuilt after the database change. The lookup matches "ONLY_LOCAL" to the
    // stored "only_local". A missing item gives "".
    S().Exec("update myset set itemvalue = '1' where gpcode = '101' and itemcode = 'only_local'");
    CreateMySettings(CurrentUser.UserName);
    EXPECT_EQ(MySettings->ItemValue("101", "ONLY_LOCAL"), "1");
    EXPECT_EQ(MySettings->ItemValue("101", "allow_input_cardid"), "1");
    EXPECT_EQ(MySettings->ItemValue("102", "no_such_item"), "");

    const Seed& d = Data();
    Value goods = S().Scalar("select InventoryId from inventory where cInvCode = 'H10-A'");
    // Linking the goods to the seeded colour makes GetColorGroup return exactly that one colour.
    S().Exec("insert into colorgroup (InventoryId, ColorId) values (@i, @c)", {{"@i", goods}, {"@c", d.red}});
    TDataPacket colors;
    TDataHelper::GetColorGroup("H10-A", colors);
    TDataSet colorRows;
    colorRows.SetData(colors);
    ASSERT_EQ(colorRows.RecordCount(), 1);
    EXPECT_EQ(colorRows.FieldByName("name").AsString(), "H10红");
    try {
        // The quoted text matches no goods, so the call throws the no-colour-group message and
        // doesn't list other groups.
        TDataHelper::GetColorGroup("H10-none' or '1'='1", colors);
        FAIL() << "a goods without colour group";
    } catch (const EDumoError& e) {
        EXPECT_STREQ(e.what(), kNoColorGroupMessage);
    }

    S().Exec("insert into recieve (CustomerID, SID, IMoney) values (77, 501, 88.5)");
    // The amount is found by customer and SID. A pair with no receipt row gives 0.
    EXPECT_DOUBLE_EQ(TDataHelper::GetReceiptMoney(77, 501), 88.5);
    EXPECT_DOUBLE_EQ(TDataHelper::GetReceiptMoney(77, 502), 0.0);

    std::string sizePos;
    TDalTblList::GetSizePos("Core_Sell", sizePos);
    EXPECT_FALSE(sizePos.empty());
    EXPECT_GT(TDalTblList::GetListId("Core_Sell"), 0);
    EXPECT_EQ(TDalTblList::GetListId("no such list"), 0);
    // An unknown list gives id 0 and also overwrites sizePos with "".
    TDalTblList::GetSizePos("no such list", sizePos);
    EXPECT_EQ(sizePos, "");
}

}  // namespace docs_bills_test
