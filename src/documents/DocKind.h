#pragma once
// What one kind of bill is to the bill editor: names, tables, rights, the party of its header, its header
// fields and what an imported line brings. A new document window is one of these plus what truly differs.
#include <string>
#include <vector>

#include <utility>

#include "core/Value.h"
#include "domain/ImportBill.h"
#include "documents/RequiredFields.h"

// Who the bill is made with: the header's party combo and its field.
enum class TPartyKind { None, Supplier, Customer };

// Where a header combo takes its keys and texts from.
enum class THeaderItems {
    None, Vendors, Customers, Stores, PayModes, PurchaseBillTypes, Employees, Operators,
    PurBackBillTypes,
    SellSeasons, SellBillTypes, SellBackBillTypes,
};

// How a goods code entered into a line gives the line its name and prices (documents::NewLine).
enum class TLinePricing {
    GoodsPrice,      // the name, iPrice from the kind's goods price field and its extra goods fields
    RetailSale,      // tag price, default or member discount, cost, sale price by the store's price type or list
    WholesaleSale,   // tag price and cost, discount and sale price by the customer's discount and price policy
    SaleReturn,      // as the wholesale sale, with option 28's tag price and the policy's sale price
    SellOrder,       // price by the customer's policy, the customer's discount, the goods' cost
    CustomerSale,    // GoodsPrice, and the cost the customer last paid for the goods
};

// How a size cell beyond its limit is answered (documents::CheckCell).
enum class TStockCheck {
    None,
    Warn,   // a message when the cell goes beyond its limit, the value kept
    Flag,   // the cell joins or leaves the bill's flagged cells, no message
};

// What a size cell's quantity is set against.
enum class TCellLimit {
    BillStock,   // the store's stock as the bill's goods call of the code read it (the sales)
    Stock,       // the stock of the store in StockStoreField, asked at each cell
    Sold,        // what the header's customer bought of the goods, colour and size
};

// Whether a scanned quantity, or the quantity of an imported line run as a scan, is checked as a typed one.
enum class TCellScans { Checked, Skipped, SkippedUnlessImported };

// What a save works out on the header, and on the lines in their stored form, before they are stored.
enum class TBillTotals {
    None,
    RetailSale,      // ITotalMoney at the whole-bill discount, IEndMoney; the header's member card onto every line
    WholesaleSale,   // ITotalMoney without a whole-bill discount, IEndMoney
    SaleReturn,      // the return's ITotalMoney and IEndMoney, IEndCanBack
};

// What follows a saved bill, in this order: the payment window when the setting of the till's own settings is "1",
// the ticket when the shop's stored value is "1", the member of the header's card forgotten. Empty: not run.
struct TAfterSave {
    std::string PaymentSetting;
    std::string TicketSetting;
    bool ForgetsMember = false;
};

enum class THeaderControl {
    KeyCombo,     // keys in the item data, the field holds the key
    TextCombo,    // the field holds the text; editable when the items are only suggestions
    Text,         // one-line edit
    Date,
    Check,
    ReadOnlyText,
};

// One control of the header panel, placed on a grid of label + control pairs.
struct THeaderField {
    std::string Name;          // the control's object name: "dbcmbVendor"
    std::string Caption;
    std::string Field;
    THeaderControl Control = THeaderControl::Text;
    THeaderItems Items = THeaderItems::None;
    int Row = 0, Column = 0;   // column in label + control pairs
    int Span = 1;
    bool Editable = false;     // TextCombo: typed texts too
    bool ReadOnly = false;     // shown, never written by the user
};

// A value of an imported line that a new detail row takes, unless it is the line's "not given" value.
struct TImportedValue {
    std::string Field;
    double TImportLine::*Member = nullptr;
    double NotGiven = 0;
};

struct TDocKind {
    std::string ClassName;       // "TfrmPurchase"
    std::string Caption;         // window caption and header title
    std::string BillName;        // in the route names: "DALURL_" + BillName + "_GetById" ...
    std::string KeyField;        // header key
    std::string Table;           // header table (recent ids, print header)
    std::string Prefix;          // bill-number prefix
    std::string Dictionary;      // field dictionary of the detail
    std::string LineTable, SizeTable;
    TPartyKind Party = TPartyKind::None;
    std::string PartyField;      // "VendorID", "CustomerID"
    std::string StoreField = "StoreID";
    int RightOpen = 0, RightAdd = 0, RightEdit = 0, RightDelete = 0, RightAudit = 0, RightUnaudit = 0;
    bool Audits = true;          // orders are never audited in their window
    int StockType = 0;           // the line table's stock-posting type; 0 posts nothing
    bool RecalcCostOnDelete = false;
    bool StockFooterRow = true;  // a second footer row with the stock of the current line
    int ImportKind = 0;          // IImportBill::BillKind
    std::string ReportClass;     // print menu; empty: only the grid print
    std::string PrintTitle;
    std::string PrintTopFile, PrintBottomFile;   // beside the program
    bool PrintShopFont = false;      // the grid print in the shop's FontSize, LineHeight and FontName
    bool PrintStockRow = false;      // the grid print keeps the stock footer row
    // The grid print of a sale's lines: the tag price (iPrice) under its own name and, in the sale price's column,
    // the price charged as the unit price (what times the quantity gives the amount), whatever the discount.
    bool PrintChargedPrice = false;
    // What the grid print says while the bill is being edited.
    std::string PrintUnsaved = "数据未存盘,请存盘后再打印!";
    // What an import into a bill being browsed answers.
    std::string ImportRefused = "请先点新单，建立新单据，并填写表头数据后才能导入明细数据！";
    std::string LayoutSection;
    std::string StoreCaption;    // the header's store label
    std::string PartyCaption;    // the header's party label
    int DefaultBillType = 0;     // BillTypeId of a new bill
    std::vector<THeaderField> HeaderFields;
    std::vector<TRequiredField> HeaderRequired, DetailRequired;
    std::vector<TImportedValue> ImportedValues;
    bool ImportsVipCard = false;   // an imported line's member card goes to its row
    // Detail columns never summed in the footer.
    std::vector<std::string> FooterExcluded;
    // The toolbar from left to right: action names, "|" a separator, "btnPrint" the print button; names the
    // bill window does not know are the window's own actions.
    std::vector<std::string> Toolbar;
    std::string ScanCaption = "扫描处";
    bool RuleOnlyWhileEditing = false;   // the barcode-rule box follows the editing state
    // Detail columns the user never types into (shown in the information colour).
    std::vector<std::string> ReadOnlyColumns;
    bool HideColorId = false;            // the colour shows by its name only
    // Besides the size cells, the detail fields whose change recomputes the row.
    std::vector<std::string> RowMathsFields;
    // Header fields a new line needs (an id other than 0); the message when one is missing.
    std::vector<TRequiredField> LineNeeds;
    // ---- a goods code entered into a line
    TLinePricing Pricing = TLinePricing::GoodsPrice;
    std::string GoodsPriceField = "iInvOprice";     // GoodsPrice: the goods field a new line's iPrice takes
    std::vector<std::string> GoodsExtraFields;      // GoodsPrice: goods fields copied by name into the line
    // A code the goods list lacks may be added by the user there and then; the goods' figures are then read
    // from the service, which has them before the goods list does.
    bool AsksUnknownGoods = false;
    bool ColorsWhileScanning = false;   // a scanned code fills the colour pick list too
    bool PostsTypedCells = false;       // a cell typed into a line posts the line (the sales)
    // An import runs as a scan (Scanning on for its length); false: its lines are checked as typed ones are.
    bool ImportsAsScan = true;
    // ---- a quantity entered into a size cell
    TStockCheck StockCheck = TStockCheck::None;
    TCellLimit CellLimit = TCellLimit::Stock;
    TCellScans CellScans = TCellScans::Checked;
    std::string StockStoreField = "StoreID";        // the store of the stock limits
    // ---- a line started, edited, posted
    // The values a new line starts with, written after LineNeeds are met.
    std::vector<std::pair<std::string, Value>> NewLineValues;
    // Header fields (an id other than 0) a line needs before it may be edited; the user is told the message.
    std::vector<TRequiredField> EditNeeds;
    // A line posted without a goods code (blanks count as none) or a colour (none or 0) is refused with these
    // words in a warning, before DetailRequired is tested; empty: not tested this way.
    std::string NoGoodsWarning, NoColorWarning;
    // ---- the save
    TBillTotals Totals = TBillTotals::None;
    TAfterSave AfterSave;
};

// The family's row of the table the service goes by: route name, tables, key, stock posting and rights.
void TakeBillKind(TDocKind& kind, const std::string& route);

const TDocKind& PurchaseDocKind();
const TDocKind& RetailSaleDocKind();
