#include "server/documents/BillPoints.h"

#include "core/DateTime.h"

namespace documents {

void BillPoints::Recalc(db::Connection& c, const bills::BillKind& kind, int64_t id, const std::string& operatorName) {
    if (kind.pointsKind.empty()) return;
    const bool sale = kind.pointsKind == "S";
    const int source = sale ? kSaleSource : kReturnSource;
    c.Execute("DELETE FROM vippile WHERE sourcetype = @src AND sourceid = @id", {{"src", source}, {"id", id}});
    const TDateTime now = Now();
    // PostgreSQL types parameters in a select list as text; the columns want their own types.
    const bool pg = c.backend() == db::Backend::PostgreSQL;
    auto typed = [pg](const char* p, const char* type) {
        return pg ? std::string("CAST(") + p + " AS " + type + ")" : std::string(p);
    };
    c.Execute("INSERT INTO vippile (vipmainid, cardid, sourcetype, sourceid, imoney, pile, summary, opdate, optime, "
              "opname) SELECT v.vipid, v.vipcardid, " + typed("@src", "integer") + ", h." + kind.key +
                  ", SUM(d.iMoney), " + (sale ? "" : "-") + "SUM(d.iMoney), " + typed("@summary", "text") + ", " +
                  typed("@day", "timestamp") + ", " + typed("@now", "timestamp") + ", " + typed("@op", "text") + " FROM " + kind.header + " h JOIN " +
                  kind.lines() + " d ON d." + kind.key + " = h." + kind.key +
                  " JOIN vip v ON v.vipcardid = d.VipCardId WHERE h." + kind.key +
                  " = @id AND h.iAuditing = 1 AND COALESCE(d.IsNotPile, 0) = 0 AND d.iMoney IS NOT NULL "
                  "GROUP BY v.vipid, v.vipcardid, h." + kind.key,
              {{"src", source}, {"id", id}, {"summary", sale ? "销售积分" : "退货扣减积分"},
               {"day", Value::FromDateTime(DateOf(now))}, {"now", Value::FromDateTime(now)}, {"op", operatorName}});
}

}  // namespace documents
