#pragma once
// One posted row of the receipts table (recieve) as the service reads, checks and stores it: shared by the
// till's receipts, the wholesale receipts and refunds, and the receipt stored with a stored-value top-up.
#include <string>
#include <utility>
#include <vector>

#include "bills/Receipts.h"
#include "core/Currency.h"
#include "core/DataPacket.h"
#include "core/Value.h"
#include "server/db/Database.h"

namespace procs {

// The posted row as column -> value, only the columns of recieve; the key apart.
struct PostedReceipt {
    int64_t id = 0;
    std::vector<std::pair<std::string, Value>> values;
    Value Get(const char* name) const;
    void Set(const char* name, Value v);
    double Num(const char* name) const;
};

// The first row of the packet (read through Request::packet, which checks what the columns take); refuses an
// empty packet.
PostedReceipt ReadReceipt(const TDataPacket& packet);
// An amount to the fen, halves away from zero (null: 0).
Currency CentsHalfUp(const Value& v);
// The row's tenders, points, cash handed over and way, as the receipt rules read them (an empty one: none).
bills::TReceiptAmounts AmountsOf(const PostedReceipt& r);
// The rules' verdict on the row: refused in their words (403 for want of the right, 400 for a malformed row), or
// its amounts written back as they are stored: each tender and the cash handed over as settled (a tender moved
// to another is emptied; one neither posted nor settled stays empty), the total their sum, the way as settled
// (trimmed when the bank takes an amount).
void Settle(PostedReceipt& r, const bills::TReceiptVerdict& verdict);
// Throws the refusal of the receipt rules, if any.
void Refuse(const bills::TReceiptRefusal& refusal);
// A bank amount names a bank account of the shop's: refused otherwise.
void CheckBankOfShop(db::Connection& c, const PostedReceipt& r);
// Inserts (id 0) or updates the row, its number trimmed and no other receipt's; the row's id.
int64_t StoreReceipt(db::Connection& c, PostedReceipt& r);
// Refuses a receipt dated on or before the end date of the customers' last closed period, at any time of that day.
void CheckClosedPeriod(db::Connection& c, const Value& date);

// The member ledgers (vipmoney, vippile) follow the stored receipt: the rows it booked are taken out and, when
// `keep` is true and the receipt is audited, its stored value and points are booked again as it stands, as its
// kind books them (bills::BookingSign): spent, each against the member's balance without it, or given back. A
// credit given back is not taken away again once the member has spent it: that would leave the balance below
// zero, and is refused saying how much was spent. The members' stored-value copies (vip.imoney) follow. Called
// in the transaction of every save, audit, un-audit and delete of a receipt, so that no ledger row outlives the
// receipt or its audit.
void BookReceiptSpending(db::Connection& c, int64_t receiptId, const std::string& opName, bool keep);
// A member's balance in one of its ledgers (vipmoney.imoney, vippile.pile), summed exactly.
double LedgerBalance(db::Connection& c, const char* table, const char* column, int64_t vipId);
// The member's copy of the stored-value balance (vip.imoney) set to the ledger's sum, as exact money.
void RefreshStoredValueCopy(db::Connection& c, int64_t vipId);

}  // namespace procs
