#pragma once
// What the report procedures share: their arguments read by name with the type their parameter list gives,
// the period (an end without a time of day is the whole day), and the conditions every report builds from
// its criteria, always bound, never spliced.
#include <string>
#include <vector>

#include "core/DateTime.h"
#include "server/http/Service.h"

namespace procs::report {

// The arguments of one call; a criterion the procedure does not take reads as "all" (null).
class Args {
public:
    explicit Args(const svc::ProcArgs& args) : args_(args) {}
    Value Get(const std::string& name) const { return args_.Declares(name) ? args_.Get(name) : Value(); }
    int64_t Int(const std::string& name) const;
    std::string Text(const std::string& name) const;   // trimmed
    bool Flag(const std::string& name) const;
private:
    const svc::ProcArgs& args_;
};

// A period [Begin, End): an end at midnight (a bare date) takes in its whole day.
struct Period {
    Value begin, end;   // null: open
};
Period ReadPeriod(const Value& begin, const Value& end);

// Conditions and their bound values, joined with "and".
struct Filter {
    std::string where;
    db::Params params;
    void Add(const std::string& condition) { where += (where.empty() ? " where " : " and ") + condition; }
    void Bind(const std::string& condition, const std::string& name, Value v) {
        Add(condition);
        params.emplace_back(name, std::move(v));
    }
    void Dates(const std::string& column, const Period& p);
    void Id(const std::string& column, const std::string& name, int64_t id) {
        if (id != 0) Bind(column + " = @" + name, name, Value(id));
    }
    void Text(const std::string& column, const std::string& name, const std::string& text) {
        if (!text.empty()) Bind(column + " = @" + name, name, Value(text));
    }
    // Goods whose category is the chosen one or below it (the category codes nest by prefix).
    void CategoryId(const std::string& goodsCategoryColumn, const std::string& idText);
    void CategoryCode(const std::string& goodsCategoryColumn, const std::string& code);
    // Customers of the area or of an area below it.
    void AreaId(const std::string& customerAreaColumn, const std::string& idText);
};

// The store a report may cover for this operator: a clerk's own store whatever was asked, else the asked one.
int64_t StoreFor(const svc::Context& ctx, int64_t asked);
bool IsClerk(const svc::Context& ctx);

// Quoted column alias, so that both storages answer the name in the case it is written.
inline std::string As(const std::string& name) { return " as \"" + name + "\""; }

// The statement with each mark ("%WHERE%") replaced by its text, every time it occurs.
std::string Filled(std::string sql, std::initializer_list<std::pair<const char*, std::string>> parts);

svc::Reply OneTable(const db::ResultSet& rs);
// A long list as one table: its packet written as the storage reads the rows on a thread of its own.
svc::Reply StreamedTable(db::Connection& c, const std::string& sql, const db::Params& params);
svc::Reply TwoTables(const db::ResultSet& lines, const db::ResultSet& sizes);

}  // namespace procs::report
