/*
 * Reads report arguments by name and turns a period into a half-open range ending at the midnight
 * after its last day. It adds bound conditions to a Filter for dates, categories and areas. It
 * also limits clerks to their own store, replaces marks in statement templates, and wraps result
 * sets as the reply's ds0 and ds1 tables.
 */
#include "server/procs/ReportCriteria.h"

#include <cmath>

#include "server/db/RowStream.h"
#include "server/wire/PacketWriter.h"

namespace procs::report {

// Null or undeclared arguments read as 0.
int64_t Args::Int(const std::string& name) const {
    const Value v = Get(name);
    return v.IsNull() ? 0 : v.AsInteger();
}

// Only spaces and tabs are trimmed; a value of nothing else gives an empty string.
std::string Args::Text(const std::string& name) const {
    const Value v = Get(name);
    if (v.IsNull()) return {};
    std::string s = v.AsString();
    const size_t b = s.find_first_not_of(" \t"), e = s.find_last_not_of(" \t");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

bool Args::Flag(const std::string& name) const {
    const Value v = Get(name);
    return !v.IsNull() && v.AsBoolean();
}

Period ReadPeriod(const Value& begin, const Value& end) {
    Period p;
    // The begin keeps its time of day.
    if (!begin.IsNull()) p.begin = Value::FromDateTime(begin.AsDateTime());
    if (!end.IsNull()) {
        // Any end is moved to the midnight after its day: an end of day D at 10:30 becomes D+1 at
        // 00:00, compared with <.
        const TDateTime e = end.AsDateTime();
        // "yyyy-MM-dd" or a date value means the whole day; "yyyy-MM-dd 23:59:59" runs to the next midnight.
        p.end = Value::FromDateTime(DateOf(e) + 1);
    }
    return p;
}

void Filter::Dates(const std::string& column, const Period& p) {
    // The parameter names are fixed, so one Filter takes one period.
    if (!p.begin.IsNull()) Bind(column + " >= @dbegin", "dbegin", p.begin);
    if (!p.end.IsNull()) Bind(column + " < @dend", "dend", p.end);
}

namespace {
// Empty text means no filter (0); any trailing character, as in "12x", is refused with 400.
int64_t IdOf(const std::string& text) {
    if (text.empty()) return 0;
    char* end = nullptr;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    if (!end || *end != '\0') throw svc::Refusal("参数值不正确：" + text, 400);
    return v;
}
}  // namespace

// An id of 0 adds nothing; otherwise the subquery takes every category whose code begins with the
// chosen one's code.
void Filter::CategoryId(const std::string& column, const std::string& idText) {
    const int64_t id = IdOf(idText);
    if (id == 0) return;
    Bind(column + " in (select k.InventoryCId from InventoryC k, InventoryC t0 where t0.InventoryCId = @cat and "
                  "k.CInvCCode like t0.CInvCCode || '%')",
         "cat", Value(id));
}

void Filter::CategoryCode(const std::string& column, const std::string& code) {
    // Empty or "0" means all categories; the code is bound with a trailing % so its sub-categories
    // match.
    if (code.empty() || code == "0") return;
    Bind(column + " in (select k.InventoryCId from InventoryC k where k.CInvCCode like @catcode)", "catcode",
         Value(code + "%"));
}

void Filter::AreaId(const std::string& column, const std::string& idText) {
    const int64_t id = IdOf(idText);
    if (id == 0) return;
    Bind(column + " in (select k.AreaId from Area k, Area t0 where t0.AreaId = @area and "
                  "k.cArCode like t0.cArCode || '%')",
         "area", Value(id));
}

bool IsClerk(const svc::Context& ctx) { return ctx.op && ctx.op->userType == "营业员"; }

int64_t StoreFor(const svc::Context& ctx, int64_t asked) {
    // A non-clerk gets the asked store unchanged, 0 included.
    if (!IsClerk(ctx)) return asked;
    // A clerk without a store sees nothing rather than every store.
    return ctx.op->storeId != 0 ? ctx.op->storeId : -1;
}

std::string Filled(std::string sql, std::initializer_list<std::pair<const char*, std::string>> parts) {
    // Each search resumes after the inserted text, so a replacement holding its own mark is not
    // replaced again; marks are replaced in the order given.
    for (const auto& [mark, text] : parts)
        for (size_t at = sql.find(mark); at != std::string::npos; at = sql.find(mark, at + text.size()))
            sql.replace(at, std::char_traits<char>::length(mark), text);
    return sql;
}

svc::Reply OneTable(const db::ResultSet& rs) {
    svc::Reply r;
    r.Table("ds0", TDataPacket(wire::WritePacket(rs)));
    return r;
}

svc::Reply StreamedTable(db::Connection& c, const std::string& sql, const db::Params& params) {
    wire::PacketStream packet;
    db::QueryRowsAhead(c, sql, params, packet);
    svc::Reply r;
    packet.ToReply(r, "ds0");
    return r;
}

// The lines go out as ds0 and the sizes as ds1.
svc::Reply TwoTables(const db::ResultSet& lines, const db::ResultSet& sizes) {
    svc::Reply r;
    r.Table("ds0", TDataPacket(wire::WritePacket(lines)));
    r.Table("ds1", TDataPacket(wire::WritePacket(sizes)));
    return r;
}

}  // namespace procs::report
