#pragma once
// The writes of the member windows: members, member types, the points ledger, card changes and the
// consumption passwords. Each write is one transaction with the points movement it causes, checked against the
// operator's rights; no password, digest or card password is answered. (Top-ups are stored with their receipts
// by the sales documents' module.)
#include <cstdint>

#include "server/db/Database.h"

namespace svc { class HttpService; struct Operator; }

namespace procs {

void RegisterMemberWrites(svc::HttpService& service);

// A clerk changes only the members of the clerk's own store unless the shop lets clerks edit every member
// ("allow_edit_all"): the member list shows a clerk no others, and every member write holds to it.
bool HeldToOwnStore(db::Connection& c, const svc::Operator& op);
// Refuses (403) a clerk so held a member of another store.
void CheckMemberStore(db::Connection& c, const svc::Operator& op, int64_t memberStore);

// The kinds of points rows (vippile.sourcetype) written here.
inline constexpr int kRedeemPointsSource = 4;
inline constexpr int kAdjustPointsSource = 5;

}  // namespace procs
