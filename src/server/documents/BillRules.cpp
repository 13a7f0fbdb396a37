#include "server/documents/BillRules.h"

#include "server/http/Service.h"

namespace documents {

namespace {

std::string MonthOf(TDateTime d) { return FormatDateTime(kMonthFormat, d); }

// The closed month a write goes by. On PostgreSQL the share lock on the stock books is held to the end of the
// write's transaction, so a month-end closing (which locks them exclusively) waits for the write, and a write
// that comes during a closing waits for it and then sees the new closed month.
std::string ClosedMonthForWrite(db::Connection& c) {
    if (c.backend() == db::Backend::PostgreSQL) c.Execute("LOCK TABLE Stock IN SHARE MODE");
    return BillRules::LastClosedMonth(c);
}

const char* ActionText(BillAction a) {
    switch (a) {
    case BillAction::Save: return "修改";
    case BillAction::Delete: return "删除";
    case BillAction::Audit: return "审核";
    case BillAction::Unaudit: return "弃审";
    }
    return "";
}

}  // namespace

std::string BillRules::LastClosedMonth(db::Connection& c) {
    const db::ResultSet rs = c.Query("SELECT MAX(cMonth) FROM Stock");
    if (rs.rows.empty() || rs.rows[0][0].IsNull() || rs.rows[0][0].AsString().empty()) return "2000.12";
    return rs.rows[0][0].AsString();
}

bool BillRules::OptionOn(db::Connection& c, int optionId) {
    const db::ResultSet rs = c.Query("SELECT bValue FROM toption WHERE OptionID = @id", {{"id", optionId}});
    return !rs.rows.empty() && !rs.rows[0][0].IsNull() && rs.rows[0][0].AsBoolean();
}

std::optional<BillState> BillRules::Load(db::Connection& c, const BillKind& kind, int64_t id) {
    // PostgreSQL: the row lock orders two saves or audits of one bill; SQLite's write transaction already does.
    const std::string lock = c.backend() == db::Backend::PostgreSQL ? " FOR UPDATE" : "";
    const db::ResultSet rs = c.Query("SELECT iAuditing, iFlag, dDate FROM " + kind.header + " WHERE " + kind.key +
                                         " = @id" + lock,
                                     {{"id", id}});
    if (rs.rows.empty()) return std::nullopt;
    BillState s;
    s.id = id;
    s.auditing = static_cast<int>(rs.rows[0][0].AsInteger());
    s.flag = static_cast<int>(rs.rows[0][1].AsInteger());
    if (!rs.rows[0][2].IsNull()) s.date = rs.rows[0][2].AsDateTime();
    return s;
}

void BillRules::Check(db::Connection& c, const BillState& s, BillAction action) {
    const std::string closed = ClosedMonthForWrite(c);
    if (s.date && MonthOf(*s.date) <= closed)
        throw svc::Refusal(closed + "月已结账，不能" + ActionText(action) + "结账月份及以前的单据！");
    if (action == BillAction::Unaudit) {
        if (s.auditing == 0) throw svc::Refusal("单据尚未审核，不能弃审！");
        return;
    }
    if (s.auditing != 0)
        throw svc::Refusal(action == BillAction::Audit ? "单据已经审核，不能重复审核！"
                                                       : std::string("单据已审核，不能") + ActionText(action) + "！");
    if (s.flag != 0 && !OptionOn(c, 11))
        throw svc::Refusal(std::string("单据已处理，不能") + ActionText(action) + "！");
}

void BillRules::CheckDate(db::Connection& c, TDateTime date) {
    const std::string closed = ClosedMonthForWrite(c);
    if (MonthOf(date) <= closed)
        throw svc::Refusal(closed + "月已结账，不能再输入结帐日期以前的单据！\r\n如果您未结账，请检查系统日期是否设置错误！");
    if (date > Now() + 3)
        throw svc::Refusal("单据日期错误：[" + DateTimeToStr(date) + "]，系统不允许超前输入单据。");
}

}  // namespace documents
