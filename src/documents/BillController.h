#pragma once
// One bill in the editor, without widgets: the header and detail datasets, the recent ids, the edit state
// and the document actions on them. The window binds controls to it and answers its few questions (is a
// right granted, tell the user). Every load runs with the detail's handlers suspended, so loading runs none
// of the entry checks and none of the row maths.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "domain/HasList.h"
#include "dal/StringList.h"
#include "domain/ImportBill.h"
#include "domain/SizeGridRows.h"
#include "core/DataSet.h"
#include "documents/BillActions.h"
#include "documents/BillService.h"
#include "documents/DocKind.h"
#include "documents/LineRules.h"
#include "core/ShopOptions.h"

// The goods, colour and store whose stock the row under the lines shows.
struct TStockLine {
    std::string Code;
    int ColorId = 0;
    int StoreId = 0;   // 0: every store
    bool operator==(const TStockLine&) const = default;
};

// The values are the ones the windows always had: 0 editing, 1 browsing.
enum TEditState : int { esEditing = 0, esBrowsing = 1 };

// What the controller asks of its surroundings.
struct TBillEnvironment {
    std::function<bool(int right)> HasRight = [](int) { return true; };
    std::function<bool(TShopOption option)> IsOptionOn = [](TShopOption) { return false; };
    std::function<std::string()> ClosedMonth = [] { return std::string(); };
    std::function<void(const std::string&)> Inform = [](const std::string&) {};
    // A goods code the goods list lacks, in a kind that may add it: the user is asked whether to add the goods
    // now and adds them; true when the user went on to add them (the service then tells whether they exist).
    std::function<bool(const std::string& code)> AddUnknownGoods = [](const std::string&) { return false; };
    // A refusal the user is warned of (a line posted without its goods code or colour).
    std::function<void(const std::string&)> Warn = [](const std::string&) {};
    // What follows a save reads the till's own settings and the shop's stored values ("" when unset), and runs
    // the payment window and prints the default ticket of the bill saved.
    std::function<std::string(const std::string& name)> TextSetting = [](const std::string&) { return std::string(); };
    std::function<std::string(const std::string& name)> ShopSetting = [](const std::string&) { return std::string(); };
    std::function<void()> TakePayment = [] {};
    std::function<void()> PrintTicket = [] {};
};

// The detail's field handlers and dataset events detached, the detail writable and its controls quiet for the
// guard's life; all put back as they were at the end, also when it ends by an error.
class TDetailSuspended {
public:
    explicit TDetailSuspended(TDataSet& detail);
    ~TDetailSuspended();
    TDetailSuspended(const TDetailSuspended&) = delete;
    TDetailSuspended& operator=(const TDetailSuspended&) = delete;

private:
    struct FieldHandlers {
        std::string Name;
        std::function<void(TField&)> OnChange, OnValidate;
    };
    TDataSet& ds_;
    std::vector<FieldHandlers> fields_;
    std::function<void(TDataSet&)> beforePost_, afterPost_, beforeDelete_, afterDelete_, beforeEdit_, onNewRecord_,
        afterCancel_, beforeInsert_, afterInsert_;
    bool readOnly_;
};

class TBillController {
public:
    TBillController(const TDocKind& kind, IBillService& service, TBillEnvironment env = {});

    const TDocKind& Kind() const { return kind_; }
    TDataSet Header;
    TDataSet Detail;
    TDataSet Ids;   // "id": the recent bills, newest first

    TEditState State() const { return state_; }
    const TEditState& StateRef() const { return state_; }
    bool Scanning() const { return scanning_; }
    const bool& ScanningRef() const { return scanning_; }

    // ---- what the window hooks in
    std::function<void()> StateChanged;    // after every SetState: actions and controls follow
    std::function<void()> Loaded;          // after a load or a cancel: header shown, footers recalculated

    // ---- the bill
    void LoadIds();
    void Load(int id);            // -1: the empty structures; no unsaved-changes guard
    void SetState(TEditState state);
    bool HasBill() const;         // a header row, or one being inserted
    int CurrentId() const;
    bool HasUnsavedChanges() const;
    bool CheckSaved();            // false after telling the user when changes are unsaved
    TBillActions Actions() const;

    // ---- the actions; each leaves the state as the window shows it
    bool New();                   // false when refused by the unsaved-changes guard
    void Edit();
    // Stores the bill, the editor stays in its state. Before the header is posted it takes the lines' iNum and
    // iMoney and the kind's totals (documents::SaveTotals).
    int Save();
    int SaveAndBrowse();          // 保存: store, accept, browse; audited at once with option 18
    // What the kind runs after the bill numbered id was saved (TDocKind::AfterSave), through the environment: the
    // payment window, the ticket, then the member forgotten. A step that fails ends it there.
    void FollowSave(int id);
    void Cancel();
    void Delete();
    void Audit();
    void Unaudit();
    bool Step(int delta);         // -1 前单, +1 后单; false when there is nowhere to go or it was refused

    // ---- lines: every way a line changes goes through EnterGoods, SetCell and MergeLine
    // One line of an import or a scan: the row of its goods code (any case) and colour gets the quantity added
    // to its size cell, else a new row is appended with what the line brings. A failing line leaves nothing
    // half entered. A scanned piece is no imported line to the checks of the line (MergingLine stays false).
    enum class TLineFrom { Import, Scan };
    void MergeLine(const TImportLine& line, const std::function<std::string(int colorId)>& colorName,
                   TLineFrom from = TLineFrom::Import);
    // One line of an import (a workbook, a terminal file): merged as the kind runs its imports (ImportsAsScan).
    void ImportLine(const TImportLine& line, const std::function<std::string(int colorId)>& colorName);
    // A whole import run: while Scanning when the kind runs its imports as scans.
    void RunImport(const std::function<void()>& run);
    // A DAT file's rows into the lines: every non-zero size cell of the sizes (size names with their ids as tags)
    // onto the row of its code and colour, or a new row (MergeDatRows); afterCell after each cell. The cells merged.
    int MergeDatFile(TDataSet& file, const TStringList& sizes, const std::function<void()>& afterCell = {});
    // The quick entry's colours of one goods code, each one line (WriteColorLines).
    void EnterColorLines(const std::string& code, const std::vector<TColorLine>& colors);
    // A scanned barcode while the bill is edited: one piece of its goods, colour and size merged into the lines
    // while Scanning. rules/ruleIndex are the rule box (names, barcode lengths as tags, selection): a barcode of
    // another length selects the first rule of its length.
    void EnterGoods(const std::string& barcode, const TStrings& rules, int& ruleIndex,
                    const std::function<std::string(int colorId)>& colorName);
    // A cell of the lines typed or picked by the user: the row (past the last one: a new line) is edited and the
    // field takes the text (an empty text clears a field other than a text field) with every check and maths
    // of the field. A kind that posts typed cells posts the line, unless the line was kept open for the quick
    // entry meanwhile; a refused cell then leaves nothing half entered. False when the lines are read-only.
    bool SetCell(int row, const std::string& field, const std::string& text);
    // The new line of the cell being set stays open: the quick entry fills it with its first colour and posts it.
    void KeepLineOpen() { lineKeptOpen_ = true; }
    // Between these, MergeLine finds a line through an index of the lines by goods code and colour, built at
    // the start, rather than searching the lines: only merged lines may change the lines meanwhile.
    void BeginImport();
    void EndImport();
    // A scan or an import run: Scanning for its length (a nested run keeps it on), a half-entered row cancelled
    // when it fails.
    void RunScanning(const std::function<void()>& run);
    // Within MergeLine: the line being merged is a line of an import.
    bool MergingLine() const { return mergingLine_; }
    // Writes one header field while editing: the header enters editing first; false when not editing.
    bool WriteHeader(const std::string& field, const Value& value);

    // ---- a goods code entered into a line
    // What the code gives the current line by the kind's pricing: its name, prices and colours.
    documents::TNewLine Goods(const std::string& code);
    // The till's goods call of the code in the store (stock by colour and size, moving cost, price-list entry),
    // asked once per code and store in a bill: a code met again, or every scanned piece, answers from memory.
    const TTillGoodsLine& GoodsLine(const std::string& code, int storeId);
    // A member card onto the current line, or onto every line (the cursor stays where it was): the card, the
    // no-points choice and, when it is a member discount, the member's discount over whatever discount the line
    // had (typed, the goods', the price list's). Every line changed is posted.
    void CardLines(const std::string& card, double discount, bool noPoints, bool allLines);
    // The member of the last header card check (the retail sale's member discount); a save forgets it.
    void RememberMember(const std::string& card, double discount) { member_ = {card, discount}; }
    void ForgetMember() { member_ = {std::string(), 1.0}; }
    const documents::TRememberedMember& Member() const { return member_; }
    TBillEnvironment& Environment() { return env_; }

    // ---- a line's colour
    // A goods code entered into the line being inserted: a goods of one colour gives the line that colour; with
    // more colours, the quick entry after the code (option) and a quick entry to open (quickEntry), the line is
    // kept open for it and true answered: the window opens it. A goods' colour ids are asked once in a bill.
    bool CodeEntered(const std::string& code, bool quickEntry);
    // A colour name entered into the current line gives it the colour's id; refused (EDumoError) when no colour
    // has the name, an empty one too (an imported line of an unknown colour id brings one).
    void ColorNamed(const std::string& name);

    // ---- a line's own checks and maths
    // A new line of the detail: refused (EDumoError) when the header lacks what the kind's lines need, else it
    // takes the kind's starting values.
    void StartLine();
    // A line about to be edited: refused (EAbort) after telling the user when the header lacks what the kind's
    // editing needs.
    void CheckLineEdit();
    // The current line about to be posted: refused (EAbort) after warning or telling the user when it lacks its
    // goods code, colour or a required field.
    void CheckLine();
    // The current line's quantity and amounts from its size cells and prices (documents::LineMaths), with the
    // shop's rounding options where the kind's family follows them.
    void RecalcLine();
    // What the stock row under the lines shows: the current line's goods and colour in the bill's store (every
    // store for a kind without one); none for no line or a line without its goods code. While lines come in
    // bulk (a scan, an import, a DAT file) the row waits (Bulk) and is asked for once they are in.
    std::optional<TStockLine> StockRowLine() const;
    bool Bulk() const { return scanning_ || importing_ || datMerging_; }

    // ---- a quantity entered into a size cell
    // The size cell of the current line took a quantity (typed, scanned, imported): the kind's check
    // (documents::CheckCell) flags or unflags the cell in FlaggedCells, or tells the user through the
    // environment. The quantity is kept either way.
    void CheckCell(const TField& cell);
    // Every size cell of the detail runs CheckCell when it takes a quantity, in a kind that checks its cells.
    void InstallCellChecks();
    // The size cells flagged beyond their limit (short stock, more returned than bought); the windows paint them.
    THasList& FlaggedCells() { return flagged_; }

private:
    int StoredBefore();   // after a failed save: the id of the bill stored under the new bill's number, loaded
    void LoadDetail(const TDataPacket& lines, const TDataPacket& sizes);
    bool FindLine(const TImportLine& line, const std::string& key);   // the line made current when found
    static std::string LineKey(const std::string& code, int64_t colorId);
    const TDocKind& kind_;
    IBillService& service_;
    TBillEnvironment env_;
    TEditState state_ = esBrowsing;
    bool scanning_ = false;
    bool importing_ = false;
    bool datMerging_ = false;
    bool mergingLine_ = false;
    bool lineKeptOpen_ = false;
    THasList flagged_;
    std::unordered_map<std::string, int> importIndex_;   // lower-case code and colour: the line's RecNo
    documents::TRememberedMember member_;
    // The till's goods calls of the bill numbered goodsBill_, by (lower-case code, store).
    std::map<std::pair<std::string, int>, TTillGoodsLine> goodsLines_;
    std::string goodsBill_;
    // The colour ids of each goods code entered into the bill loaded last.
    std::map<std::string, std::vector<int>> colorGroups_;
};
