// The editor's action states by bill state, closed month, option 11 and rights; the footer sums kept by row.
#include <gtest/gtest.h>

#include <random>

#include "documents/BillActions.h"
#include "core/DataSet.h"
#include "core/DateTime.h"
#include "documents/FooterTotals.h"
#include "documents/DocKind.h"
#include "documents/RequiredFields.h"

namespace {

// One case of the table. editState is 0 for editing and 1 for browsing in the rows below.
struct StateCase {
    const char* what;
    int editState;
    bool hasRow;
    int auditing;
    int flag;
    const char* month;      // the bill's month; the closed month is "2026.10"
    bool option11;
    TBillRights rights;
    TBillActions expected;
};

// Open is always set here. Save, Cancel and HeaderReadOnly keep TBillActions' defaults.
TBillActions Browse(bool add, bool edit, bool del, bool check, bool uncheck)
{
    TBillActions a;
    a.Open = true;
    a.Add = add;
    a.Edit = edit;
    a.Delete = del;
    a.Check = check;
    a.UnCheck = uncheck;
    return a;
}

// Only Save and Cancel are on, and the header is editable.
TBillActions Editing()
{
    TBillActions a;
    a.Save = a.Cancel = true;
    a.HeaderReadOnly = false;
    return a;
}

// The rows use kNoAudit, which clears only the last of the four rights, to test the audit right.
constexpr TBillRights kAll{true, true, true, true};
constexpr TBillRights kNoAudit{true, true, true, false};
constexpr TBillRights kNone{false, false, false, false};

class BillActionsTest : public ::testing::TestWithParam<StateCase> {};

TEST_P(BillActionsTest, FollowsStateRightsAndClosedMonth)
{
    const StateCase& c = GetParam();
    TBillState bill;
    bill.HasRow = c.hasRow;
    bill.Auditing = c.auditing;
    bill.Flag = c.flag;
    int y = 0, m = 0;
    // The "year.month" text is parsed and the bill is dated mid-month, so only the month matters
    // when it is compared with the closed month.
    std::sscanf(c.month, "%d.%d", &y, &m);
    bill.Date = EncodeDate(y, m, 15);
    const TBillActions a = BillActionsFor(c.editState, bill, "2026.10", c.option11, c.rights);
    const TBillActions& e = c.expected;
    EXPECT_EQ(a.Open, e.Open) << c.what;
    EXPECT_EQ(a.Add, e.Add) << c.what;
    EXPECT_EQ(a.Edit, e.Edit) << c.what;
    EXPECT_EQ(a.Delete, e.Delete) << c.what;
    EXPECT_EQ(a.Save, e.Save) << c.what;
    EXPECT_EQ(a.Cancel, e.Cancel) << c.what;
    EXPECT_EQ(a.Check, e.Check) << c.what;
    EXPECT_EQ(a.UnCheck, e.UnCheck) << c.what;
    EXPECT_EQ(a.HeaderReadOnly, e.HeaderReadOnly) << c.what;
}

// As the rows trace: a bill in the closed month itself loses Edit, Delete and Check. An audited
// bill from an earlier month also loses UnCheck. Flag 3 locks the bill unless option 11 is on.
INSTANTIATE_TEST_SUITE_P(
    States, BillActionsTest,
    ::testing::Values(
        StateCase{"editing opens only save and cancel", 0, true, 0, 0, "2026.11", false, kAll, Editing()},
        StateCase{"empty window: open and new", 1, false, 0, 0, "2026.11", false, kAll, Browse(true, false, false, false, false)},
        StateCase{"open bill, all rights", 1, true, 0, 0, "2026.11", false, kAll, Browse(true, true, true, true, false)},
        StateCase{"audited bill: only un-audit", 1, true, 1, 0, "2026.11", false, kAll, Browse(true, false, false, false, true)},
        StateCase{"closed month: nothing changes the bill", 1, true, 0, 0, "2026.10", false, kAll, Browse(true, false, false, false, false)},
        StateCase{"audited in a closed month: no un-audit", 1, true, 1, 0, "2026.09", false, kAll, Browse(true, false, false, false, false)},
        StateCase{"flagged bill is locked", 1, true, 0, 3, "2026.11", false, kAll, Browse(true, false, false, false, false)},
        StateCase{"flagged bill with option 11 is editable", 1, true, 0, 3, "2026.11", true, kAll, Browse(true, true, true, true, false)},
        StateCase{"no audit right: no audit, no un-audit", 1, true, 0, 0, "2026.11", false, kNoAudit, Browse(true, true, true, false, false)},
        StateCase{"no audit right on audited bill", 1, true, 1, 0, "2026.11", false, kNoAudit, Browse(true, false, false, false, false)},
        StateCase{"no rights: open only", 1, true, 0, 0, "2026.11", false, kNone, Browse(false, false, false, false, false)}));

// Totals kept by row deltas against a full sum after every step of a random edit session.
TEST(FooterTotals, MatchFullSumsThroughEditsInsertsCancelsAndDeletes)
{
    TDataSet ds;
    ds.AddFieldDef("code", FieldType::String, 20);
    ds.AddFieldDef("S_1", FieldType::Float);
    ds.AddFieldDef("S_2", FieldType::Float);
    ds.AddFieldDef("iNum", FieldType::Float);
    ds.CreateDataSet();
    // Twenty rows, each with S_1 and iNum equal to the row index and S_2 left empty, so the
    // starting sums are 190, 0 and 190.
    for (int i = 0; i < 20; ++i) ds.AppendRecord({Value(std::to_string(i)), Value(double(i)), Value(), Value(double(i))});
    TFooterTotals totals;
    // "missing" names no field and is dropped, which leaves three totals.
    totals.Attach(ds, {"S_1", "S_2", "iNum", "missing"});
    ASSERT_EQ(totals.Fields().size(), 3u);
    // Each total must equal the stored sum plus the pending row's buffer, minus that row's stored
    // value while it is being edited.
    auto check = [&](const std::string& step) {
        for (const char* f : {"S_1", "S_2", "iNum"}) {
            double pending = 0;
            if (ds.State() != DataSetState::Browse) {
                // The edit buffer counts; the stored value of an edited row does not.
                TField& field = ds.FieldByName(f);
                pending = field.IsNull() ? 0 : field.AsFloat();
                if (ds.State() == DataSetState::Edit) {
                    // RecNo counts from 1, while CellAt takes a row index from 0.
                    const Value stored = ds.CellAt(ds.RecNo() - 1, field.Index());
                    pending -= stored.IsNull() ? 0 : stored.AsFloat();
                }
            }
            ASSERT_NEAR(totals.Total(f), ds.Sum(f) + pending, 1e-9) << step << " " << f;
        }
    };
    // The fixed seed replays the same 400 steps on every run.
    std::mt19937 rng(7);
    for (int step = 0; step < 400; ++step) {
        // op is 0 to 4. While browsing: 0 appends, 1 deletes, and anything else edits. While a row
        // is pending: 0 posts, 1 cancels, 2 sets S_1 and 3 or 4 set S_2.
        const int op = static_cast<int>(rng() % 5);
        std::string name = "step ";
        name += std::to_string(step);
        name += ", op ";
        name += std::to_string(op);
        if (ds.State() == DataSetState::Browse) {
            if (op == 0) {
                ds.Append();
                totals.RowChanged();
            } else if (op == 1 && !ds.IsEmpty()) {
                ds.SetRecNo(1 + static_cast<int>(rng() % ds.RecordCount()));
                // RowRemoved is called before Delete, while the row is still current.
                totals.RowRemoved();
                ds.Delete();
            } else if (!ds.IsEmpty()) {
                ds.SetRecNo(1 + static_cast<int>(rng() % ds.RecordCount()));
                ds.Edit();
            }
        } else if (op == 0) {
            ds.Post();
            totals.RowPosted();
        } else if (op == 1) {
            ds.Cancel();
            totals.RowCancelled();
        } else {
            ds.FieldByName(op == 2 ? "S_1" : "S_2").SetAsFloat(static_cast<double>(rng() % 50));
            ds.FieldByName("iNum").SetAsFloat(ds.FieldByName("S_1").AsFloat() + ds.FieldByName("S_2").AsFloat());
            totals.RowChanged();
        }
        check(name);
    }
}

}  // namespace

namespace {

// vendor and store are the header values to set, and message is the expected result, with ""
// meaning nothing is missing.
struct RequiredCase {
    const char* what;
    Value vendor, store;
    const char* message;
};

class RequiredHeaderTest : public ::testing::TestWithParam<RequiredCase> {};

TEST_P(RequiredHeaderTest, FirstEmptyFieldInTableOrder)
{
    const RequiredCase& c = GetParam();
    TDataSet header;
    header.AddFieldDef("VendorID", FieldType::Integer);
    header.AddFieldDef("StoreID", FieldType::Integer);
    header.CreateDataSet();
    header.Append();
    header.FieldByName("VendorID").SetValue(c.vendor);
    header.FieldByName("StoreID").SetValue(c.store);
    // The result is the message of the first empty field in HeaderRequired's order. An id of 0
    // counts as a value.
    EXPECT_EQ(MissingRequiredField(header, PurchaseDocKind().HeaderRequired), c.message) << c.what;
}

// With both fields empty the supplier's message is given, because VendorID comes first in
// HeaderRequired.
INSTANTIATE_TEST_SUITE_P(
    Header, RequiredHeaderTest,
    ::testing::Values(RequiredCase{"both missing: supplier first", Value(), Value(), "供应商不能为空！"},
                      RequiredCase{"store missing", Value(3), Value(), "仓库不能为空！"},
                      RequiredCase{"an id of 0 is a value", Value(0), Value(0), ""},
                      RequiredCase{"both set", Value(3), Value(4), ""}));

}  // namespace
