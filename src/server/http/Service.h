#pragma once
// Route handlers of the data web service. Handlers get the decoded request rows and the caller's operator
// (from the bearer token, never from a name the client sends) and answer reply rows.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/DataPacket.h"
#include "core/DateTime.h"
#include "server/db/Database.h"
#include "server/http/HttpFront.h"

namespace svc {

// One request row (TParamDataSet layout).
struct RequestParam {
    std::string name, datatype, direction;
    int size = 0;
    std::optional<std::string> value;      // absent value attribute = SQL NULL
    std::optional<std::string> textvalue;  // base64 packet of "ds0", "ds1" ... (already decoded: see packet())
};

struct Request {
    std::string route;                 // route name, e.g. "DALURL_Color_GetAll"
    std::vector<RequestParam> params;  // in arrival order
    std::string peer;                  // the client's address; empty when unknown
    // Lookups without regard to case. value(): empty text when missing or null.
    const RequestParam* find(const std::string& name) const;
    std::string value(const std::string& name, const std::string& def = {}) const;
    // Every value sent under the name, in the order sent (a filter may come twice).
    std::vector<std::string> values(const std::string& name) const;
    bool has(const std::string& name) const;
    // The posted data set "dsN" (a null packet when it was not sent), its rows as edited checked against the
    // columns of the table the route stores them in (schema::CheckPostedRows): a field that its column would
    // not take as sent refuses the call before the route reads a row. The one way a route reads a data set.
    TDataPacket packet(const std::string& name, const std::string& table) const;
    // A parameter the route stores into the table's column, checked as a posted value of that column.
    std::string valueFor(const std::string& name, const std::string& table, const std::string& column) const;
};

struct Operator {
    int id = 0;
    std::string name;        // "管理员" holds every right
    std::string rights;      // 180 chars '0'/'1'
    std::string userType;    // "营业员" = clerk
    int storeId = 0;
    bool HasRight(int n) const;
};

// A table written into the reply's text as its base64 when the reply is written or sent, from wherever its
// writer keeps it (a list of half a million rows is never one packet text first).
struct TableWriter {
    size_t base64Size = 0;
    size_t inMemory = 0;   // of the base64, what comes from memory (the rest from a temporary file)
    // Appends the next piece of the base64 to out; false once all of it has been given.
    std::function<bool(std::string& out)> next;
};

// One reply row: name, value, and optionally a table (sent as base64 packet in textvalue).
struct ReplyRow {
    std::string name;
    std::optional<std::string> value;
    TDataPacket table;
    std::string encoded;   // a table already in base64, written as its rows came (long lists)
    TableWriter writer;    // a table written when the reply is
};

struct Reply {
    std::vector<ReplyRow> rows;
    Reply& Value(std::string name, std::string value) { rows.push_back({std::move(name), std::move(value), {}, {}, {}}); return *this; }
    Reply& Table(std::string name, TDataPacket p) { rows.push_back({std::move(name), std::nullopt, std::move(p), {}, {}}); return *this; }
    Reply& EncodedTable(std::string name, std::string base64) {
        rows.push_back({std::move(name), std::nullopt, {}, std::move(base64), {}});
        return *this;
    }
    Reply& WrittenTable(std::string name, TableWriter writer) {
        rows.push_back({std::move(name), std::nullopt, {}, {}, std::move(writer)});
        return *this;
    }
};

// A refusal or failure the client must show: answered with an HTTP error status and a plain-text body
// (header "X-Dumo-Refusal: 1"), never a data packet, so the client raises with the text.
class Refusal : public std::runtime_error {
public:
    // 401 token, 403 right, 422 business refusal, 400 bad request, 500 internal
    explicit Refusal(const std::string& message, int status = 422) : std::runtime_error(message), status_(status) {}
    // A message that may quote what a user typed is logged as this text instead.
    Refusal(const std::string& message, int status, std::string logged)
        : std::runtime_error(message), status_(status), logged_(std::move(logged)) {}
    int status() const { return status_; }
    const std::string& Logged() const { return logged_; }
    // Seconds after which the call may be sent again; 0 unless a busy refusal says so.
    int RetryAfter() const { return retryAfter_; }
protected:
    int retryAfter_ = 0;
private:
    int status_;
    std::string logged_;
};

// A call turned away for the service was busy, before it ran anything: answered 503 with a Retry-After of
// kBusyRetryAfterSeconds (HttpFront.h), so that a client may send a read again a moment later.
class BusyRefusal : public Refusal {
public:
    explicit BusyRefusal(const std::string& message) : Refusal(message, 503) { retryAfter_ = kBusyRetryAfterSeconds; }
};

// The fixed refusal texts.
inline constexpr const char* kNoRightText = "对不起，您没有操作此功能的权限，请与系统管理员联系！";
inline constexpr const char* kTokenExpiredText = "登录已过期，请重新登录！";

// A call's connection, taken from the pool when the call first uses it: a call answered from what the service
// holds (its token known, its answer kept) takes none. One that gave its connection back takes another on its
// next use.
class CallConnection {
public:
    explicit CallConnection(db::Database& database) : database_(&database) {}
    // A connection taken already (the call takes no other).
    CallConnection(std::shared_ptr<db::Connection> conn) : conn_(std::move(conn)), taken_(conn_ ? 1 : 0) {
        if (conn_) writtenWhenTaken_ = conn_->MayHaveWritten();
    }
    db::Connection& operator*() { return Get(); }
    db::Connection* operator->() { return &Get(); }
    // Hands the call's connection over (taken first when none is held): the call holds none after it.
    std::shared_ptr<db::Connection> Release() {
        Get();
        return std::move(conn_);
    }
    // A call that failed on a broken connection may run again on another when it took one connection only,
    // holds it still, and sent nothing on it that may have written.
    bool MayRunAgain() const {
        return taken_ == 1 && conn_ && conn_->MayHaveWritten() == writtenWhenTaken_;
    }
    // A step of the call that failed on a broken connection may run once more on another when it sent nothing
    // on the one it holds that may have written: that one is let go (true), and the next use takes a fresh one.
    // False, holding it still, otherwise.
    bool LetGoUnwritten() {
        if (!conn_ || conn_->MayHaveWritten() != writtenWhenTaken_) return false;
        conn_.reset();
        return true;
    }

private:
    db::Connection& Get() {
        if (!conn_) {
            if (!database_) throw std::logic_error("the call's connection was given back");
            conn_ = database_->Acquire();
            ++taken_;
            writtenWhenTaken_ = conn_->MayHaveWritten();
        }
        return *conn_;
    }

    db::Database* database_ = nullptr;
    std::shared_ptr<db::Connection> conn_;
    int taken_ = 0;
    uint64_t writtenWhenTaken_ = 0;
};

struct Context {
    db::Database& database;
    CallConnection conn;                     // taken from the pool on first use
    const Operator* op = nullptr;            // null on routes without a token
    const Request& request;
    uint64_t session = 0;                    // the login the call came through (its token, hashed); 0 without one
};

// Refuses (403) a caller that holds none of the rights; an empty list needs only the token.
inline void RequireAnyRight(const Context& ctx, const std::vector<int>& anyOf) {
    if (anyOf.empty()) return;
    if (!ctx.op) throw Refusal(kTokenExpiredText, 401);
    for (int r : anyOf)
        if (ctx.op->HasRight(r)) return;
    throw Refusal(kNoRightText, 403);
}

using Handler = std::function<Reply(Context&)>;

struct RouteDef {
    std::string name;        // "DALURL_Color_GetAll"
    std::string path;        // "/api/color/getall"; empty: the route list's path for the name
    Handler handler;
    bool needsToken = true;
    std::vector<int> anyOfRights;   // write routes: the operator needs one of these (empty: none)
    // The call may wait for a password-check slot: it is queued for the threads kept for such calls and
    // never holds a thread serving the others while it waits.
    bool waits = false;
};

// Route registry: every folder of the service registers its routes here at start-up.
// Posted rows as edited (rows the client deleted are not in the view); a null packet has none.
template <class F>
void ForEachRow(const TDataPacket& packet, F&& f) {
    if (packet.IsNull()) return;
    TDataSet ds;
    ds.SetData(packet);
    if (!ds.Active()) return;
    for (ds.First(); !ds.Eof(); ds.Next()) f(ds);
}

class Registry {
public:
    void Add(RouteDef def);
    // A route at its usual path that needs a token.
    void Add(const std::string& name, Handler handler, std::vector<int> anyOfRights = {});
    const RouteDef* ByPath(const std::string& path) const;   // without regard to case
    const RouteDef* ByName(const std::string& name) const;   // without regard to case
    const std::vector<RouteDef>& All() const { return routes_; }
private:
    std::vector<RouteDef> routes_;
    std::map<std::string, size_t> byPath_, byName_;   // lower-case keys
};

// Stored procedures ("usp_Stock_CalcBill", matched without ";1" and without regard to case) and server
// scripts ("simplevalue-get"), with typed parameter lists so that name/value-only calls are typed here.
struct ProcParam {
    std::string name;        // "@StoreId"
    FieldType type = FieldType::String;
    bool output = false;
    // "table.column" where the procedure stores the value: checked as a posted value of that column.
    std::string column = {};
    std::pair<std::string, std::string> StoredIn() const;   // table and column
};
// The typed arguments of one procedure call, read by the declared parameter name ("@StoreId", without regard
// to case). A missing argument reads as null; asking for a name the procedure does not declare is a programming
// error (std::logic_error).
class ProcArgs {
public:
    ProcArgs(const std::vector<ProcParam>& params, std::vector<Value> values);
    const Value& Get(std::string_view name) const;
    bool Declares(std::string_view name) const;     // the procedure has a parameter of this name
    bool IsNull(std::string_view name) const { return Get(name).IsNull(); }
    int64_t Int(std::string_view name) const;        // null: 0
    double Float(std::string_view name) const;       // null: 0
    std::string Text(std::string_view name) const;   // null: ""
    bool Flag(std::string_view name) const;          // null: false
    TDateTime Date(std::string_view name) const;     // null: refused (400), the argument is required
private:
    const std::vector<ProcParam>& params_;
    std::vector<Value> values_;
};

using ProcRun = Reply (*)(Context&, const ProcArgs&);

struct ProcDef {
    std::string name;
    std::vector<ProcParam> params;
    bool readOnly = true;    // may run on the select routes
    std::vector<int> anyOfRights;
    // Answers the reply rows from the typed arguments.
    std::function<Reply(Context&, const ProcArgs&)> run;
    // For a procedure that reads or writes by its arguments (a query and a rebuild under one name): whether
    // this call writes. Unset: readOnly decides.
    std::function<bool(const ProcArgs&)> writes = {};
    bool Writes(const ProcArgs& args) const { return writes ? writes(args) : !readOnly; }
    // A long writer that commits in transactions of its own (not run inside one opened for it).
    bool ownTransactions = false;
};

class ProcRegistry {
public:
    void Add(ProcDef def);
    const ProcDef* Find(const std::string& name) const;  // strips ";1", without regard to case
    const std::vector<ProcDef>& All() const { return procs_; }
private:
    std::vector<ProcDef> procs_;
    std::map<std::string, size_t> index_;
};

}  // namespace svc
