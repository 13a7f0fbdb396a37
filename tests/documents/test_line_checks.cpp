// What the bill controller decides about a line and a save, without widgets: a new line's defaults and what it
// needs of the header, the refusals of a line edited or posted without what it needs and how the user hears of
// them, the line's amounts at the shop's rounding options, the customer account and member card a save works out,
// and what follows a saved bill (payment window, ticket, member forgotten) through a recording environment.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "core/DataSet.h"
#include "core/DateTime.h"
#include "core/Errors.h"
#include "documents/BillController.h"
#include "documents/DocKind.h"
#include "documents/OrderDocKinds.h"
#include "documents/SaleDocKinds.h"
#include "documents/StockDocKinds.h"
#include "tests/documents/MemoryBills.h"

// Found by the argument's namespace: a failure names the line.
void PrintTo(const TStockLine& line, std::ostream* os) { *os << line.Code << " colour " << line.ColorId << " store " << line.StoreId; }

namespace {

// A bill of the kind being edited, its environment recording what the user is told and what runs after a save.
struct CheckedDesk {
    // Member order matters here: options, the settings, heard and service are declared before
    // bill, so they already exist when bill is built with the recording environment whose lambdas
    // reach them through this.
    explicit CheckedDesk(const TDocKind& kind) : service(kind), bill(kind, service, Recording())
    {
        // Each tuple is a field name, its type and a size, with 0 for the non-string fields; every
        // field must be defined before CreateDataSet turns the definitions into the detail
        // dataset.
        for (auto [name, type, size] :
             {std::tuple{"CInvCode", FieldType::String, 30}, {"ColorID", FieldType::Integer, 0},
              {"ColorName", FieldType::String, 20},
              {"iPrice", FieldType::Float, 0}, {"iDiscount", FieldType::Float, 0}, {"iSPrice", FieldType::Float, 0},
              {"VipCardId", FieldType::String, 20}, {"IsNotPile", FieldType::Boolean, 0}, {"S_1", FieldType::Float, 0},
              {"iNum", FieldType::Float, 0}, {"iMoney", FieldType::Float, 0}})
            bill.Detail.AddFieldDef(name, type, size);
        // The event hooks below are attached only after the dataset exists, so defining the fields
        // fires none of them.
        bill.Detail.CreateDataSet();
        // The dataset events as the bill window hooks them.
        bill.Detail.OnNewRecord = [this](TDataSet&) { bill.StartLine(); };
        // Post fires CheckLine; a refusal reports through Warn or Inform and then throws EAbort,
        // which leaves the line in Insert state.
        bill.Detail.BeforePost = [this](TDataSet&) { bill.CheckLine(); };
        // The edit check is hooked only for kinds that list EditNeeds; kinds with none may edit a
        // posted line freely.
        if (!kind.EditNeeds.empty()) bill.Detail.BeforeEdit = [this](TDataSet&) { bill.CheckLineEdit(); };
        // CodeEntered returns true when the line is kept open for the quick entry; hasQuickEntry
        // tells it whether the window has one to open, and the log records that it opened.
        bill.Detail.FieldByName("CInvCode").OnChange = [this](TField& code) {
            if (bill.CodeEntered(code.AsString(), hasQuickEntry)) heard.push_back("quick entry opened");
        };
        // ColorNamed throws on a name the shop does not know, and throwing from OnValidate keeps
        // the field's old value.
        bill.Detail.FieldByName("ColorName").OnValidate = [this](TField& name) { bill.ColorNamed(name.AsString()); };
        // New must succeed before the header can be filled; a fixed date and code give every save
        // the same header.
        EXPECT_TRUE(bill.New());
        bill.Header.FieldByName("dDate").SetAsDateTime(EncodeDate(2026, 6, 1));
        bill.Header.FieldByName("cCode").SetAsString("T0001");
    }
    // Every callback appends to heard, so a test can compare the exact order of what the user was
    // told and what ran after a save.
    TBillEnvironment Recording()
    {
        TBillEnvironment env;
        // A linear search of options; with options empty every option reads as off.
        env.IsOptionOn = [this](TShopOption option) {
            for (TShopOption on : options)
                if (on == option) return true;
            return false;
        };
        // Inform and Warn get different prefixes, so a test can see which channel a kind uses for
        // its refusals.
        env.Inform = [this](const std::string& text) { heard.push_back("told: " + text); };
        env.Warn = [this](const std::string& text) { heard.push_back("warned: " + text); };
        // Records every name asked and answers "1" only for the name stored in paymentSetting, and
        // "0" for all others.
        env.TextSetting = [this](const std::string& name) {
            heard.push_back("setting " + name);
            return name == paymentSetting ? std::string("1") : std::string("0");
        };
        // Records every name asked and answers "1" only for ticketValue; any other name gets an
        // empty string.
        env.ShopSetting = [this](const std::string& name) {
            heard.push_back("shop value " + name);
            return name == ticketValue ? std::string("1") : std::string();
        };
        // The member's card is read at the moment payment runs, so a test can tell whether the
        // member was forgotten before or after it.
        env.TakePayment = [this] {
            heard.push_back("payment, member " + bill.Member().Card);
            if (paymentFails) throw EDumoError("the payment window failed");
        };
        // As with payment, the card recorded shows whether the member was still remembered when
        // the ticket ran.
        env.PrintTicket = [this] { heard.push_back("ticket, member " + bill.Member().Card); };
        return env;
    }
    void SetHeader(const char* field, const Value& value) { bill.Header.FieldByName(field).SetValue(value); }
    // A line of one piece in size 1, posted.
    void AddLine(const std::string& code, int color, double money, const std::string& card = {})
    {
        // Append runs StartLine, so the header's customer and store must already be set; S_1 and
        // iNum of 1 make one piece in size 1.
        bill.Detail.Append();
        bill.Detail.FieldByName("CInvCode").SetAsString(code);
        bill.Detail.FieldByName("ColorID").SetAsInteger(color);
        bill.Detail.FieldByName("S_1").SetAsFloat(1);
        bill.Detail.FieldByName("iNum").SetAsFloat(1);
        bill.Detail.FieldByName("iMoney").SetAsFloat(money);
        // An empty card leaves VipCardId null instead of setting an empty string.
        if (!card.empty()) bill.Detail.FieldByName("VipCardId").SetAsString(card);
        // Post runs CheckLine, so a code or colour the kind refuses makes this throw.
        bill.Detail.Post();
    }
    // Read by IsOptionOn; each case sets it before the first line so StartLine and RecalcLine see
    // it.
    std::vector<TShopOption> options;
    std::string paymentSetting, ticketValue;
    bool paymentFails = false;
    bool hasQuickEntry = true;   // the window has a quick entry to open
    std::vector<std::string> heard;
    // Declared before bill, so it is constructed first and can be handed to bill's constructor.
    TMemoryBills service;
    TBillController bill;
};

// ---------------------------------------------------------------- a line started, edited, posted

TEST(LineChecks, ALinePostedWithoutGoodsOrColourIsRefusedInTheKindsWords)
{
    struct Case {
        const char* what;
        const TDocKind& kind;
        std::string code;
        std::optional<int> color;   // none: the colour left empty
        std::string heard;          // "": posted, nothing said
    };
    // Till warns and treats a code of blanks as empty; wholesale tells and keeps blanks as a code;
    // a return takes colour 0 as a colour. With neither code nor colour only the code is reported,
    // so one message is heard.
    const Case cases[] = {
        {"till: no code", RetailSaleDocKind(), "", 1, "warned: 款号不能为空，请输入款号！！"},
        {"till: a code of blanks is none", RetailSaleDocKind(), "   ", 1, "warned: 款号不能为空，请输入款号！！"},
        {"till: no code and no colour, the code is said", RetailSaleDocKind(), "", std::nullopt,
         "warned: 款号不能为空，请输入款号！！"},
        {"till: colour 0", RetailSaleDocKind(), "g1", 0, "warned: 颜色不能为空，请选择一个颜色！"},
        {"till: no colour", RetailSaleDocKind(), "g1", std::nullopt, "warned: 颜色不能为空，请选择一个颜色！"},
        {"till: goods and colour", RetailSaleDocKind(), "g1", 3, ""},
        {"wholesale: no code, its required fields", WholesaleSaleDocKind(), "", 1, "told: 款号不能为空"},
        {"wholesale: colour 0", WholesaleSaleDocKind(), "g1", 0, "told: 颜色不为能空"},
        {"wholesale: blanks are a code to it", WholesaleSaleDocKind(), " ", 1, ""},
        {"return: no colour", SaleReturnDocKind(), "g1", std::nullopt, "told: 颜色不为能空"},
        {"return: colour 0 is a colour to it", SaleReturnDocKind(), "g1", 0, ""},
        {"purchase: no colour, its required fields", PurchaseDocKind(), "g1", std::nullopt, "told: 颜色不为能空"},
    };
    // Each case builds its own desk, so nothing heard or stored carries over from the case before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CheckedDesk d(c.kind);
        // Customer and store are set first so StartLine lets the line begin and only CheckLine is
        // tested.
        d.SetHeader("CustomerID", Value(5));
        d.SetHeader("StoreID", Value(2));
        d.bill.Detail.Append();
        d.bill.Detail.FieldByName("CInvCode").SetAsString(c.code);
        // Without a colour the ColorID field stays null instead of being set to 0.
        if (c.color) d.bill.Detail.FieldByName("ColorID").SetAsInteger(*c.color);
        // An accepted line returns the dataset to Browse with one record and nothing said.
        if (c.heard.empty()) {
            EXPECT_NO_THROW(d.bill.Detail.Post());
            EXPECT_EQ(d.bill.Detail.State(), DataSetState::Browse);
            EXPECT_EQ(d.bill.Detail.RecordCount(), 1);
            EXPECT_TRUE(d.heard.empty());
        } else {
            // A refusal throws EAbort and leaves the line inserting; heard holds exactly the one
            // message.
            EXPECT_THROW(d.bill.Detail.Post(), EAbort);
            EXPECT_EQ(d.bill.Detail.State(), DataSetState::Insert) << "the line stays open to be put right";
            EXPECT_EQ(d.heard, std::vector<std::string>{c.heard});
        }
    }
}

TEST(LineChecks, ANewLineNeedsItsHeaderAndStartsWithTheKindsValues)
{
    struct Case {
        const char* what;
        const TDocKind& kind;
        int customer, store;
        std::string refused;   // "": the line starts
        std::optional<bool> notPile = std::nullopt;   // the new line's IsNotPile; none: left empty
    };
    // Return and purchase name a different store in their message than till and wholesale.
    // Purchase needs no customer, so customer 0 starts a line, and it leaves IsNotPile null where
    // the sale kinds set it to false.
    const Case cases[] = {
        {"till: no customer", RetailSaleDocKind(), 0, 2, "请先选择输入“客户名称”名称！"},
        {"till: no store", RetailSaleDocKind(), 5, 0, "请先选择输入“出货仓”名称！"},
        {"till: points by default", RetailSaleDocKind(), 5, 2, "", false},
        {"wholesale: no customer", WholesaleSaleDocKind(), 0, 2, "请先选择输入“客户名称”名称！"},
        {"wholesale: no store", WholesaleSaleDocKind(), 5, 0, "请先选择输入“出货仓”名称！"},
        {"wholesale: points by default", WholesaleSaleDocKind(), 5, 2, "", false},
        {"return: no customer", SaleReturnDocKind(), 0, 2, "请先选择输入“客户名称”名称！"},
        {"return: no store", SaleReturnDocKind(), 5, 0, "请先选择输入“收货仓”名称！"},
        {"return: points by default", SaleReturnDocKind(), 5, 2, "", false},
        {"purchase: no store", PurchaseDocKind(), 5, 0, "请先选择输入“收货仓”名称！"},
        {"purchase: no customer needed, nothing set", PurchaseDocKind(), 0, 2, "", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CheckedDesk d(c.kind);
        d.SetHeader("CustomerID", Value(c.customer));
        d.SetHeader("StoreID", Value(c.store));
        if (!c.refused.empty()) {
            // The refusal comes out of Append through OnNewRecord as an EDumoError whose text is
            // the message itself.
            try {
                d.bill.Detail.Append();
                ADD_FAILURE() << "the line started";
            } catch (const EDumoError& e) {
                EXPECT_EQ(e.what(), c.refused);
            }
            // The refused Append adds no record, so the field reads null.
            EXPECT_TRUE(d.bill.Detail.FieldByName("IsNotPile").IsNull()) << "a refused line takes no values";
            continue;
        }
        d.bill.Detail.Append();
        const TField& notPile = d.bill.Detail.FieldByName("IsNotPile");
        if (c.notPile) {
            ASSERT_FALSE(notPile.IsNull());
            EXPECT_EQ(notPile.AsBoolean(), *c.notPile);
        } else {
            EXPECT_TRUE(notPile.IsNull());
        }
    }
}

TEST(LineChecks, ALineIsEditedOnlyOnceTheSaleHasItsCustomer)
{
    // Only the three sale kinds are looped over.
    for (const TDocKind* kind : {&RetailSaleDocKind(), &WholesaleSaleDocKind(), &SaleReturnDocKind()}) {
        SCOPED_TRACE(kind->ClassName);
        CheckedDesk d(*kind);
        d.SetHeader("CustomerID", Value(5));
        d.SetHeader("StoreID", Value(2));
        // The line is posted while the customer is set; the customer is cleared only afterwards,
        // so only the edit check is exercised.
        d.AddLine("g1", 1, 10);
        d.SetHeader("CustomerID", Value(0));
        // BeforeEdit throws EAbort, so the dataset never leaves Browse and the kind's message is
        // told once.
        EXPECT_THROW(d.bill.Detail.Edit(), EAbort);
        EXPECT_EQ(d.bill.Detail.State(), DataSetState::Browse);
        EXPECT_EQ(d.heard, std::vector<std::string>{"told: 请先输入客户！"});
        // heard is cleared so the next check proves that a later, allowed edit says nothing.
        d.heard.clear();
        // Any customer other than 0 is enough; it need not be the one the line was added under.
        d.SetHeader("CustomerID", Value(6));
        EXPECT_NO_THROW(d.bill.Detail.Edit());
        EXPECT_EQ(d.bill.Detail.State(), DataSetState::Edit);
        EXPECT_TRUE(d.heard.empty());
    }
}

// ---------------------------------------------------------------- a line's colour

TEST(LineChecks, AGoodsCodeTypedIntoANewLineGivesItsOneColourOrKeepsTheLineForTheQuickEntry)
{
    struct Case {
        const char* what;
        std::vector<int> colors;   // the goods' colour group
        bool quickEntryOption, windowHasQuickEntry;
        // "<state> <posted lines> colour <ColorID>", what was heard after a "|"
        std::string expected;
    };
    const std::string noColor = "warned: 颜色不能为空，请选择一个颜色！";
    // One colour is filled in and the line posted. Two colours keep the line inserting only when
    // the option is on and the window has a quick entry; otherwise the post is refused for want of
    // a colour. No colour group is refused too.
    const Case cases[] = {
        {"one colour: the line takes it and is posted", {7}, true, true, "posted 1 colour 7"},
        {"two colours, the quick entry after the code: the line kept open for it", {7, 8}, true, true,
         "inserting 0 colour 0|quick entry opened"},
        {"two colours, the option off: the line has no colour", {7, 8}, false, true, "posted 0 colour 0|" + noColor},
        {"two colours, no quick entry to open", {7, 8}, true, false, "posted 0 colour 0|" + noColor},
        {"no colour group", {}, true, true, "posted 0 colour 0|" + noColor},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CheckedDesk d(RetailSaleDocKind());
        // The colour group is stored under the lower-case code while SetCell types it in upper
        // case.
        d.service.colorIds["g1"] = c.colors;
        if (c.quickEntryOption) d.options = {TShopOption::QuickEntryAfterCode};
        d.hasQuickEntry = c.windowHasQuickEntry;
        d.SetHeader("CustomerID", Value(5));
        d.SetHeader("StoreID", Value(2));
        // A refused post throws EAbort out of SetCell; it is caught so the resulting state can
        // still be read.
        try {
            d.bill.SetCell(0, "CInvCode", "G1");   // the goods code in another case
        } catch (const EAbort&) {
        }
        const TDataSet& lines = d.bill.Detail;
        // "posted" only means the detail is no longer inserting; for a refused line the record
        // count stays 0.
        std::string got = std::string(lines.State() == DataSetState::Insert ? "inserting" : "posted") + ' ' +
                          std::to_string(d.bill.Detail.RecordCount()) + " colour " +
                          std::to_string(d.bill.Detail.FieldByName("ColorID").AsInteger());
        // The first message is joined with "|" and the rest with ", ", giving strings such as
        // "inserting 0 colour 0|quick entry opened".
        for (size_t i = 0; i < d.heard.size(); ++i) got += (i ? ", " : "|") + d.heard[i];
        EXPECT_EQ(got, c.expected);
    }
}

TEST(LineChecks, AGoodsColoursAreAskedOnceInABillAndOnlyForANewLine)
{
    CheckedDesk d(RetailSaleDocKind());
    d.service.colorIds["g1"] = {7};
    d.service.colorNames = {{"红", 9}};
    d.SetHeader("CustomerID", Value(5));
    d.SetHeader("StoreID", Value(2));
    // Counts the service calls that asked for g1's colour group.
    const auto asked = [&d] {
        return std::count(d.service.calls.begin(), d.service.calls.end(), "GoodsColorIds g1");
    };
    d.bill.SetCell(0, "CInvCode", "g1");
    // A second new line of the same goods reuses the group asked for the first, so the count stays
    // 1.
    d.bill.SetCell(1, "CInvCode", "g1");
    EXPECT_EQ(asked(), 1);
    // A code typed over a posted line's keeps its colour and asks nothing.
    d.bill.SetCell(0, "ColorName", "红");
    d.bill.SetCell(0, "CInvCode", "g1");
    d.bill.Detail.First();
    EXPECT_EQ(d.bill.Detail.FieldByName("ColorID").AsInteger(), 9);
    EXPECT_EQ(asked(), 1);
    // The next bill asks again: the group may have changed meanwhile.
    d.bill.SaveAndBrowse();
    ASSERT_TRUE(d.bill.New());
    d.SetHeader("CustomerID", Value(5));
    d.SetHeader("StoreID", Value(2));
    d.bill.SetCell(0, "CInvCode", "g1");
    EXPECT_EQ(asked(), 2);
}

TEST(LineChecks, AColourNameGivesTheLineItsColourOrIsRefused)
{
    struct Case {
        const char* what;
        std::string name;
        int colorId;            // the line's colour afterwards
        std::string refusal;    // "": taken
    };
    const Case cases[] = {
        {"a colour of the shop", "红", 9, ""},
        {"no colour of that name", "紫", 7, "无此颜色！"},
        {"an empty name is no colour", "", 7, "无此颜色！"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CheckedDesk d(RetailSaleDocKind());
        // Two shop colours; the line starts at 7, so a refused name leaves 7 and an accepted 红
        // gives 9.
        d.service.colorNames = {{"黑", 7}, {"红", 9}};
        d.SetHeader("CustomerID", Value(5));
        d.SetHeader("StoreID", Value(2));
        d.AddLine("g1", 7, 10);
        std::string refusal;
        // ColorNamed's refusal leaves SetCell as an EDumoError; an accepted name throws nothing
        // and leaves refusal empty.
        try {
            d.bill.SetCell(0, "ColorName", c.name);
        } catch (const EDumoError& e) {
            refusal = e.what();
        }
        EXPECT_EQ(refusal, c.refusal);
        d.bill.Detail.First();
        EXPECT_EQ(d.bill.Detail.FieldByName("ColorID").AsInteger(), c.colorId);
        // Whether taken or refused, SetCell leaves the detail back in Browse.
        EXPECT_EQ(d.bill.Detail.State(), DataSetState::Browse);
    }
}

// ---------------------------------------------------------------- a line's amounts

TEST(LineChecks, ALinesAmountFollowsTheShopsRoundingWhereItsFamilyDoes)
{
    struct Case {
        const char* what;
        const TDocKind& kind;
        std::vector<TShopOption> options;
        double money;
    };
    // With price 10, discount 0.55 and 3 pieces, 10 × 0.55 × 3 = 16.5, truncated 16, rounded up
    // 17; at the sale price 7 × 3 = 21. Purchase ignores both options and gives 10 × 3 = 30.
    const Case cases[] = {
        {"till: to the fen", RetailSaleDocKind(), {}, 16.5},
        {"till: whole units toward zero", RetailSaleDocKind(), {TShopOption::AmountsTruncated}, 16},
        {"till: whole units up", RetailSaleDocKind(), {TShopOption::AmountsRoundedUp}, 17},
        {"till: the sale price times the pieces", RetailSaleDocKind(), {TShopOption::AmountAtDiscountedPrice}, 21},
        {"return: whole units toward zero", SaleReturnDocKind(), {TShopOption::AmountsTruncated}, 16},
        {"purchase: the options are not its own", PurchaseDocKind(),
         {TShopOption::AmountsTruncated, TShopOption::AmountAtDiscountedPrice}, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CheckedDesk d(c.kind);
        // Options are set before the line starts, since StartLine and RecalcLine both consult
        // them.
        d.options = c.options;
        d.SetHeader("CustomerID", Value(5));
        d.SetHeader("StoreID", Value(2));
        d.bill.Detail.Append();
        d.bill.Detail.FieldByName("iPrice").SetAsFloat(10);
        d.bill.Detail.FieldByName("iDiscount").SetAsFloat(0.55);
        d.bill.Detail.FieldByName("iSPrice").SetAsFloat(7);
        d.bill.Detail.FieldByName("S_1").SetAsFloat(3);
        // RecalcLine works on the inserting line without posting it: iNum is summed from the size
        // columns, here 3 from S_1, and iMoney follows from it.
        d.bill.RecalcLine();
        EXPECT_DOUBLE_EQ(d.bill.Detail.FieldByName("iNum").AsFloat(), 3);
        EXPECT_DOUBLE_EQ(d.bill.Detail.FieldByName("iMoney").AsFloat(), c.money);
    }
}

// The stock row under the lines shows the current line's goods and colour in the bill's store: the store the
// goods leave from on a transfer, every store on an order, nothing without a line or its goods code, and
// nothing while lines come in bulk (asked once they are in).
TEST(LineChecks, TheStockRowShowsTheCurrentLineInTheBillsStore)
{
    struct Case {
        const char* what;
        const TDocKind& kind;
        int store;   // of the stock row: StoreID 2, StoreIDout 7, or 0 for every store
    };
    const Case cases[] = {
        {"till", RetailSaleDocKind(), 2},
        {"wholesale", WholesaleSaleDocKind(), 2},
        {"sales return", SaleReturnDocKind(), 2},
        {"transfer: the store it leaves", AdjustDocKind(), 7},
        {"count sheet", CheckStoreDocKind(), 2},
        {"purchase order: every store", PurOrderDocKind(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CheckedDesk d(c.kind);
        // All three stores are set, so each kind picks its own: StoreID 2 for sales and the count
        // sheet, StoreIDout 7 for a transfer, and 0 for the order.
        d.SetHeader("CustomerID", Value(5));
        d.SetHeader("StoreID", Value(2));
        d.SetHeader("StoreIDout", Value(7));
        d.SetHeader("StoreIDin", Value(8));
        // With no line there is nothing to show.
        EXPECT_EQ(d.bill.StockRowLine(), std::nullopt) << "no line";
        d.AddLine("D000001", 3, 10);
        d.AddLine("D000002", 4, 10);
        // After the second AddLine the cursor rests on that line.
        EXPECT_EQ(d.bill.StockRowLine(), (TStockLine{"D000002", 4, c.store}));
        d.bill.Detail.First();
        EXPECT_EQ(d.bill.StockRowLine(), (TStockLine{"D000001", 3, c.store})) << "the cursor's line";
        // The new line has no goods code yet, so nothing is shown; Cancel then drops it and leaves
        // the two posted lines.
        d.bill.Detail.Append();
        EXPECT_EQ(d.bill.StockRowLine(), std::nullopt) << "a new line without its goods code yet";
        d.bill.Detail.Cancel();
        EXPECT_FALSE(d.bill.Bulk());
        // Bulk reads true only inside the callback passed to RunScanning.
        d.bill.RunScanning([&] { EXPECT_TRUE(d.bill.Bulk()) << "a scan"; });
        // BeginImport and EndImport bracket an import, and Bulk is false again once EndImport has
        // run.
        d.bill.BeginImport();
        EXPECT_TRUE(d.bill.Bulk()) << "an import";
        d.bill.EndImport();
        EXPECT_FALSE(d.bill.Bulk());
    }
}

// ---------------------------------------------------------------- the save

TEST(LineChecks, ASaveWorksOutTheCustomerAccountAndTheSalesMemberCard)
{
    struct Case {
        const char* what;
        const TDocKind& kind;
        std::optional<double> totalDiscount;   // none: left empty
        std::string card;                      // the header's member card
        double total, end;                     // ITotalMoney, IEndMoney
        std::vector<std::string> lineCards;    // the stored lines' cards
        std::optional<double> endCanBack = std::nullopt;
    };
    // IQK 100 (the customer in credit), IYF 10, IRecieveMoney 20, IBeginCanBack 80; the lines: 30 (card L9) and 3.33.
    const Case cases[] = {
        {"till: the typed discount, the card on every line", RetailSaleDocKind(), 0.9, "V1", 60, 80, {"V1", "V1"}},
        {"till: no discount, no card", RetailSaleDocKind(), std::nullopt, "", 56.67, 76.67, {"L9", ""}},
        {"till: a card of blanks is none", RetailSaleDocKind(), 1, "  ", 56.67, 76.67, {"L9", ""}},
        {"till: a discount of 0.5, its half fen to the even", RetailSaleDocKind(), 0.5, "V1", 73.34, 93.34, {"V1", "V1"}},
        {"wholesale: no whole-bill discount, no card", WholesaleSaleDocKind(), 0.5, "V1", 56.67, 76.67, {"L9", ""}},
        {"return: owed more to the customer, less once refunded", SaleReturnDocKind(), 0.5, "V1", 143.33, 123.33,
         {"L9", ""}, 46.67},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CheckedDesk d(c.kind);
        d.SetHeader("CustomerID", Value(5));
        d.SetHeader("StoreID", Value(2));
        d.SetHeader("IQK", Value(100.0));
        d.SetHeader("IYF", Value(10.0));
        d.SetHeader("IRecieveMoney", Value(20.0));
        d.SetHeader("IBeginCanBack", Value(80.0));
        if (c.totalDiscount) d.SetHeader("ITotalDiscount", Value(*c.totalDiscount));
        d.SetHeader("vipcardid", Value(c.card));
        d.AddLine("g1", 1, 30, "L9");
        d.AddLine("g2", 1, 3.33);
        // SaveAndBrowse returns the id under which the memory service keeps the stored header and
        // lines.
        const int id = d.bill.SaveAndBrowse();

        // The stored rows are read back through fresh datasets, so what is checked is what was
        // saved, not the window's copy.
        TDataSet header, lines;
        header.SetData(d.service.bills.at(id).Header);
        lines.SetData(d.service.bills.at(id).Lines);
        header.First();
        EXPECT_NEAR(header.FieldByName("iMoney").AsFloat(), 33.33, 1e-9);
        EXPECT_NEAR(header.FieldByName("ITotalMoney").AsFloat(), c.total, 1e-9);
        EXPECT_NEAR(header.FieldByName("IEndMoney").AsFloat(), c.end, 1e-9);
        if (c.endCanBack) EXPECT_NEAR(header.FieldByName("IEndCanBack").AsFloat(), *c.endCanBack, 1e-9);
        else EXPECT_TRUE(header.FieldByName("IEndCanBack").IsNull());
        std::vector<std::string> cards;
        for (lines.First(); !lines.Eof(); lines.Next()) cards.push_back(lines.FieldByName("VipCardId").AsString());
        EXPECT_EQ(cards, c.lineCards);
        // The window's own header shows the same total as the stored one.
        EXPECT_NEAR(d.bill.Header.FieldByName("ITotalMoney").AsFloat(), c.total, 1e-9) << "the window shows it";
    }
}

TEST(LineChecks, ASavedSaleRunsThePaymentTheTicketAndForgetsTheMemberInThatOrder)
{
    struct Case {
        const char* what;
        const TDocKind& kind;
        std::string paymentSetting, ticketValue;
        bool paymentFails;
        std::vector<std::string> heard;
        bool memberKept;
    };
    const std::string payment = "AutoPopupRecieveOnSell", ticket = "SellPrint";
    // For a till the payment setting is always asked first and the ticket value second; payment
    // runs only when its setting answers "1". A failed payment stops before the ticket and keeps
    // the member. Wholesale and purchase ask nothing and keep the member.
    const Case cases[] = {
        {"till: payment and ticket asked for", RetailSaleDocKind(), payment, ticket, false,
         {"setting " + payment, "payment, member V1", "shop value " + ticket, "ticket, member V1"}, false},
        {"till: only the ticket", RetailSaleDocKind(), "", ticket, false,
         {"setting " + payment, "shop value " + ticket, "ticket, member V1"}, false},
        {"till: neither", RetailSaleDocKind(), "", "", false, {"setting " + payment, "shop value " + ticket}, false},
        {"till: a failed payment ends it, the member kept", RetailSaleDocKind(), payment, ticket, true,
         {"setting " + payment, "payment, member V1"}, true},
        {"wholesale: its window runs its own", WholesaleSaleDocKind(), payment, ticket, false, {}, true},
        {"purchase: nothing follows", PurchaseDocKind(), payment, ticket, false, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CheckedDesk d(c.kind);
        d.paymentSetting = c.paymentSetting;
        d.ticketValue = c.ticketValue;
        d.paymentFails = c.paymentFails;
        d.SetHeader("CustomerID", Value(5));
        d.SetHeader("StoreID", Value(2));
        // RememberMember stores the card and its discount; forgetting resets them to an empty card
        // and a discount of 1.0.
        d.bill.RememberMember("V1", 0.8);
        d.AddLine("g1", 1, 30);
        const int id = d.bill.SaveAndBrowse();
        // Nothing runs during the save; payment and ticket wait for FollowSave.
        EXPECT_TRUE(d.heard.empty()) << "the save itself runs nothing after it";
        // A failing payment's EDumoError propagates out of FollowSave, so the steps after it never
        // run.
        if (c.paymentFails) EXPECT_THROW(d.bill.FollowSave(id), EDumoError);
        else EXPECT_NO_THROW(d.bill.FollowSave(id));
        EXPECT_EQ(d.heard, c.heard);
        // The recorded cards show the member still held during payment and ticket, and forgotten
        // only after both.
        EXPECT_EQ(d.bill.Member().Card, c.memberKept ? "V1" : "");
        EXPECT_DOUBLE_EQ(d.bill.Member().Discount, c.memberKept ? 0.8 : 1.0);
    }
}

TEST(LineChecks, NothingFollowsWhenNoBillWasSaved)
{
    CheckedDesk d(RetailSaleDocKind());
    d.paymentSetting = "AutoPopupRecieveOnSell";
    d.ticketValue = "SellPrint";
    d.bill.RememberMember("V1", 0.8);
    // An id of 0 stands for no saved bill: no setting is asked, nothing runs and the member is
    // kept, even though the header has no customer or store.
    d.bill.FollowSave(0);
    EXPECT_TRUE(d.heard.empty());
    EXPECT_EQ(d.bill.Member().Card, "V1");
}

}  // namespace
