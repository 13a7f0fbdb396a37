/*
 * Hands out document numbers from per prefix and date part counters in the NextKey table, and
 * checks each candidate against every numbered table, so a counter value already saved as a number
 * is skipped. Next and NextMany advance the counter atomically with an upsert and retry past taken
 * values. Last reads the counter, and Reserve raises it to at least a given value. Kept trims and
 * screens user-supplied numbers, and RefuseStored uses it before checking for a duplicate under a
 * per-number turn.
 */
#include "server/documents/BillNumbers.h"

#include <algorithm>
#include <stdexcept>

#include "core/Codec.h"
#include "core/TextUtil.h"
#include "server/http/Service.h"
#include "server/schema/Schema.h"

namespace documents {

namespace {

// The tables of numbered documents: every table with a number column (bills, receipts, payments, cash-book
// entries, price lists).
const std::vector<const schema::TableDef*>& NumberedTables() {
    // Built once, on the first call, as a function-local static; protected tables are left out, so
    // numbers stored only there never block a counter value.
    static const std::vector<const schema::TableDef*> tables = [] {
        std::vector<const schema::TableDef*> out;
        for (const schema::TableDef& t : schema::Tables())
            if (!t.isProtected && t.Find("cCode")) out.push_back(&t);
        return out;
    }();
    return tables;
}

const schema::TableDef& NumberedTable(const std::string& table) {
    const schema::TableDef* t = schema::FindTable(table);
    // A missing table or one without cCode is a programming error, so it throws logic_error rather
    // than a Refusal shown to the user.
    if (!t || !t->Find("cCode")) throw std::logic_error("no numbered table " + table);
    return *t;
}

bool StoredIn(db::Connection& c, const schema::TableDef& t, const std::string& number) {
    return !c.Query("SELECT 1 FROM " + t.name + " WHERE " + t.Find("cCode")->name + " = @n LIMIT 1", {{"n", number}})
                .rows.empty();
}

std::set<std::string> StoredAmongIn(db::Connection& c, const schema::TableDef& t, const std::vector<std::string>& numbers) {
    // Numbers are queried in batches of at most 500 parameters per statement; for example, 1200
    // numbers take three queries of 500, 500 and 200.
    constexpr size_t kPerStatement = 500;
    std::set<std::string> stored;
    const std::string column = t.Find("cCode")->name;
    for (size_t begin = 0; begin < numbers.size(); begin += kPerStatement) {
        std::string sql = "SELECT " + column + " FROM " + t.name + " WHERE " + column + " IN (";
        db::Params p;
        for (size_t i = begin; i < std::min(numbers.size(), begin + kPerStatement); ++i) {
            // Parameter names restart at n0 in each batch, since every batch builds its own
            // statement and Params.
            const std::string name = 'n' + std::to_string(i - begin);
            sql += i == begin ? "@" : ", @";
            sql += name;
            p.emplace_back(name, numbers[i]);
        }
        // Results are lowered with LowerAscii, so callers must lower their own numbers before
        // looking them up, as NextMany does.
        for (const auto& row : c.Query(sql + ")", p).rows) stored.insert(LowerAscii(row[0].AsString()));
    }
    return stored;
}

// The number as it is kept: without the blanks of any script around it, and holding no character that prints
// nothing, so that numbers that print alike are one number (refused otherwise, naming the character).
std::string Kept(const std::string& number) {
    const std::string text(TrimUnicodeBlanks(number));
    if (const size_t at = FirstSilentChar(text); at != std::string::npos) {
        // quoted as far as a number goes, whatever was sent
        const std::string quoted = CutToGbkBytes(XmlCharsOnly(text), 60);
        throw svc::Refusal("单据号“" + quoted + (quoted.size() < text.size() ? "…" : "") + "”含有不显示的字符（" +
                           CodePointName(CodePointAt(text, at)) + "），请删除后再试！");
    }
    return text;
}

}  // namespace

std::string BillNumbers::Format(const std::string& prefix, const std::string& datePart, int64_t counter) {
    std::string n = std::to_string(counter);
    // Pads to at least four digits: counter 7 gives prefix + datePart + "0007", while 12345 is
    // appended unpadded.
    if (n.size() < 4) n.insert(0, 4 - n.size(), '0');
    return prefix + datePart + n;
}

int64_t BillNumbers::Next(db::Connection& c, const std::string& prefix, const std::string& datePart) {
    for (;;) {
        // One statement: two callers can never read the same counter between a read and a write.
        const db::ResultSet rs = c.Query(
            "INSERT INTO NextKey (profix, month, inknextkey) VALUES (@p, @m, 1) ON CONFLICT (profix, month) "
            "DO UPDATE SET inknextkey = NextKey.inknextkey + 1 RETURNING inknextkey",
            {{"p", prefix}, {"m", datePart}});
        // The upsert inserts 1 for a new prefix and date part, so the first number handed out uses
        // counter 1.
        const int64_t n = rs.rows.at(0).at(0).AsInteger();
        const std::string number = Format(prefix, datePart, n);
        bool taken = false;
        // The || short-circuits, so no further tables are queried once one holds the number. A
        // taken value stays consumed and the loop draws the next one.
        for (const schema::TableDef* t : NumberedTables()) taken = taken || StoredIn(c, *t, number);
        if (!taken) return n;
    }
}

std::vector<int64_t> BillNumbers::NextMany(db::Connection& c, const std::string& prefix, const std::string& datePart,
                                           size_t count) {
    std::vector<int64_t> taken;
    while (taken.size() < count) {
        // Asks for the whole shortfall in one upsert; the returned value is the top of the block
        // just claimed.
        const auto want = static_cast<int64_t>(count - taken.size());
        const int64_t last = c.Query("INSERT INTO NextKey (profix, month, inknextkey) VALUES (@p, @m, @n) ON CONFLICT "
                                     "(profix, month) DO UPDATE SET inknextkey = NextKey.inknextkey + @n RETURNING "
                                     "inknextkey",
                                     {{"p", prefix}, {"m", datePart}, {"n", want}})
                                 .rows.at(0).at(0).AsInteger();
        std::vector<std::string> numbers;
        // The block runs from last - want + 1 to last; for example, last 10 and want 3 give
        // counters 8, 9 and 10.
        for (int64_t n = last - want + 1; n <= last; ++n) numbers.push_back(Format(prefix, datePart, n));
        std::set<std::string> stored;
        for (const schema::TableDef* t : NumberedTables()) stored.merge(StoredAmongIn(c, *t, numbers));
        // Values found stored are dropped and the outer loop claims a fresh block for the
        // shortfall. The result is ascending but can have gaps.
        for (int64_t n = last - want + 1; n <= last; ++n)
            if (!stored.count(LowerAscii(numbers[static_cast<size_t>(n - (last - want + 1))]))) taken.push_back(n);
    }
    return taken;
}

std::set<std::string> BillNumbers::StoredAmong(db::Connection& c, const std::string& table,
                                               const std::vector<std::string>& numbers) {
    return StoredAmongIn(c, NumberedTable(table), numbers);
}

int64_t BillNumbers::Last(db::Connection& c, const std::string& prefix, const std::string& datePart) {
    const db::ResultSet rs = c.Query("SELECT inknextkey FROM NextKey WHERE profix = @p AND month = @m",
                                     {{"p", prefix}, {"m", datePart}});
    // Returns 0 when no row exists or the value is null, the same as a counter that has handed out
    // nothing.
    return rs.rows.empty() || rs.rows[0][0].IsNull() ? 0 : rs.rows[0][0].AsInteger();
}

void BillNumbers::Reserve(db::Connection& c, const std::string& prefix, const std::string& datePart, int64_t last) {
    // The CASE only ever raises the counter, so reserving a value below the current one leaves it
    // unchanged.
    c.Execute("INSERT INTO NextKey (profix, month, inknextkey) VALUES (@p, @m, @n) ON CONFLICT (profix, month) "
              "DO UPDATE SET inknextkey = CASE WHEN NextKey.inknextkey < @n THEN @n ELSE NextKey.inknextkey END",
              {{"p", prefix}, {"m", datePart}, {"n", last}});
}

bool BillNumbers::Stored(db::Connection& c, const std::string& table, const std::string& number) {
    return StoredIn(c, NumberedTable(table), number);
}

Value BillNumbers::Trimmed(const Value& number) {
    // A null number passes through untouched instead of being converted to text.
    if (number.IsNull()) return number;
    return Value(Kept(number.AsString()));
}

void BillNumbers::RefuseStored(db::Connection& c, const std::string& table, const Value& number, int64_t self) {
    const schema::TableDef& t = NumberedTable(table);
    const std::string text = number.IsNull() ? std::string() : Kept(number.AsString());
    // A null number, or one that is empty after trimming, is not checked for duplicates at all.
    if (text.empty()) return;
    // PostgreSQL lets two transactions read at once: each would find the number free and store it. They take
    // turns on the number until the first commits, and the second then reads the first's row. SQLite lets one
    // writer in at a time already.
    db::TakeTurn(c, 7736200, t.name + ":" + text);
    // The row whose id equals self is excluded, so an update can keep its own number without
    // refusing itself.
    const std::string key = t.IdColumn()->name;
    if (!c.Query("SELECT 1 FROM " + t.name + " WHERE " + t.Find("cCode")->name + " = @n AND " + key + " <> @self LIMIT 1",
                 {{"n", text}, {"self", self}})
             .rows.empty())
        throw svc::Refusal(std::string(kBillNumberTaken) + "：" + text);
}

}  // namespace documents
