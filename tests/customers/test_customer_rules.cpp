// The receipt's and the account period's rules without widgets or service.
#include <gtest/gtest.h>

#include "bills/Receipts.h"
#include "domain/CustomerAccounts.h"

namespace {

// Builds a receipt of one appended row whose fields are all left unset, so each test fills in only
// what it checks and every other field stays null.
void MakeReceipt(TDataSet& r) {
    for (const char* f : {"ICashMoney", "IBankMoney", "ICardMoney", "IPileMoney", "ITicketMoney", "IMoney"})
        r.AddFieldDef(f, FieldType::Float);
    r.AddFieldDef("CustomerID", FieldType::Integer);
    r.AddFieldDef("dDate", FieldType::DateTime);
    r.AddFieldDef("cCode", FieldType::String, 30);
    r.AddFieldDef("cBankName", FieldType::String, 50);
    r.AddFieldDef("RecieveType", FieldType::String, 10);
    r.AddFieldDef("SID", FieldType::Integer);
    r.AddFieldDef("SBID", FieldType::Integer);
    r.CreateDataSet();
    r.Append();
}

// Cash 100 and bank 50 give a total of 150; once the cash is cleared, the null counts as zero and
// the total becomes the bank's 50.
TEST(ReceiptRules, TotalFollowsTheTendersEmptyOnesCountingNothing) {
    TDataSet r;
    MakeReceipt(r);
    r.FieldByName("ICashMoney").SetAsFloat(100);
    r.FieldByName("IBankMoney").SetAsFloat(50);
    RecalcReceiptMoney(r);
    EXPECT_DOUBLE_EQ(r.FieldByName("IMoney").AsFloat(), 150);
    r.FieldByName("ICashMoney").Clear();
    RecalcReceiptMoney(r);
    EXPECT_DOUBLE_EQ(r.FieldByName("IMoney").AsFloat(), 50);
    // A total written apart from the tenders is put back; within 0.001 it is left alone.
    r.FieldByName("IMoney").SetAsFloat(80);
    // 80 is 30 away from the tenders' 50, so it is set back to 50; 50.0005 is only 0.0005 away, so
    // it is kept as written.
    RecalcReceiptMoney(r);
    EXPECT_DOUBLE_EQ(r.FieldByName("IMoney").AsFloat(), 50);
    r.FieldByName("IMoney").SetAsFloat(50.0005);
    RecalcReceiptMoney(r);
    EXPECT_DOUBLE_EQ(r.FieldByName("IMoney").AsFloat(), 50.0005);
}

// Each refusal appears only once every field checked before it is filled, so one message reports
// one field at a time.
TEST(ReceiptRules, RequiredFieldsInTheirOrder) {
    TDataSet r;
    MakeReceipt(r);
    EXPECT_EQ(MissingReceiptField(r), "客户不能为空！");
    r.FieldByName("CustomerID").SetAsInteger(3);
    EXPECT_EQ(MissingReceiptField(r), "日期不能为空！");
    r.FieldByName("dDate").SetAsDateTime(EncodeDate(2024, 5, 1));
    // A code of two blanks is refused like an empty one, so blanks alone do not count as a code.
    r.FieldByName("cCode").SetAsString("  ");
    EXPECT_EQ(MissingReceiptField(r), "单据编号不能为空！");
    r.FieldByName("cCode").SetAsString("SK240501-1");
    EXPECT_EQ(MissingReceiptField(r), "收款帐号不能为空！");
    r.FieldByName("cBankName").SetAsString("现金");
    EXPECT_EQ(MissingReceiptField(r), "");
    // A bank amount needs a bank account of the shop's: the cash is none.
    r.FieldByName("IBankMoney").SetAsFloat(50);
    // With a bank amount of 50, the bank name "现金" is refused; "工商银行" passes.
    EXPECT_EQ(MissingReceiptField(r), bills::kBankTenderNeedsBank);
    r.FieldByName("cBankName").SetAsString("工商银行");
    EXPECT_EQ(MissingReceiptField(r), "");
}

// A receipt of the customer's own is refused when its total comes to nothing at the cent (halves up, as the
// stored total rounds); a correction below zero is an amount. A sale's or a return's receipt is not its concern.
TEST(ReceiptRules, AReceiptOfTheCustomersOwnNeedsAnAmount) {
    struct Case {
        const char* type;
        double total;
        int sale, saleReturn;
        const char* refusal;
    };
    // The case table: 0.0049 in either direction rounds to 0.00 and is refused, while 0.005 rounds
    // up to 0.01 and passes. An empty type gets the 收款 wording, and a set SID or SBID exempts the
    // receipt whatever its total.
    const char* const none = "收款金额不能为0，请输入收款金额！";
    const Case cases[] = {
        {"收款", 0, 0, 0, none},           {"收款", 0.0049, 0, 0, none},     {"收款", -0.0049, 0, 0, none},
        {"收款", 0.005, 0, 0, ""},         {"收款", -0.01, 0, 0, ""},        {"收款", 80, 0, 0, ""},
        {"退款", 0, 0, 0, "退款金额不能为0，请输入退款金额！"},         {"", 0, 0, 0, none},
        {"收款", 0, 12, 0, ""},            {"退款", 0, 0, 7, ""},
    };
    for (const Case& c : cases) {
        TDataSet r;
        MakeReceipt(r);
        r.FieldByName("RecieveType").SetAsString(c.type);
        r.FieldByName("IMoney").SetAsFloat(c.total);
        // The sale and return ids are written only when non-zero, so every other case leaves them
        // null.
        if (c.sale) r.FieldByName("SID").SetAsInteger(c.sale);
        if (c.saleReturn) r.FieldByName("SBID").SetAsInteger(c.saleReturn);
        EXPECT_EQ(NoReceiptAmount(r), c.refusal) << c.type << " " << c.total;
    }
}

TEST(ReceiptRules, ClosingDateLocksTheDayItselfNotTheDayAfter) {
    // With no closing date stored, the date falls exactly ten years before now at the same time of
    // day: 2024-06-15 12:00 gives 2014-06-15 12:00.
    const TDateTime now = EncodeDate(2024, 6, 15) + 0.5;
    const TDateTime noPeriod = ClosingDateOf(Value(), now);
    EXPECT_EQ(noPeriod, EncodeDate(2014, 6, 15) + 0.5);
    EXPECT_FALSE(AfterClosingDate(EncodeDate(2014, 6, 15), noPeriod));
    EXPECT_TRUE(AfterClosingDate(EncodeDate(2014, 6, 16), noPeriod));
    const TDateTime closing = ClosingDateOf(Value::FromDateTime(EncodeDate(2024, 5, 31)), now);
    // A closing date of 2024-05-31 locks every hour of that day, and 2024-06-01 is the first day
    // that can take a bill.
    EXPECT_FALSE(AfterClosingDate(EncodeDate(2024, 5, 31), closing));
    EXPECT_FALSE(AfterClosingDate(EncodeDate(2024, 5, 31) + 15.0 / 24, closing));   // the afternoon of the day itself
    EXPECT_TRUE(AfterClosingDate(EncodeDate(2024, 6, 1), closing));
    EXPECT_EQ(ClosingDateRefusal(closing), "不能再输入结帐日期以前的单据！当前结帐日期：2024-05-31");
}

// In state 1, Add is always on and Save always off, and Delete follows Edit. The audited receipt
// may only be unchecked; the un-audited one may be edited and checked. One dated on the closing
// date, one marked by another window, and no receipt at all allow none of these.
TEST(ReceiptRules, ActionsOfAReceipt) {
    const TDateTime closing = EncodeDate(2024, 5, 31), after = closing + 1;
    struct Case {
        const char* what;
        int state;
        TReceiptState r;
        bool edit, check, uncheck;
    };
    const Case cases[] = {
        {"saved, born audited", 1, {true, 0, 1, after}, false, false, true},
        {"un-audited", 1, {true, 0, 0, after}, true, true, false},
        {"on the closing date", 1, {true, 0, 1, closing}, false, false, false},
        {"written by another window", 1, {true, 2, 0, after}, false, false, false},
        {"no receipt", 1, {false, 0, 0, 0}, false, false, false},
    };
    for (const Case& c : cases) {
        const TReceiptActions a = ReceiptActionsFor(c.state, c.r, closing);
        EXPECT_TRUE(a.Add) << c.what;
        EXPECT_EQ(a.Edit, c.edit) << c.what;
        EXPECT_EQ(a.Delete, c.edit) << c.what;
        EXPECT_EQ(a.Check, c.check) << c.what;
        EXPECT_EQ(a.UnCheck, c.uncheck) << c.what;
        EXPECT_FALSE(a.Save) << c.what;
    }
    // In state 0 (editing), only Save, Cancel and the editors are on.
    const TReceiptActions editing = ReceiptActionsFor(0, {true, 0, 0, after}, closing);
    EXPECT_TRUE(editing.Save && editing.Cancel && editing.Editors);
    EXPECT_FALSE(editing.Add || editing.Edit || editing.Delete || editing.Check || editing.UnCheck);
}

TEST(PeriodRules, DatesOfAPeriod) {
    // The default period ends on the last day of the month before: 2024-03-15 gives 2024-02-29 in
    // a leap year.
    EXPECT_EQ(DefaultPeriodEnd(EncodeDate(2024, 3, 15)), EncodeDate(2024, 2, 29));
    EXPECT_EQ(DefaultPeriodEnd(EncodeDate(2024, 1, 1)), EncodeDate(2023, 12, 31));
    struct Case {
        TDateTime end, begin;
        const char* month;
    };
    // The period begins on the same day number one month before its end, clipped to that month's
    // length: 2024-03-31 begins on 2024-02-29. cmonth is the end's year and month.
    const Case cases[] = {{EncodeDate(2024, 2, 29), EncodeDate(2024, 1, 29), "2024.02"},
                          {EncodeDate(2024, 3, 31), EncodeDate(2024, 2, 29), "2024.03"},
                          {EncodeDate(2024, 1, 31), EncodeDate(2023, 12, 31), "2024.01"}};
    for (const Case& c : cases) {
        TDataSet h;
        h.AddFieldDef("EndDate", FieldType::DateTime);
        h.AddFieldDef("begindate", FieldType::DateTime);
        h.AddFieldDef("cmonth", FieldType::String, 7);
        h.CreateDataSet();
        h.Append();
        h.FieldByName("EndDate").SetAsDateTime(c.end);
        StampPeriod(h);
        EXPECT_EQ(h.FieldByName("begindate").AsDateTime(), c.begin) << c.month;
        EXPECT_EQ(h.FieldByName("cmonth").AsString(), c.month);
    }
}

TEST(PeriodRules, CustomerCodeWithoutRegardToCase) {
    TDataSet customers;
    customers.AddFieldDef("CustomerId", FieldType::Integer);
    customers.AddFieldDef("CCusCode", FieldType::String, 20);
    customers.CreateDataSet();
    customers.AppendRecord({1, "A01"});
    customers.AppendRecord({2, "C001"});
    // "c001" finds C001 despite the case and moves the cursor onto its row; "C00" and "" find
    // nothing, so the whole code must match.
    EXPECT_TRUE(LocateCustomerCode(customers, "c001"));
    EXPECT_EQ(customers.FieldByName("CustomerId").AsInteger(), 2);
    EXPECT_FALSE(LocateCustomerCode(customers, "C00"));
    EXPECT_FALSE(LocateCustomerCode(customers, ""));
}

}  // namespace
