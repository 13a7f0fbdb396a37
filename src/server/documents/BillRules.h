#pragma once
// The state rules of a bill, checked by the service on every save, delete, audit and un-audit so that a
// stale window cannot overwrite or re-post a bill: editable while unaudited, in a month after the last
// closed month and (unless option 11 is on) with iFlag 0; un-auditable while audited in an open month.
#include <optional>
#include <string>

#include "core/DateTime.h"
#include "server/db/Database.h"
#include "bills/BillKind.h"
#include "bills/BillStateRules.h"
#include "core/ShopOptions.h"

namespace documents {

using BillAction = TBillAction;

class BillRules {
public:
    // The last closed month "yyyy.MM" ("2000.12" when nothing was ever closed).
    static std::string LastClosedMonth(db::Connection& c);
    static bool OptionOn(db::Connection& c, TShopOption option);
    // The stored state, locked against concurrent writers for the rest of the transaction; nullopt when the
    // bill does not exist.
    static std::optional<TBillState> Load(db::Connection& c, const bills::BillKind& kind, int64_t id);
    // Refuses (svc::Refusal, 422) what the state does not allow.
    static void Check(db::Connection& c, const TBillState& state, BillAction action);
    // Refuses a bill date in a closed month or more than three days after the server's date.
    static void CheckDate(db::Connection& c, TDateTime date);
};

}  // namespace documents
