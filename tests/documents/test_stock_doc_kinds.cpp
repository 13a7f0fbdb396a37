// The stock documents beside the purchase receipt as a table of kinds, checked against the service's table of
// bill families (names, keys, rights, stock posting), and the rules of their windows that need no widgets: when
// a size cell's stock is asked about, a return's cash amount, a clerk's audit, the count sheet's actions, the
// comparison's store and sheet, and the comparison's pivot into a size matrix.
#include <gtest/gtest.h>

#include <set>
#include <strings.h>

#include "core/DataSet.h"
#include "core/DateTime.h"
#include "documents/LineRules.h"
#include "documents/StockDocKinds.h"
#include "bills/BillKind.h"

namespace {

// One expected row per document kind. It holds the window's prefix, stock type, import kind, the
// six rights in the order open, add, edit, delete, audit, unaudit, the stock check mode and the
// header field whose store the stock is posted against.
struct KindRow {
    const TStockDocKind& kind;
    const char* prefix;
    int stockType, importKind;
    int open, add, edit, del, audit, unaudit;
    TStockCheck check;
    const char* stockStore;
};

// The expected values for the four kinds. Only the count store's audit and unaudit rights differ
// (35 and 34); every other kind uses one right for both.
std::vector<KindRow> Table()
{
    return {
        {PurBackDocKind(), "CT", 2, 1, 26, 30, 27, 28, 29, 29, TStockCheck::Warn, "StoreID"},
        {AdjustDocKind(), "DB", 5, 4, 51, 55, 52, 53, 54, 54, TStockCheck::Flag, "StoreIDout"},
        {CheckInvDocKind(), "SY", 6, 5, 16, 20, 17, 18, 19, 19, TStockCheck::None, "StoreID"},
        {CheckStoreDocKind(), "PD", 0, 8, 31, 35, 32, 33, 35, 34, TStockCheck::None, "StoreID"},
    };
}

TEST(StockDocKinds, EachKindIsWhatTheWindowAndTheServiceExpect)
{
    // Only the counts are compared, so with the loop below every row is checked. That the list
    // holds no other kind in place of one of these is not checked.
    ASSERT_EQ(StockDocKinds().size(), Table().size());
    for (const KindRow& r : Table()) {
        const TStockDocKind& k = r.kind;
        // Every failure inside this iteration is reported with the kind's class name.
        SCOPED_TRACE(k.ClassName);
        EXPECT_EQ(k.Prefix, r.prefix);
        EXPECT_EQ(k.StockType, r.stockType);
        EXPECT_EQ(k.ImportKind, r.importKind);
        // The six rights are compared as one vector, so a failure prints them all side by side.
        EXPECT_EQ(std::vector<int>({k.RightOpen, k.RightAdd, k.RightEdit, k.RightDelete, k.RightAudit, k.RightUnaudit}),
                  std::vector<int>({r.open, r.add, r.edit, r.del, r.audit, r.unaudit}));
        EXPECT_EQ(k.StockCheck, r.check);
        EXPECT_EQ(k.StockStoreField, r.stockStore);

        // The window must go by its family's row of the shared table (name, key, tables, posting and rights), or its
        // actions would be enabled where the service refuses them (or post another stock type).
        const bills::BillKind* server = bills::FindBillKind(k.BillName);
        // ASSERT_NE inside the loop ends the whole test on an unknown bill name, before the null
        // pointer is used below.
        ASSERT_NE(server, nullptr);
        // Key and table names are compared with strcasecmp, so they must agree in spelling only,
        // not in case.
        EXPECT_EQ(strcasecmp(server->key.c_str(), k.KeyField.c_str()), 0);
        EXPECT_EQ(strcasecmp(server->lines().c_str(), k.LineTable.c_str()), 0);
        EXPECT_EQ(strcasecmp(server->sizes().c_str(), k.SizeTable.c_str()), 0);
        EXPECT_EQ(strcasecmp(server->header.c_str(), k.Table.c_str()), 0);
        EXPECT_EQ(server->stockCode, k.StockType);
        // The service row has no open right, so only five rights are compared; RightOpen is
        // checked against the table alone.
        EXPECT_EQ(std::vector<int>({server->addRight, server->editRight, server->deleteRight, server->auditRight,
                                    server->unauditRight}),
                  std::vector<int>({k.RightAdd, k.RightEdit, k.RightDelete, k.RightAudit, k.RightUnaudit}));

        // Every field a rule names is one the header shows or the window sets itself.
        std::set<std::string> header;
        for (const THeaderField& f : k.HeaderFields) header.insert(f.Field);
        std::set<std::string> known = header;
        // The month field counts as known for required fields although the header does not show
        // it, since the window sets it itself.
        known.insert(k.MonthField);
        // Line requirements are checked against the header's fields too, not against any line
        // column.
        for (const auto& table : {k.HeaderRequired, k.LineNeeds})
            for (const TRequiredField& f : table) EXPECT_TRUE(known.count(f.Field)) << f.Field;
        // A print caption with an empty field is allowed; a named field must be shown in the
        // header, and the month field is not accepted here.
        for (const auto& [caption, field] : k.PrintHeader)
            EXPECT_TRUE(field.empty() || header.count(field)) << field;
        EXPECT_TRUE(header.count(k.StockStoreField));
        // An empty clerk field means the kind has no such clerk rule; a named one must be a header
        // field.
        for (const std::string& clerk : {k.ClerkStoreField, k.ClerkAuditField})
            EXPECT_TRUE(clerk.empty() || header.count(clerk)) << clerk;
    }
}

TEST(StockDocKinds, StockCheckAsksForTypedAndImportedCellsAndFlagsAlways)
{
    struct Case {
        const TStockDocKind& kind;
        bool scanning, importing, asks;
    };
    // Traced: CheckInv (None) never asks. PurBack (Warn) asks for a typed cell and an imported
    // line but not for a scanned barcode. Adjust (Flag) asks in every case.
    const Case cases[] = {
        {CheckInvDocKind(), false, false, false}, {CheckInvDocKind(), true, true, false},
        {PurBackDocKind(), false, false, true},   {PurBackDocKind(), true, false, false},   // a scanned barcode
        {PurBackDocKind(), true, true, true},                                               // an imported line
        {AdjustDocKind(), false, false, true},    {AdjustDocKind(), true, false, true},
        {AdjustDocKind(), true, true, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(documents::CellCheckRuns(c.kind.StockCheck, c.kind.CellScans, c.scanning, c.importing), c.asks)
            << c.kind.ClassName << " scanning " << c.scanning << " importing " << c.importing;
}

TEST(StockDocKinds, ReturnOwesItsAmountOnAccountUnlessRefundedInCash)
{
    struct Case {
        Value cash;
        double money, cashMoney;
    };
    // Traced: iCash 0 or null copies iMoney into iCashMoney (120.5, 80, and -30 unchanged in
    // sign); iCash 1 sets iCashMoney to 0.
    const Case cases[] = {{Value(0), 120.5, 120.5}, {Value(), 80, 80}, {Value(1), 120.5, 0}, {Value(0), -30, -30}};
    for (const Case& c : cases) {
        TDataSet h;
        h.AddFieldDef("iCash", FieldType::Integer);
        h.AddFieldDef("iMoney", FieldType::Float);
        h.AddFieldDef("iCashMoney", FieldType::Float);
        h.CreateDataSet();
        h.Append();
        h.FieldByName("iCash").SetValue(c.cash);
        h.FieldByName("iMoney").SetAsFloat(c.money);
        // Seeding 999 makes a posting that leaves the field untouched fail every case, the zero
        // case included.
        h.FieldByName("iCashMoney").SetAsFloat(999);
        // Posting is run while the appended record is the current one.
        PurBackDocKind().HeaderPosting(h);
        EXPECT_DOUBLE_EQ(h.FieldByName("iCashMoney").AsFloat(), c.cashMoney) << c.money;
    }
}

TEST(StockDocKinds, ClerkAuditsOnlyTransfersIntoItsOwnStore)
{
    struct Case {
        const TStockDocKind& kind;
        int userKind, billStore;
        bool audit;
        std::string refusal;
    };
    // Traced with the clerk's store 7: user kind 2 on a bill of store 7 gets no refusal. On store
    // 8 the refusal names the store name passed in, worded for audit or unaudit by the flag. User
    // kind 1, or a kind without the rule, gets none.
    const Case cases[] = {
        {AdjustDocKind(), 2, 7, true, ""},
        {AdjustDocKind(), 2, 8, true, "您只能审核收货仓是 [ 东店 ] 的单据！"},
        {AdjustDocKind(), 2, 8, false, "您只能弃审收货仓是 [ 东店 ] 的单据！"},
        {AdjustDocKind(), 1, 8, true, ""},   // back office audits any transfer
        {PurBackDocKind(), 2, 8, true, ""},  // other documents have no such rule
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClerkAuditRefusal(c.kind, c.userKind, 7, c.billStore, "东店", c.audit), c.refusal) << c.kind.ClassName;
}

TEST(StockDocKinds, CountSheetSubmitsReturnsAndComparesByStateRightsAndMonth)
{
    // The sheet's date. A closed month of "2026.02" leaves its month open, and "2026.03" closes
    // it.
    const TDateTime march = EncodeDate(2026, 3, 15);
    struct Case {
        const char* what;
        int editState;
        // As the case labels read it: whether a sheet is open, whether it is submitted, whether it
        // is handled, and the sheet's date.
        TBillState bill;
        std::string closed;
        bool submitRight, returnRight;
        TCountSheetActions expected;
    };
    // Traced: an unsubmitted sheet may only be submitted, and a submitted one returned or
    // compared. Closing its month leaves only comparison of a submitted sheet. Lacking right 35
    // blocks an unsubmitted sheet entirely, and lacking right 34 blocks a submitted one,
    // comparison included. Editing, no sheet, or a handled sheet enable nothing.
    const Case cases[] = {
        {"stored, not submitted", 1, {true, 0, 0, march}, "2026.02", true, true, {true, false, false}},
        {"submitted", 1, {true, 1, 0, march}, "2026.02", true, true, {false, true, true}},
        {"being edited", 0, {true, 0, 0, march}, "2026.02", true, true, {false, false, false}},
        {"no sheet open", 1, {false, 0, 0, 0}, "2026.02", true, true, {false, false, false}},
        {"submitted, month closed: compared only", 1, {true, 1, 0, march}, "2026.03", true, true, {false, false, true}},
        {"not submitted, month closed", 1, {true, 0, 0, march}, "2026.03", true, true, {false, false, false}},
        {"no right 35", 1, {true, 0, 0, march}, "2026.02", false, true, {false, false, false}},
        {"no right 34", 1, {true, 1, 0, march}, "2026.02", true, false, {false, false, false}},
        {"handled sheet", 1, {true, 0, 1, march}, "2026.02", true, true, {false, false, false}},
    };
    for (const Case& c : cases) {
        // The fourth argument is false in every case.
        const TCountSheetActions a = CountSheetActionsFor(c.editState, c.bill, c.closed, false, c.submitRight, c.returnRight);
        // Tuples let one failure message show all three flags.
        EXPECT_EQ(std::make_tuple(a.Submit, a.Return, a.Compare),
                  std::make_tuple(c.expected.Submit, c.expected.Return, c.expected.Compare))
            << c.what;
    }
}

TEST(StockDocKinds, AnotherStoreForgetsTheChosenSheet)
{
    TCountChoice choice;
    // Arguments are the sheet's store, its id and its code.
    choice.ChooseSheet(3, 41, "PD260315-1");
    choice.ChooseStore(3);   // the sheet's own store: kept
    EXPECT_EQ(std::make_tuple(choice.Store(), choice.Sheet(), choice.Code()), std::make_tuple(3, 41, std::string("PD260315-1")));
    // A store other than the sheet's resets the sheet id to 0 and the code to empty.
    choice.ChooseStore(5);
    EXPECT_EQ(std::make_tuple(choice.Store(), choice.Sheet(), choice.Code()), std::make_tuple(5, 0, std::string()));
    // A sheet of the new store can be chosen again afterwards.
    choice.ChooseSheet(5, 42, "PD260316-1");
    EXPECT_EQ(choice.Sheet(), 42);
}

// ---------------------------------------------------------------- the comparison's pivot

struct ReplyRow {
    const char* code;
    int color, size;
    double num;
};

// Builds a comparison reply. The goods name is derived as "<code> name" and the colour name as
// "c<colour>", e.g. code A1 colour 2 gives "A1 name" and "c2".
void FillReply(TDataSet& reply, const std::vector<ReplyRow>& rows)
{
    reply.AddFieldDef("CInvcode", FieldType::String, 30);
    reply.AddFieldDef("CInvname", FieldType::String, 30);
    reply.AddFieldDef("ColorId", FieldType::Integer);
    reply.AddFieldDef("ColorName", FieldType::String, 30);
    reply.AddFieldDef("SizeId", FieldType::Integer);
    reply.AddFieldDef("INum", FieldType::Float);
    reply.CreateDataSet();
    for (const ReplyRow& r : rows) {
        std::string name = r.code, colorName = "c";
        name += " name";
        colorName += std::to_string(r.color);
        // The values must follow the order of the field definitions above.
        reply.AppendRecord({Value(r.code), Value(name), Value(r.color), Value(colorName), Value(r.size), Value(r.num)});
    }
}

// Only sizes 1 and 2 have columns, so any other size id has nowhere to go. The grid is read-only,
// and the pivot must still fill it and leave it read-only.
void MakeGrid(TDataSet& grid)
{
    for (const char* f : {"CInvcode", "CInvname", "ColorName"}) grid.AddFieldDef(f, FieldType::String, 30);
    grid.AddFieldDef("ColorId", FieldType::Integer);
    for (const char* f : {"S_1", "S_2", "iNum", "iPrice"}) grid.AddFieldDef(f, FieldType::Float);
    grid.CreateDataSet();
    grid.ReadOnly = true;
}

// One grid row as "code/colour: S_1 S_2 = iNum" (empty cells as -).
std::vector<std::string> Rows(TDataSet& grid)
{
    std::vector<std::string> out;
    for (grid.First(); !grid.Eof(); grid.Next()) {
        std::string row = grid.FieldByName("CInvcode").AsString() + "/" + grid.FieldByName("ColorId").AsString() + ":";
        for (const char* f : {"S_1", "S_2"}) {
            row += ' ';
            // A null cell prints as "-", so an absent size is told apart from a zero.
            row += grid.FieldByName(f).IsNull() ? std::string("-") : grid.FieldByName(f).AsString();
        }
        row += " = ";
        row += grid.FieldByName("iNum").AsString();
        out.push_back(row);
    }
    return out;
}

TEST(CountComparisonPivot, RowsOfOneCodeAndColourFollowingEachOtherMakeOneGridRow)
{
    struct Case {
        const char* what;
        std::vector<ReplyRow> reply;
        std::vector<std::string> grid;
    };
    // Traced: A1 colour 1 sizes 1 and 2 (-2, 3) make one row totalling 1, and colour 2 starts a
    // new row. A1/1 after B2 is a third row, not merged back. "a1" and "A1" are separate rows.
    // Size 9 is dropped from both cells and total, leaving -1. No reply rows give an empty grid.
    const Case cases[] = {
        {"adjacent rows of a pair share a row", {{"A1", 1, 1, -2}, {"A1", 1, 2, 3}, {"A1", 2, 1, 1}},
         {"A1/1: -2 3 = 1", "A1/2: 1 - = 1"}},
        {"a pair that comes back later is a row of its own", {{"A1", 1, 1, -2}, {"B2", 1, 1, 4}, {"A1", 1, 2, 5}},
         {"A1/1: -2 - = -2", "B2/1: 4 - = 4", "A1/1: - 5 = 5"}},
        {"codes differing only in case are different goods", {{"a1", 1, 1, 1}, {"A1", 1, 1, 1}},
         {"a1/1: 1 - = 1", "A1/1: 1 - = 1"}},
        {"a size without a column is neither shown nor counted", {{"A1", 1, 9, 7}, {"A1", 1, 2, -1}},
         {"A1/1: - -1 = -1"}},
        {"no differences", {}, {}},
    };
    for (const Case& c : cases) {
        TDataSet reply, grid;
        FillReply(reply, c.reply);
        MakeGrid(grid);
        PivotCountDifferences(reply, grid);
        EXPECT_EQ(Rows(grid), c.grid) << c.what;
        // The pivot leaves the grid with a change count of zero.
        EXPECT_EQ(grid.ChangeCount(), 0) << c.what;
        EXPECT_TRUE(grid.ReadOnly) << c.what;
    }
}

TEST(CountComparisonPivot, RunningTwiceGivesTheSameGrid)
{
    TDataSet reply, grid;
    FillReply(reply, {{"A1", 1, 1, -2}, {"A1", 1, 2, 3}});
    MakeGrid(grid);
    PivotCountDifferences(reply, grid);
    const std::vector<std::string> first = Rows(grid);
    // The second run must replace the rows, not append to them.
    PivotCountDifferences(reply, grid);
    EXPECT_EQ(Rows(grid), first);
    TDataSet none;
    PivotCountDifferences(none, grid);   // a failed query leaves an empty grid
    EXPECT_TRUE(grid.IsEmpty());
}

}  // namespace
