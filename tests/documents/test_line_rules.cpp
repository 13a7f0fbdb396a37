// A bill line's maths by its document kind, without widgets or a server: each kind's line on the dataset a
// window edits, its size cells and prices set, and the quantity and amounts the kind's rules give it.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/DataSet.h"
#include "documents/CustomerDocKinds.h"
#include "documents/DocKind.h"
#include "documents/LineRules.h"
#include "documents/OrderDocKinds.h"
#include "documents/SaleDocKinds.h"
#include "documents/StockDocKinds.h"

namespace {

// A line with every price field a kind may keep, two size cells.
void MakeLine(TDataSet& ds)
{
    // The code field is text; every other field the rules read or write is a float, so LineMaths
    // can treat them all as numbers.
    ds.AddFieldDef("cInvCode", FieldType::String, 20);
    // No value is given here, so each of these fields starts null; the expect helper below relies
    // on that to tell a field the kind left alone from one it wrote.
    for (const char* f : {"S_1", "S_2", "iNum", "iPrice", "iSPrice", "iCPrice", "iDiscount", "iBMoney", "iCMoney", "iMoney"})
        ds.AddFieldDef(f, FieldType::Float);
    ds.CreateDataSet();
    // The appended record is left open and unposted, so the test can write its cells straight away
    // and LineMaths works on that same open record.
    ds.Append();
}

struct Case {
    const char* what;
    const TDocKind* kind;
    double s1, s2;
    double price, salePrice, costPrice;
    std::optional<double> discount;
    // Three flags, named opt15, opt3 and opt27 in that order in the test; each case sets at most
    // one of them.
    TRowOptions options;
    double num;
    std::optional<double> money, bmoney, cmoney;   // empty: the kind leaves the field as it was
};

TEST(LineRules, EachKindWorksOutItsLine)
{
    const TRowOptions none{}, opt15{true, false, false}, opt3{false, true, false}, opt27{false, false, true};
    const TDocKind& retail = RetailSaleDocKind();
    const TDocKind& wholesale = WholesaleSaleDocKind();
    const TDocKind& back = SaleReturnDocKind();
    // The first two cases show the numbers. One piece at 99.99 and 0.5 gives 49.995, which becomes
    // 50 to the fen; iBMoney is the price times the quantity, and iCMoney is the cost times the
    // quantity. With 2+1 pieces at 0.85, iBMoney is 3 × 99.99 = 299.97, and 299.97 × 0.85 =
    // 254.9745 gives 254.97.
    const Case cases[] = {
        {"a discounted sale line, to the fen", &retail, 1, 0, 99.99, 99.99, 40, 0.5, none, 1, 50, 99.99, 40},
        {"three at 0.85", &retail, 2, 1, 99.99, 0, 40, 0.85, none, 3, 254.97, 299.97, 120},
        {"an empty discount counts 1", &wholesale, 2, 0, 100, 90, 40, std::nullopt, none, 2, 200, 200, 80},
        {"option 15: sale price x quantity", &wholesale, 3, 0, 100, 33.333, 40, 0.5, opt15, 3, 100, 300, 120},
        {"option 3: whole units down", &retail, 1, 0, 12.999995, 0, 0, 1, opt3, 1, 13, 13, 0},
        {"option 27: up past 0.01", &retail, 1, 0, 12.02, 0, 0, 1, opt27, 1, 13, 12.02, 0},
        {"option 27 on a return: no rounding up", &back, 1, 0, 12.5, 0, 0, 1, opt27, 1, 12.5, 12.5, 0},
        {"option 3 on a return", &back, 3, 0, 33.33, 0, 0, 0.9, opt3, 3, 89, 99.99, 0},
        {"a negative return line", &back, -1, 0, 99.99, 0, 40, 0.5, none, -1, -50, -99.99, -40},
        {"the sales order, discounted", &SellOrderDocKind(), 4, 0, 25, 0, 10, 0.8, none, 4, 80, 100, 40},
        {"the sales order, no discount", &SellOrderDocKind(), 4, 0, 25, 0, 10, std::nullopt, none, 4, 100, 100, 40},
        {"the customer's sale: at the price it sold", &CustomerSaleDocKind(), 4, 0, 30, 25, 12, 0.5, none, 4, 100, 120, 48},
        {"the customer's stock: to the fen", &CustomerStockDocKind(), 1, 2, 3.3333, 0, 0, std::nullopt, none, 3, 10,
         std::nullopt, std::nullopt},
        {"a purchase: price x quantity", &PurchaseDocKind(), 2, 1, 45.5, 0, 0, std::nullopt, opt27, 3, 136.5,
         std::nullopt, std::nullopt},
        {"a purchase order", &PurOrderDocKind(), 2, 0, 10, 0, 0, std::nullopt, none, 2, 20, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TDataSet line;
        MakeLine(line);
        line.FieldByName("S_1").SetAsFloat(c.s1);
        // An s2 of 0 leaves S_2 null instead of writing 0; in every case the expected iNum is S_1
        // plus S_2.
        if (c.s2 != 0) line.FieldByName("S_2").SetAsFloat(c.s2);
        line.FieldByName("iPrice").SetAsFloat(c.price);
        line.FieldByName("iSPrice").SetAsFloat(c.salePrice);
        line.FieldByName("iCPrice").SetAsFloat(c.costPrice);
        // A case without a discount leaves iDiscount null, and the kinds count that as 1.
        if (c.discount) line.FieldByName("iDiscount").SetAsFloat(*c.discount);
        // LineMaths is given only the kind's table name, the line and the options, and it writes
        // iNum and the amounts into the open record.
        documents::LineMaths(c.kind->Table, line, c.options);
        EXPECT_DOUBLE_EQ(line.FieldByName("iNum").AsFloat(), c.num);
        const auto expect = [&line](const char* field, const std::optional<double>& want) {
            const TField& f = line.FieldByName(field);
            // The amounts are rounded to the fen, and a rounded value such as 254.97 may not be
            // exact as a double, so it is compared within a tolerance.
            if (want) EXPECT_NEAR(f.AsFloat(), *want, 1e-9) << field;
            else EXPECT_TRUE(f.IsNull()) << field << " " << f.AsString();
        };
        expect("iMoney", c.money);
        expect("iBMoney", c.bmoney);
        expect("iCMoney", c.cmoney);
    }
}

// A blank discount text is no discount; an explicit 0 is a discount of everything.
TEST(LineRules, TheDiscountAsTheLineHoldsIt)
{
    TDataSet line;
    MakeLine(line);
    // On a freshly appended line iDiscount is null, so LinePrices reports no discount at all, not
    // 1.
    EXPECT_EQ(documents::LinePrices(line).Discount, std::nullopt);
    line.FieldByName("iDiscount").SetAsFloat(0);
    // An explicit 0 comes back as 0.0, not as nullopt, which is why the order amounts treat 0 as a
    // discount of everything.
    EXPECT_EQ(documents::LinePrices(line).Discount, 0.0);
    EXPECT_EQ(documents::LinePrices(line).Price, 0.0) << "an empty price the line keeps counts 0";
}

}  // namespace
