#pragma once
// The wholesale customers' account: one reckoning of what a customer owes, used by the sale and the return
// at every save, by the balance query, the receivables summary and the customer statement; the customer
// receipts' routes and their audit; the customers' account periods (opening balances), whose latest end date
// locks the receipts dated on or before it.
#include <string>

#include "core/Currency.h"
#include "core/Value.h"
#include "server/db/Database.h"

namespace svc { class HttpService; }

namespace procs {

// Every audited money movement of the customers, one row each, signed as what the customer owes: sales add
// (after the whole-bill discount, with freight), returns take away, receipts take away and refunds add back;
// a receipt taken for a sale or a return counts once that document is audited.
// Columns: cid, BillId, ord, bt, ddate, ccode, CSummary, ISellMoney, ISellBackMoney, IMoney, ICashMoney,
// IBankMoney, CBankName, ITicketMoney, ICardMoney, IPileMoney, cUserName, iNum; the owed amount of a row is
// ISellMoney - ISellBackMoney - IMoney. headerCondition is appended to each part's where clause, written on
// the alias "h." ("and h.CustomerID = @c").
std::string CustomerMovements(const std::string& headerCondition);

// What the customer owes (negative: what it has paid in advance) before the moment `before` (null: with
// every stored document): the balance of its latest closed account period ending before it, then its
// movements dated after the day that period closed through (a period closes the whole of its end date). The
// receivables report's figure.
Currency CustomerOwes(db::Connection& c, int64_t customerId, const Value& before = Value());
// The same reckoning as a bill carries it (IQK) and the sale windows ask for it: negative when the customer owes.
inline Currency CustomerBalance(db::Connection& c, int64_t customerId) { return -CustomerOwes(c, customerId); }

// What one sale or return moves on its customer's account, each amount as CustomerMovements counts it once
// the bill is audited, whatever its state now: its goods with freight (a return's below nothing) and the
// amounts of its audited receipts as stored.
struct BillOnAccount {
    Currency goods, received;
};
BillOnAccount BillMovement(db::Connection& c, bool sale, int64_t id);

void RegisterCustomers(svc::HttpService& service);

}  // namespace procs
