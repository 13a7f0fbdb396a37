// What a sale's print shows beside its lines: the price charged, the receipt's tenders and change, the buyer.
#include <gtest/gtest.h>

#include "core/DataSet.h"
#include "domain/SalePrintData.h"

namespace {

void Table(TDataSet& ds, const std::vector<std::pair<std::string, FieldType>>& fields,
           const std::vector<std::vector<Value>>& rows) {
    for (const auto& [name, type] : fields) ds.AddFieldDef(name, type, type == FieldType::String ? 50 : 0);
    ds.CreateDataSet();
    for (const auto& r : rows) ds.AppendRecord(r);
    ds.MergeChangeLog();
}

void Receipt(TDataSet& ds, const std::vector<std::pair<std::string, Value>>& values) {
    std::vector<std::pair<std::string, FieldType>> fields = {
        {"cBankName", FieldType::String}, {"IBankMoney", FieldType::Currency}, {"CardId", FieldType::String},
        {"ICardMoney", FieldType::Currency}, {"ICashMoney", FieldType::Currency}, {"TicketNum", FieldType::String},
        {"ITicketMoney", FieldType::Currency}, {"VipCardId", FieldType::String}, {"IPile", FieldType::Float},
        {"IPileMoney", FieldType::Currency}, {"IMoney", FieldType::Currency}, {"IRealMoney", FieldType::Currency},
        {"IRemnantMoney", FieldType::Currency}};
    std::vector<Value> row(fields.size());
    for (const auto& [name, v] : values)
        for (size_t i = 0; i < fields.size(); ++i)
            if (fields[i].first == name) row[i] = v;
    Table(ds, fields, {row});
}

Currency M(const char* text) { return Currency::Parse(text); }

}  // namespace

// Whatever made a line's amount (a discount, a price list, whole-unit rounding), its 实收单价 times its quantity is
// its amount; the tag price stays as it was, and a line of no quantity has no price charged.
TEST(SalePrintData, TheChargedPriceTimesTheQuantityIsTheAmount) {
    TDataSet lines;
    Table(lines, {{"cInvCode", FieldType::String}, {"iNum", FieldType::Float}, {"iPrice", FieldType::Currency},
                  {"iDiscount", FieldType::Float}, {"iMoney", FieldType::Currency}},
          {{Value("A"), Value(1.0), Value(M("259")), Value(0.8), Value(M("207.2"))},
           {Value("B"), Value(4.0), Value(M("69")), Value(0.9), Value(M("248.4"))},
           {Value("C"), Value(-2.0), Value(M("50")), Value(1.0), Value(M("-100"))},
           {Value("D"), Value(0.0), Value(M("50")), Value(1.0), Value(M("0"))},
           {Value("E"), Value(3.0), Value(M("33.34")), Value(1.0), Value(M("100"))}});
    TDataSet printed;
    printed.SetData(WithChargedPrices(lines));
    ASSERT_TRUE(printed.FindField("ISPrice")) << "the lines had no 实收单价: it is added";
    const char* charged[] = {"207.2", "62.1", "50", nullptr, "33.3333"};
    int r = 0;
    for (printed.First(); !printed.Eof(); printed.Next(), ++r) {
        SCOPED_TRACE(printed.FieldByName("cInvCode").AsString());
        EXPECT_EQ(printed.FieldByName("iPrice").AsCurrency(), lines.CellAt(r, 2).AsCurrency());
        if (!charged[r]) {
            EXPECT_TRUE(printed.FieldByName("ISPrice").IsNull());
            continue;
        }
        EXPECT_EQ(printed.FieldByName("ISPrice").AsCurrency(), M(charged[r]));
    }
    // Lines that carry a sale price of the store's price type print the price charged in its place.
    TDataSet sale;
    Table(sale, {{"iNum", FieldType::Float}, {"iSPrice", FieldType::Float}, {"iMoney", FieldType::Float}},
          {{Value(2.0), Value(55.2), Value(124.2)}});
    printed.SetData(WithChargedPrices(sale));
    EXPECT_EQ(printed.FieldCount(), 3);
    EXPECT_EQ(printed.FieldByName("iSPrice").AsCurrency(), M("62.1"));
}

// Each tender that took money, in the payment window's order, with its card, voucher or points card beside it; the
// account of a card payment names it when one was chosen.
TEST(SalePrintData, TheReceiptsTendersInThePaymentWindowsOrder) {
    TDataSet receipt;
    Receipt(receipt, {{"cBankName", Value("工商银行")}, {"IBankMoney", Value(M("20"))}, {"CardId", Value(" V0000007 ")},
                      {"ICardMoney", Value(M("100"))}, {"ICashMoney", Value(M("104.2"))}, {"TicketNum", Value("DJ-9")},
                      {"ITicketMoney", Value(M("0"))}, {"VipCardId", Value("V0000001")}, {"IPile", Value(500.0)},
                      {"IPileMoney", Value(M("5"))}, {"IMoney", Value(M("229.2"))}, {"IRealMoney", Value(M("117.7"))},
                      {"IRemnantMoney", Value(M("13.5"))}});
    const std::vector<TReceiptTender> tenders = ReceiptTenders(receipt);
    ASSERT_EQ(tenders.size(), 4u) << "the voucher took nothing";
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"工商银行", ""}, {"储值卡", "V0000007"}, {"现金", ""}, {"积分折现", "V0000001 500分"}};
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(tenders[i].Name, expected[i].first);
        EXPECT_EQ(tenders[i].Reference, expected[i].second);
    }
    EXPECT_EQ(tenders[3].Money, M("5"));
    EXPECT_EQ(ReceiptVariables(receipt), "收款合计=229.20\n实收现金=117.70\n找零=13.50");

    TDataSet cashOnly;
    Receipt(cashOnly, {{"cBankName", Value("现金")}, {"ICashMoney", Value(M("50"))}, {"IMoney", Value(M("50"))},
                       {"IRealMoney", Value(M("45"))}});
    ASSERT_EQ(ReceiptTenders(cashOnly).size(), 1u);
    EXPECT_EQ(ReceiptTenders(cashOnly)[0].Name, "现金");
    // Cash short of what was due leaves no change.
    EXPECT_EQ(ReceiptVariables(cashOnly), "收款合计=50.00\n实收现金=45.00\n找零=");
    TDataSet none;
    Receipt(none, {});
    none.EmptyDataSet();
    EXPECT_TRUE(ReceiptTenders(none).empty());
    EXPECT_EQ(ReceiptVariables(none), "收款合计=\n实收现金=\n找零=");

    TDataSet table;
    table.SetData(TenderTable(tenders));
    ASSERT_EQ(table.RecordCount(), 4);
    table.First();
    EXPECT_EQ(table.FieldByName("PayName").AsString(), "工商银行");
    EXPECT_EQ(table.FieldByName("PayMoney").AsCurrency(), M("20"));
}

// The card a sale's print names: the sale's own card, else the stored-value card of its receipt, else the receipt's
// member card, each trimmed; none without a card of the sale's and without a receipt.
TEST(SalePrintData, ThePrintedCardIsTheSalesElseTheReceiptsStoredValueElseItsMemberCard) {
    struct Case {
        const char *what, *header;
        bool receipt;
        const char *storedValueCard, *memberCard, *printed;
    } cases[] = {
        {"the sale's card", " V0000001 ", true, "V0000007", "V0000003", "V0000001"},
        {"the receipt's stored-value card", " ", true, " V0000007 ", "V0000003", "V0000007"},
        {"the receipt's member card", "", true, " ", " V0000003 ", "V0000003"},
        {"a receipt without a card", "", true, "", "", ""},
        {"no card and no receipt", "", false, "", "", ""},
        {"the sale's card without a receipt", "V0000001", false, "", "", "V0000001"},
    };
    for (const Case& c : cases) {
        TDataSet header, receipt;
        Table(header, {{"vipcardid", FieldType::String}}, {{Value(c.header)}});
        Receipt(receipt, {{"VipCardId", Value(c.memberCard)}, {"CardId", Value(c.storedValueCard)}});
        if (!c.receipt) receipt.EmptyDataSet();
        EXPECT_EQ(SaleMemberCard(header, receipt), c.printed) << c.what;
    }
}

TEST(SalePrintData, FiguresOfTheVariablesHaveTwoDecimalsRoundedHalfUp) {
    const std::pair<const char*, const char*> cases[] = {
        {"13.5", "13.50"}, {"0", "0.00"}, {"10.125", "10.13"}, {"-2.675", "-2.68"}, {"7", "7.00"}, {"0.004", "0.00"}};
    for (const auto& [money, figure] : cases) EXPECT_EQ(FenFigure(M(money)), figure) << money;
}
