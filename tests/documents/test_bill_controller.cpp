// The bill controller without widgets or a server: its edit states and actions through every document action,
// the unsaved-changes guard, stepping, the merge of imported and scanned lines, and the load guard.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <tuple>
#include <stdexcept>

#include "core/DataSet.h"
#include "core/DateTime.h"
#include "core/Errors.h"
#include "documents/BillController.h"
#include "tests/documents/MemoryBills.h"

namespace bill_controller_test {

// The detail's size matrix: the line fields and two size columns.
void BuildDetail(TDataSet& detail)
{
    // Each tuple gives a detail field's name, type and size, with size 0 for the fields that are
    // not strings. S_1 and S_2 are the only size columns, so every merge and handler below works
    // on a matrix of two sizes.
    for (auto [name, type, size] : {std::tuple{"CInvCode", FieldType::String, 30}, {"ColorID", FieldType::Integer, 0},
                                    {"ColorName", FieldType::String, 20}, {"iPrice", FieldType::Float, 0},
                                    {"iDiscount", FieldType::Float, 0}, {"iSPrice", FieldType::Float, 0},
                                    {"VipCardId", FieldType::String, 20}, {"S_1", FieldType::Float, 0},
                                    {"S_2", FieldType::Float, 0}, {"iNum", FieldType::Float, 0},
                                    {"iMoney", FieldType::Float, 0}})
        detail.AddFieldDef(name, type, size);
    // CreateDataSet has to follow the field definitions. The fixture then looks up the size fields
    // by name to hang its handlers on them.
    detail.CreateDataSet();
}

// Only the code, colour, size and number are set. Price, sale price, discount, money and card keep
// TImportLine's defaults, which the merge table expects to read back as 0 or an empty card.
TImportLine Line(const char* code, int color, int size, double num)
{
    TImportLine l;
    l.CInvCode = code;
    l.ColorId = color;
    l.SizeId = size;
    l.Num = num;
    return l;
}

// This is the colour-name callback handed to MergeLine. The merge test compares a row's ColorName
// with its result, so the name of a row comes from this callback.
std::string ColorName(int id) { return "颜色" + std::to_string(id); }

struct Fixture {
    // bills is declared before bill, so it is built first and can be handed to the controller's
    // constructor. Env() captures this, so its callbacks read denied, auditAtSave and told as a
    // test changes them later.
    explicit Fixture(const TDocKind& kind = PurchaseDocKind()) : bills(kind), bill(kind, bills, Env())
    {
        BuildDetail(bill.Detail);
        // Each size cell recomputes iNum as S_1 + S_2. A merged line of one piece in size 1
        // therefore leaves iNum at 1, which the save test reads back as the header total.
        for (const char* size : {"S_1", "S_2"})   // the window's row maths
            bill.Detail.FieldByName(size).OnChange = [](TField& cell) {
                TDataSet& d = cell.DataSet();
                d.FieldByName("iNum").SetAsFloat(d.FieldByName("S_1").AsFloat() + d.FieldByName("S_2").AsFloat());
            };
        // This fills Ids, the list of recent bills that Step walks and that a save appends to.
        bill.LoadIds();
    }
    TBillEnvironment Env()
    {
        TBillEnvironment env;
        // A right is granted unless it is listed in denied. Op::NoRights fills denied with the
        // four purchase rights.
        env.HasRight = [this](int right) { return !denied.count(right); };
        // Only the audit-at-save option ever reports as on, and only while auditAtSave is set.
        env.IsOptionOn = [this](TShopOption option) { return option == TShopOption::AuditOnSave && auditAtSave; };
        // Every message is kept in order, so a test can count the messages and read the last one.
        env.Inform = [this](const std::string& text) { told.push_back(text); };
        return env;
    }
    // A new bill of one goods line of one piece, stored.
    int SavedBill()
    {
        // EXPECT rather than ASSERT, so a refused New is recorded but the helper still goes on to
        // the save.
        EXPECT_TRUE(bill.New());
        bill.Header.FieldByName("dDate").SetAsDateTime(EncodeDate(2026, 6, 1));
        bill.MergeLine(Line("A1", 7, 1, 1), ColorName);
        // Returns the id the save gave. The stepping test calls this three times and relies on the
        // ids coming back in the order of saving.
        return bill.SaveAndBrowse();
    }
    // The in-memory service. Tests flip its refuse, down and loseAnswer switches and read its
    // bills map and its calls log.
    TMemoryBills bills;
    TBillController bill;
    std::set<int> denied;
    bool auditAtSave = false;
    std::vector<std::string> told;
};

// ---------------------------------------------------------------- edit states and actions

enum class Op { New, Edit, Line, Save, Cancel, Audit, Unaudit, Delete, Refuse, AuditAtSave, NoRights };

// One row of the state table: the ops to run in order, then the expected edit state, unsaved flag,
// whether CurrentId is above 0, and the eight action flags.
struct StateCase {
    const char* what;
    std::vector<Op> ops;
    TEditState state;
    bool unsaved;
    bool stored;        // the bill on screen has an id
    // Open, Add, Edit, Delete, Save, Cancel, Check, UnCheck
    std::array<bool, 8> actions;
};

class BillStates : public ::testing::TestWithParam<StateCase> {};

TEST_P(BillStates, ActionsFollowTheStateTheRightsAndTheAudit)
{
    const StateCase& c = GetParam();
    Fixture f;
    // Every op runs in turn. A refused call's EDumoError is swallowed, so the later ops and all
    // the checks see whatever state the controller was left in.
    for (Op op : c.ops) {
        try {
            switch (op) {
            case Op::New:
                f.bill.New();
                f.bill.Header.FieldByName("dDate").SetAsDateTime(EncodeDate(2026, 6, 1));
                break;
            case Op::Edit: f.bill.Edit(); break;
            case Op::Line: f.bill.MergeLine(Line("A1", 7, 1, 1), ColorName); break;
            case Op::Save: f.bill.SaveAndBrowse(); break;
            case Op::Cancel: f.bill.Cancel(); break;
            case Op::Audit: f.bill.Audit(); break;
            case Op::Unaudit: f.bill.Unaudit(); break;
            case Op::Delete: f.bill.Delete(); break;
            // From here on the memory service refuses calls. In the table it is placed right
            // before the Audit, Delete or Save it is meant to refuse.
            case Op::Refuse: f.bills.refuse = true; break;
            case Op::AuditAtSave: f.auditAtSave = true; break;
            case Op::NoRights: f.denied = {PurchaseDocKind().RightAdd, PurchaseDocKind().RightEdit,
                                           PurchaseDocKind().RightDelete, PurchaseDocKind().RightAudit};
                // Setting the state to its current value makes the controller take its actions
                // again, now with the rights denied just above.
                f.bill.SetState(f.bill.State());
                break;
            }
        } catch (const EDumoError&) {
            // a refused call: the controller shows the state it left
        }
    }
    EXPECT_EQ(f.bill.State(), c.state) << c.what;
    EXPECT_EQ(f.bill.HasUnsavedChanges(), c.unsaved) << c.what;
    // Because stored is checked as CurrentId() > 0, a new, cancelled or deleted bill must show an
    // id of 0 or less.
    EXPECT_EQ(f.bill.CurrentId() > 0, c.stored) << c.what;
    const TBillActions a = f.bill.Actions();
    // The flags are packed in the same order as the table's column heading, so a whole row
    // compares at once.
    const std::array<bool, 8> got{a.Open, a.Add, a.Edit, a.Delete, a.Save, a.Cancel, a.Check, a.UnCheck};
    EXPECT_EQ(got, c.actions) << c.what;
    // The detail is read-only in every state except esEditing.
    EXPECT_EQ(f.bill.Detail.ReadOnly, c.state != esEditing) << c.what;
}

using O = Op;
// For example, "a refused delete" runs New, Line and Save, then Refuse, so Delete throws. The bill
// is still stored and browsing, with Edit, Delete and Check on. "a refused audit at save" stores
// the bill but refuses its audit, so Check stays on.
INSTANTIATE_TEST_SUITE_P(
    Table, BillStates,
    ::testing::Values(
        //                                                         Open   Add    Edit   Del    Save   Cancel Check  UnCheck
        StateCase{"an empty window browses", {}, esBrowsing, false, false, {true, true, false, false, false, false, false, false}},
        StateCase{"a new bill edits and counts as changed", {O::New}, esEditing, true, false,
                  {false, false, false, false, true, true, false, false}},
        StateCase{"a new bill cancelled leaves the window empty", {O::New, O::Line, O::Cancel}, esBrowsing, false, false,
                  {true, true, false, false, false, false, false, false}},
        StateCase{"a saved bill browses, editable", {O::New, O::Line, O::Save}, esBrowsing, false, true,
                  {true, true, true, true, false, false, true, false}},
        StateCase{"an audited bill can only be un-audited", {O::New, O::Line, O::Save, O::Audit}, esBrowsing, false, true,
                  {true, true, false, false, false, false, false, true}},
        StateCase{"un-audited it is editable again", {O::New, O::Line, O::Save, O::Audit, O::Unaudit}, esBrowsing, false,
                  true, {true, true, true, true, false, false, true, false}},
        StateCase{"a refused audit browses the unaudited bill", {O::New, O::Line, O::Save, O::Refuse, O::Audit}, esBrowsing,
                  false, true, {true, true, true, true, false, false, true, false}},
        StateCase{"option 18 audits at save", {O::AuditAtSave, O::New, O::Line, O::Save}, esBrowsing, false, true,
                  {true, true, false, false, false, false, false, true}},
        StateCase{"a refused audit at save leaves the bill stored and browsing",
                  {O::AuditAtSave, O::New, O::Line, O::Refuse, O::Save}, esBrowsing, false, true,
                  {true, true, true, true, false, false, true, false}},
        StateCase{"editing a saved bill, then a change", {O::New, O::Line, O::Save, O::Edit, O::Line}, esEditing, true, true,
                  {false, false, false, false, true, true, false, false}},
        StateCase{"a deleted bill leaves the window empty", {O::New, O::Line, O::Save, O::Delete}, esBrowsing, false, false,
                  {true, true, false, false, false, false, false, false}},
        StateCase{"a refused delete browses the bill as it was", {O::New, O::Line, O::Save, O::Refuse, O::Delete},
                  esBrowsing, false, true, {true, true, true, true, false, false, true, false}},
        StateCase{"without rights only 打开 is left", {O::New, O::Line, O::Save, O::NoRights}, esBrowsing, false, true,
                  {true, false, false, false, false, false, false, false}}));

TEST(BillController, SaveStoresTheMatrixWithHeaderTotalsAndCancelReturnsToIt)
{
    Fixture f;
    const int id = f.SavedBill();
    ASSERT_GT(id, 0);
    EXPECT_DOUBLE_EQ(f.bill.Header.FieldByName("iNum").AsFloat(), 1);
    TDataSet sizes;
    // The stored Sizes data loads into a fresh dataset. One goods line with one size cell gives
    // exactly one record.
    sizes.SetData(f.bills.bills.at(id).Sizes);
    ASSERT_EQ(sizes.RecordCount(), 1);
    // The last row of Ids is the bill just saved.
    f.bill.Ids.Last();
    EXPECT_EQ(f.bill.Ids.FieldByName("id").AsInteger(), id) << "a save appends to the recent bills";

    f.bill.Edit();
    // "a1" is located case-insensitively, so it adds 2 to the existing A1 row, while B2 adds a
    // second row. Cancel then brings back the stored single row, with S_1 at 1 rather than 3.
    f.bill.MergeLine(Line("a1", 7, 1, 2), ColorName);   // the same goods code in another case
    f.bill.MergeLine(Line("B2", 3, 2, 1), ColorName);
    EXPECT_EQ(f.bill.Detail.RecordCount(), 2);
    f.bill.Cancel();
    ASSERT_EQ(f.bill.Detail.RecordCount(), 1);
    f.bill.Detail.First();
    EXPECT_DOUBLE_EQ(f.bill.Detail.FieldByName("S_1").AsFloat(), 1);
    EXPECT_FALSE(f.bill.HasUnsavedChanges());
}

// A new bill's save that fails after the service stored it (its answer lost) shows the stored bill, saved, instead
// of offering it for saving again; a save that stored nothing, or an opened bill's, fails as it did.
TEST(BillController, AFailedSaveOfANewBillLooksForItsNumberFirst)
{
    // Each case pairs two switches of the memory service with what the save should end as.
    struct Case {
        const char* what;
        bool loseAnswer, down;
        bool saved;        // the save ends as saved, the stored bill shown
        size_t stored;     // bills the service holds afterwards
    };
    for (const Case& c : {Case{"stored, its answer lost", true, false, true, 1},
                          Case{"the service down: nothing stored", false, true, false, 0}}) {
        SCOPED_TRACE(c.what);
        Fixture f;
        ASSERT_TRUE(f.bill.New());
        f.bill.Header.FieldByName("cCode").SetAsString("CR260601-0001");
        f.bill.Header.FieldByName("dDate").SetAsDateTime(EncodeDate(2026, 6, 1));
        f.bill.MergeLine(Line("A1", 7, 1, 3), ColorName);
        // With loseAnswer the service stores the bill but the save still throws. With down nothing
        // is stored.
        f.bills.loseAnswer = c.loseAnswer;
        f.bills.down = c.down;
        int id = 0;
        bool failed = false;
        try {
            id = f.bill.SaveAndBrowse();
        } catch (const EDumoError&) {
            failed = true;
        }
        // A save throws exactly when the bill did not end as saved.
        EXPECT_EQ(failed, !c.saved);
        EXPECT_EQ(f.bills.bills.size(), c.stored);
        // Both cases look the bill up with StoredId after the failed save, whether or not anything
        // was stored.
        EXPECT_NE(std::find(f.bills.calls.begin(), f.bills.calls.end(), "StoredId"), f.bills.calls.end());
        if (c.saved) {
            // The id returned is the key of the one bill the service holds.
            EXPECT_EQ(id, f.bills.bills.begin()->first);
            EXPECT_EQ(f.bill.CurrentId(), id);
            EXPECT_EQ(f.bill.State(), esBrowsing);
            EXPECT_FALSE(f.bill.HasUnsavedChanges());
            f.bill.Detail.First();
            EXPECT_DOUBLE_EQ(f.bill.Detail.FieldByName("S_1").AsFloat(), 3);
            ASSERT_FALSE(f.told.empty());
            // The message the user is given mentions the code set on the header.
            EXPECT_NE(f.told.back().find("CR260601-0001"), std::string::npos) << f.told.back();
        } else {
            // With nothing stored, the new bill stays in editing with unsaved changes.
            EXPECT_EQ(f.bill.State(), esEditing) << "offered for saving again";
            EXPECT_TRUE(f.bill.HasUnsavedChanges());
        }
    }

    // An opened bill keeps its id whatever fails: nothing is looked up.
    Fixture f;
    const int id = f.SavedBill();
    f.bill.Edit();
    f.bill.MergeLine(Line("A1", 7, 2, 1), ColorName);
    // The log is cleared so that only the failing save's calls are compared.
    f.bills.calls.clear();
    f.bills.loseAnswer = true;
    EXPECT_THROW(f.bill.SaveAndBrowse(), EDumoError);
    // For an opened bill the only call is Save, with no StoredId lookup, and its id stays as it
    // was.
    EXPECT_EQ(f.bills.calls, std::vector<std::string>{"Save"});
    EXPECT_EQ(f.bill.CurrentId(), id);
}

TEST(BillController, TheUnsavedGuardRefusesNewAndSteppingAfterItsBox)
{
    Fixture f;
    f.SavedBill();
    // With the saved bill browsing, New is allowed. The merge that follows makes the new bill
    // unsaved.
    ASSERT_TRUE(f.bill.New());
    f.bill.MergeLine(Line("A1", 7, 2, 1), ColorName);
    EXPECT_FALSE(f.bill.New());
    EXPECT_FALSE(f.bill.Step(1));
    EXPECT_FALSE(f.bill.CheckSaved());
    // Each of New, Step and CheckSaved was refused with a message, three in all; the first holds
    // the guard's text.
    ASSERT_EQ(f.told.size(), 3u);
    EXPECT_EQ(f.told[0], "当前单据未保存，请“保存”或“放弃”当前修改后再操作！");
    EXPECT_EQ(f.bill.State(), esEditing);
    EXPECT_EQ(f.bill.Detail.RecordCount(), 1) << "the refused actions left the lines alone";
}

TEST(BillController, SteppingWalksTheRecentBillsNewestFirst)
{
    Fixture f;
    // The three saves give three ids in order, each appended to Ids.
    const int first = f.SavedBill(), second = f.SavedBill(), third = f.SavedBill();
    // After reloading, the newest bill comes first, so Step(1) moves to older bills and Step(-1)
    // to newer ones.
    f.bill.LoadIds();   // newest first: third, second, first
    // Stepping past either end returns false and leaves the bill shown as it was.
    EXPECT_FALSE(f.bill.Step(-1)) << "nothing before the newest";
    EXPECT_EQ(f.bill.CurrentId(), third) << "still the bill saved last";
    ASSERT_TRUE(f.bill.Step(1));
    EXPECT_EQ(f.bill.CurrentId(), second);
    ASSERT_TRUE(f.bill.Step(1));
    EXPECT_EQ(f.bill.CurrentId(), first);
    EXPECT_FALSE(f.bill.Step(1)) << "nothing after the oldest";
    ASSERT_TRUE(f.bill.Step(-1));
    EXPECT_EQ(f.bill.CurrentId(), second);
    EXPECT_EQ(f.bill.State(), esBrowsing);
}

// ---------------------------------------------------------------- the line merge

struct MergeCase {
    // One merge case: which kind to use, the line merged after the A1/7 row, and the row count and
    // field values expected on the line's row.
    const char* what;
    bool sale;           // the retail sale's kind, else the purchase receipt's
    TImportLine line;
    int rows;
    double cell1;        // S_1 of the line's row
    double money;
    double price, discount, salePrice;
    const char* card;
};

// Returns a copy of the line with one double member replaced through a pointer to member. The
// table uses it to set Money or Discount.
TImportLine With(TImportLine l, double TImportLine::*m, double v)
{
    l.*m = v;
    return l;
}

class LineMerge : public ::testing::TestWithParam<MergeCase> {};

TEST_P(LineMerge, IntoTheRowOfItsCodeAndColourOrANewOne)
{
    const MergeCase& c = GetParam();
    // sale selects the retail sale's kind; otherwise the purchase kind is used.
    Fixture f(c.sale ? RetailSaleDocKind() : PurchaseDocKind());
    ASSERT_TRUE(f.bill.New());
    // The row already there: goods A1 in colour 7, one piece of size 1 at 50 (the window's row maths).
    f.bill.Detail.FieldByName("S_1").OnChange = [&](TField& cell) {
        TDataSet& d = cell.DataSet();
        d.FieldByName("iMoney").SetAsFloat(50 * (cell.IsNull() ? 0 : cell.AsFloat()));
    };
    f.bill.MergeLine(Line("A1", 7, 1, 1), ColorName);
    f.bill.MergeLine(c.line, ColorName);
    EXPECT_EQ(f.bill.Detail.RecordCount(), c.rows) << c.what;
    LocateOptions noCase;
    noCase.CaseInsensitive = true;
    // The row is located case-insensitively, so a line coded "a1" finds the row stored as "A1".
    ASSERT_TRUE(f.bill.Detail.Locate("CInvCode;ColorID", {Value(c.line.CInvCode), Value(c.line.ColorId)}, noCase)) << c.what;
    TDataSet& d = f.bill.Detail;
    // An empty field reads as 0, which is how the table's zero prices and discounts are matched.
    auto num = [&](const char* field) { return d.FieldByName(field).IsNull() ? 0.0 : d.FieldByName(field).AsFloat(); };
    EXPECT_DOUBLE_EQ(num("S_1"), c.cell1) << c.what;
    EXPECT_DOUBLE_EQ(num("iMoney"), c.money) << c.what;
    EXPECT_DOUBLE_EQ(num("iPrice"), c.price) << c.what;
    EXPECT_DOUBLE_EQ(num("iDiscount"), c.discount) << c.what;
    EXPECT_DOUBLE_EQ(num("iSPrice"), c.salePrice) << c.what;
    EXPECT_EQ(d.FieldByName("VipCardId").AsString(), c.card) << c.what;
    EXPECT_EQ(d.FieldByName("ColorName").AsString(), ColorName(c.line.ColorId)) << c.what;
    // The merge leaves the detail posted, back in Browse.
    EXPECT_EQ(d.State(), DataSetState::Browse) << c.what;
}

// B2 in colour 3, four pieces of size 1, with every priced field and a card set. The expected
// values show which of them each kind takes.
TImportLine Priced()
{
    TImportLine l = Line("B2", 3, 1, 4);
    l.IPrice = 30;
    l.SPrice = 88;
    l.Discount = 0.9;
    l.VipCardId = "V1";
    return l;
}

// As traced: "a given amount" brings S_1 to 1 + 2 = 3, which the row maths would turn into 150,
// but the line's Money of 99 ends in iMoney. Priced() gives 4 pieces and 200; a purchase keeps
// only iPrice 30, while a sale keeps discount 0.9, iSPrice 88 and card V1. A Discount of 1 leaves
// iDiscount empty.
INSTANTIATE_TEST_SUITE_P(
    Table, LineMerge,
    ::testing::Values(
        MergeCase{"same code in another case adds to the cell", false, Line("a1", 7, 1, 2), 1, 3, 150, 0, 0, 0, ""},
        MergeCase{"Num 0 changes no cell", false, Line("A1", 7, 1, 0), 1, 1, 50, 0, 0, 0, ""},
        MergeCase{"a given amount wins over the row maths", false, With(Line("A1", 7, 1, 2), &TImportLine::Money, 99), 1,
                  3, 99, 0, 0, 0, ""},
        MergeCase{"another colour is a new row", false, Line("A1", 8, 1, 2), 2, 2, 100, 0, 0, 0, ""},
        MergeCase{"a purchase takes the purchase price only", false, Priced(), 2, 4, 200, 30, 0, 0, ""},
        MergeCase{"a sale takes sale price, discount and member card", true, Priced(), 2, 4, 200, 0, 0.9, 88, "V1"},
        MergeCase{"a sale leaves a discount of 1 alone", true, With(Line("C3", 1, 1, 1), &TImportLine::Discount, 1), 2, 1,
                  50, 0, 0, 0, ""}));

TEST(BillController, AFailingLineLeavesNothingHalfEntered)
{
    Fixture f;
    ASSERT_TRUE(f.bill.New());
    f.bill.MergeLine(Line("A1", 7, 1, 1), ColorName);
    // A BeforePost that throws for code BAD stands in for a row the detail refuses.
    f.bill.Detail.BeforePost = [](TDataSet& d) {
        if (d.FieldByName("CInvCode").AsString() == "BAD") throw EDumoError("款号不能为空");
    };
    // The refused row is cancelled rather than left appended: the detail is back in Browse and the
    // count stays at 1.
    EXPECT_THROW(f.bill.MergeLine(Line("BAD", 1, 1, 1), ColorName), EDumoError);
    EXPECT_EQ(f.bill.Detail.State(), DataSetState::Browse);
    EXPECT_EQ(f.bill.Detail.RecordCount(), 1);

    // A scan run: Scanning for its length, nested runs keep it, a failure cancels the half-entered row.
    bool inner = false;
    // An inner run inside an outer one sees Scanning true, and the outer run still sees it true
    // after the inner one returns. Only the outermost run clears it.
    f.bill.RunScanning([&] {
        f.bill.RunScanning([&] { inner = f.bill.Scanning(); });
        EXPECT_TRUE(f.bill.Scanning());
    });
    EXPECT_TRUE(inner);
    EXPECT_FALSE(f.bill.Scanning());
    // The row appended inside the run is cancelled, the error is rethrown, and Scanning is false
    // again.
    EXPECT_THROW(f.bill.RunScanning([&] {
        f.bill.Detail.Append();
        f.bill.Detail.FieldByName("CInvCode").SetAsString("X");
        throw EDumoError("无此条码");
    }),
                 EDumoError);
    EXPECT_FALSE(f.bill.Scanning());
    EXPECT_EQ(f.bill.Detail.State(), DataSetState::Browse);
    EXPECT_EQ(f.bill.Detail.RecordCount(), 1);
}

// An import merges through the index of the lines as the search does: into lines that were there before it
// (any case of the code), into lines it added itself, a new line per new goods code and colour; a failing
// line adds nothing, and the lines after it still find their rows.
TEST(BillController, AnImportMergesThroughItsIndexAsTheSearchDoes)
{
    // The same lines are merged twice, once by searching and once through BeginImport's index.
    // Both passes must end with the same rows.
    for (const bool indexed : {false, true}) {
        SCOPED_TRACE(indexed ? "indexed" : "searched");
        Fixture f;
        ASSERT_TRUE(f.bill.New());
        // These are the lines from before the import: A1/7 with S_1 at 1, and b2/3 with S_2 at 1.
        f.bill.MergeLine(Line("A1", 7, 1, 1), ColorName);
        f.bill.MergeLine(Line("b2", 3, 2, 1), ColorName);
        f.bill.Detail.BeforePost = [](TDataSet& d) {
            if (d.FieldByName("CInvCode").AsString() == "BAD") throw EDumoError("款号不能为空");
        };
        if (indexed) f.bill.BeginImport();
        // Traced: a1/7 adds 2 to A1/7, making 3. C3/7 is new. BAD throws and adds nothing. B2/3 in
        // size 2 brings b2/3's S_2 to 5. c3/7 in size 2 fills the new C3/7's S_2 with 1. A1/8 is a
        // new row.
        f.bill.MergeLine(Line("a1", 7, 1, 2), ColorName);
        f.bill.MergeLine(Line("C3", 7, 1, 1), ColorName);
        EXPECT_THROW(f.bill.MergeLine(Line("BAD", 7, 1, 1), ColorName), EDumoError);
        f.bill.MergeLine(Line("B2", 3, 2, 4), ColorName);
        f.bill.MergeLine(Line("c3", 7, 2, 1), ColorName);
        f.bill.MergeLine(Line("A1", 8, 1, 1), ColorName);
        if (indexed) f.bill.EndImport();
        // Keys keep the code as the row was first entered, so the earlier "b2" row stays
        // lower-case.
        std::map<std::string, std::pair<double, double>> got;   // code and colour: S_1, S_2
        TDataSet& d = f.bill.Detail;
        for (d.First(); !d.Eof(); d.Next()) {
            auto cell = [&](const char* n) { return d.FieldByName(n).IsNull() ? 0.0 : d.FieldByName(n).AsFloat(); };
            got[d.FieldByName("CInvCode").AsString() + "/" + d.FieldByName("ColorID").AsString()] = {cell("S_1"), cell("S_2")};
        }
        const std::map<std::string, std::pair<double, double>> want = {
            {"A1/7", {3, 0}}, {"b2/3", {0, 5}}, {"C3/7", {1, 1}}, {"A1/8", {1, 0}}};
        EXPECT_EQ(got, want);
    }
}

// ---------------------------------------------------------------- the load guard

TEST(BillController, LoadingRunsNoEntryHandlersAndPutsThemBack)
{
    Fixture f;
    const int id = f.SavedBill();
    int validated = 0, changed = 0, posted = 0, added = 0;
    TDataSet& d = f.bill.Detail;
    // Each counter counts one kind of handler. A load that ran them would leave the sum below
    // above 0.
    d.FieldByName("CInvCode").OnValidate = [&](TField&) { ++validated; };
    d.FieldByName("S_1").OnChange = [&](TField&) { ++changed; };
    d.BeforePost = [&](TDataSet&) { ++posted; };
    d.OnNewRecord = [&](TDataSet&) { ++added; };
    f.bill.Load(id);
    EXPECT_EQ(validated + changed + posted + added, 0);
    EXPECT_EQ(d.RecordCount(), 1);
    EXPECT_TRUE(d.ReadOnly) << "browsing";
    EXPECT_FALSE(f.bill.HasUnsavedChanges());

    // A refused load leaves them in place as well.
    EXPECT_THROW(f.bill.Load(999), EDumoError);
    // Editing and merging one new line runs each handler exactly once, which shows both loads put
    // the handlers back.
    f.bill.Edit();
    f.bill.MergeLine(Line("N1", 1, 1, 1), ColorName);
    EXPECT_EQ(validated, 1);
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(posted, 1);
    EXPECT_EQ(added, 1);
}

}  // namespace bill_controller_test
