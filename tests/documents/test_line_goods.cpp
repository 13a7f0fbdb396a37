// What a goods code entered into a line gives the line, by each kind's pricing, through the bill controller and
// a service in memory: the name, the prices and the colours of the new line, for every price policy, store price
// type, price list, member, cost mode and option that decides them, and the question about unknown goods.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "core/DataSet.h"
#include "core/TextUtil.h"
#include "documents/BillController.h"
#include "documents/CustomerDocKinds.h"
#include "documents/DocKind.h"
#include "documents/OrderDocKinds.h"
#include "documents/SaleDocKinds.h"
#include "documents/StockDocKinds.h"
#include "tests/documents/MemoryBills.h"

namespace {

using TGoods = TMemoryBills::TGoods;

// "field=value" of every field the line takes, in the order written; "refused" for a refused code.
std::string Shown(const documents::TNewLine& line)
{
    if (!line.Accepted) return "refused";
    std::string text;
    for (const auto& [field, value] : line.Fields) {
        if (!text.empty()) text += ' ';
        text += field + '=';
        if (value.IsNull()) text += "null";
        else if (value.kind() == Value::Kind::String) text += value.AsString();
        else text += FormatDisplayDouble(value.AsFloat());
    }
    return text;
}

// The colour pick list joined by ","; "-" when the line leaves the pick list alone.
std::string ShownColors(const documents::TNewLine& line)
{
    if (!line.Colors) return "-";
    std::string text;
    for (const std::string& c : *line.Colors) text += (text.empty() ? "" : ",") + c;
    return text;
}

// A shop: two goods in the goods list, one the service has just been given, stores of every price type and one
// with a price list, customers of every price policy.
struct Shop {
    explicit Shop(const TDocKind& kind) : service(kind), bill(kind, service, Env())
    {
        service.goods["g1"] = TGoods{{{"cinvname", Value("衬衫")}, {"iInvOPrice", Value(200.0)}, {"iInvCPrice", Value(80.0)},
                                      {"iInvIprice", Value(90.0)}, {"iPrice1", Value(180.0)}, {"iPrice2", Value(160.0)},
                                      {"iPrice3", Value(150.0)}, {"iPrice4", Value(140.0)},
                                      {"DefaultDiscount", Value(0.9)}, {"CInvPosition", Value("A-3")}},
                                     {"黑色", "白色"}};
        // No default discount, no purchase price, no colours.
        service.goods["g2"] = TGoods{{{"cinvname", Value("短裤")}, {"iInvOPrice", Value(100.0)}, {"iInvCPrice", Value(40.0)},
                                      {"iPrice1", Value(90.0)}, {"iPrice2", Value(80.0)}, {"iPrice3", Value(70.0)},
                                      {"iPrice4", Value(60.0)}},
                                     {}};
        service.addedGoods["n1"] = TGoods{{{"cinvname", Value("新款")}, {"iInvIprice", Value(55.0)}}, {"红色"}};
        for (int type = 1; type <= 6; ++type) service.stores[type] = {type, 0};
        service.stores[7] = {9, 0};
        service.stores[8] = {1, 70};
        TTillGoodsLine listed;
        listed.ListDiscount = 0.7;
        listed.ListPrice = 150;
        listed.ListContent = "秋季特价";
        service.priceLists[{70, "g1"}] = listed;
        service.movingCosts["g1"] = 95;
        service.movingCosts["g2"] = 0;
        service.customers = {{1, {0.85, 0}}, {2, {std::nullopt, 3}}, {3, {0.8, 6}},
                             {4, {1.2, 1}},  {5, {0.0, 5}},          {6, {0.9, 2}}};
        service.lastSales[{1, "g1"}] = 33.33;
        for (auto [name, type, size] : {std::tuple{"CInvCode", FieldType::String, 30}, {"ColorID", FieldType::Integer, 0},
                                        {"iDiscount", FieldType::Float, 0}, {"VipCardId", FieldType::String, 20},
                                        {"IsNotPile", FieldType::Boolean, 0}, {"S_1", FieldType::Float, 0}})
            bill.Detail.AddFieldDef(name, type, size);
        bill.Detail.CreateDataSet();
        EXPECT_TRUE(bill.New());
    }
    TBillEnvironment Env()
    {
        TBillEnvironment env;
        env.IsOptionOn = [this](TShopOption o) { return o == TShopOption::ReturnAtWholesalePrice && option28; };
        env.AddUnknownGoods = [this](const std::string& code) {
            asked.push_back(code);
            return userAdds;
        };
        return env;
    }
    void Header(int store, int customer, const std::string& card)
    {
        bill.Header.FieldByName("cCode").SetAsString("B-1");
        bill.Header.FieldByName("StoreID").SetAsInteger(store);
        if (customer) bill.Header.FieldByName("CustomerID").SetAsInteger(customer);
        bill.Header.FieldByName("vipcardid").SetAsString(card);
    }
    TMemoryBills service;
    TBillController bill;
    bool option28 = false;
    bool userAdds = false;
    std::vector<std::string> asked;
};

struct GoodsCase {
    const char* what;
    const TDocKind* kind;
    const char* code;
    int store = 1;
    int customer = 0;
    const char* headerCard = "";
    documents::TRememberedMember member = {};   // the last header card check
    int costMode = 1;
    bool option28 = false;
    bool scanning = false;
    bool userAdds = false;
    const char* line;                     // Shown
    const char* colors = "黑色,白色";      // ShownColors
    const char* asked = "";               // the codes the user was asked to add
};

TEST(LineGoods, EachKindPricesItsNewLine)
{
    const TDocKind* retail = &RetailSaleDocKind();
    const TDocKind* wholesale = &WholesaleSaleDocKind();
    const TDocKind* back = &SaleReturnDocKind();
    const TDocKind* order = &SellOrderDocKind();
    const TDocKind* purchase = &PurchaseDocKind();
    const char* g1Retail = "cInvName=衬衫 iPrice=200 iDiscount=0.9 iCPrice=80";
    const std::string tag = std::string(g1Retail) + " iSPrice=200";
    const GoodsCase cases[] = {
        // The till: the store's price type chooses the sale price; type 6 keeps the tag price and the discount.
        {.what = "price type 1: the tag price", .kind = retail, .code = "G1", .line = tag.c_str()},
        {.what = "price type 2: level 1", .kind = retail, .code = "G1", .store = 2,
         .line = "cInvName=衬衫 iPrice=200 iDiscount=0.9 iCPrice=80 iSPrice=180"},
        {.what = "price type 3: level 2", .kind = retail, .code = "G1", .store = 3,
         .line = "cInvName=衬衫 iPrice=200 iDiscount=0.9 iCPrice=80 iSPrice=160"},
        {.what = "price type 4: level 3", .kind = retail, .code = "G1", .store = 4,
         .line = "cInvName=衬衫 iPrice=200 iDiscount=0.9 iCPrice=80 iSPrice=150"},
        {.what = "price type 5: level 4", .kind = retail, .code = "g1", .store = 5,
         .line = "cInvName=衬衫 iPrice=200 iDiscount=0.9 iCPrice=80 iSPrice=140"},
        {.what = "price type 6: the tag price at the goods' discount", .kind = retail, .code = "G1", .store = 6,
         .line = tag.c_str()},
        {.what = "another price type leaves the sale price", .kind = retail, .code = "G1", .store = 7, .line = g1Retail},
        {.what = "goods without a default discount: 1", .kind = retail, .code = "G2",
         .line = "cInvName=短裤 iPrice=100 iDiscount=1 iCPrice=40 iSPrice=100", .colors = ""},
        // The member of the header card check, while the header holds that card.
        {.what = "the member's discount", .kind = retail, .code = "G1", .headerCard = "V1", .member = {"V1", 0.85},
         .line = "cInvName=衬衫 iPrice=200 iDiscount=0.85 iCPrice=80 iSPrice=200"},
        {.what = "another card in the header: no member discount", .kind = retail, .code = "G1", .headerCard = "V2",
         .member = {"V1", 0.85}, .line = tag.c_str()},
        {.what = "after a save the member is forgotten: 1 is no discount", .kind = retail, .code = "G1",
         .member = {"", 1.0}, .line = tag.c_str()},
        {.what = "a member discount of 1e-7 or less is none", .kind = retail, .code = "G1", .headerCard = "V1",
         .member = {"V1", 1e-8}, .line = tag.c_str()},
        // The store's price list replaces the member discount and the sale price.
        {.what = "the price list's entry", .kind = retail, .code = "G1", .store = 8, .headerCard = "V1",
         .member = {"V1", 0.85}, .line = "cInvName=衬衫 iPrice=200 iDiscount=0.7 iCPrice=80 iSPrice=150 MemoText=秋季特价"},
        {.what = "goods the price list lacks: the price type's", .kind = retail, .code = "G2", .store = 8,
         .line = "cInvName=短裤 iPrice=100 iDiscount=1 iCPrice=40 iSPrice=100", .colors = ""},
        // Moving average cost, unless the goods have none yet.
        {.what = "the moving cost", .kind = retail, .code = "G1", .costMode = 2,
         .line = "cInvName=衬衫 iPrice=200 iDiscount=0.9 iCPrice=95 iSPrice=200"},
        {.what = "no moving cost yet: the goods' cost", .kind = retail, .code = "G2", .costMode = 2,
         .line = "cInvName=短裤 iPrice=100 iDiscount=1 iCPrice=40 iSPrice=100", .colors = ""},
        {.what = "a scanned code leaves the colours", .kind = retail, .code = "G1", .scanning = true,
         .line = tag.c_str(), .colors = "-"},
        {.what = "unknown goods are refused without a question", .kind = retail, .code = "N1", .userAdds = true,
         .line = "refused", .colors = "-"},
        {.what = "an empty code is refused", .kind = retail, .code = "", .line = "refused", .colors = "-"},
        // The wholesale sale: the customer's discount and price policy; no member, store price type or list.
        {.what = "policy 0: the customer's discount, the sale price left", .kind = wholesale, .code = "G1", .store = 8,
         .customer = 1, .headerCard = "V1", .member = {"V1", 0.7},
         .line = "cInvName=衬衫 iPrice=200 iDiscount=0.85 iCPrice=80"},
        {.what = "policy 3, no discount: level 2 at 1", .kind = wholesale, .code = "G1", .store = 2, .customer = 2,
         .line = "cInvName=衬衫 iPrice=200 iDiscount=1 iCPrice=80 iSPrice=160"},
        {.what = "policy 6: the goods' discount", .kind = wholesale, .code = "G1", .customer = 3, .line = g1Retail},
        {.what = "policy 1 and a discount above 1", .kind = wholesale, .code = "G1", .customer = 4,
         .line = "cInvName=衬衫 iPrice=200 iDiscount=1.2 iCPrice=80 iSPrice=200"},
        {.what = "the wholesale moving cost", .kind = wholesale, .code = "G1", .customer = 2, .costMode = 2,
         .line = "cInvName=衬衫 iPrice=200 iDiscount=1 iCPrice=95 iSPrice=160"},
        // The return: the policy's sale price (the tag price outside 2..5), option 28's tag price.
        {.what = "a return, policy 3", .kind = back, .code = "G1", .customer = 2,
         .line = "cInvName=衬衫 iPrice=200 iDiscount=1 iCPrice=80 iSPrice=160"},
        {.what = "a return, policy 0: the tag price", .kind = back, .code = "G1", .customer = 1,
         .line = "cInvName=衬衫 iPrice=200 iDiscount=0.85 iCPrice=80 iSPrice=200"},
        {.what = "a return with option 28: level 1 as the tag price", .kind = back, .code = "G1", .customer = 6,
         .option28 = true, .line = "cInvName=衬衫 iPrice=180 iDiscount=0.9 iCPrice=80 iSPrice=180"},
        {.what = "a return, a 0 discount is none", .kind = back, .code = "G1", .customer = 5,
         .line = "cInvName=衬衫 iPrice=200 iDiscount=1 iCPrice=80 iSPrice=140"},
        // The sales order: the policy's price, the goods' cost; its colours also for a scanned code.
        {.what = "a sales order, policy 3", .kind = order, .code = "G1", .customer = 2, .costMode = 2, .scanning = true,
         .line = "cInvName=衬衫 iPrice=160 iDiscount=1 iCPrice=80"},
        {.what = "a sales order without a customer", .kind = order, .code = "G1",
         .line = "cInvName=衬衫 iPrice=200 iDiscount=1 iCPrice=80"},
        {.what = "a sales order's empty code", .kind = order, .code = "", .line = "", .colors = "-"},
        // The purchase: the purchase price; unknown goods may be added there and then.
        {.what = "a purchase", .kind = purchase, .code = "G1", .line = "cInvName=衬衫 iPrice=90"},
        {.what = "a purchase of goods without a purchase price", .kind = purchase, .code = "G2",
         .line = "cInvName=短裤 iPrice=null", .colors = ""},
        {.what = "unknown goods the user adds", .kind = purchase, .code = "N1", .userAdds = true,
         .line = "cInvName=新款 iPrice=55", .colors = "红色", .asked = "N1"},
        {.what = "unknown goods the user does not add", .kind = purchase, .code = "N1", .line = "refused",
         .colors = "-", .asked = "N1"},
        {.what = "goods still unknown after the editor", .kind = purchase, .code = "Z9", .userAdds = true,
         .line = "refused", .colors = "-", .asked = "Z9"},
        {.what = "a scanned purchase leaves the colours", .kind = purchase, .code = "G1", .scanning = true,
         .line = "cInvName=衬衫 iPrice=90", .colors = "-"},
        {.what = "a purchase order: colours for a scan too", .kind = &PurOrderDocKind(), .code = "N1",
         .scanning = true, .userAdds = true, .line = "cInvName=新款 iPrice=55", .colors = "红色", .asked = "N1"},
        {.what = "a purchase's empty code", .kind = purchase, .code = "", .line = "", .colors = "-"},
        // The stock bills: the kind's goods price and extra fields; unknown goods refused without a question.
        {.what = "a gain/loss bill: tag price and position", .kind = &AdjustDocKind(), .code = "G1",
         .line = "cInvName=衬衫 iPrice=200 CInvPosition=A-3"},
        {.what = "a purchase return: the purchase price", .kind = &PurBackDocKind(), .code = "G1",
         .line = "cInvName=衬衫 iPrice=90"},
        {.what = "a purchase return asks nothing", .kind = &PurBackDocKind(), .code = "N1", .userAdds = true,
         .line = "refused", .colors = "-"},
        // The customers' bills: the tag price; their sales bill the customer's last unit price as its cost.
        {.what = "a customer's sale: the last price paid", .kind = &CustomerSaleDocKind(), .code = "G1", .customer = 1,
         .scanning = true, .line = "cInvName=衬衫 iPrice=200 iCPrice=33.33"},
        {.what = "a customer's sale of goods never sold to it", .kind = &CustomerSaleDocKind(), .code = "G1",
         .customer = 2, .line = "cInvName=衬衫 iPrice=200 iCPrice=0"},
        {.what = "a customer's stock", .kind = &CustomerStockDocKind(), .code = "G1", .customer = 1,
         .line = "cInvName=衬衫 iPrice=200"},
    };
    for (const GoodsCase& c : cases) {
        SCOPED_TRACE(c.what);
        Shop shop(*c.kind);
        shop.service.costMode = c.costMode;
        shop.option28 = c.option28;
        shop.userAdds = c.userAdds;
        shop.Header(c.store, c.customer, c.headerCard);
        shop.bill.RememberMember(c.member.Card, c.member.Discount);
        documents::TNewLine line;
        if (c.scanning) shop.bill.RunScanning([&] { line = shop.bill.Goods(c.code); });
        else line = shop.bill.Goods(c.code);
        EXPECT_EQ(Shown(line), c.line);
        EXPECT_EQ(ShownColors(line), c.colors);
        std::string asked;
        for (const std::string& code : shop.asked) asked += code;
        EXPECT_EQ(asked, c.asked);
    }
}

// The goods just added are read from the service, which has them before the goods list does; a purchase reads
// every code so.
TEST(LineGoods, AddedGoodsAreReadFromTheService)
{
    Shop shop(PurchaseDocKind());
    shop.Header(1, 0, "");
    shop.service.calls.clear();
    shop.bill.Goods("G1");
    EXPECT_EQ(shop.service.calls, std::vector<std::string>{"GoodsValues(service)"});
    Shop till(RetailSaleDocKind());
    till.Header(1, 0, "");
    till.service.calls.clear();
    till.bill.Goods("G1");
    EXPECT_EQ(till.service.calls, std::vector<std::string>{"GoodsValues"});
}

// The till's goods call (stock, moving cost, price-list entry) is made once per goods code and store of a bill,
// whatever the code's case: every scanned piece checks its stock cell.
TEST(LineGoods, TheTillAsksForAGoodsCodeOncePerBill)
{
    const auto tillCalls = [](const std::vector<std::string>& calls) {
        std::vector<std::string> till;
        for (const std::string& c : calls)
            if (c.rfind("GoodsLine", 0) == 0) till.push_back(c);
        return till;
    };
    Shop shop(RetailSaleDocKind());
    shop.service.costMode = 2;
    shop.service.stock[{"g1", 8}][{3, 1}] = 4;
    shop.Header(8, 0, "");
    EXPECT_EQ(Shown(shop.bill.Goods("G1")), "cInvName=衬衫 iPrice=200 iDiscount=0.7 iCPrice=95 iSPrice=150 MemoText=秋季特价");
    shop.bill.RunScanning([&] { shop.bill.Goods("g1"); });
    EXPECT_EQ(shop.bill.GoodsLine("G1", 8).Stock.at({3, 1}), 4);
    EXPECT_EQ(tillCalls(shop.service.calls), std::vector<std::string>{"GoodsLine G1 8"});
    shop.bill.GoodsLine("G1", 1);   // another store
    shop.bill.Header.FieldByName("cCode").SetAsString("B-2");   // another bill
    shop.bill.Goods("G1");
    EXPECT_EQ(tillCalls(shop.service.calls),
              (std::vector<std::string>{"GoodsLine G1 8", "GoodsLine G1 1", "GoodsLine G1 8"}));
}

// The member card of lines: the member's discount replaces a discount the user typed when it is a member
// discount; a member without one leaves the typed discount. One line or every line, the cursor kept.
TEST(LineGoods, AMemberCardOverATypedDiscount)
{
    struct CardCase {
        const char* what;
        double discount;
        bool all;
        double first, second;   // the lines' discounts after the card
    };
    const CardCase cases[] = {
        {"the member's discount over the typed one, the current line only", 0.85, false, 0.6, 0.85},
        {"every line", 0.85, true, 0.85, 0.85},
        {"a member without a discount keeps the typed one", 1.0, true, 0.6, 0.5},
        {"a discount of 0 is none", 0.0, false, 0.6, 0.5},
    };
    for (const CardCase& c : cases) {
        SCOPED_TRACE(c.what);
        Shop shop(RetailSaleDocKind());
        TDataSet& lines = shop.bill.Detail;
        for (auto [code, discount] : {std::pair{"G1", 0.6}, {"G2", 0.5}}) {   // discounts typed
            lines.Append();
            lines.FieldByName("CInvCode").SetAsString(code);
            lines.FieldByName("ColorID").SetAsInteger(7);
            lines.FieldByName("iDiscount").SetAsFloat(discount);
            lines.FieldByName("IsNotPile").SetAsBoolean(false);
            lines.Post();
        }
        shop.bill.CardLines("V1", c.discount, true, c.all);
        EXPECT_EQ(lines.RecNo(), 2) << "the cursor stays";
        EXPECT_DOUBLE_EQ(lines.FieldByName("iDiscount").AsFloat(), c.second);
        EXPECT_EQ(lines.FieldByName("VipCardId").AsString(), "V1");
        EXPECT_TRUE(lines.FieldByName("IsNotPile").AsBoolean());
        lines.First();
        EXPECT_DOUBLE_EQ(lines.FieldByName("iDiscount").AsFloat(), c.first);
        EXPECT_EQ(lines.FieldByName("VipCardId").AsString(), c.all ? "V1" : "");
    }
}

}  // namespace
