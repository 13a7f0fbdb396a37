#include "server/db/PostgresDatabase.h"

#include <chrono>
#include <libpq-fe.h>
#include <poll.h>
#include <sodium.h>
#include <thread>

#include "core/LogFile.h"
#include "server/db/PostgresConnection.h"
#include "server/schema/Migrations.h"

namespace db {

namespace {
constexpr const char* kTokenChannel = "dumo_tokens";
// Statements a new connection of a pool prepares and plans before it is handed out: the ones prepared last.
constexpr size_t kWarmStatements = 32;

// Client SQL logs in as a role of this database's own that can never become anyone else: no superuser or
// role attributes, a member of the unprivileged client role only (whose grants it uses), read-only and
// time-limited by default (RESET ALL returns to these), and granted nothing of the operators, tokens and
// stored secrets. The role belongs to the database, so several databases on one server do not share it.
std::string ClientLoginSql(const std::string& login, const std::string& password, const ClientLimits& limits,
                           const std::string& database) {
    const std::string client = schema::kClientRole;
    // every membership but the client role's, of the login role and of the client role itself
    const std::string revokeOthers =
        "DO $$ DECLARE r record; BEGIN FOR r IN SELECT g.rolname AS granted, u.rolname AS member FROM pg_auth_members m "
        "JOIN pg_roles g ON g.oid = m.roleid JOIN pg_roles u ON u.oid = m.member WHERE (u.rolname = '" + login +
        "' AND g.rolname <> '" + client + "') OR u.rolname = '" + client +
        "' LOOP EXECUTE format('REVOKE %I FROM %I', r.granted, r.member); END LOOP; END $$;";
    return "DO $$ BEGIN IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = '" + login + "') THEN CREATE ROLE " + login +
           "; END IF; END $$;"
           "ALTER ROLE " + login + " WITH LOGIN NOSUPERUSER NOCREATEDB NOCREATEROLE NOREPLICATION NOBYPASSRLS INHERIT "
           "PASSWORD '" + password + "';"
           // the client role is shared by every database of the server: changed only when it must be, so that
           // services starting at once on other databases do not write the same row
           "DO $$ BEGIN IF EXISTS (SELECT FROM pg_roles WHERE rolname = '" + client + "' AND (rolcanlogin OR rolsuper "
           "OR rolcreatedb OR rolcreaterole OR rolreplication OR rolbypassrls)) THEN ALTER ROLE " + client +
           " WITH NOLOGIN NOSUPERUSER NOCREATEDB NOCREATEROLE NOREPLICATION NOBYPASSRLS; END IF; END $$;"
           "GRANT " + client + " TO " + login + ";" + revokeOthers +
           "ALTER ROLE " + login + " SET default_transaction_read_only = on;"
           "ALTER ROLE " + login + " SET statement_timeout = " + std::to_string(limits.statementMs) + ";"
           "REVOKE ALL ON operator, apitoken, dumo_credential, dumo_migrations, dumo_columns, dumo_service_secret FROM " +
           client + ", " + login + ";"
           "REVOKE TEMPORARY ON DATABASE \"" + database + "\" FROM PUBLIC;";
}

// A changed operator (rights, password, store) or an ended or shortened token tells every service (NOTIFY, on commit)
// and the connection that did it (NOTICE); a changed password or a removed operator ends its tokens.
constexpr const char* kTokenTriggers =
    "CREATE OR REPLACE FUNCTION dumo_tokens_changed() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
    "PERFORM pg_notify('dumo_tokens', ''); RAISE NOTICE 'dumo_tokens_changed'; RETURN NULL; END $$;"
    "CREATE OR REPLACE TRIGGER operator_tokens_changed AFTER UPDATE OR DELETE ON operator FOR EACH ROW "
    "EXECUTE FUNCTION dumo_tokens_changed();"
    "CREATE OR REPLACE TRIGGER apitoken_tokens_changed AFTER DELETE ON apitoken FOR EACH ROW "
    "EXECUTE FUNCTION dumo_tokens_changed();"
    "CREATE OR REPLACE TRIGGER apitoken_tokens_shortened AFTER UPDATE ON apitoken FOR EACH ROW "
    "WHEN (NEW.ExpiresAt < OLD.ExpiresAt OR NEW.OperatorID IS DISTINCT FROM OLD.OperatorID "
    "OR NEW.TokenHash IS DISTINCT FROM OLD.TokenHash) EXECUTE FUNCTION dumo_tokens_changed();"
    "CREATE OR REPLACE FUNCTION dumo_operator_ends_tokens() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
    "IF TG_OP = 'DELETE' OR NEW.cPassword IS DISTINCT FROM OLD.cPassword THEN "
    "DELETE FROM apitoken WHERE OperatorID = OLD.OperatorID; END IF; RETURN NULL; END $$;"
    "CREATE OR REPLACE TRIGGER operator_ends_tokens AFTER UPDATE OR DELETE ON operator FOR EACH ROW "
    "EXECUTE FUNCTION dumo_operator_ends_tokens();";

bool ReadyForUse(Connection& c) { return static_cast<PostgresConnection&>(c).ReadyForUse(); }

std::string RandomPassword() {
    unsigned char bytes[24];
    randombytes_buf(bytes, sizeof bytes);
    static const char* hex = "0123456789abcdef";
    std::string s;
    for (unsigned char b : bytes) {
        s += hex[b >> 4];
        s += hex[b & 15];
    }
    return s;
}
}  // namespace

PostgresDatabase::PostgresDatabase(const std::string& url, int maxConnections, int spareConnections)
    : url_(url),
      spareConnections_(spareConnections),
      recent_(std::make_shared<RecentStatements>(kWarmStatements)),
      clientRecent_(std::make_shared<RecentStatements>(kWarmStatements)),
      pool_([this] {
                PostgresConnection::Options o;
                o.tokenGeneration = &tokenGeneration_;
                o.recent = recent_;
                o.live = &live_;
                return std::make_unique<PostgresConnection>(url_, catalog_, o);
            },
            [](Connection& c) {
                auto& pg = static_cast<PostgresConnection&>(c);
                pg.Rollback();
                pg.SetGuarded(false);
                return pg.Healthy();
            },
            maxConnections, ReadyForUse),
      clientPool_([this] {
                      PostgresConnection::Options o;
                      o.client = &clientLimits_;
                      o.recent = clientRecent_;
                      o.live = &live_;
                      o.user = clientLogin_;
                      o.password = clientPassword_;
                      o.reloadCatalog = [this] {
                          auto c = Acquire();
                          catalog_.Load(static_cast<PostgresConnection&>(*c).handle());
                      };
                      return std::make_unique<PostgresConnection>(url_, catalog_, o);
                  },
                  [](Connection& c) {
                      auto& pg = static_cast<PostgresConnection&>(c);
                      pg.Rollback();
                      // Whatever a client statement set for the session ends with it.
                      pg.ResetSettings();
                      return pg.Healthy();
                  },
                  maxConnections, ReadyForUse) {
    CloseIdleAfter(kIdleConnectionLife, kIdleConnectionFloor);
    auto c = Acquire();
    catalog_.Load(static_cast<PostgresConnection&>(*c).handle());
    listener_ = std::thread([this] { Listen(); });
}

PostgresDatabase::~PostgresDatabase() {
    stopping_ = true;
    if (listener_.joinable()) listener_.join();
}

void PostgresDatabase::Interrupt() {
    Database::Interrupt();
    live_.CancelAll();
}

void PostgresDatabase::PrepareClientAccess(Connection& c) {
    // Role rows are shared by every database of the server, and services of other databases may be granting
    // on them at the same moment ("tuple concurrently updated"); triggers that must be replaced may meet a
    // serving peer's writes as a deadlock: such a clash is tried again after a short wait.
    for (int attempt = 1;; ++attempt) {
        try {
            PrepareClientAccessOnce(c);
            return;
        } catch (const std::exception& e) {
            const std::string what = e.what();
            if (attempt >= 8 || (what.find("concurrently") == std::string::npos &&
                                 what.find("deadlock detected") == std::string::npos))
                throw;
            std::this_thread::sleep_for(std::chrono::milliseconds(20 * attempt + randombytes_uniform(50)));
        }
    }
}

void PostgresDatabase::PrepareClientAccessOnce(Connection& c) {
    auto& pg = static_cast<PostgresConnection&>(c);
    Transaction tx(c);
    // Services starting together on one database take turns.
    c.Execute("SELECT pg_advisory_xact_lock(7736001)");
    pg.ExecScript("CREATE TABLE IF NOT EXISTS dumo_service_secret (name text PRIMARY KEY, value text NOT NULL);"
                  "REVOKE ALL ON dumo_service_secret FROM PUBLIC;");
    ResultSet rs = c.Query("SELECT value FROM dumo_service_secret WHERE name = 'client_login'");
    if (rs.rows.empty()) {
        c.Execute("INSERT INTO dumo_service_secret (name, value) VALUES ('client_login', @v)", {{"@v", Value(RandomPassword())}});
        rs = c.Query("SELECT value FROM dumo_service_secret WHERE name = 'client_login'");
    }
    clientPassword_ = rs.rows.at(0).at(0).AsString();
    const ResultSet db = c.Query("SELECT current_database(), oid FROM pg_database WHERE datname = current_database()");
    clientLogin_ = std::string(schema::kClientRole) + "_" + db.rows.at(0).at(1).AsString();
    pg.ExecScript(ClientLoginSql(clientLogin_, clientPassword_, clientLimits_, db.rows.at(0).at(0).AsString()));
    // Replacing a trigger locks its table against writes, in an order the service's own requests do not keep:
    // a service starting beside others that serve would deadlock with their logins. The triggers are replaced
    // only when one is missing or this build's text differs from the one that made them.
    const ResultSet made = c.Query(
        "SELECT (SELECT value FROM dumo_service_secret WHERE name = 'token_triggers'), "
        "(SELECT COUNT(*) FROM pg_trigger WHERE NOT tgisinternal AND tgrelid IN ('operator'::regclass, "
        "'apitoken'::regclass) AND tgname IN ('operator_tokens_changed', 'apitoken_tokens_changed', "
        "'apitoken_tokens_shortened', 'operator_ends_tokens'))");
    const auto& row = made.rows.at(0);
    if (row.at(0).IsNull() || row.at(0).AsString() != kTokenTriggers || row.at(1).AsInteger() != 4) {
        pg.ExecScript(kTokenTriggers);
        c.Execute("INSERT INTO dumo_service_secret (name, value) VALUES ('token_triggers', @v) "
                  "ON CONFLICT (name) DO UPDATE SET value = EXCLUDED.value",
                  {{"@v", Value(std::string(kTokenTriggers))}});
    }
    tx.Commit();
}

void PostgresDatabase::Migrate() {
    {
        auto c = Acquire();
        // A migration changes tables that the services serving on the database (and this one's spare connections,
        // planning their recent statements) may be taking in another order, so that the server may end the
        // migration as a deadlock with one of them. Its transaction is then rolled back whole: it is run again.
        for (int attempt = 1;; ++attempt) {
            try {
                schema::Migrate(*c);
                break;
            } catch (const DbError& e) {
                if (e.kind() != DbError::Kind::Busy || attempt >= 8) throw;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50 * attempt + randombytes_uniform(50)));
        }
        PrepareClientAccess(*c);
        catalog_.Load(static_cast<PostgresConnection&>(*c).handle());
    }
    pool_.CloseIdle();
    clientPool_.CloseIdle();
    // A new session takes tens of milliseconds, hundreds on a busy server: a call that finds every open
    // connection held (a till's login loads two whole tables while its first scans ask) takes a spare one.
    const auto warm = [](Connection& c) { static_cast<PostgresConnection&>(c).Warm(); };
    pool_.KeepSpare(spareConnections_, warm);
    try {
        AcquireClient();
    } catch (const DbError& e) {
        WriteLog(std::string("dumoserver: the client role cannot log in, client SQL will be refused: ") + e.what());
        return;
    }
    clientPool_.KeepSpare(spareConnections_, warm);
}

// Another service ended a token or changed an operator: cached tokens are read again. While the listener
// is not connected, notices may be missed, so the cache is dropped on every (re)connect.
void PostgresDatabase::Listen() {
    PGconn* conn = nullptr;
    while (!stopping_) {
        if (!conn || PQstatus(conn) != CONNECTION_OK) {
            if (conn) PQfinish(conn);
            conn = PQconnectdb(url_.c_str());
            PGresult* r = PQstatus(conn) == CONNECTION_OK ? PQexec(conn, (std::string("LISTEN ") + kTokenChannel).c_str()) : nullptr;
            const bool ok = r && PQresultStatus(r) == PGRES_COMMAND_OK;
            PQclear(r);
            tokenGeneration_.fetch_add(1, std::memory_order_acq_rel);
            if (!ok) {
                for (int i = 0; i < 10 && !stopping_; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
                continue;
            }
        }
        pollfd p{PQsocket(conn), POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        if (!PQconsumeInput(conn)) continue;
        bool heard = false;
        while (PGnotify* n = PQnotifies(conn)) {
            heard = true;
            PQfreemem(n);
        }
        if (heard) tokenGeneration_.fetch_add(1, std::memory_order_acq_rel);
    }
    if (conn) PQfinish(conn);
}

}  // namespace db
