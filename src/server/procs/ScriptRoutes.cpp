#include "server/procs/ScriptRoutes.h"

#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <unordered_map>

#include "core/Codec.h"
#include "core/Errors.h"
#include "core/LogFile.h"
#include "server/db/RowStream.h"
#include "server/http/HttpService.h"
#include "server/log/ServiceLog.h"
#include "server/procs/ClientSqlSlots.h"
#include "server/schema/Schema.h"
#include "server/sql/GuardPolicy.h"
#include "server/sql/SqlTranslator.h"
#include "server/wire/PacketWriter.h"
#include "server/wire/ValueText.h"
#include "core/Rights.h"

namespace procs {
namespace {

// Client SQL runs under the engine guard only while its own statement runs; storage code never does.
class GuardScope {
public:
    explicit GuardScope(db::Connection& c) : c_(c) {}
    void Enable() { c_.SetGuarded(true); on_ = true; }
    ~GuardScope() {
        if (on_) try { c_.SetGuarded(false); } catch (...) {}
    }
private:
    db::Connection& c_;
    bool on_ = false;
};

// The client sends the same few hundred texts over and over: each is lexed, guarded and translated once.
class TranslationCache {
public:
    std::optional<sqlx::TranslatedSql> Find(const std::string& key) {
        std::shared_lock lock(mutex_);
        auto it = map_.find(key);
        if (it == map_.end()) return std::nullopt;
        return it->second;
    }
    void Keep(std::string key, const sqlx::TranslatedSql& t) {
        std::unique_lock lock(mutex_);
        if (map_.size() >= 4096) map_.clear();
        map_.emplace(std::move(key), t);
    }
private:
    std::shared_mutex mutex_;
    std::unordered_map<std::string, sqlx::TranslatedSql> map_;
};

sqlx::TranslatedSql Prepare(svc::Context& ctx, const std::string& tsql, sqlx::StatementKind kind) {
    static TranslationCache cache;
    std::string key;
    key.reserve(tsql.size() + 2);
    key += static_cast<char>('0' + static_cast<int>(kind));
    key += static_cast<char>('0' + static_cast<int>(ctx.conn->backend()));
    key += tsql;
    if (auto hit = cache.Find(key)) return *hit;
    try {
        sqlx::TranslatedSql t = sqlx::PrepareClientSql(tsql, kind, ctx.conn->backend());
        cache.Keep(std::move(key), t);
        return t;
    } catch (const sqlx::SqlRefused& e) {
        // Neither the statement nor its values are logged: a text may hold what a user typed.
        svc::LogEvent("dumoserver: " + ctx.request.route + " refused client SQL (" + e.what() + "), " +
                          std::to_string(tsql.size()) + " bytes",
                      ctx.request.route + "|sql|" + e.what());
        throw;
    }
}

db::Params BindParams(const svc::Request& request, const std::vector<std::string>& names) {
    db::Params params;
    params.reserve(names.size());
    for (const std::string& name : names) {
        const svc::RequestParam* p = request.find(name);
        if (!p || !p->value) {
            params.emplace_back(name, Value());
        } else if (wire::LooksLikeDate(*p->value)) {
            try {
                params.emplace_back(name, Value::FromDateTime(ParseAnyDateTime(*p->value)));
            } catch (const EConvertError&) {
                throw svc::Refusal("参数值不正确：" + name, 400);
            }
        } else {
            params.emplace_back(name, Value(*p->value));
        }
    }
    return params;
}

// Logs a refusal of the engine guard, and turns a statement the engine could not run into the client's error.
void ClientSqlFailed(const svc::Context& ctx, const db::DbError& e, const std::string& tsql) {
    // Neither the statement nor its values are logged: a text may hold what a user typed.
    if (e.kind() == db::DbError::Kind::Denied)
        svc::LogEvent("dumoserver: " + ctx.request.route + " storage guard refused client SQL, " +
                          std::to_string(tsql.size()) + " bytes",
                      ctx.request.route + "|guard");
    // A text the engine cannot run is the client's mistake, told to it as the engine words it; the engine may
    // quote a value of the text, so the log keeps only that it happened.
    if (e.kind() == db::DbError::Kind::Statement) {
        std::string said = e.what();
        if (const size_t end = said.find('\n'); end != std::string::npos) said.resize(end);
        throw svc::Refusal("查询语句错误：" + said, 400,
                           "client SQL the database refused, " + std::to_string(tsql.size()) + " bytes");
    }
}

template <typename Run>
auto RunGuarded(svc::Context& ctx, const std::string& tsql, sqlx::StatementKind kind, Run run) {
    const sqlx::TranslatedSql t = Prepare(ctx, tsql, kind);
    const db::Params params = BindParams(ctx.request, t.paramNames);
    if (kind == sqlx::StatementKind::Select) {
        // One statement on a connection that is read-only and guarded from the start.
        try {
            return run(*ctx.database.AcquireClient(), t.sql, params);
        } catch (const db::DbError& e) {
            ClientSqlFailed(ctx, e, tsql);
            throw;
        }
    }
    db::Connection& c = *ctx.conn;
    GuardScope guard(c);
    db::Transaction tx(c, kind == sqlx::StatementKind::Select ? db::Access::ReadOnly : db::Access::ReadWrite);
    guard.Enable();
    try {
        auto result = run(c, t.sql, params);
        tx.Commit();
        return result;
    } catch (const db::DbError& e) {
        ClientSqlFailed(ctx, e, tsql);
        throw;
    }
}

void CheckRights(const svc::Context& ctx, const std::vector<int>& anyOf) {
    if (anyOf.empty()) return;
    for (int r : anyOf)
        if (ctx.op && ctx.op->HasRight(r)) return;
    throw svc::Refusal(svc::kNoRightText, 403);
}

svc::Reply RunProc(svc::Context& ctx, const svc::ProcRegistry& procs, const std::string& name, bool selectRoute) {
    const svc::ProcDef* def = procs.Find(name);
    if (!def) throw svc::Refusal("服务器没有此过程或脚本：" + name, 422);
    CheckRights(ctx, def->anyOfRights);
    const svc::ProcArgs args = ProcArguments(*def, ctx.request);
    const bool writes = def->Writes(args);
    if (selectRoute && writes) throw svc::Refusal("拒绝执行：" + name + " 会修改数据，不能用于查询", 422);
    if (def->ownTransactions) return def->run(ctx, args);
    db::Transaction tx(*ctx.conn, writes ? db::Access::ReadWrite : db::Access::ReadOnly);
    svc::Reply reply = def->run(ctx, args);
    tx.Commit();
    return reply;
}

std::string CmdName(const svc::Request& r) {
    std::string n = r.value("cmdname");
    while (!n.empty() && n.back() == ' ') n.pop_back();
    return n;
}

svc::Reply TableReply(const db::ResultSet& rs) {
    svc::Reply r;
    r.Table("ds0", TDataPacket(wire::WritePacket(rs)));
    return r;
}

// A client's rows as they come, their secret columns left out (null on every engine).
class MaskedRows : public db::RowStream {
public:
    explicit MaskedRows(db::RowStream& out) : out_(out) {}
    void Begin(const std::vector<db::Column>& columns) override { out_.Begin(Masked(columns)); }
    void Row(std::vector<Value>& row) override {
        for (size_t i : secret_) row[i] = Value();
        out_.Row(row);
    }
    void End(const std::vector<db::Column>& columns) override { out_.End(Masked(columns)); }

private:
    const std::vector<db::Column>& Masked(const std::vector<db::Column>& columns) {
        columns_ = columns;
        secret_ = sqlguard::MaskSecretColumns(columns_);
        return columns_;
    }
    db::RowStream& out_;
    std::vector<db::Column> columns_;
    std::vector<size_t> secret_;
};

svc::Reply SelectFromSql(svc::Context& ctx, const svc::ProcRegistry& procs, ClientSqlSlots& slots) {
    const std::string cmd = CmdName(ctx.request);
    if (!cmd.empty()) return RunProc(ctx, procs, cmd, true);
    const std::string sql = ctx.request.value("cmdtext");
    const ClientSqlSlots::Slot slot = slots.Enter({ctx.op ? ctx.op->id : 0, ctx.session}, sql);
    return RunClientQuery(ctx, sql);
}

svc::Reply SelectFromSP(svc::Context& ctx, const svc::ProcRegistry& procs) {
    const std::string cmd = CmdName(ctx.request);
    if (cmd.empty()) throw svc::Refusal("缺少参数 cmdname", 400);
    return RunProc(ctx, procs, cmd, true);
}

// The clients write through their scripts and routes only: none of their own SQL texts is a write sent here, so
// a write statement from a client would be one no window sends, and no right or bill rule could be checked on it.
svc::Reply ExecuteSql(svc::Context& ctx, const svc::ProcRegistry& procs) {
    const std::string cmd = CmdName(ctx.request);
    if (!cmd.empty()) return RunProc(ctx, procs, cmd, false);
    if (ctx.request.value("cmdtext").empty()) throw svc::Refusal("缺少参数 cmdname", 400);
    throw svc::Refusal("拒绝执行：不能直接用 SQL 语句修改数据，请使用相应的功能", 422);
}

svc::Reply ExecuteSP(svc::Context& ctx, const svc::ProcRegistry& procs) {
    const std::string cmd = CmdName(ctx.request);
    if (cmd.empty()) throw svc::Refusal("缺少参数 cmdname", 400);
    return RunProc(ctx, procs, cmd, false);
}

// Scripts and procedures are compiled into the service: there is nothing stale to reload.
svc::Reply ReloadServerScript(svc::Context&) {
    svc::Reply r;
    r.Value("ReturnValue", "ok");
    return r;
}

svc::Reply TableStruct(svc::Context& ctx) {
    const std::string asked = ctx.request.value("TableName");
    const std::string table = schema::ClientTableName(asked);
    if (table.empty() || sqlguard::IsProtectedTable(table)) throw svc::Refusal("没有此数据表：" + asked, 422);
    db::Transaction tx(*ctx.conn, db::Access::ReadOnly);
    db::ResultSet rs = ctx.conn->Query("select * from " + table + " where 1 = 0");
    tx.Commit();
    rs.rows.clear();
    return TableReply(rs);
}

}  // namespace

svc::ProcArgs ProcArguments(const svc::ProcDef& def, const svc::Request& request) {
    std::vector<Value> args;
    args.reserve(def.params.size());
    for (const svc::ProcParam& p : def.params) {
        const svc::RequestParam* rp = request.find(p.name);
        if (!rp) {
            args.emplace_back();
            continue;
        }
        if (rp->value && !IsValidUtf8(*rp->value)) throw svc::Refusal("参数值含有无效的字符（不是 UTF-8 编码）：" + p.name, 400);
        try {
            args.push_back(wire::ParamValue(p.type, rp->value));
        } catch (const EConvertError&) {
            throw svc::Refusal("参数值不正确：" + p.name, 400);
        }
        if (!p.column.empty()) schema::CheckPostedValue(p.StoredIn().first, p.StoredIn().second, args.back());
    }
    return svc::ProcArgs(def.params, std::move(args));
}

svc::Reply RunClientQuery(svc::Context& ctx, const std::string& tsql) {
    // The secret settings are the settings window's (right 11); secret columns are nobody's.
    const bool settingsRight = ctx.op && ctx.op->HasRight(rights::SystemOptions);
    // The rows go into the packet as the storage gives them, never all held as values; a long answer's rows
    // wait for the client in a temporary file, so that slow readers of long answers hold little memory.
    return RunGuarded(ctx, settingsRight ? tsql : sqlguard::MaskSecretSettings(tsql), sqlx::StatementKind::Select,
                      [](db::Connection& c, const std::string& sql, const db::Params& p) {
                          wire::PacketStream packet;
                          MaskedRows masked(packet);
                          db::QueryRows(c, sql, p, masked);
                          svc::Reply r;
                          packet.ToReply(r, "ds0");
                          return r;
                      });
}

void RegisterScriptRoutes(svc::HttpService& service) {
    svc::Registry& routes = service.routes();
    const svc::ProcRegistry& procs = service.procs();
    const auto withProcs = [&procs](svc::Reply (*f)(svc::Context&, const svc::ProcRegistry&)) {
        return [&procs, f](svc::Context& ctx) { return f(ctx, procs); };
    };
    auto slots = std::make_shared<ClientSqlSlots>(ClientSqlLimits::ForWorkers(service.settings().Workers()));
    routes.Add("DALURL_ServerScript_SelectFromSql",
               [&procs, slots](svc::Context& ctx) { return SelectFromSql(ctx, procs, *slots); });
    routes.Add("DALURL_ServerScript_SelectFromSP", withProcs(SelectFromSP));
    routes.Add("DALURL_ServerScript_ExecuteSql", withProcs(ExecuteSql));
    routes.Add("DALURL_ServerScript_ExecuteSP", withProcs(ExecuteSP));
    routes.Add("DALURL_Admin_ReloadServerScript", ReloadServerScript, {rights::RefreshCache});
    routes.Add("DALURL_DBService_GetTableStruct", TableStruct);
}

}  // namespace procs
