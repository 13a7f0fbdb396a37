#pragma once
// The service's tables, described once and turned into each backend's DDL. Text columns compare without
// regard to case on both backends (SQLite NOCASE, PostgreSQL citext); bit columns are 0/1 integers.
#include <string>
#include <vector>

#include "server/db/Database.h"

class TDataSet;

namespace schema {

enum class Kind { Id, Int, BigInt, Text, Memo, Money, Float, Bit, DateTime, Blob };

struct ColumnDef {
    std::string name;      // as spelled by the client
    Kind kind = Kind::Text;
    int size = 0;          // characters of a Text column
    bool unique = false;
    bool nonNegative = false;   // an amount below zero means nothing here (a price, a discount rate)
};

// A posted value for the column, before it reaches the storage: text that is not UTF-8 is refused
// (svc::Refusal 400); text longer than the column's characters, an amount or quantity that is no number, not
// finite, beyond kMaxAmount or below zero where the column takes none, and a value of an integer column that is
// no whole number (1.5, "1e3", "12.0") or beyond what the column holds are refused (svc::Refusal 422) naming
// the column (and for an integer column the value). The same on every backend.
void CheckPostedValue(const ColumnDef& col, const Value& v);
// The same for a value that arrives inside another (an allocation's cells): the column of the table.
void CheckPostedValue(const std::string& table, const std::string& column, const Value& v);

// The one range of every money amount and quantity the service takes, the same on both backends: the exact
// money columns (PostgreSQL numeric(19,4), the Currency type) hold 15 digits before the point, and a bill's
// header sums its lines and a customer's balance all its bills, so a single value keeps five digits of room.
inline constexpr double kMaxAmount = 9999999999.99;
// Refuses (422) a value of the column that is not finite ("金额不正确：<column>") or lies beyond ±kMaxAmount.
void CheckAmount(const std::string& column, double v);

struct TableDef {
    std::string name;
    std::vector<ColumnDef> columns;
    std::vector<std::string> primaryKey;   // an Id column alone, or the listed columns
    std::vector<std::vector<std::string>> indexes;
    bool isProtected = false;              // credentials, tokens, bookkeeping: never for client SQL

    const ColumnDef* Find(const std::string& column) const;   // without regard to case
    const ColumnDef* IdColumn() const;                        // the server-assigned key, if any
};

// Every table of the current schema, in creation order.
const std::vector<TableDef>& Tables();
const TableDef* FindTable(const std::string& name);   // without regard to case
// Every row of the posted data set, as edited, against the table: each field named like one of its columns
// (without regard to case) holds a value that column takes (CheckPostedValue). Other fields are the route's.
void CheckPostedRows(const TableDef& t, TDataSet& rows);
// The column of the table; std::logic_error when either is unknown (a name written in the service's code).
const ColumnDef& ColumnOf(const std::string& table, const std::string& column);

FieldType FieldTypeOf(const ColumnDef& c);
std::vector<std::string> CreateTableSql(const TableDef& t, db::Backend backend);   // table and its indexes

// Canonical table name for the client's spelling, or empty when the table is unknown or protected
// (so names from outside never reach SQL text unchecked).
std::string ClientTableName(const std::string& name);

// PostgreSQL: moves the key sequence past rows inserted with explicit ids. No-op on SQLite.
void SyncKeySequence(db::Connection& c, const std::string& table);

}  // namespace schema
