#pragma once
// The stock documents beside the purchase receipt: purchase return, transfer, gain/loss bill and stock-count
// sheet, each a document kind plus the few things the stock windows do differently (the stock check of a size
// cell, where a new line's price comes from, the clerk's store, the grid print's header line). Also the rules
// of these windows that need no widgets: the count sheet's actions and the count comparison's pivot.
#include <string>
#include <utility>
#include <vector>

#include "core/DataSet.h"
#include "documents/BillActions.h"
#include "documents/DocKind.h"

struct TStockDocKind : TDocKind {
    std::string ClerkStoreField;                    // preset to a clerk's store and locked for a clerk
    bool ClerkDateLocked = false;
    // A clerk audits and un-audits only bills whose field names the clerk's store.
    std::string ClerkAuditField;
    // The grid print's header line: (caption, header field); an empty caption and field is an empty slot.
    std::vector<std::pair<std::string, std::string>> PrintHeader;
    std::string PrintHeaderSql;                     // dataset "M" of the report print, with @<key>
    std::string ListKey;                            // the picker's key column
    bool Steps = true;                              // 前单 and 后单 over the recent bills
    std::string MonthField;                         // set to the month of the day a bill is made
    // What the header takes before it is posted, after its required fields.
    void (*HeaderPosting)(TDataSet& header) = nullptr;
    bool NewBillChecksBaseData = false;
};

const TStockDocKind& PurBackDocKind();
const TStockDocKind& AdjustDocKind();
const TStockDocKind& CheckInvDocKind();
const TStockDocKind& CheckStoreDocKind();
const std::vector<const TStockDocKind*>& StockDocKinds();

// A return refunded on the spot (iCash other than 0) owes nothing on account: iCashMoney 0; else its amount.
void PurBackHeaderPosting(TDataSet& header);

// The refusal of a clerk's audit or un-audit of a bill whose field is not the clerk's store; "" when allowed.
std::string ClerkAuditRefusal(const TStockDocKind& kind, int userKind, int userStore, int billStore,
                              const std::string& storeName, bool audit);

// The count sheet's 上报, 退回 and 对比库存 besides the editor's actions.
struct TCountSheetActions {
    bool Submit = false, Return = false, Compare = false;
};
TCountSheetActions CountSheetActionsFor(int editState, const TBillState& bill, const std::string& closedMonth,
                                        bool option11, bool submitRight, bool returnRight);

// The comparison's choice of store and sheet: a sheet belongs to one store, so choosing another store forgets
// the sheet, and the two sent together always belong together.
class TCountChoice {
public:
    void ChooseSheet(int storeId, int sheetId, const std::string& code);
    void ChooseStore(int storeId);
    int Store() const { return store_; }
    int Sheet() const { return sheet_; }
    const std::string& Code() const { return code_; }

private:
    int store_ = 0, sheet_ = 0;
    std::string code_;
};

// The comparison's reply rows (CInvcode, CInvname, ColorId, ColorName, SizeId, INum) into the size matrix:
// a new row whenever the goods code (as written) or the colour changes from the row before, each quantity in
// its "S_" column (dropped when the grid has none), iNum the sum of the row's size cells. The grid is emptied
// first and left without pending changes.
void PivotCountDifferences(TDataSet& reply, TDataSet& grid);
