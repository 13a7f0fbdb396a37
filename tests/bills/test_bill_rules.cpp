// The document families and the rules of a bill's state and date that the client and the service share.
#include <gtest/gtest.h>

#include <set>

#include "bills/BillKind.h"
#include "bills/BillStateRules.h"

// Lookups ignore case, as "SELL" finding the header "sell" and "purback" finding the route
// "PurBack" show. FindBillKind answers null for an unknown name, where BillKindOf throws
// std::logic_error instead.
TEST(BillKinds, FoundByRouteOrHeaderAndEachStockCodeOnce)
{
    EXPECT_EQ(bills::FindBillKind("SELL")->header, "sell");
    EXPECT_EQ(bills::FindBillKind("purbackd"), nullptr);   // a line table is no family
    EXPECT_EQ(bills::BillKindOf("purback").route, "PurBack");
    EXPECT_THROW(bills::BillKindOf("Nope"), std::logic_error);
    std::set<int> codes;
    for (const bills::BillKind& k : bills::BillKinds()) {
        SCOPED_TRACE(k.route);
        EXPECT_GT(k.openRight, 0);
        EXPECT_GT(k.auditRight, 0);
        // Families with a stockCode of 0 are left out of this check. Each other code must not have
        // been seen yet, and BillKindByStockCode must return this very entry's address, not that
        // of a copy.
        if (k.stockCode == 0) continue;
        EXPECT_TRUE(codes.insert(k.stockCode).second);
        EXPECT_EQ(bills::BillKindByStockCode(k.stockCode), &k);
    }
    // The nonzero codes taken together must be exactly 1 to 6.
    EXPECT_EQ(codes, (std::set<int>{1, 2, 3, 4, 5, 6}));
}

// Against a month closed through 2024.02, editing needs a row, no audit and an open date, and a
// flag of 2 blocks it unless option 11 is on. Undoing the audit needs an audit and an open date,
// whatever the flag.
TEST(BillStates, EditAndUncheckRules)
{
    // 2024 is a leap year, so the two dates fall on either side of the closed month's last day.
    const TDateTime feb29 = EncodeDate(2024, 2, 29), mar1 = EncodeDate(2024, 3, 1);
    struct Case {
        const char* what;
        TBillState bill;
        bool option11;
        bool canEdit;
        bool canUncheck;
    };
    const Case cases[] = {
        {"no row", {false, 0, 0, mar1}, false, false, false},
        {"unaudited, open month", {true, 0, 0, mar1}, false, true, false},
        {"unaudited, closed month", {true, 0, 0, feb29}, false, false, false},
        {"audited, open month", {true, 1, 0, mar1}, false, false, true},
        {"audited, closed month", {true, 1, 0, feb29}, true, false, false},
        {"flag 2, option 11 off", {true, 0, 2, mar1}, false, false, false},
        {"flag 2, option 11 on", {true, 0, 2, mar1}, true, true, false},
        {"audited flag 2", {true, 1, 2, mar1}, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CanEditBill(c.bill, "2024.02", c.option11), c.canEdit);
        EXPECT_EQ(CanUnauditBill(c.bill, "2024.02"), c.canUncheck);
    }
}

// What the service answers for each action, the window's offers being the empty answers.
TEST(BillStates, RefusalsPerAction)
{
    const TDateTime feb29 = EncodeDate(2024, 2, 29), mar1 = EncodeDate(2024, 3, 1);
    struct Case {
        TBillState bill;
        TBillAction action;
        bool processedEditable;
        const char* refusal;
    };
    // An empty refusal means the action is allowed. A flag of 2 blocks deleting unless
    // processedEditable is true.
    const Case cases[] = {
        {{true, 0, 0, mar1}, TBillAction::Save, false, ""},
        {{true, 0, 0, mar1}, TBillAction::Audit, false, ""},
        {{true, 0, 0, feb29}, TBillAction::Delete, false, "2024.02月已结账，不能删除结账月份及以前的单据！"},
        {{true, 1, 0, mar1}, TBillAction::Audit, false, "单据已经审核，不能重复审核！"},
        {{true, 1, 0, mar1}, TBillAction::Save, false, "单据已审核，不能修改！"},
        {{true, 0, 0, mar1}, TBillAction::Unaudit, false, "单据尚未审核，不能弃审！"},
        {{true, 1, 2, mar1}, TBillAction::Unaudit, false, ""},
        {{true, 0, 2, mar1}, TBillAction::Delete, false, "单据已处理，不能删除！"},
        {{true, 0, 2, mar1}, TBillAction::Delete, true, ""},
        {{true, 0, 0, std::nullopt}, TBillAction::Save, false, ""},   // no date: in no closed month
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.action));
        EXPECT_EQ(BillStateRefusal(c.bill, c.action, "2024.02", c.processedEditable), c.refusal);
    }
}

// With the server at March 10, every date through the closed month is refused. March 13 at
// midnight is taken, but 08:00 that same day is refused, so the forward limit lies between the
// two.
TEST(BillDates, ClosedMonthsAndDatesAheadOfTheServer)
{
    const TDateTime server = EncodeDate(2024, 3, 10);
    struct Case { TDateTime date; bool refused; const char* starts; };
    const Case cases[] = {
        {EncodeDate(2024, 2, 29), true, "2024.02月已结账，不能再输入结帐日期以前的单据！\r\n"},
        {EncodeDate(2023, 12, 1), true, "2024.02月已结账"},
        {EncodeDate(2024, 3, 1), false, ""},
        {EncodeDate(2024, 3, 13), false, ""},
        {EncodeDate(2024, 3, 13) + EncodeTime(8, 0, 0), true, "单据日期错误：[2024-03-13 08:00:00]，系统不允许超前输入单据。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(DateTimeToStr(c.date));
        std::string refusal = BillDateRefusal(c.date, "2024.02", server);
        EXPECT_EQ(!refusal.empty(), c.refused);
        // rfind at position 0 matches only at the start, so this checks how the refusal opens. An
        // empty prefix always passes, which leaves the emptiness check above to judge the taken
        // dates.
        EXPECT_EQ(refusal.rfind(c.starts, 0), 0u) << refusal;
    }
}

