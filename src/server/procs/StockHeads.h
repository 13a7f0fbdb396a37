#pragma once
// The head rows of the stock reports, summed from their size rows in one pass: the size rows come ordered by
// their keys, so each run of rows with equal keys is one head row. Running the size query a second time
// inside a grouping of its own cost as much again as the report itself.
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "server/db/Database.h"
#include "server/db/RowStream.h"
#include "server/http/Service.h"
#include "server/wire/PacketWriter.h"

namespace procs::stock {

// The names and prices of the goods of the codes given, by code without regard to case.
class GoodsBook {
public:
    GoodsBook(db::Connection& c, const std::vector<Value>& codes);
    struct Goods {
        Value name, cost, tag, discount;   // prices as floats; null where the goods have none
    };
    const Goods* Find(const Value& code) const;

private:
    std::unordered_map<std::string, Goods> byCode_;
    mutable std::string key_;
};

// Sums the rows (goods code "c", colour "k", size "z", values "v0", "v1"...) of a query per goods code without regard to case,
// colour and size: on SQLite as the storage hands them over (grouping half a million movements by a case-blind
// code cost the storage more than reading them), on PostgreSQL in the storage. The result has `columns` (three keys, then one per value); cells whose
// sums are all zero are left out; the rest come in the order of code, colour and size, each code spelt as
// first met.
db::ResultSet SumCells(db::Connection& c, const std::string& sql, const db::Params& params,
                       std::vector<db::Column> columns);

// The rows [first, end) of each run of `cells` whose first `keys` columns are equal (codes without regard
// to case, as the storage grouped them), in order.
void ForEachRun(const db::ResultSet& cells, size_t keys, const std::function<void(size_t first, size_t end)>& head);

// The sum of column `column` over the rows [first, end); nulls count 0.
double SumOf(const db::ResultSet& cells, size_t first, size_t end, size_t column);

// The packet of one head row per run of `cells` (see ForEachRun), written as the runs come: `fill` sets the
// values of the run [first, end) in a row that is reused for every head, so that no table of heads is held.
std::string HeadsPacket(std::vector<db::Column> columns, const db::ResultSet& cells, size_t keys,
                        const std::function<void(size_t first, size_t end, std::vector<Value>& row)>& fill);

// The two packets of a stock summary, written as its size rows come (goods code, colour, [store,] size,
// pieces; in the order of code without regard to case, colour, [store,] size), so that the rows are never held
// as values: "ds1" every size row, "ds0" one head per run of rows with equal keys: goods code, name, colour,
// [store,] pieces, cost price and amount, tag price, default discount and the price after it. A goods without
// a default discount shows 1 when `discountOne`, else none; its price is the tag price then.
class SummaryPackets : public db::RowStream {
public:
    // sizeColumns: the size packet's columns, one per value of a size row.
    SummaryPackets(std::vector<db::Column> sizeColumns, bool perStore, bool discountOne);
    void Begin(const std::vector<db::Column>&) override {}
    void Row(std::vector<Value>& row) override;
    void End(const std::vector<db::Column>&) override;
    // After the last row: both tables into the reply, written into its text as it is sent, the base64 a piece
    // at a time; the heads take their names and prices from the goods of their codes.
    void ToReply(db::Connection& c, svc::Reply& reply);

private:
    struct Run {
        Value code, color, store;   // as the run's first row spells them
        double total = 0;
    };
    const bool perStore_, discountOne_;
    const size_t num_;   // the pieces' column
    wire::PacketRows sizes_;
    std::vector<Run> runs_;
};

}  // namespace procs::stock
