#pragma once
// The report window is one window driven by a description: which criteria it shows, which parameters it
// sends, its tabs (detail lists, size-matrix summaries, plain lists), their columns and footers, where a
// double click leads, and what the printout's header says. Every report is such a description of what
// differs. What the window does with it that needs no widgets lives here too, so it is tested as tables.
#include <functional>
#include <string>
#include <vector>

#include "core/DataSet.h"
#include "core/DateTime.h"
#include "dal/FieldAttrib.h"
#include "dal/StringList.h"

enum class TCriterion {
    Begin, End, Store, StoreOut, StoreIn, Vendor, Customer, Brand, Area, Category, Color, Code, Season, BillType,
    Employ, Vip, SumType, Summary, IncludeCash,
    Name, Days, History, NoColor, Group, QuickFill,  // the stock reports' own
    BillCodes                                        // a comma list of sales bill numbers, with its picker
};

// A criterion of the panel: its label and, for lists, the "all" row (item object 0) shown first.
struct TCriterionDef {
    TCriterion Kind;
    std::string Label;
    std::string AllText;       // empty: the list has no "all" row (the first item is chosen)
    std::string Extra = {};    // a bill-type list's reference class; the check box's caption; the days' items "10|20"
    std::string Invalid = {};  // days: the message when the text is not a whole number
    // Text boxes: the query is refused in a box with this text while the box holds nothing but blanks.
    std::string Required = {};
    // Text boxes: the picker (registered by that name) behind a "..." button beside the box; its number
    // replaces the text.
    std::string Picker = {};
    // Text boxes: an editable list of these numbers instead, its text empty at first.
    std::function<void(TStrings&)> Items = {};
    std::string Name = {};     // the box's object name
    std::string Hint = {};
    std::string Note = {};     // a word of explanation to the right of the control
    bool DropDown = false;     // a choice of kinds: a drop-down list instead of radio buttons
};

// The value a parameter carries, from a criterion or fixed.
enum class TParamForm { Int, Text, CategoryId, CategoryCode, AreaId, DayStart, DayEnd, Date, Flag,
                        DotDate,    // "yyyy.MM.dd"
                        RawText,    // the text as typed, not trimmed
                        Bit };      // a check box as "1" or "0"
struct TReportParam {
    std::string Name;          // "@Begin"
    TCriterion Source;
    TParamForm Form;
    std::string Fixed;         // a fixed text ("True", "") when Source has no control
    bool IsFixed = false;
};

// What a double click on a detail row opens: the rows whose type column reads TypeText ("" any row) open
// WindowClass, behind its open right.
struct TDocOpen {
    std::string TypeText;
    std::string WindowClass;
    int OpenRight = 0;
    bool Browse = true;        // SetEditState(1) after LoadBill
};

// What the row menu of a tab offers on its current row.
enum class TRowAction { Photo, StoreStock, Ledger, SalesReport,
                        Separator,
                        Export,      // the grid of the tab to a workbook
                        None };      // shown disabled
struct TRowMenuItem {
    std::string Caption;
    TRowAction Action;
};

enum class TTabKind { Detail, Summary, List,
                      StoreMatrix,     // one block of size columns per store, built by the window
                      PartyMatrix };   // one column per store or customer; Proc "store call|customer call"

struct TReportTab {
    std::string Caption;
    TTabKind Kind = TTabKind::Detail;
    std::string Proc;                         // "usp_Purchase_Detail;1"
    int IsDetail = -1;                        // "@IsDetail": -1 not sent, 0 "False", 1 "True"
    std::string Dictionary;                   // summaries: the size-matrix field dictionary
    std::vector<std::string> PivotKeys;       // summaries: the key fields of the size rows
    TFieldArr Columns;                        // details and lists: the columns shown
    std::vector<std::string> FooterExcluded;  // numeric columns without a sum
    int DrillTo = -1;                         // summaries: the detail tab a double click runs
    std::vector<TDocOpen> Documents;          // details: the documents a double click opens
    std::string TypeField = "单据类型";
    std::string RedWhenType;                  // rows of this type in red
    std::string RedWhenNegative;              // rows whose value here is below 0 in red
    bool NeedsParty = false;                  // a statement of one party: refused for "all"
    std::string NeedsPartyText;
    int SetIndex = 0;                         // lists of a multi-set reply: which "dsN" fills the tab
    bool SharedCall = false;                  // this tab is filled by the previous tab's call
    std::vector<TReportParam> Params;         // this tab's own parameters; empty: the report's
    // Summaries with several size blocks: each block and the value field of the size rows it takes.
    std::vector<std::pair<std::string, std::string>> Blocks;
    bool ScriptCall = false;                  // this tab's call is a server script (the SQL route)
    std::vector<TRowMenuItem> RowMenu;
    int DblClickItem = -1;                    // the row menu's item a double click runs (-1: drill or document)
    int Right = 0;                            // a right asked for before this tab is queried
    int Frozen = 0;                           // summaries: leading columns kept in view while the grid scrolls
    bool EmptyCellsInfo = false;              // cells without a value on the information colour
    std::string FieldPermissions;             // the field-permission dictionary whose ticks hide columns
    // Printed, this tab's title and header items; empty: see PrintTitleOf and PrintHeaderItems.
    std::string PrintTitle;
    std::vector<std::pair<std::string, std::vector<TCriterion>>> PrintItems;
};

using TPrintItems = std::vector<std::pair<std::string, std::vector<TCriterion>>>;

struct TReportDef {
    std::string ClassName;                    // "TfrmPurchaseReport"
    std::string Caption;
    std::string LayoutSection;                // "PurReport"
    int Right = 0;
    std::vector<TCriterionDef> Criteria;
    std::vector<TReportParam> Params;
    std::vector<TReportTab> Tabs;
    int StartTab = 0;
    bool ClerkRestricted = false;             // a clerk: own store, no drill-down, no print, export by right 134
    bool ScriptCall = false;                  // a server script through the SQL route instead of a procedure
    bool PartyOnlyOnTab = false;              // the party list is used by the last tab only
    bool CustomerPicker = false;              // the customer list has the picker button beside it
    // The fields a summary grouped by goods code ("分组显示") shows on the first row of each code only; empty:
    // the window groups in its own way, or not at all.
    std::vector<std::string> GroupOnceFields;
    // Print: the title and the header items, each a label and the criterion whose text follows it.
    std::string PrintTitle;
    std::string PrintTopFile = "Report/通用报表.rtf";   // the text above the grid, beside the program
    TPrintItems PrintItems;
    std::string PrintEndLabel = "止日期：";    // before the end date when one item holds both dates
    bool PrintToday = false;                  // the header's date is the day of printing
    bool CanPrint = true;
    bool PrintDisabled = false;               // without printing, "打印" still stands there, disabled
    bool VerticalExport = true;               // "导出到Excel（竖排尺码）" on summary tabs
    int PrintTab = -1;                        // the tab PrintTitle names; -1: the first summary
    std::string NeedsCodeText;                // refused with this text when the goods code is empty
    std::string QueryCaption = "查询";
    bool ClerkOwnStore = false;               // a clerk: own store chosen and locked, nothing else restricted
    bool StoreStockAllOnly = false;           // the per-store box only while "all stores" is chosen
    bool LedgerToday = false;                 // the ledger opened from a row ends today, not at the history date
    // The status line says that only audited sales count, and how many of the period's are not audited yet.
    bool AuditedSalesNote = false;
};

// ---- what the criteria panel holds, without widgets
struct TCriteriaValues {
    TDateTime Begin = 0, End = 0;
    int Store = 0, StoreOut = 0, StoreIn = 0, Vendor = 0, Customer = 0, Brand = 0, Area = 0, Category = 0, Color = 0,
        BillType = 0, SumType = 0;
    std::string CategoryCode, AreaCode;       // of the chosen ids, looked up by the window
    std::string Code, Season, Employ, Vip, Summary, Name, BillCodes;
    bool IncludeCash = false;
    int Days = 0;
    TDateTime History = 0;
    bool NoColor = false, Group = false, QuickFill = false;
};

// One row of the request table, in order; "cmdname" is the last.
struct TRequestRow {
    std::string Name, Value;
    FieldType Type = FieldType::String;
    int Size = 0;
};
std::vector<TRequestRow> RequestRows(const TReportDef& reportDef, const TReportTab& tab, const TCriteriaValues& values);

// The summary rows from the line rows and the size rows: the summary emptied (its fields stay), one row
// per line row (zero or null values left empty), the size rows pivoted into the size columns by the keys.
void ShapeSummary(TDataSet& lines, TDataSet& sizes, TDataSet& summary, const std::vector<std::string>& keys,
                  const std::vector<std::pair<std::string, std::string>>& blocks = {{"0", "INum"}});

// A drill-down from the summary's current row: its goods code and colour become criteria, the rest stay.
void DrillDown(TDataSet& summary, TCriteriaValues& values);

// The document a detail row opens, or nullptr.
const TDocOpen* DocumentFor(const TReportTab& tab, const std::string& typeText);

// A print is of the tab shown. Its title: the tab's own, else the report's for the tab the report's title names,
// else the tab's caption.
std::string PrintTitleOf(const TReportDef& reportDef, int tab);

// The texts of the print header's items of a tab (its own items, else the report's), from the criteria texts the
// window shows.
std::vector<std::string> PrintHeaderItems(const TReportDef& reportDef, int tab,
                                          const std::vector<std::pair<TCriterion, std::string>>& texts, TDateTime today);

// The summary fields that hold averages (price, discount over the sums of the rows), shown rounded.
std::vector<std::string> AverageFields(const TReportDef& reportDef, const TReportTab& tab);

// The stock report windows' own class names.
inline constexpr const char* kStockSummaryClass = "TfrmRealtimeStock";
inline constexpr const char* kStockLedgerClass = "TfrmStockReportDetail";

// Every report window, by class name.
const std::vector<TReportDef>& ReportDefs();
const TReportDef* FindReportDef(const std::string& className);
// The stock summary's historic stock: a call of its own whose rows fill the summary tab.
const TReportTab& StockHistoryTab();

inline constexpr const char* kNoDocumentWindowText = "该单据窗口尚未实现！";
