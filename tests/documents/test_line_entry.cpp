// A cell of the lines typed or picked by the user, through the bill controller: which line it lands on, what the
// field takes, whether the line is posted (the sales post every typed cell), what a refused text leaves behind,
// and the new line kept open for the quick entry.
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "core/DataSet.h"
#include "core/Errors.h"
#include "core/TextUtil.h"
#include "documents/BillController.h"
#include "documents/DocKind.h"
#include "documents/SaleDocKinds.h"
#include "tests/documents/MemoryBills.h"

namespace {

// A bill being edited with one posted line: g1, black (1), 1 piece of size 1.
struct Lines {
    explicit Lines(const TDocKind& kind) : service(kind), bill(kind, service)
    {
        for (auto [name, type, size] : {std::tuple{"CInvCode", FieldType::String, 30}, {"ColorID", FieldType::Integer, 0},
                                        {"S_1", FieldType::Float, 0}})
            bill.Detail.AddFieldDef(name, type, size);
        bill.Detail.CreateDataSet();
        EXPECT_TRUE(bill.New());
        bill.Detail.Append();
        bill.Detail.FieldByName("CInvCode").SetAsString("g1");
        bill.Detail.FieldByName("ColorID").SetAsInteger(1);
        bill.Detail.FieldByName("S_1").SetAsFloat(1);
        bill.Detail.Post();
    }
    // "<state> <posted lines> <code>/<S_1 of the current line>", the refusal's words after a "!".
    std::string Set(int row, const std::string& field, const std::string& text)
    {
        std::string refused;
        try {
            if (!bill.SetCell(row, field, text)) refused = " !read-only";
        } catch (const EDumoError& e) {
            refused = std::string(" !") + e.what();
        }
        const char* state = bill.Detail.State() == DataSetState::Browse   ? "posted"
                            : bill.Detail.State() == DataSetState::Insert ? "inserting"
                                                                          : "editing";
        const TField& s1 = bill.Detail.FieldByName("S_1");
        return std::string(state) + ' ' + std::to_string(bill.Detail.RecordCount()) + ' ' +
               bill.Detail.FieldByName("CInvCode").AsString() + '/' +
               (s1.IsNull() ? std::string("null") : FormatDisplayDouble(s1.AsFloat())) + refused;
    }
    TMemoryBills service;
    TBillController bill;
};

TEST(LineEntry, ATypedCellLandsOnItsLineAndIsPostedWhereTheKindPostsTypedCells)
{
    struct Case {
        const char* what;
        const TDocKind& kind;
        int row;
        std::string field, text, expected;
        bool readOnly = false;
    };
    const Case cases[] = {
        {"sale: a quantity, posted", RetailSaleDocKind(), 0, "S_1", "3", "posted 1 g1/3"},
        {"purchase: a quantity, the line stays edited", PurchaseDocKind(), 0, "S_1", "3", "editing 1 g1/3"},
        {"sale: past the last line, a new line", RetailSaleDocKind(), 1, "CInvCode", "g2", "posted 2 g2/null"},
        {"purchase: past the last line, a new line", PurchaseDocKind(), 5, "CInvCode", "g2", "inserting 1 g2/null"},
        {"sale: an empty number cell is cleared", RetailSaleDocKind(), 0, "S_1", "", "posted 1 g1/null"},
        {"sale: an empty text cell holds the empty text", RetailSaleDocKind(), 0, "CInvCode", "", "posted 1 /1"},
        {"sale: a refused number leaves the line as it was", WholesaleSaleDocKind(), 0, "S_1", "3x",
         "posted 1 g1/1 !'3x' 不是有效的数值"},
        {"return: a refused number leaves the line as it was", SaleReturnDocKind(), 0, "S_1", " x ",
         "posted 1 g1/1 !'x' 不是有效的数值"},
        {"purchase: a refused number, the line stays edited", PurchaseDocKind(), 0, "S_1", "3x",
         "editing 1 g1/1 !'3x' 不是有效的数值"},
        {"read-only lines take nothing", RetailSaleDocKind(), 0, "S_1", "3", "posted 1 g1/1 !read-only", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Lines l(c.kind);
        l.bill.Detail.ReadOnly = c.readOnly;
        EXPECT_EQ(l.Set(c.row, c.field, c.text), c.expected);
    }
}

TEST(LineEntry, ANewLineKeptOpenForTheQuickEntryIsNotPosted)
{
    Lines l(RetailSaleDocKind());
    // The window opens the quick entry when the code has several colours.
    l.bill.Detail.FieldByName("CInvCode").OnChange = [&](TField& f) {
        if (f.AsString() == "many") l.bill.KeepLineOpen();
    };
    EXPECT_EQ(l.Set(1, "CInvCode", "many"), "inserting 1 many/null");
    l.bill.Detail.Cancel();
    // Kept open only for the cell that asked: the next typed code is posted again.
    EXPECT_EQ(l.Set(1, "CInvCode", "one"), "posted 2 one/null");
    // An open line that is being edited, not inserted, is posted as any other.
    EXPECT_EQ(l.Set(0, "CInvCode", "many"), "posted 2 many/1");
}

TEST(LineEntry, TheQuickEntrysColoursAreLinesOfTheirOwnWithoutRunningTheCodeAgain)
{
    Lines l(PurchaseDocKind());
    l.bill.Detail.Close();
    l.bill.Detail.FieldDefs().clear();
    for (auto [name, type, size] : {std::tuple{"CInvCode", FieldType::String, 30}, {"ColorName", FieldType::String, 20},
                                    {"S_1", FieldType::Float, 0}, {"S_2", FieldType::Float, 0}})
        l.bill.Detail.AddFieldDef(name, type, size);
    l.bill.Detail.CreateDataSet();
    int codeChanges = 0;
    l.bill.Detail.FieldByName("CInvCode").OnChange = [&](TField&) { ++codeChanges; };
    // The code typed into a new line opened the quick entry: that line takes the first colour.
    l.bill.Detail.Append();
    l.bill.Detail.FieldByName("CInvCode").SetAsString("g1");
    ASSERT_EQ(codeChanges, 1);
    l.bill.EnterColorLines("g1", {{"黑色", {{"S_1", "2"}, {"S_2", ""}}}, {"白色", {{"S_1", ""}, {"S_2", "3"}}}});
    EXPECT_EQ(codeChanges, 1);
    EXPECT_TRUE(l.bill.Detail.FieldByName("CInvCode").OnChange);   // given back
    ASSERT_EQ(l.bill.Detail.RecordCount(), 2);
    std::string shown;
    for (l.bill.Detail.First(); !l.bill.Detail.Eof(); l.bill.Detail.Next())
        shown += l.bill.Detail.FieldByName("CInvCode").AsString() + ' ' + l.bill.Detail.FieldByName("ColorName").AsString() +
                 ' ' + l.bill.Detail.FieldByName("S_1").AsString() + '/' + l.bill.Detail.FieldByName("S_2").AsString() + ';';
    EXPECT_EQ(shown, "g1 黑色 2/;g1 白色 /3;");

    // A colour the lines refuse leaves no half-written line; the colours before it stay.
    l.bill.Detail.BeforePost = [](TDataSet& ds) {
        if (ds.FieldByName("ColorName").AsString() == "红色") throw EDumoError("无此颜色！");
    };
    EXPECT_THROW(l.bill.EnterColorLines("g2", {{"灰色", {{"S_1", "1"}}}, {"红色", {{"S_1", "1"}}}}), EDumoError);
    EXPECT_EQ(l.bill.Detail.State(), DataSetState::Browse);
    EXPECT_EQ(l.bill.Detail.RecordCount(), 3);
}

}  // namespace
