#pragma once
// The writes of the member windows: members, member types, the points ledger, card changes and the
// consumption passwords. Each write is one transaction with the points movement it causes, checked against the
// operator's rights; no password, digest or card password is answered. (Top-ups are stored with their receipts
// by the sales documents' module.)
namespace svc { class HttpService; }

namespace procs {

void RegisterMemberWrites(svc::HttpService& service);

// The kinds of points rows (vippile.sourcetype) written here.
inline constexpr int kRedeemPointsSource = 4;
inline constexpr int kAdjustPointsSource = 5;

}  // namespace procs
