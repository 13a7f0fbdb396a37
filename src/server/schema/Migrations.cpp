#include "server/schema/Migrations.h"

#include <set>
#include <string_view>

#include "bills/BillKind.h"
#include "core/TextUtil.h"
#include "server/entities/EntityDef.h"
#include "server/schema/Schema.h"
#include "server/schema/SeedData.h"
#include "server/procs/admin.h"
#include "server/wire/AsciiCase.h"

namespace schema {

namespace {

bool IsPg(db::Connection& c) { return c.backend() == db::Backend::PostgreSQL; }

void CreateBookkeeping(db::Connection& c) {
    c.Execute(IsPg(c) ? "CREATE TABLE IF NOT EXISTS dumo_migrations (version integer PRIMARY KEY, name text, "
                        "applied timestamp(0) DEFAULT CURRENT_TIMESTAMP)"
                      : "CREATE TABLE IF NOT EXISTS dumo_migrations (version INTEGER PRIMARY KEY, name VARCHAR(100), "
                        "applied DATETIME DEFAULT CURRENT_TIMESTAMP)");
    c.Execute(IsPg(c) ? "CREATE TABLE IF NOT EXISTS dumo_columns (tablename text, columnname text, position integer, "
                        "fieldtype text, size integer, PRIMARY KEY (tablename, columnname))"
                      : "CREATE TABLE IF NOT EXISTS dumo_columns (tablename VARCHAR(64) COLLATE NOCASE, columnname "
                        "VARCHAR(64) COLLATE NOCASE, position INTEGER, fieldtype VARCHAR(20), size INTEGER, "
                        "PRIMARY KEY (tablename, columnname))");
}

// The declared field types of every column, for packets and table structures. Rewritten from the
// current table list after every batch of migrations.
void RefreshColumnTypes(db::Connection& c) {
    c.Execute("DELETE FROM dumo_columns");
    const std::string sql = "INSERT INTO dumo_columns (tablename, columnname, position, fieldtype, size) "
                            "VALUES (@t, @c, @p, @f, @s)";
    for (const auto& t : Tables()) {
        int pos = 0;
        for (const auto& col : t.columns)
            c.Execute(sql, {{"t", t.name}, {"c", col.name}, {"p", ++pos}, {"f", FieldTypeName(FieldTypeOf(col))},
                            {"s", col.size}});
    }
}

// PostgreSQL: client SQL runs as a role that sees only the business tables.
void GrantClientRole(db::Connection& c) {
    if (!IsPg(c)) return;
    c.Execute(std::string("DO $$ BEGIN IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = '") + kClientRole +
              "') THEN CREATE ROLE " + kClientRole +
              " NOLOGIN; END IF; EXCEPTION WHEN duplicate_object OR unique_violation THEN NULL; END $$");
    c.Execute(std::string("DO $$ BEGIN EXECUTE format('GRANT ") + kClientRole +
              " TO %I', current_user); EXCEPTION WHEN others THEN NULL; END $$");
    c.Execute(std::string("GRANT USAGE ON SCHEMA public TO ") + kClientRole);
    c.Execute(std::string("REVOKE ALL ON dumo_migrations, dumo_columns FROM ") + kClientRole);
    for (const auto& t : Tables()) {
        if (t.isProtected) {
            c.Execute("REVOKE ALL ON " + t.name + " FROM " + kClientRole);
            continue;
        }
        c.Execute("GRANT SELECT, INSERT, UPDATE, DELETE ON " + t.name + " TO " + kClientRole);
        if (const ColumnDef* id = t.IdColumn()) {
            auto rs = c.Query("SELECT pg_get_serial_sequence(@t, lower(@c))", {{"t", t.name}, {"c", id->name}});
            if (!rs.rows.empty() && !rs.rows[0][0].IsNull())
                c.Execute("GRANT USAGE, SELECT ON SEQUENCE " + rs.rows[0][0].AsString() + " TO " + kClientRole);
        }
    }
    c.Execute(std::string("GRANT SELECT ON vipimprest_recieve_v TO ") + kClientRole);
}

// Money put on members' cards and stored value spent at the till, in one list for the stored-value report.
void CreateStoredValueView(db::Connection& c) {
    c.Execute("CREATE VIEW vipimprest_recieve_v AS "
              "SELECT v.vipcardid, v.vipname, i.opdate, i.opname, i.realmoney, i.rebatemoney, "
              "i.imoney AS imprestmoney, 0 AS sellmoney, '' AS sellcode "
              "FROM vipimprest i JOIN vip v ON v.vipid = i.vipmainid "
              "UNION ALL "
              "SELECT v.vipcardid, v.vipname, r.dDate, r.cUserName, 0, 0, 0, r.ICardMoney, s.cCode "
              "FROM recieve r JOIN vip v ON v.vipcardid = r.CardId LEFT JOIN sell s ON s.SellId = r.SID "
              "WHERE r.ICardMoney <> 0");
}

// The sign-up's sessions: a database made by an older migration 1 lacks the table.
void CreateSignupSessions(db::Connection& c) {
    const bool exists = IsPg(c)
        ? !c.Query("SELECT to_regclass('dumo_signup')").rows[0][0].IsNull()
        : !c.Query("SELECT name FROM sqlite_master WHERE type = 'table' AND name = 'dumo_signup'").rows.empty();
    if (exists) return;
    for (const auto& sql : CreateTableSql(*FindTable("dumo_signup"), c.backend())) c.Execute(sql);
}

bool HasColumn(db::Connection& c, const std::string& table, const std::string& column) {
    return IsPg(c) ? !c.Query("SELECT 1 FROM information_schema.columns WHERE table_name = @t AND column_name = @c",
                              {{"t", LowerAscii(table)}, {"c", LowerAscii(column)}}).rows.empty()
                   : !c.Query("SELECT 1 FROM pragma_table_info(@t) WHERE lower(name) = @c",
                              {{"t", table}, {"c", LowerAscii(column)}}).rows.empty();
}

// A sign-up session counts the wrong tries of its e-mail code and keeps the picture code that sent the mail;
// the mails sent and the accounts made are counted per address, so that a stranger makes only a few an hour.
void BoundSignups(db::Connection& c) {
    if (!HasColumn(c, "dumo_signup", "EmailTries"))
        c.Execute(std::string("ALTER TABLE dumo_signup ADD COLUMN EmailTries ") + (IsPg(c) ? "integer" : "INTEGER"));
    if (!HasColumn(c, "dumo_signup", "Verified"))
        c.Execute(std::string("ALTER TABLE dumo_signup ADD COLUMN Verified ") +
                  (IsPg(c) ? "citext" : "VARCHAR(10) COLLATE NOCASE"));
    for (const auto& sql : CreateTableSql(*FindTable("dumo_signup_event"), c.backend())) c.Execute(sql);
}

// Members' consumption passwords were kept as digests in the member row, where client SQL could reach them
// under another name (a union, a whole-row reference); they move beside the other row secrets.
void MoveMemberPasswords(db::Connection& c) {
    c.Execute("INSERT INTO dumo_credential (TableName, RowId, ColumnName, Secret) "
              "SELECT 'vip', vipid, 'vippwd', vippwd FROM vip WHERE vippwd IS NOT NULL AND vippwd <> ''");
    c.Execute("UPDATE vip SET vippwd = NULL WHERE vippwd IS NOT NULL");
}

// A customer's documents found by customer and date: its balance at every sale and its statement.
void IndexCustomerDocuments(db::Connection& c) {
    for (const char* table : {"sell", "sellback", "recieve"})
        c.Execute(std::string("CREATE INDEX IF NOT EXISTS ix_") + table + "_customerid_ddate ON " + table +
                  " (CustomerID, dDate)");
}

// The stock summaries group stock on hand by goods, colour and size: an index in that order that holds the
// quantity too lets them read it in order without touching the table or sorting it.
void IndexStockByGoods(db::Connection& c) {
    c.Execute("CREATE INDEX IF NOT EXISTS ix_onhand_goods ON OnHand (CInvCode, ColorId, SizeId, INum)");
}

// Client texts written for the original engine compare an integer column with a text one (a bill's type id
// with the code of its dictionary row), which that engine does by reading the text as a number. PostgreSQL
// has no such comparison: it is given one that does the same, false where the text is no whole number.
void CompareIntegersWithTexts(db::Connection& c) {
    if (!IsPg(c)) return;   // SQLite compares them as numbers already
    c.Execute(
        "CREATE OR REPLACE FUNCTION dumo_int_eq_citext(integer, citext) RETURNS boolean LANGUAGE sql IMMUTABLE AS "
        "$$ SELECT CASE WHEN btrim($2::text) ~ '^[+-]?[0-9]{1,9}$' THEN $1 = btrim($2::text)::integer ELSE false END $$");
    c.Execute(
        "CREATE OR REPLACE FUNCTION dumo_citext_eq_int(citext, integer) RETURNS boolean LANGUAGE sql IMMUTABLE AS "
        "$$ SELECT dumo_int_eq_citext($2, $1) $$");
    c.Execute("DO $$ BEGIN IF NOT EXISTS (SELECT FROM pg_operator WHERE oprname = '=' AND oprleft = 'integer'::regtype "
              "AND oprright = 'citext'::regtype) THEN "
              "CREATE OPERATOR = (LEFTARG = integer, RIGHTARG = citext, FUNCTION = dumo_int_eq_citext, COMMUTATOR = =); "
              "CREATE OPERATOR = (LEFTARG = citext, RIGHTARG = integer, FUNCTION = dumo_citext_eq_int, COMMUTATOR = =); "
              "END IF; END $$");
}

// An order's allocation is a million rows for 500 goods over 200 stores and 10 sizes, written in one save and
// read back whole by the export. SQLite keeps them in their key's tree alone (without a second tree of row ids),
// PostgreSQL compares their goods codes as plain text: the service writes each code as the order spells it and
// finds it by that spelling, so the key needs no case-folding comparison on every row.
void KeepAllotmentCompact(db::Connection& c) {
    if (IsPg(c)) {
        c.Execute("ALTER TABLE allotd ALTER COLUMN cinvcode TYPE varchar(50)");
        return;
    }
    if (!c.Query("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'allotd' AND sql LIKE '%WITHOUT ROWID%'")
             .rows.empty())
        return;
    std::string create = CreateTableSql(*FindTable("allotd"), c.backend()).at(0);
    create.replace(create.find("allotd"), 6, "allotd_compact");
    c.Execute(create + " WITHOUT ROWID");
    c.Execute("INSERT INTO allotd_compact SELECT billtype, billid, cinvcode, colorid, storeid, sizeid, inum FROM allotd");
    c.Execute("DROP TABLE allotd");
    c.Execute("ALTER TABLE allotd_compact RENAME TO allotd");
}

// Stock at a day, purchase-sell-stock, the month-end closing and the slow movers read the audited movements
// of the posting bills: the headers by date, then each bill's lines and their size rows. Indexes holding every
// column those reads take spare a look-up of the table row for each header, line and size row.
void IndexStockMovements(db::Connection& c) {
    for (const bills::BillKind& k : bills::BillKinds()) {
        if (k.stockCode == 0) continue;
        const std::string stores = k.stockCode == 5 ? "StoreIDout, StoreIDin" : "StoreID";
        c.Execute("CREATE INDEX IF NOT EXISTS ix_" + k.header + "_moves ON " + k.header + " (dDate, iAuditing, " +
                  stores + ", " + k.key + ")");
        c.Execute("CREATE INDEX IF NOT EXISTS ix_" + k.lines() + "_moves ON " + k.lines() + " (" + k.key +
                  ", itemno, cInvCode, ColorID)");
        c.Execute("CREATE INDEX IF NOT EXISTS ix_" + k.sizes() + "_moves ON " + k.sizes() + " (" + k.key +
                  ", itemno, sizeid, inum)");
    }
}

// A bill's size rows are written a million at a time by an order's export and read by the stock's movements
// through their key and quantity. SQLite keeps them in their key's tree alone (with the quantity in it, so the
// movements' own index is one tree too many), PostgreSQL carries the quantity in the key's index instead of a
// second index beside it: one entry to write per size row instead of three (two on PostgreSQL).
void KeepSizeRowsInTheirKey(db::Connection& c) {
    for (const bills::BillKind& k : bills::BillKinds()) {
        const std::string table = k.sizes(), key = k.key + ", itemno, sizeid";
        c.Execute("DROP INDEX IF EXISTS ix_" + table + "_moves");
        if (IsPg(c)) {
            c.Execute("ALTER TABLE " + table + " DROP CONSTRAINT IF EXISTS " + LowerAscii(table) + "_pkey");
            c.Execute("ALTER TABLE " + table + " ADD PRIMARY KEY (" + key + ") INCLUDE (inum)");
            continue;
        }
        c.Execute("ALTER TABLE " + table + " RENAME TO " + table + "_rows");
        c.Execute(CreateTableSql(*FindTable(table), c.backend()).at(0) + " WITHOUT ROWID");
        c.Execute("INSERT INTO " + table + " (" + key + ", inum) SELECT " + key + ", inum FROM " + table + "_rows");
        c.Execute("DROP TABLE " + table + "_rows");
    }
}

// The month-end snapshots keyed by month and goods code before store: the recalculation after every audit
// reads the last snapshot's rows of the bill's goods, which under the old key (store before goods) meant
// reading the month's whole snapshot, one row per store and cell. PostgreSQL changes the key in place;
// SQLite, which cannot, copies the table into one made with the new key.
void KeySnapshotsByGoods(db::Connection& c) {
    if (IsPg(c)) {
        c.Execute("ALTER TABLE Stock DROP CONSTRAINT IF EXISTS stock_pkey");
        c.Execute("ALTER TABLE Stock ADD PRIMARY KEY (cMonth, CInvCode, StoreId, ColorId, SizeId)");
        return;
    }
    c.Execute("ALTER TABLE Stock RENAME TO Stock_bykey");
    for (const auto& sql : CreateTableSql(*FindTable("Stock"), c.backend())) c.Execute(sql);
    c.Execute("INSERT INTO Stock (cMonth, StoreId, CInvCode, ColorId, SizeId, INum, cMemo) SELECT cMonth, StoreId, "
              "CInvCode, ColorId, SizeId, INum, cMemo FROM Stock_bykey");
    c.Execute("DROP TABLE Stock_bykey");
}

// Every closing writes a row of its own (no goods code) beside its snapshot; the closed months are read from
// those rows, through an index that holds them alone. Through the key the look-up of the last closed month
// stepped, after an un-closing on PostgreSQL, over every dead row of the removed snapshot until the table was
// vacuumed, at every bill saved. Months closed without such a row (before it was written) get theirs.
void IndexClosings(db::Connection& c) {
    c.Execute("CREATE INDEX IF NOT EXISTS ix_stock_closings ON Stock (cMonth) WHERE CInvCode = ''");
    c.Execute("INSERT INTO Stock (cMonth, StoreId, CInvCode, ColorId, SizeId, INum, cMemo) SELECT cMonth, 0, '', 0, 0, "
              "0, MAX(cMemo) FROM Stock GROUP BY cMonth HAVING SUM(CASE WHEN CInvCode = '' THEN 1 ELSE 0 END) = 0");
}

// The points of a sale or return are booked again at every audit, un-audit and recompute: its ledger rows
// are found by their source document, which without an index meant reading the whole ledger per sale.
void IndexPointsBySource(db::Connection& c) {
    c.Execute("CREATE INDEX IF NOT EXISTS ix_vippile_source ON vippile (sourcetype, sourceid)");
}

// Every bill number taken is looked up in each numbered table (a number already stored is passed over) and
// every new receipt, payment and cash-book entry by its own: their numbers are indexed as the bills' are.
void IndexVoucherNumbers(db::Connection& c) {
    for (const char* table : {"recieve", "pay", "Cash"})
        for (const auto& sql : CreateTableSql(*FindTable(table), c.backend()))
            if (sql.rfind("CREATE INDEX", 0) == 0 && sql.find("_ccode ") != std::string::npos) c.Execute(sql);
}

// A bill number names one document of its kind, compared without the blanks around it, and every save keeps it
// trimmed: numbers stored with blanks or tabs around them before are trimmed too, so that the look-up by the
// number finds them.
void TrimBillNumbers(db::Connection& c) {
    const std::string blanks = IsPg(c) ? "' ' || chr(9) || chr(13) || chr(10)" : "' ' || char(9) || char(13) || char(10)";
    for (const TableDef& t : Tables()) {
        const ColumnDef* number = t.Find("cCode");
        if (t.isProtected || !number) continue;
        const std::string trimmed = (IsPg(c) ? "btrim(" : "trim(") + number->name + ", " + blanks + ")";
        c.Execute("UPDATE " + t.name + " SET " + number->name + " = " + trimmed + " WHERE " + number->name + " <> " + trimmed);
    }
}

void CreateTables(db::Connection& c) {
    if (IsPg(c)) c.Execute("CREATE EXTENSION IF NOT EXISTS citext");
    for (const auto& t : Tables())
        for (const auto& sql : CreateTableSql(t, c.backend())) c.Execute(sql);
}

// The members' birthday month and day ("MM-dd"), kept by the engine on every write and indexed: the birthday
// reminder looks members up by it, which otherwise means formatting every member's birthday at every look-up.
void KeepBirthMonthDay(db::Connection& c) {
    if (!HasColumn(c, "vip", "BirthMonthDay")) c.Execute("ALTER TABLE vip ADD COLUMN BirthMonthDay varchar(5)");
    c.Execute("CREATE INDEX IF NOT EXISTS ix_vip_birthmonthday ON vip (BirthMonthDay)");
    if (IsPg(c)) {
        c.Execute("CREATE OR REPLACE FUNCTION vip_birthmonthday() RETURNS trigger LANGUAGE plpgsql AS "
                  "$$ BEGIN NEW.BirthMonthDay := to_char(NEW.dBirthDay, 'MM-DD'); RETURN NEW; END $$");
        c.Execute("DROP TRIGGER IF EXISTS vip_birthmonthday ON vip");
        c.Execute("CREATE TRIGGER vip_birthmonthday BEFORE INSERT OR UPDATE ON vip FOR EACH ROW "
                  "EXECUTE FUNCTION vip_birthmonthday()");
        c.Execute("UPDATE vip SET dBirthDay = dBirthDay");
        return;
    }
    // An update of its own does not start the trigger again: it runs only while the two disagree.
    for (const char* when : {"INSERT", "UPDATE OF dBirthDay, BirthMonthDay"})
        c.Execute(std::string("CREATE TRIGGER IF NOT EXISTS vip_birthmonthday_") + (when[0] == 'I' ? "ins" : "upd") +
                  " AFTER " + when + " ON vip WHEN NEW.BirthMonthDay IS NOT strftime('%m-%d', NEW.dBirthDay) "
                  "BEGIN UPDATE vip SET BirthMonthDay = strftime('%m-%d', NEW.dBirthDay) WHERE vipid = NEW.vipid; END");
    c.Execute("UPDATE vip SET BirthMonthDay = strftime('%m-%d', dBirthDay)");
}

// The member search looks for a text inside card, name, mobile and initials. PostgreSQL finds such texts through
// a trigram index; without the extension (not installed, or no right to add it) the search reads every member,
// as it does on SQLite.
void IndexMemberSearch(db::Connection& c) {
    if (!IsPg(c)) return;
    c.Execute("SAVEPOINT member_search");
    try {
        c.Execute("CREATE EXTENSION IF NOT EXISTS pg_trgm");
    } catch (const db::DbError&) {
        c.Execute("ROLLBACK TO SAVEPOINT member_search");
        return;
    }
    c.Execute("RELEASE SAVEPOINT member_search");
    c.Execute("CREATE INDEX IF NOT EXISTS ix_vip_search ON vip USING gin (lower(vipcardid::text) gin_trgm_ops, "
              "lower(vipname::text) gin_trgm_ops, lower(Mobile::text) gin_trgm_ops, lower(py::text) gin_trgm_ops)");
}

// SQLite finds a text inside card, name, mobile or initials through a trigram index of its own (an external
// content full-text table over vip, kept by triggers), instead of reading every member.
void IndexMemberSearchOnSqlite(db::Connection& c) {
    if (IsPg(c)) return;
    constexpr const char* kColumns = "vipcardid, vipname, Mobile, py";
    const std::string columns = kColumns;
    c.Execute("CREATE VIRTUAL TABLE IF NOT EXISTS vip_search USING fts5(" + columns +
              ", content='vip', content_rowid='vipid', tokenize='trigram')");
    const std::string add = "INSERT INTO vip_search (rowid, " + columns + ") VALUES (NEW.vipid, NEW.vipcardid, NEW.vipname, "
                            "NEW.Mobile, NEW.py);";
    const std::string drop = "INSERT INTO vip_search (vip_search, rowid, " + columns + ") VALUES ('delete', OLD.vipid, "
                             "OLD.vipcardid, OLD.vipname, OLD.Mobile, OLD.py);";
    c.Execute("CREATE TRIGGER IF NOT EXISTS vip_search_ins AFTER INSERT ON vip BEGIN " + add + " END");
    c.Execute("CREATE TRIGGER IF NOT EXISTS vip_search_del AFTER DELETE ON vip BEGIN " + drop + " END");
    c.Execute("CREATE TRIGGER IF NOT EXISTS vip_search_upd AFTER UPDATE OF vipid, " + columns + " ON vip BEGIN " + drop +
              " " + add + " END");
    c.Execute("INSERT INTO vip_search (vip_search) VALUES ('rebuild')");
}

// Saving a row of a list looks for another row with the same code or name in any letter case; the look-up
// goes by the lowered text, indexed, so that an import of thousands of rows does not read the table per row.
void IndexUniqueColumns(db::Connection& c) {
    for (const entities::EntityDef& e : entities::Definitions())
        for (const auto& [column, caption] : e.uniqueColumns)
            c.Execute("CREATE INDEX IF NOT EXISTS ix_" + LowerAscii(e.table) + "_lower_" + LowerAscii(column) + " ON " +
                      e.table + " (LOWER(" + column + "))");
}

// The sale price of a line is the price of the store's price type, before the discount that the amount takes
// (unless option 15 prices the amount from it); it was captioned as the discounted price, which it is not.
// Captions a shop changed itself are left as they are.
void CaptionSalePrice(db::Connection& c) {
    c.Execute("UPDATE tblfa SET faDispName = '售价' WHERE LOWER(faFieldName) = 'isprice' AND faDispName = '折后价'");
    c.Execute("UPDATE toption SET cName = '销售金额按售价计算（保留两位小数）' WHERE OptionID = 15 AND "
              "cName = '销售金额按折后价计算（保留两位小数）'");
}

// The receipt voucher as first shipped asked for a field its data does not have ("收款金额" is the sale's received
// amount; a receipt's total is its "金额"), so it could not be printed. Templates a shop redesigned keep their
// own fields.
void FixReceiptTemplateTotal(db::Connection& c) {
    const std::string wrong = "[M.收款金额]", right = "[M.金额]";
    for (const auto& row : c.Query("SELECT ReportId, template FROM report WHERE ReportClass = @c", {{"c", std::string("收款单")}}).rows) {
        if (row[1].IsNull()) continue;
        std::string text = row[1].AsBytes();
        bool changed = false;
        for (size_t at; (at = text.find(wrong)) != std::string::npos; changed = true) text.replace(at, wrong.size(), right);
        if (changed)
            c.Execute("UPDATE report SET template = @t WHERE ReportId = @i", {{"t", Value(Bytes{text})}, {"i", row[0]}});
    }
}

// The sale tickets as first shipped printed as their total the sum of their size rows, each a share of its line
// rounded by itself, which could miss the sale's amount (the amount of the words and the tenders) by fen. A
// sale print's total over its size rows in a footer or the summary is the sale's amount; a group's sum stays.
void TicketTotalIsTheSaleAmount(db::Connection& c) {
    const std::string wrong = "[SUM(M2.imoney)]", right = "[M.金额]";
    const auto total = [](std::string_view band) {
        return band.find("type=\"Footer\"") != std::string_view::npos ||
               band.find("type=\"ReportSummary\"") != std::string_view::npos;
    };
    for (const auto& row :
         c.Query("SELECT ReportId, template FROM report WHERE ReportClass = @c", {{"c", std::string("销售单报表")}}).rows) {
        if (row[1].IsNull()) continue;
        std::string text = row[1].AsBytes();
        bool changed = false;
        for (size_t at = 0; (at = text.find(wrong, at)) != std::string::npos;) {
            const size_t band = text.rfind("<Band ", at);
            const size_t tagEnd = band == std::string::npos ? std::string::npos : text.find('>', band);
            if (tagEnd == std::string::npos || !total(std::string_view(text).substr(band, tagEnd - band))) {
                at += wrong.size();
                continue;
            }
            text.replace(at, wrong.size(), right);
            at += right.size();
            changed = true;
        }
        if (changed)
            c.Execute("UPDATE report SET template = @t WHERE ReportId = @i", {{"t", Value(Bytes{text})}, {"i", row[0]}});
    }
}

// A sale's and a return's opening balance, total and closing balance are kept with the receivables report's
// sign, what the customer owes; the bills stored before kept them the other way round.
void SignBalancesAsOwed(db::Connection& c) {
    for (const char* table : {"sell", "sellback"})
        c.Execute(std::string("UPDATE ") + table + " SET iQK = -iQK, ITotalMoney = -ITotalMoney, IEndMoney = -IEndMoney "
                  "WHERE iQK IS NOT NULL OR ITotalMoney IS NOT NULL OR IEndMoney IS NOT NULL");
}

// A sale's and a return's opening balance, total and closing balance stand as the customer's account stands,
// negative when the customer owes. Migration 73 turned the stored ones into what the customer owes, and the
// bills saved after it were stored so: all of them are turned back. (A database migrating from before 73 turns
// them twice, and keeps them as they were.)
void SignBalancesAsTheAccountStands(db::Connection& c) {
    for (const char* table : {"sell", "sellback"})
        c.Execute(std::string("UPDATE ") + table + " SET iQK = -iQK, ITotalMoney = -ITotalMoney, IEndMoney = -IEndMoney "
                  "WHERE iQK <> 0 OR ITotalMoney <> 0 OR IEndMoney <> 0");
}

// The service's own account is told apart from the accounts its sign-up made, so that its name, given at the
// first start, is kept with the data.
void MarkOwnAccount(db::Connection& c) {
    if (!HasColumn(c, "dumo_account", "IsOwn"))
        c.Execute(std::string("ALTER TABLE dumo_account ADD COLUMN IsOwn ") +
                  (IsPg(c) ? "smallint NOT NULL DEFAULT 0" : "BIT NOT NULL DEFAULT 0"));
}

// The versions of the master data and the triggers that move them, for tables that have none yet: made at every
// start, so that a table added to the list is covered at once. PostgreSQL: one statement-level trigger per table,
// writing the version row as its owner (client SQL may write the table, never the version); SQLite: one trigger
// per kind of row change.
void KeepMasterVersions(db::Connection& c) {
    const bool pg = IsPg(c);
    c.Execute(pg ? "CREATE TABLE IF NOT EXISTS dumo_master_version (name text PRIMARY KEY, v bigint NOT NULL)"
                 : "CREATE TABLE IF NOT EXISTS dumo_master_version (name VARCHAR(64) PRIMARY KEY, v INTEGER NOT NULL)");
    if (pg) {
        c.Execute("REVOKE ALL ON dumo_master_version FROM PUBLIC");
        if (c.Query("SELECT 1 FROM pg_proc WHERE proname = 'dumo_master_changed'").rows.empty())
            c.Execute(std::string("CREATE FUNCTION dumo_master_changed() RETURNS trigger LANGUAGE plpgsql SECURITY DEFINER "
                                  "SET search_path FROM CURRENT AS $$ BEGIN UPDATE dumo_master_version SET v = v + 1 WHERE "
                                  "name = lower(TG_TABLE_NAME); RAISE NOTICE '") + kMasterChangedNotice +
                      "'; RETURN NULL; END $$");
    }
    for (const std::string& table : MasterDataTables()) {
        const std::string name = wire::ToLowerAscii(table);
        if (c.Query("SELECT 1 FROM dumo_master_version WHERE name = @n", {{"n", name}}).rows.empty())
            c.Execute("INSERT INTO dumo_master_version (name, v) VALUES (@n, 1)", {{"n", name}});
        const std::string trigger = name + "_master_changed";
        if (pg) {
            if (c.Query("SELECT 1 FROM pg_trigger WHERE tgname = @t AND NOT tgisinternal", {{"t", trigger}}).rows.empty())
                c.Execute("CREATE TRIGGER " + trigger + " AFTER INSERT OR UPDATE OR DELETE OR TRUNCATE ON " + table +
                          " FOR EACH STATEMENT EXECUTE FUNCTION dumo_master_changed()");
            continue;
        }
        for (const char* change : {"INSERT", "UPDATE", "DELETE"})
            c.Execute("CREATE TRIGGER IF NOT EXISTS " + trigger + "_" + wire::ToLowerAscii(change) + " AFTER " + change +
                      " ON " + table + " BEGIN UPDATE dumo_master_version SET v = v + 1 WHERE name = '" + name +
                      "'; END");
    }
}

}  // namespace

const std::vector<std::string>& MasterDataTables() {
    static const std::vector<std::string> tables = {
        "inventory", "InventoryC", "IBarcode", "color",  "SizeTable", "store",    "customer",      "vendor", "Area",
        "brand",     "season",     "unit",     "SysInfo", "refdict",  "tblList", "ImportSizeSet", "ImportOption",
        "importdict", "BarcodeSize", "Barcode", "bank",
    };
    return tables;
}

// Later migrations must stay correct on databases created by migration 1 of a newer build (which already
// has the newest tables): add columns only where they are missing.
const std::vector<Migration>& AllMigrations() {
    static const std::vector<Migration> list = {
        {1, "tables of master data, documents, members and settings", CreateTables},
        {2, "seed dictionaries, options and settings", SeedDictionaries},
        {3, "view of stored value put on and spent", CreateStoredValueView},
        {4, "names and groups of the rights", procs::SeedRightNames},
        {11, "sign-up sessions", CreateSignupSessions},
        {13, "customer documents by customer and date", IndexCustomerDocuments},
        {14, "members' birthday month and day, indexed", KeepBirthMonthDay},
        {18, "integer columns compared with text ones", CompareIntegersWithTexts},
        {19, "member passwords kept with the other row secrets", MoveMemberPasswords},
        {20, "right names as the bill windows check them", procs::SyncRightNames},
        {22, "members found by a text inside card, name, mobile or initials", IndexMemberSearch},
        {23, "codes and names that must be unique indexed by their lowered text", IndexUniqueColumns},
        {25, "stock on hand by goods, colour and size", IndexStockByGoods},
        {32, "the line's sale price captioned as what it is", CaptionSalePrice},
        {35, "order allocations kept compact", KeepAllotmentCompact},
        {36, "stock movements read from indexes", IndexStockMovements},
        {37, "month-end snapshots keyed by month and goods", KeySnapshotsByGoods},
        {38, "closed months read from the closings' own rows", IndexClosings},
        {46, "sign-ups and their mails counted per address", BoundSignups},
        {47, "points ledger rows found by their source document", IndexPointsBySource},
        {51, "members found through a trigram index on SQLite too", IndexMemberSearchOnSqlite},
        {61, "receipts, payments and cash-book entries found by their number", IndexVoucherNumbers},
        {64, "the receipt voucher prints the receipt's total", FixReceiptTemplateTotal},
        {71, "the service's own account marked among the accounts", MarkOwnAccount},
        {72, "names of categories, brands, seasons and colours indexed by their lowered text", IndexUniqueColumns},
        {73, "customer balances on sales and returns signed as what the customer owes", SignBalancesAsOwed},
        {78, "bill numbers kept without the blanks around them", TrimBillNumbers},
        {91, "size rows kept in their key", KeepSizeRowsInTheirKey},
        {93, "customer balances on sales and returns negative when the customer owes", SignBalancesAsTheAccountStands},
        {94, "a sale ticket's total is the sale's amount", TicketTotalIsTheSaleAmount},
    };
    return list;
}

int AppliedVersion(db::Connection& c) {
    auto rs = c.Query("SELECT MAX(version) FROM dumo_migrations");
    return (rs.rows.empty() || rs.rows[0][0].IsNull()) ? 0 : static_cast<int>(rs.rows[0][0].AsInteger());
}

void Migrate(db::Connection& c) {
    db::Transaction tx(c);
    // One migrating service at a time, from before the bookkeeping is made; the others find the work done.
    // Services starting together on an empty database each made it, and all but one failed on the catalogue's
    // unique type names. (SQLite's write transaction lets one writer in already.)
    if (IsPg(c)) c.Execute("SELECT pg_advisory_xact_lock(@k)", {{"k", Value(kMigrationLock)}});
    CreateBookkeeping(c);
    if (IsPg(c)) c.Execute("LOCK TABLE dumo_migrations IN EXCLUSIVE MODE");   // against a service of an older build
    // Every migration not yet recorded runs, a lower number too: numbers are taken in parallel work and may
    // arrive after a higher one was applied.
    std::set<int> have;
    for (const auto& row : c.Query("SELECT version FROM dumo_migrations").rows)
        have.insert(static_cast<int>(row[0].AsInteger()));
    bool applied = false;
    for (const auto& m : AllMigrations()) {
        if (have.count(m.version)) continue;
        m.apply(c);
        c.Execute("INSERT INTO dumo_migrations (version, name) VALUES (@v, @n)", {{"v", m.version}, {"n", m.name}});
        applied = true;
    }
    if (applied) {
        RefreshColumnTypes(c);
        GrantClientRole(c);
    }
    KeepMasterVersions(c);
    // What a migration changed (rows or columns) is read afresh, here and by every service on the database.
    if (applied) c.Execute("UPDATE dumo_master_version SET v = v + 1");
    tx.Commit();
}

}  // namespace schema
