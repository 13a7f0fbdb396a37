#pragma once
// One posted row of the receipts table (recieve) as the service reads, checks and stores it: shared by the
// till's receipts, the wholesale receipts and refunds, and the receipt stored with a stored-value top-up.
#include <string>
#include <utility>
#include <vector>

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
// The tenders (cash, bank, card, voucher) and the cash handed over to the fen, halves away from zero, so that
// the stored tenders add up to the stored total.
void RoundTendersToCents(PostedReceipt& r);
// The sum of the five tenders (cash, bank, card, voucher, points money), exact.
Currency TenderTotal(const PostedReceipt& r);
// A bank tender names a bank account of the shop's, never the cash: refused otherwise. The name is stored
// trimmed.
void CheckBankTender(db::Connection& c, PostedReceipt& r);
// Inserts (id 0) or updates the row, its number trimmed and no other receipt's; the row's id.
int64_t StoreReceipt(db::Connection& c, PostedReceipt& r);
// Refuses a receipt dated on or before the end date of the customers' last closed period, at any time of that day.
void CheckClosedPeriod(db::Connection& c, const Value& date);

// The member ledgers (vipmoney, vippile) follow the stored receipt: the rows it booked are taken out and, when
// `keep` is true and the receipt is audited, its stored value and points are booked again as it stands: spent
// by a receipt ("收款"), each against the member's balance without it; given back by a refund ("退款"). A credit
// given back is not taken away again once the member has spent it: that would leave the balance below zero,
// and is refused saying how much was spent. The members' stored-value copies (vip.imoney) follow. Called in the transaction of every save, audit, un-audit
// and delete of a receipt, so that no ledger row outlives the receipt or its audit.
void BookReceiptSpending(db::Connection& c, int64_t receiptId, const std::string& opName, bool keep);
// A member's balance in one of its ledgers (vipmoney.imoney, vippile.pile), summed exactly.
double LedgerBalance(db::Connection& c, const char* table, const char* column, int64_t vipId);
// The member's copy of the stored-value balance (vip.imoney) set to the ledger's sum, as exact money.
void RefreshStoredValueCopy(db::Connection& c, int64_t vipId);

}  // namespace procs
