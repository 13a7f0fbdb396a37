#include "server/documents/BillRules.h"

#include "server/documents/StockPosting.h"

#include "server/http/Service.h"
#include "core/ShopOptions.h"

namespace documents {

namespace {

// The closed month a write goes by. On PostgreSQL the share lock on the stock books is held to the end of the
// write's transaction, so a month-end closing (which locks them exclusively) waits for the write, and a write
// that comes during a closing waits for it and then sees the new closed month.
std::string ClosedMonthForWrite(db::Connection& c) {
    if (c.backend() == db::Backend::PostgreSQL) c.Execute("LOCK TABLE Stock IN SHARE MODE");
    return BillRules::LastClosedMonth(c);
}

}  // namespace

std::string BillRules::LastClosedMonth(db::Connection& c) {
    std::string month = StockPosting::LastClosedMonth(c);
    return month.empty() ? "2000.12" : month;
}

bool BillRules::OptionOn(db::Connection& c, TShopOption option) {
    const db::ResultSet rs =
        c.Query("SELECT bValue FROM toption WHERE OptionID = @id", {{"id", static_cast<int>(option)}});
    return !rs.rows.empty() && !rs.rows[0][0].IsNull() && rs.rows[0][0].AsBoolean();
}

std::optional<TBillState> BillRules::Load(db::Connection& c, const bills::BillKind& kind, int64_t id) {
    // PostgreSQL: the row lock orders two saves or audits of one bill; SQLite's write transaction already does.
    const std::string lock = c.backend() == db::Backend::PostgreSQL ? " FOR UPDATE" : "";
    const db::ResultSet rs = c.Query("SELECT iAuditing, iFlag, dDate FROM " + kind.header + " WHERE " + kind.key +
                                         " = @id" + lock,
                                     {{"id", id}});
    if (rs.rows.empty()) return std::nullopt;
    TBillState s;
    s.HasRow = true;
    s.Auditing = static_cast<int>(rs.rows[0][0].AsInteger());
    s.Flag = static_cast<int>(rs.rows[0][1].AsInteger());
    if (!rs.rows[0][2].IsNull()) s.Date = rs.rows[0][2].AsDateTime();
    return s;
}

void BillRules::Check(db::Connection& c, const TBillState& s, BillAction action) {
    const std::string closed = ClosedMonthForWrite(c);
    const bool processedEditable =
        s.Flag != 0 && action != BillAction::Unaudit && OptionOn(c, TShopOption::ProcessedBillsEditable);
    if (std::string refusal = BillStateRefusal(s, action, closed, processedEditable); !refusal.empty())
        throw svc::Refusal(refusal);
}

void BillRules::CheckDate(db::Connection& c, TDateTime date) {
    if (std::string refusal = BillDateRefusal(date, ClosedMonthForWrite(c), Now()); !refusal.empty())
        throw svc::Refusal(refusal);
}

}  // namespace documents
