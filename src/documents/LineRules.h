#pragma once
// The rules of a bill line, without widgets: what a goods code entered into a line gives it (name, prices,
// colours), chosen by the document kind's pricing, what a size cell may hold (its stock or sold limit), and how its quantity and amounts follow from its size cells
// and prices, chosen by the document's family (its header table) as the service chooses them, through the one
// copy of the line's maths in bills::LineAmounts.
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bills/LineAmounts.h"
#include "core/ShopOptions.h"
#include "core/Value.h"
#include "documents/BillService.h"
#include "documents/DocKind.h"

class TDataSet;

namespace documents {

// What a goods code entered into a line gives the line.
struct TNewLine {
    bool Accepted = false;   // false: the code is refused, the cell keeps what it held
    // The line's fields in the order they are written; a field the line lacks is not written.
    std::vector<std::pair<std::string, Value>> Fields;
    // The colour column's pick list, its first entry the line's colour; none: the pick list is left as it is.
    std::optional<std::vector<std::string>> Colors;
    const Value* Find(const std::string& field) const;   // any case; nullptr when not written
};

// The member of the retail sale's last header card check: a new line takes the member's discount while the
// header holds that card. Before the first check the discount is 0; a save forgets the member (discount 1).
struct TRememberedMember {
    std::string Card;
    double Discount = 0;
};

// What pricing a line reads besides the kind: the service, the bill's header, the scanning state, the member,
// the shop's options, the user (asked about unknown goods) and the bill's cache of the till's goods calls.
struct TLineSources {
    IBillService& Service;
    TDataSet& Header;
    bool Scanning = false;
    TRememberedMember Member;
    std::function<bool(TShopOption)> IsOptionOn = [](TShopOption) { return false; };
    // A code the goods list lacks: whether the user added it (asked, then the goods editor).
    std::function<bool(const std::string& code)> AddUnknownGoods = [](const std::string&) { return false; };
    // The till's goods call of the code in the store, asked once per bill.
    std::function<const TTillGoodsLine&(const std::string& code, int storeId)> GoodsLine;
};

// The line a goods code gives by the kind's pricing. An empty code is accepted and gives nothing, except in the
// sales' kinds, which refuse it with every other code the goods list lacks.
TNewLine NewLine(const TDocKind& kind, const std::string& code, const TLineSources& sources);

// A quantity entered into a size cell of a line.
struct TCellEntry {
    std::string Code;
    int ColorId = 0, SizeId = 0;
    double Quantity = 0;      // an empty cell counts 0
    bool Scanning = false;    // a scanned piece, or a line of an import run as a scan
    bool Importing = false;   // a line of an import
};

// What the kind's check of a size cell says. Not checked: the check did not run and nothing changes. Checked: the
// cell is beyond its limit or not; a Flag kind flags or unflags the cell, a Warn kind tells the user Message when
// there is one. The quantity is kept either way.
struct TCellVerdict {
    bool Checked = false;
    bool Beyond = false;
    std::string Message;
};

// What the check of a size cell reads: the service, the bill's header (its store and customer) and the bill's
// goods call of a code in a store (its stock by colour and size).
struct TCellSources {
    IBillService& Service;
    TDataSet& Header;
    std::function<const TTillGoodsLine&(const std::string& code, int storeId)> GoodsLine;
};

// Whether a quantity is checked at all, by how the kind treats scans and imports.
bool CellCheckRuns(TStockCheck check, TCellScans scans, bool scanning, bool importing);

// The kind's check of a size cell: a line without goods code or colour is not checked.
TCellVerdict CheckCell(const TDocKind& kind, const TCellEntry& cell, const TCellSources& sources);

// The prices of the current line of a detail dataset as its maths read them: a price field the line has counts 0
// while empty, a discount empty or blank counts as none (1); a field the family does not keep stays unknown.
bills::TLinePrices LinePrices(TDataSet& line);

// The current line's maths by the family's rule: iNum the sum of its size cells, then iMoney and, where the family
// keeps them, iBMoney and iCMoney. `options` (the shop's rounding options) matter to the sale and its return only.
void LineMaths(const std::string& header, TDataSet& line, const TRowOptions& options);

// The shop's rounding options of a line's amounts (options 15, 3 and 27), for the families whose amounts follow them
// (the sale and its return); none for the others.
TRowOptions RowOptions(const std::string& header, const std::function<bool(TShopOption)>& isOptionOn);

// Why a line may not be posted: the kind's warnings of a line without goods code or colour first, then the first
// of its DetailRequired. An empty message: the line may be posted.
struct TLineRefusal {
    std::string Message;
    bool Warning = false;   // told as a warning rather than as information
};
TLineRefusal RefuseLine(const TDocKind& kind, TDataSet& line);

// Why no line may be edited yet: the message of the first of the kind's EditNeeds the header lacks; empty: none.
std::string RefuseLineEdit(const TDocKind& kind, TDataSet& header);

// What a save works out on the header and on the lines in their stored form by the kind's totals (TBillTotals),
// after the header took the lines' iNum and iMoney.
void SaveTotals(const TDocKind& kind, TDataSet& header, TDataSet& lines);

}  // namespace documents
