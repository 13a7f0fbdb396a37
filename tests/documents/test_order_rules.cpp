// The purchase and sales orders as kinds against the service's bill families, the sales order's line pricing
// and row maths, and the allocation of an order line over the stores (stored cells, refill, unallocated).
#include <gtest/gtest.h>

#include <optional>
#include <strings.h>

#include "core/DataSet.h"
#include "core/Errors.h"
#include "documents/OrderDocKinds.h"
#include "bills/BillKind.h"

namespace {

TEST(OrderKinds, NeitherOrderPostsStockOrAuditsAndTheServiceGuardsThemWithTheOpenRight)
{
    // Each tuple holds the kind, the single right number that guards it everywhere, and its bill
    // code prefix.
    for (const auto& [kind, right, prefix] :
         {std::tuple{&PurOrderDocKind(), 56, "CD"}, std::tuple{&SellOrderDocKind(), 58, "SD"}}) {
        SCOPED_TRACE(kind->ClassName);
        EXPECT_EQ(kind->Prefix, prefix);
        EXPECT_EQ(kind->StockType, 0);
        EXPECT_FALSE(kind->Audits);
        EXPECT_TRUE(kind->StoreField.empty()) << "an order belongs to no store";
        for (const std::string& a : kind->Toolbar) EXPECT_TRUE(a != "acCheck" && a != "acUnCheck") << a;
        // The service's kind is found by the client kind's BillName; ASSERT_NE ends this case if
        // none is found, because the checks below dereference it.
        const bills::BillKind* server = bills::FindBillKind(kind->BillName);
        ASSERT_NE(server, nullptr);
        // strcasecmp compares the client's and the service's names ignoring case; it returns 0
        // when they match.
        EXPECT_EQ(strcasecmp(server->key.c_str(), kind->KeyField.c_str()), 0);
        EXPECT_EQ(strcasecmp(server->lines().c_str(), kind->LineTable.c_str()), 0);
        EXPECT_EQ(server->stockCode, 0);
        for (int r : {kind->RightOpen, kind->RightAdd, kind->RightEdit, kind->RightDelete, server->addRight,
                      server->editRight, server->deleteRight})
            EXPECT_EQ(r, right);
    }
}

TEST(SellOrderPricing, PriceByPolicyAndTheCustomerDiscountAsTheWholesaleSaleTakesIt)
{
    TGoodsPrices goods;
    goods.TagPrice = 100;
    goods.CostPrice = 40;
    // The four price levels, 1 to 4, are indices 0 to 3. Policies 2 to 5 pick them in turn (2→90,
    // 3→80, 4→70, 5→60), and the other policies fall back to the tag price of 100.
    goods.Price[0] = 90, goods.Price[1] = 80, goods.Price[2] = 70, goods.Price[3] = 60;
    // The expected factors never show 0.5, so the policy 6 case proves that the goods' own
    // discount is not taken for the order.
    goods.DefaultDiscount = 0.5;
    struct Case {
        std::optional<double> discount;
        int policy;
        double price, factor;
    };
    const Case cases[] = {
        {std::nullopt, 0, 100, 1},   // no policy: the tag price
        {std::nullopt, 1, 100, 1},
        {0.8, 2, 90, 0.8},           // a discount below 1 is a discount, not 1
        {0.8, 3, 80, 0.8},
        {1.2, 5, 60, 1.2},
        {0, 4, 70, 1},               // 0 means none
        {0.9, 6, 100, 0.9},          // 6: the tag price; the goods' own discount is the sale's business
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.policy);
        // The customer is passed as {discount, policy}; a null discount and a discount of 0 both
        // give a factor of 1.
        const TSellOrderPrice p = SellOrderLinePrice(goods, {c.discount, c.policy});
        EXPECT_DOUBLE_EQ(p.Price, c.price);
        EXPECT_DOUBLE_EQ(p.Discount, c.factor);
        // The cost price is the goods' cost of 40 whatever the policy or discount.
        EXPECT_DOUBLE_EQ(p.CostPrice, 40);
    }
}

TEST(SellOrderPricing, AmountsWithAndWithoutADiscount)
{
    // The arguments are price 25, cost 10, discount 0.8 and quantity 4: BMoney is 25 × 4 = 100,
    // CMoney is 10 × 4 = 40, and Money is 100 × 0.8 = 80.
    const TSellOrderAmounts with = SellOrderAmounts(25, 10, 0.8, 4);
    EXPECT_DOUBLE_EQ(with.BMoney, 100);
    EXPECT_DOUBLE_EQ(with.CMoney, 40);
    EXPECT_DOUBLE_EQ(with.Money, 80);
    const TSellOrderAmounts without = SellOrderAmounts(25, 10, std::nullopt, 4);
    EXPECT_DOUBLE_EQ(without.Money, 100);
    // Unlike the pricing above, where 0 means no discount, here a 0 discount makes Money 0.
    EXPECT_DOUBLE_EQ(SellOrderAmounts(25, 10, 0, 4).Money, 0) << "an explicit 0 is a discount of everything";
}

// The allocation grid of an order line: store, two sizes, total, code and colour.
void MakeAllotGrid(TDataSet& ds)
{
    ds.AddFieldDef("StoreID", FieldType::Integer);
    // The digits after "S_" in a size column's name become the cell's SizeId, so S_11 gives 11 and
    // S_12 gives 12, as the next test checks.
    ds.AddFieldDef("S_11", FieldType::Float);
    ds.AddFieldDef("S_12", FieldType::Float);
    ds.AddFieldDef("iNum", FieldType::Float);
    ds.AddFieldDef("cInvCode", FieldType::String, 50);
    ds.AddFieldDef("ColorID", FieldType::Integer);
    ds.CreateDataSet();
}

TEST(Allotment, CellsAreStoredForEveryGivenSizeIncludingZeroAndNotForEmptyRows)
{
    TDataSet grid;
    MakeAllotGrid(grid);
    // AppendRecord takes its values in field order: store, S_11, S_12, iNum, code and colour.
    grid.AppendRecord({Value(3), Value(2.0), Value(0.0), Value(2.0), Value("A1"), Value(7)});
    grid.AppendRecord({Value(4), Value(), Value(5.0), Value(5.0), Value("A1"), Value(7)});
    grid.AppendRecord({Value(5), Value(), Value(), Value(), Value("A1"), Value(7)});   // nothing entered
    grid.AppendRecord({Value(), Value(), Value(), Value(), Value("A1"), Value(7)});    // an empty new row
    // The three cells are store 3 size 11 (2), store 3 size 12 (0) and store 4 size 12 (5). Null
    // cells, the store-5 row and the row without a store give nothing, and iNum is never a cell.
    const std::vector<TAllotCell> cells = AllotmentCells(grid);
    ASSERT_EQ(cells.size(), 3u);
    EXPECT_EQ(cells[0].StoreId, 3);
    EXPECT_EQ(cells[0].SizeId, 11);
    EXPECT_EQ(cells[1].SizeId, 12);
    EXPECT_DOUBLE_EQ(cells[1].Num, 0) << "a cell holding 0 is stored";
    EXPECT_EQ(cells[2].StoreId, 4);
    EXPECT_DOUBLE_EQ(cells[2].Num, 5);
}

TEST(Allotment, QuantitiesWithoutAStoreOrTwiceForOneStoreAreRefused)
{
    TDataSet noStore;
    MakeAllotGrid(noStore);
    // A quantity with no store is refused.
    noStore.AppendRecord({Value(), Value(1.0), Value(), Value(1.0), Value("A1"), Value(7)});
    EXPECT_THROW(AllotmentCells(noStore), EDumoError);
    TDataSet twice;
    MakeAllotGrid(twice);
    twice.AppendRecord({Value(3), Value(1.0), Value(), Value(1.0), Value("A1"), Value(7)});
    // Store 3 appears on two rows, and this is refused even though the quantities sit in different
    // sizes.
    twice.AppendRecord({Value(3), Value(), Value(1.0), Value(1.0), Value("A1"), Value(7)});
    EXPECT_THROW(AllotmentCells(twice), EDumoError);
}

TEST(Allotment, RefilledRowPerStoreWithTotalsAndTheUnallottedLeftOfEachColumn)
{
    TDataSet line;
    line.AddFieldDef("S_11", FieldType::Float);
    line.AddFieldDef("S_12", FieldType::Float);
    line.AddFieldDef("iNum", FieldType::Float);
    line.CreateDataSet();
    line.AppendRecord({Value(5.0), Value(3.0), Value(8.0)});
    TDataSet grid;
    MakeAllotGrid(grid);
    // Stored cells of sizes the grid lacks are dropped; rows keep the order stores are first met in.
    FillAllotment(grid, {{9, 11, 2}, {4, 11, 1}, {9, 12, 4}, {9, 99, 7}}, "A1", 7);
    ASSERT_EQ(grid.RecordCount(), 2);
    // Refilled rows count as unchanged data, not as pending edits.
    EXPECT_EQ(grid.ChangeCount(), 0);
    grid.First();
    EXPECT_EQ(grid.FieldByName("StoreID").AsInteger(), 9);
    EXPECT_DOUBLE_EQ(grid.FieldByName("iNum").AsFloat(), 6);
    EXPECT_EQ(grid.FieldByName("cInvCode").AsString(), "A1");
    // Each result is the line's column minus the grid's sum: S_11 is 5 − (2 + 1) = 2, S_12 is 3 −
    // 4 = −1, and iNum is 8 − (6 + 1) = 1.
    EXPECT_DOUBLE_EQ(Unallotted(line, grid, "S_11"), 2);
    EXPECT_DOUBLE_EQ(Unallotted(line, grid, "S_12"), -1) << "more allocated than ordered";
    EXPECT_DOUBLE_EQ(Unallotted(line, grid, "iNum"), 1);
    // The row being typed counts with what it holds now, before it is posted.
    grid.Edit();
    // Store 9's S_12 changes from 4 to 1 while still unposted, which gives 3 − 1 = 2, since store
    // 4's row has no S_12.
    grid.FieldByName("S_12").SetAsFloat(1);
    EXPECT_DOUBLE_EQ(Unallotted(line, grid, "S_12"), 2);
    // Cancel puts back the 4, so the appended row below is counted against the refilled values.
    grid.Cancel();
    grid.Append();
    // The new row adds 2 to S_11: 5 − (2 + 1 + 2) = 0.
    grid.FieldByName("S_11").SetAsFloat(2);
    EXPECT_DOUBLE_EQ(Unallotted(line, grid, "S_11"), 0);
}

}  // namespace
