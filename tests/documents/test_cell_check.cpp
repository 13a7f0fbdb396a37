// What a size cell may hold, by each kind's check, through the bill controller and a service in memory: a
// quantity typed, scanned, imported or read from a DAT file into a cell is set against the store's stock or what
// the customer bought; the cell is flagged or unflagged, or the user told, or nothing is asked at all.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "core/DataSet.h"
#include "dal/StringList.h"
#include "documents/BillController.h"
#include "documents/DocKind.h"
#include "documents/SaleDocKinds.h"
#include "documents/StockDocKinds.h"
#include "tests/documents/MemoryBills.h"

namespace {

// How the quantity reaches the cell, as the windows bring it.
enum class Way {
    Typed,          // the user types the cell
    Scanned,        // a scanned piece
    Imported,       // a line of an import, run as a scan or as typed as the kind runs its imports
    DatFile,        // a cell of a DAT file's row
};

// Goods g1 in black (1), size 1: 2 pieces in store 1, none in store 2; customer 5 bought 1 of them.
struct Bill {
    explicit Bill(const TDocKind& kind) : service(kind), bill(kind, service, Env())
    {
        service.stock[{"g1", 1}] = {{{1, 1}, 2.0}};
        service.sold[{5, "g1", 1, 1}] = 1;
        for (auto [name, type, size] : {std::tuple{"CInvCode", FieldType::String, 30}, {"ColorID", FieldType::Integer, 0},
                                        {"ColorName", FieldType::String, 20}, {"S_1", FieldType::Float, 0},
                                        {"S_2", FieldType::Float, 0}})
            bill.Detail.AddFieldDef(name, type, size);
        bill.Detail.CreateDataSet();
        bill.InstallCellChecks();
        EXPECT_TRUE(bill.New());
    }
    TBillEnvironment Env()
    {
        TBillEnvironment env;
        env.Inform = [this](const std::string& text) { told.push_back(text); };
        return env;
    }
    void Header(int store, int customer)
    {
        bill.Header.FieldByName("cCode").SetAsString("B-1");
        bill.Header.FieldByName("StoreID").SetAsInteger(store);
        bill.Header.FieldByName("StoreIDout").SetAsInteger(store);
        bill.Header.FieldByName("CustomerID").SetAsInteger(customer);
    }
    // Sets the size cell of a new line of the code and colour to the quantity, the way given.
    void Enter(Way way, const std::string& code, int color, double qty)
    {
        entered = {code, color};
        const auto typed = [&] {
            bill.Detail.Append();
            bill.Detail.FieldByName("CInvCode").SetAsString(code);
            bill.Detail.FieldByName("ColorID").SetAsInteger(color);
            bill.Detail.FieldByName("S_1").SetAsFloat(qty);
            bill.Detail.Post();
        };
        TImportLine line;
        line.CInvCode = code;
        line.ColorId = color;
        line.SizeId = 1;
        line.Num = qty;
        TDataSet dat;
        dat.AddFieldDef("cInvCode", FieldType::String, 30);
        dat.AddFieldDef("ColorID", FieldType::Integer);
        dat.AddFieldDef("S_1", FieldType::Float);
        dat.CreateDataSet();
        dat.AppendRecord({Value(code), Value(color), Value(qty)});
        TStringList sizes;
        sizes.AddObject("S", 1);
        switch (way) {
        case Way::Typed: typed(); break;
        case Way::Scanned: bill.RunScanning(typed); break;
        case Way::Imported: bill.ImportLine(line, [](int) { return std::string("黑色"); }); break;
        case Way::DatFile: EXPECT_EQ(bill.MergeDatFile(dat, sizes), 1); break;
        }
    }
    // "-" when nothing was asked of the service; else "flagged" or "clear" and what the user was told.
    std::string Outcome()
    {
        int asked = 0;
        for (const std::string& call : service.calls)
            if (call.rfind("HasStock", 0) == 0 || call.rfind("SoldQuantity", 0) == 0 || call.rfind("GoodsLine", 0) == 0)
                ++asked;
        const bool flagged = bill.FlaggedCells().Contains(entered.first, entered.second, 1);
        if (asked == 0 && !flagged && told.empty()) return "-";
        std::string text = flagged ? "flagged" : "clear";
        for (const std::string& t : told) text += " told:" + t;
        return text;
    }
    TMemoryBills service;
    TBillController bill;
    std::vector<std::string> told;
    std::pair<std::string, int> entered{"g1", 1};   // the code and colour of the cell entered
};

const std::string kShort = "库存数量不足！\r\n您可以继续输入，但请确认此问题！";

TEST(CellCheck, EachKindSetsACellAgainstItsLimitTheWaysItChecks)
{
    struct Case {
        const char* what;
        const TDocKind& kind;
        Way way;
        double qty;
        int store = 1;
        std::string code = "g1";
        int color = 1;
        std::string expected;
    };
    const Case cases[] = {
        // The retail sale flags every piece beyond the stock the bill read, scanned ones too.
        {"retail, typed beyond the stock", RetailSaleDocKind(), Way::Typed, 3, 1, "g1", 1, "flagged"},
        {"retail, typed the whole stock", RetailSaleDocKind(), Way::Typed, 2, 1, "g1", 1, "clear"},
        {"retail, scanned beyond", RetailSaleDocKind(), Way::Scanned, 3, 1, "g1", 1, "flagged"},
        {"retail, another store holds none", RetailSaleDocKind(), Way::Typed, 1, 2, "g1", 1, "flagged"},
        {"retail, code in another case", RetailSaleDocKind(), Way::Typed, 2, 1, "G1", 1, "clear"},
        {"retail, no colour yet", RetailSaleDocKind(), Way::Typed, 3, 1, "g1", 0, "-"},
        {"retail, no code", RetailSaleDocKind(), Way::Typed, 3, 1, "", 1, "-"},
        // The wholesale sale flags typed cells only; its imports run as scans.
        {"wholesale, typed beyond", WholesaleSaleDocKind(), Way::Typed, 3, 1, "g1", 1, "flagged"},
        {"wholesale, scanned beyond", WholesaleSaleDocKind(), Way::Scanned, 3, 1, "g1", 1, "-"},
        {"wholesale, imported beyond", WholesaleSaleDocKind(), Way::Imported, 3, 1, "g1", 1, "-"},
        // The sale return flags more returned than bought, typed or imported, not scanned.
        {"return, more than bought", SaleReturnDocKind(), Way::Typed, 2, 1, "g1", 1, "flagged"},
        {"return, what was bought", SaleReturnDocKind(), Way::Typed, 1, 1, "g1", 1, "clear"},
        {"return, never bought", SaleReturnDocKind(), Way::Typed, 1, 1, "g1", 2, "flagged"},
        {"return, scanned more", SaleReturnDocKind(), Way::Scanned, 2, 1, "g1", 1, "-"},
        {"return, imported more", SaleReturnDocKind(), Way::Imported, 2, 1, "g1", 1, "flagged"},
        // The purchase return tells the user of a short store and keeps the quantity; scans are not asked.
        {"purchase return, typed beyond", PurBackDocKind(), Way::Typed, 3, 1, "g1", 1, "clear told:" + kShort},
        {"purchase return, typed the stock", PurBackDocKind(), Way::Typed, 2, 1, "g1", 1, "clear"},
        {"purchase return, scanned beyond", PurBackDocKind(), Way::Scanned, 3, 1, "g1", 1, "-"},
        {"purchase return, imported beyond", PurBackDocKind(), Way::Imported, 3, 1, "g1", 1, "clear told:" + kShort},
        // The transfer flags the sending store's short cells always.
        {"transfer, typed beyond", AdjustDocKind(), Way::Typed, 3, 1, "g1", 1, "flagged"},
        {"transfer, scanned beyond", AdjustDocKind(), Way::Scanned, 3, 1, "g1", 1, "flagged"},
        {"transfer, imported beyond", AdjustDocKind(), Way::Imported, 3, 1, "g1", 1, "flagged"},
        {"transfer, the stock", AdjustDocKind(), Way::Imported, 2, 1, "g1", 1, "clear"},
        // A DAT file's cells are checked as typed ones.
        {"wholesale, DAT file beyond", WholesaleSaleDocKind(), Way::DatFile, 3, 1, "g1", 1, "flagged"},
        {"purchase return, DAT file beyond", PurBackDocKind(), Way::DatFile, 3, 1, "g1", 1, "clear told:" + kShort},
        // The gain/loss bill and the count sheet hold any quantity.
        {"gain/loss", CheckInvDocKind(), Way::Typed, 99, 1, "g1", 1, "-"},
        {"count sheet", CheckStoreDocKind(), Way::Typed, 99, 1, "g1", 1, "-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bill b(c.kind);
        b.Header(c.store, 5);
        b.Enter(c.way, c.code, c.color, c.qty);
        EXPECT_EQ(b.Outcome(), c.expected);
        // The quantity is kept whatever the check said.
        ASSERT_EQ(b.bill.Detail.RecordCount(), 1);
        EXPECT_EQ(b.bill.Detail.FieldByName("S_1").AsFloat(), c.qty);
    }
}

TEST(CellCheck, AFlaggedCellIsClearedWhenItComesBackWithinItsLimit)
{
    for (const TDocKind* kind : std::vector<const TDocKind*>{&RetailSaleDocKind(), &AdjustDocKind(), &SaleReturnDocKind()}) {
        SCOPED_TRACE(kind->ClassName);
        Bill b(*kind);
        b.Header(1, 5);
        b.Enter(Way::Typed, "g1", 1, 3);
        EXPECT_TRUE(b.bill.FlaggedCells().Contains("g1", 1, 1));
        b.bill.Detail.Edit();
        b.bill.Detail.FieldByName("S_1").SetAsFloat(1);
        b.bill.Detail.Post();
        EXPECT_FALSE(b.bill.FlaggedCells().Contains("g1", 1, 1));
        // Emptying a cell holds nothing: never beyond.
        b.bill.Detail.Edit();
        b.bill.Detail.FieldByName("S_1").SetAsFloat(5);
        b.bill.Detail.FieldByName("S_1").Clear();
        b.bill.Detail.Post();
        EXPECT_FALSE(b.bill.FlaggedCells().Contains("g1", 1, 1));
    }
}

TEST(CellCheck, ALoadedBillAsksNothing)
{
    Bill b(AdjustDocKind());
    b.Header(1, 5);
    b.Enter(Way::Typed, "g1", 1, 3);
    b.bill.Detail.MergeChangeLog();
    b.service.calls.clear();
    b.bill.FlaggedCells().Clear();
    EXPECT_GT(b.bill.Save(), 0);
    b.service.calls.clear();
    b.bill.Load(b.bill.CurrentId());
    EXPECT_EQ(b.Outcome(), "-");
}

}  // namespace
