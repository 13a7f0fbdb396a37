#include "server/documents/DocumentRoutes.h"

#include <cmath>
#include <map>
#include <optional>
#include <mutex>
#include <set>
#include <strings.h>

#include "core/DataSet.h"
#include "bills/BillKind.h"
#include "bills/LineAmounts.h"
#include "server/db/BulkInsert.h"
#include "server/db/MoneySum.h"
#include "server/documents/BillNumbers.h"
#include "server/documents/BillPoints.h"
#include "server/documents/BillRules.h"
#include "server/documents/RouteHelpers.h"
#include "server/documents/StockPosting.h"
#include "server/http/HttpService.h"
#include "server/procs/salesdocs.h"
#include "server/schema/Schema.h"
#include "server/wire/PacketWriter.h"
#include "core/ShopOptions.h"
#include "core/TextUtil.h"

namespace documents {

namespace {

using svc::Context;
using svc::Refusal;
using svc::Reply;

const char* const kMissingBill = "单据不存在，可能已被删除！";
// The closed-month rules judge a bill by its date: a bill without one would be saved, audited and posted into a
// closed month unchecked.
const char* const kNoBillDate = "单据日期不能为空！";

bool Same(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

int64_t ParseId(const std::string& text) {
    try {
        size_t used = 0;
        const int64_t v = std::stoll(text, &used);
        return used == text.size() ? v : -1;
    } catch (...) {
        return -1;
    }
}

std::string ParamName(char prefix, size_t n) {
    std::string s(1, prefix);
    s += std::to_string(n);
    return s;
}

int64_t RequestId(const Context& ctx) {
    const int64_t id = ParseId(ctx.request.value("id"));
    if (id <= 0) throw Refusal("无效的单据编号：" + ctx.request.value("id"), 400);
    return id;
}

const schema::TableDef& Table(const std::string& name) {
    const schema::TableDef* t = schema::FindTable(name);
    if (!t) throw std::logic_error("no table " + name);
    return *t;
}

TDataPacket Packet(const db::ResultSet& rs) { return TDataPacket(wire::WritePacket(rs)); }

// The bills saved with option 18 on: the audit that follows a save by the same operator needs no audit right.
class RecentSaves {
public:
    void Saved(const std::string& header, int64_t id, int operatorId) {
        std::lock_guard lock(mutex_);
        if (saves_.size() > 10000) saves_.clear();
        saves_[{header, id}] = operatorId;
    }
    bool Take(const std::string& header, int64_t id, int operatorId) {
        std::lock_guard lock(mutex_);
        auto it = saves_.find({header, id});
        if (it == saves_.end() || it->second != operatorId) return false;
        saves_.erase(it);
        return true;
    }
    void Forget(const std::string& header, int64_t id) {
        std::lock_guard lock(mutex_);
        saves_.erase({header, id});
    }

private:
    std::mutex mutex_;
    std::map<std::pair<std::string, int64_t>, int> saves_;
};

RecentSaves& Saves() {
    static RecentSaves saves;
    return saves;
}

// ---- load

Reply GetById(const bills::BillKind& k, Context& ctx) {
    const int64_t id = ParseId(ctx.request.value("id"));
    db::Connection& c = *ctx.conn;
    db::Transaction tx(c, db::Access::ReadOnly);
    // Names of goods and colours come from master data, so a renamed colour shows its new name.
    // Lines that keep no copy of the names still show them: the size-matrix load needs both.
    std::string cols;
    bool hasInvName = false, hasColorName = false;
    for (const auto& col : Table(k.lines()).columns) {
        if (!cols.empty()) cols += ", ";
        if (Same(col.name, "cInvName")) {
            cols += "COALESCE(i.cInvName, d.cInvName) AS cInvName";
            hasInvName = true;
        } else if (Same(col.name, "ColorName")) {
            cols += "COALESCE(c.Name, d.ColorName) AS ColorName";
            hasColorName = true;
        } else {
            cols += "d." + col.name;
        }
    }
    if (!hasInvName) cols += ", i.cInvName AS cInvName";
    if (!hasColorName) cols += ", c.Name AS ColorName";
    Reply r;
    r.Table("ds0", Packet(c.Query("SELECT * FROM " + k.header + " WHERE " + k.key + " = @id", {{"id", id}})));
    r.Table("ds1", Packet(c.Query("SELECT " + cols + " FROM " + k.lines() +
                                      " d LEFT JOIN inventory i ON i.cInvCode = d.cInvCode LEFT JOIN color c ON "
                                      "c.ColorId = d.ColorID WHERE d." + k.key + " = @id ORDER BY d.itemno",
                                  {{"id", id}})));
    r.Table("ds2", Packet(c.Query("SELECT * FROM " + k.sizes() + " WHERE " + k.key + " = @id ORDER BY itemno, sizeid",
                                  {{"id", id}})));
    tx.Commit();
    return r;
}

// ---- save

// Which posted field feeds which column of the table; the key and the listed columns are the server's.
std::vector<std::pair<int, const schema::ColumnDef*>> MapFields(TDataSet& ds, const schema::TableDef& t,
                                                                 std::initializer_list<const char*> skip) {
    std::vector<std::pair<int, const schema::ColumnDef*>> out;
    for (int i = 0; i < ds.FieldCount(); ++i) {
        const schema::ColumnDef* col = t.Find(ds.Fields(i).FieldName());
        if (!col) continue;
        bool skipped = false;
        for (const char* s : skip) skipped = skipped || Same(col->name, s);
        bool twice = false;
        for (const auto& [_, c] : out) twice = twice || c == col;
        if (!skipped && !twice) out.emplace_back(i, col);
    }
    return out;
}

Value ColumnValue(const schema::ColumnDef& col, Value v) {
    if (col.kind == schema::Kind::Bit) return Value(v.IsNull() ? false : v.AsBoolean());
    return v;
}

struct PostedHeader {
    int64_t key = 0;
    std::vector<std::pair<std::string, Value>> values;
    std::optional<TDateTime> date;
};

PostedHeader ReadHeader(const bills::BillKind& k, const TDataPacket& packet) {
    const schema::TableDef& t = Table(k.header);
    std::optional<PostedHeader> h;
    ForEachRow(packet, [&](TDataSet& ds) {
        if (h) return;   // one header per bill
        h.emplace();
        for (const auto& [i, col] : MapFields(ds, t, {"iAuditing"})) {
            Value v = ds.Fields(i).AsValue();
            if (Same(col->name, k.key)) {
                const std::string s = v.IsNull() ? std::string() : v.AsString();
                h->key = s.empty() ? 0 : ParseId(s);
                if (h->key < -1) throw Refusal("无效的单据编号：" + s, 400);
                if (h->key < 0) h->key = 0;
                continue;
            }
            if (Same(col->name, "dDate") && !v.IsNull()) h->date = v.AsDateTime();
            if (Same(col->name, "cCode")) v = BillNumbers::Trimmed(v);
            h->values.emplace_back(col->name, ColumnValue(*col, std::move(v)));
        }
    });
    if (!h) throw Refusal("单据表头为空，不能保存！", 400);
    return *h;
}

Value PostedValue(const PostedHeader& h, const char* column) {
    for (const auto& [name, v] : h.values)
        if (Same(name, column)) return v;
    return {};
}

int64_t SaveHeader(db::Connection& c, const bills::BillKind& k, const PostedHeader& h) {
    db::Params params;
    if (h.key == 0) {
        // A new bill is always unaudited: only the audit route posts stock and sets the flag.
        std::string cols = "iAuditing", vals = "0";
        int n = 0;
        for (const auto& [name, v] : h.values) {
            if (v.IsNull()) continue;
            const std::string pn = ParamName('h', ++n);
            cols += ", " + name;
            vals += ", @" + pn;
            params.emplace_back(pn, v);
        }
        return c.Insert("INSERT INTO " + k.header + " (" + cols + ") VALUES (" + vals + ")", params, k.key);
    }
    if (!h.values.empty()) {
        std::string set;
        int n = 0;
        for (const auto& [name, v] : h.values) {
            const std::string pn = ParamName('h', ++n);
            set += (set.empty() ? "" : ", ") + name + " = @" + pn;
            params.emplace_back(pn, v);
        }
        params.emplace_back("key", h.key);
        c.Execute("UPDATE " + k.header + " SET " + set + " WHERE " + k.key + " = @key", params);
    }
    return h.key;
}

// The place of a column among the posted lines' columns, whatever its case; -1 when it is not among them.
int ColumnAt(const std::vector<std::string>& cols, const char* name) {
    for (size_t i = 0; i < cols.size(); ++i)
        if (Same(cols[i], name)) return static_cast<int>(i);
    return -1;
}

// A line's quantity is the sum of its size rows. Where the packet said otherwise, the amounts that follow
// from the quantity are worked out again at the line's prices, by its family's rule; an amount whose price
// the line does not give stays as sent. Lines without size rows keep what was sent. Made with the lines'
// columns, to which it adds those it sets that were not posted; then applied to each line as it is written.
class LineFromSizes {
public:
    LineFromSizes(db::Connection& c, const bills::BillKind& k, const std::map<int64_t, double>& sums,
                  std::vector<std::string>& cols)
        : c_(c), k_(k), sums_(sums), cols_(cols) {
        if (sums_.empty()) return;
        num_ = Column("iNum");
        money_ = Column("iMoney");
        bmoney_ = Column("iBMoney");
        cmoney_ = Column("iCMoney");
    }

    void Apply(std::vector<Value>& row) {
        const auto sum = sums_.find(row[1].AsInteger());
        if (sum == sums_.end()) return;
        const std::optional<double> posted = Given(row, "iNum");
        if (posted && std::fabs(*posted - sum->second) < 1e-9) return;
        row[static_cast<size_t>(num_)] = Value(sum->second);
        if (!options_) {
            options_.emplace();
            if (bills::AmountsFollowRowOptions(k_.header))
                *options_ = {BillRules::OptionOn(c_, TShopOption::AmountAtDiscountedPrice),
                             BillRules::OptionOn(c_, TShopOption::AmountsTruncated),
                             BillRules::OptionOn(c_, TShopOption::AmountsRoundedUp)};
        }
        const bills::TLineAmounts a = bills::LineAmounts(
            k_.header, {Given(row, "iPrice"), Given(row, "iSPrice"), Given(row, "iCPrice"), Given(row, "iDiscount")},
            sum->second, *options_);
        for (const auto& [at, value] : {std::pair(money_, a.Money), std::pair(bmoney_, a.BMoney), std::pair(cmoney_, a.CMoney)})
            if (at >= 0 && value) row[static_cast<size_t>(at)] = Value(*value);
    }

private:
    // The column's place among the lines' columns, added when the lines table has it and it was not posted
    // (empty on every line it is not set on); -1 when the table has no such column.
    int Column(const char* name) {
        if (const int at = ColumnAt(cols_, name); at >= 0) return at;
        if (!Table(k_.lines()).Find(name)) return -1;
        cols_.push_back(Table(k_.lines()).Find(name)->name);
        return static_cast<int>(cols_.size() - 1);
    }
    std::optional<double> Given(const std::vector<Value>& row, const char* name) const {
        const int at = ColumnAt(cols_, name);
        if (at < 0) return std::nullopt;
        const Value& v = row[static_cast<size_t>(at)];
        if (v.IsNull() || (v.kind() == Value::Kind::String && v.AsBytes().empty())) return std::nullopt;
        return v.AsFloat();
    }

    db::Connection& c_;
    const bills::BillKind& k_;
    const std::map<int64_t, double>& sums_;
    std::vector<std::string>& cols_;
    int num_ = -1, money_ = -1, bmoney_ = -1, cmoney_ = -1;
    std::optional<TRowOptions> options_;
};

// A line's colour name is its colour's, whatever the packet says: a line whose colour id and name disagree
// (a merged file's line that kept the name of the goods' first colour) printed and reported another colour.
// Ids that no colour has keep the posted name. Made with the lines' columns (the name's added when not posted)
// and the colour ids the lines name; then applied to each line as it is written.
class ColorNamesOfColors {
public:
    ColorNamesOfColors(db::Connection& c, const schema::TableDef& t, std::vector<std::string>& cols,
                       const std::set<int64_t>& ids, bool anyLine) {
        id_ = ColumnAt(cols, "ColorID");
        name_ = ColumnAt(cols, "ColorName");
        if (id_ < 0 || !anyLine) return;
        if (name_ < 0) {
            const schema::ColumnDef* column = t.Find("ColorName");
            if (!column) return;
            cols.push_back(column->name);
            name_ = int(cols.size()) - 1;
        }
        std::string in;
        db::Params params;
        for (int64_t colorId : ids) {
            const std::string pn = ParamName('c', params.size() + 1);
            in += (in.empty() ? "@" : ", @") + pn;
            params.emplace_back(pn, colorId);
        }
        if (params.empty()) return;
        for (const auto& r : c.Query("SELECT ColorId, Name FROM color WHERE ColorId IN (" + in + ")", params).rows)
            names_[r[0].AsInteger()] = r[1];
    }

    void Apply(std::vector<Value>& row) const {
        if (id_ < 0 || name_ < 0 || row[size_t(id_)].IsNull()) return;
        if (const auto found = names_.find(row[size_t(id_)].AsInteger()); found != names_.end())
            row[size_t(name_)] = found->second;
    }

private:
    int id_ = -1, name_ = -1;
    std::map<int64_t, Value> names_;
};

// A line's amount goes with its quantity: goods that leave are paid for, goods that come back are paid back. An
// amount below zero on pieces that leave, or above zero on pieces that come back, would move money the other
// way than the goods (one piece sold at -1000 paid 1000 out of the till's drawer as the piece left), and an
// amount on no pieces moves money with no goods at all (a return of none at a million was refunded).
// Made with the lines' columns; each line is checked as it is written (a refused line ends the save, whose
// transaction then keeps nothing of it).
class AmountsAgainstQuantity {
public:
    explicit AmountsAgainstQuantity(const std::vector<std::string>& cols)
        : num_(ColumnAt(cols, "iNum")), money_(ColumnAt(cols, "iMoney")) {}

    void Refuse(const std::vector<Value>& row, int64_t line) const {
        if (money_ < 0) return;
        const auto number = [](const Value& v) { return v.IsNull() || v.AsString().empty() ? 0.0 : v.AsFloat(); };
        const double amount = number(row[size_t(money_)]);
        const double pieces = num_ < 0 ? 0.0 : number(row[size_t(num_)]);
        if (std::fabs(amount) > 0.00005 && std::fabs(pieces) < 1e-9)
            throw Refusal("第" + std::to_string(line) + "行没有数量，金额 " + FormatDouble(amount) +
                          " 必须为0：没有货品的行不能有金额！");
        if ((amount < -0.00005 && pieces >= 0) || (amount > 0.00005 && pieces < 0))
            throw Refusal("第" + std::to_string(line) + "行的金额 " + FormatDouble(amount) + " 与数量 " +
                          FormatDouble(pieces) + " 的正负不一致：卖出的货品金额不能为负数，退回的货品金额不能为正数！");
    }

private:
    int num_ = -1, money_ = -1;
};

// Replaces the lines and size rows. Lines are numbered 1..n in the order posted; size rows follow their
// line through the number it was posted with (the first line of that number). A line with size rows holds
// their sum as its quantity, whatever the packet said (see LineFromSizes). The posted rows are read twice, to
// learn them and as they are written, and never copied whole: a bill of many lines holds its rows once.
void SaveDetail(db::Connection& c, const bills::BillKind& k, int64_t id, const TDataPacket& lines,
                const TDataPacket& sizes) {
    c.Execute("DELETE FROM " + k.sizes() + " WHERE " + k.key + " = @id", {{"id", id}});
    c.Execute("DELETE FROM " + k.lines() + " WHERE " + k.key + " = @id", {{"id", id}});

    TDataSet lineSet, sizeSet;
    if (!lines.IsNull()) lineSet.SetData(lines);
    if (!sizes.IsNull()) sizeSet.SetData(sizes);

    std::map<int64_t, int64_t> position;   // posted itemno -> stored itemno
    std::vector<std::string> lineCols;
    std::vector<std::pair<int, const schema::ColumnDef*>> fields;
    int itemField = -1, colorField = -1;
    const schema::ColumnDef* colorColumn = nullptr;
    int64_t lineCount = 0;
    std::set<int64_t> colorIds;
    if (lineSet.Active() && (lineSet.First(), !lineSet.Eof())) {
        fields = MapFields(lineSet, Table(k.lines()), {k.key.c_str(), "itemno"});
        lineCols = {k.key, "itemno"};
        for (const auto& [_, col] : fields) lineCols.push_back(col->name);
        if (TField* f = lineSet.FindField("itemno")) itemField = f->Index();
        for (const auto& [i, col] : fields)
            if (Same(col->name, "ColorID")) {
                colorField = i;
                colorColumn = col;
            }
        for (; !lineSet.Eof(); lineSet.Next()) {
            ++lineCount;
            if (itemField >= 0 && !lineSet.Fields(itemField).IsNull())
                position.emplace(lineSet.Fields(itemField).AsInteger(), lineCount);
            if (colorField >= 0) {
                const Value color = ColumnValue(*colorColumn, lineSet.Fields(colorField).AsValue());
                if (!color.IsNull()) colorIds.insert(color.AsInteger());
            }
        }
    }

    std::set<std::pair<int64_t, int64_t>> seen;
    std::map<int64_t, double> sizeSums;   // stored itemno -> sum of its size rows
    TField *item = nullptr, *size = nullptr, *num = nullptr;
    if (sizeSet.Active() && (sizeSet.First(), !sizeSet.Eof())) {
        item = sizeSet.FindField("itemno");
        size = sizeSet.FindField("sizeid");
        num = sizeSet.FindField("inum");
        if (!item || !size || !num) throw Refusal("尺码数据缺少 itemno、sizeid 或 inum！", 400);
        for (; !sizeSet.Eof(); sizeSet.Next()) {
            if (item->IsNull() || size->IsNull()) continue;
            // A size row that names no line would be lost without a word: the whole save is refused instead.
            auto it = position.find(item->AsInteger());
            if (it == position.end())
                throw Refusal("尺码数据的行号" + std::to_string(item->AsInteger()) + "没有对应的明细行！", 400);
            if (!seen.emplace(it->second, size->AsInteger()).second)
                throw Refusal("尺码数据重复：第" + std::to_string(it->second) + "行尺码" + std::to_string(size->AsInteger()), 400);
            sizeSums[it->second] += num->IsNull() ? 0.0 : num->AsFloat();
        }
    }
    seen.clear();

    LineFromSizes fromSizes(c, k, sizeSums, lineCols);
    const AmountsAgainstQuantity amounts(lineCols);
    const ColorNamesOfColors colorNames(c, Table(k.lines()), lineCols, colorIds, lineCount > 0);
    int64_t n = 0;
    if (lineCount > 0) lineSet.First();
    db::InsertRows(c, k.lines(), lineCols, [&](std::vector<Value>& row) {
        if (n == lineCount) return false;
        row.assign(lineCols.size(), Value());
        row[0] = Value(id);
        row[1] = Value(++n);
        size_t at = 2;
        for (const auto& [i, col] : fields) row[at++] = ColumnValue(*col, lineSet.Fields(i).AsValue());
        lineSet.Next();
        if (!sizeSums.empty()) fromSizes.Apply(row);
        amounts.Refuse(row, n);
        colorNames.Apply(row);
        return true;
    });
    if (!item) return;
    sizeSet.First();
    db::InsertRows(c, k.sizes(), {k.key, "itemno", "sizeid", "inum"}, [&](std::vector<Value>& row) {
        for (; !sizeSet.Eof(); sizeSet.Next()) {
            if (item->IsNull() || size->IsNull()) continue;
            row = {Value(id), Value(position.at(item->AsInteger())), Value(size->AsInteger()), num->AsValue()};
            sizeSet.Next();
            return true;
        }
        return false;
    });
}

// The header's quantity and amount are the sums of the stored lines, whatever the packet said: reports,
// prints and the accounts read them from the header (the amount summed exactly). A purchase return's cash amount follows its iCash flag:
// the whole amount while the flag is 0, nothing otherwise.
void WorkOutTotals(db::Connection& c, const bills::BillKind& k, int64_t id) {
    const auto sum = [&](const std::string& sum) {
        return "(SELECT COALESCE(" + sum + ", 0) FROM " + k.lines() + " d WHERE d." + k.key + " = @id)";
    };
    c.Execute("UPDATE " + k.header + " SET iNum = " + sum("SUM(d.iNum)") + ", iMoney = " + sum(db::MoneySum("d.iMoney")) +
                  " WHERE " + k.key + " = @id",
              {{"id", id}});
    if (k.header == "purback")
        c.Execute("UPDATE purback SET iCashMoney = CASE WHEN COALESCE(iCash, 0) <> 0 THEN 0 ELSE iMoney END "
                  "WHERE PurBackID = @id",
                  {{"id", id}});
}

// Every store, party, goods code, colour and size a saved bill names must exist: a bill of unknown goods would
// post stock that no list shows. Checked on the stored rows, inside the save's transaction.
void CheckReferences(db::Connection& c, const bills::BillKind& k, int64_t id) {
    struct Ref {
        const std::string* table;
        const char* column;
        const char* master;
        const char* masterColumn;
        const char* what;
        bool text;
    };
    const std::string header = k.header, lines = k.lines(), sizes = k.sizes();
    const Ref refs[] = {
        {&header, "StoreID", "store", "StoreId", "仓库", false},      {&header, "StoreIDout", "store", "StoreId", "仓库", false},
        {&header, "StoreIDin", "store", "StoreId", "仓库", false},    {&header, "CustomerID", "customer", "CustomerId", "客户", false},
        {&header, "VendorID", "vendor", "VendorID", "供应商", false}, {&lines, "cInvCode", "inventory", "cInvCode", "款号", true},
        {&lines, "ColorID", "color", "ColorId", "颜色", false},       {&sizes, "sizeid", "SizeTable", "SizeId", "尺码", false},
    };
    for (const Ref& r : refs) {
        const schema::TableDef* t = schema::FindTable(*r.table);
        const schema::ColumnDef* col = t ? t->Find(r.column) : nullptr;
        if (!col) continue;
        const std::string empty = r.text ? " AND x." + col->name + " <> ''" : " AND x." + col->name + " <> 0";
        const db::ResultSet rs = c.Query("SELECT x." + col->name + " FROM " + t->name + " x WHERE x." + k.key +
                                             " = @id AND x." + col->name + " IS NOT NULL" + empty +
                                             " AND NOT EXISTS (SELECT 1 FROM " + r.master + " m WHERE m." +
                                             r.masterColumn + " = x." + col->name + ") LIMIT 1",
                                         {{"id", id}});
        if (!rs.rows.empty()) throw Refusal(std::string("单据中的") + r.what + "不存在：" + rs.rows[0][0].AsString(), 422);
    }
}

Reply InsertOrUpdate(const bills::BillKind& k, Context& ctx) {
    const svc::Operator& op = Caller(ctx);
    const PostedHeader h = ReadHeader(k, ctx.request.packet("ds0", k.header));
    Require(ctx, h.key == 0 ? k.addRight : k.editRight);
    db::Connection& c = *ctx.conn;
    db::Transaction tx(c);
    if (h.key != 0) {
        const auto state = BillRules::Load(c, k, h.key);
        if (!state) throw Refusal(kMissingBill);
        BillRules::Check(c, *state, BillAction::Save);
    }
    if (h.date) BillRules::CheckDate(c, *h.date);
    // One number, one bill of the kind, on every save: a save whose answer was lost (a crash, the network) is
    // posted again by the clerk and the bill is stored once; an opened bill is not saved under another's number.
    BillNumbers::RefuseStored(c, k.header, PostedValue(h, "cCode"), h.key);
    const procs::SaleAccountBefore account = procs::ReadSaleAccount(c, k.header, h.key);
    // A paid sale (or refunded return) keeps the lines and amounts its receipt was taken for, until the receipt
    // is deleted: saved otherwise, the receipt would settle a total it never saw.
    const std::optional<std::string> paid = procs::PaidContent(c, k.header, h.key);
    const int64_t id = SaveHeader(c, k, h);
    if (!BillRules::Load(c, k, id)->Date) throw Refusal(kNoBillDate, 400);
    SaveDetail(c, k, id, ctx.request.packet("ds1", k.lines()), ctx.request.packet("ds2", k.sizes()));
    CheckReferences(c, k, id);
    WorkOutTotals(c, k, id);
    procs::WorkOutSaleAccount(c, k.header, id, account);
    if (paid && procs::PaidContent(c, k.header, id) != paid) throw Refusal(procs::PaidRefusal(k.header));
    tx.Commit();
    Saves().Saved(k.header, id, op.id);
    return Reply().Value("id", std::to_string(id));
}

// ---- delete

// Money received for a sale (or paid back for a return) stays with its document: the receipt is reversed
// first, by whoever holds the receipts' right, before the document is un-audited or deleted.
void CheckNoReceipt(db::Connection& c, const bills::BillKind& k, int64_t id) {
    const char* column = k.header == "sell" ? "SID" : k.header == "sellback" ? "SBID" : nullptr;
    if (!column) return;
    if (!c.Query(std::string("SELECT 1 FROM recieve WHERE ") + column + " = @id", {{"id", id}}).rows.empty())
        throw Refusal(procs::PaidRefusal(k.header));
}

Reply DeleteById(const bills::BillKind& k, Context& ctx) {
    Require(ctx, k.deleteRight);
    const int64_t id = RequestId(ctx);
    db::Connection& c = *ctx.conn;
    db::Transaction tx(c);
    const auto state = BillRules::Load(c, k, id);
    if (!state) throw Refusal(kMissingBill);
    BillRules::Check(c, *state, BillAction::Delete);
    CheckNoReceipt(c, k, id);
    for (const std::string& t : {k.sizes(), k.lines(), k.header})
        c.Execute("DELETE FROM " + t + " WHERE " + k.key + " = @id", {{"id", id}});
    // a purchase order's planned distribution to the stores (allocation kind 1) goes with it
    if (k.header == "purorder") c.Execute("DELETE FROM allotd WHERE billtype = 1 AND billid = @id", {{"id", id}});
    tx.Commit();
    Saves().Forget(k.header, id);
    return Reply().Value("ReturnValue", "ok");
}

// ---- audit

// A clerk audits or un-audits only transfers into its own store.
void CheckClerkStore(db::Connection& c, const bills::BillKind& k, int64_t id, const svc::Operator& op) {
    if (k.header != "adjust" || op.userType != "营业员") return;
    const db::ResultSet rs = c.Query("SELECT StoreIDin FROM adjust WHERE AdjustId = @id", {{"id", id}});
    if (rs.rows.empty() || rs.rows[0][0].IsNull() || rs.rows[0][0].AsInteger() != op.storeId)
        throw Refusal("营业员只能审核调入本店的调拨单！", 403);
}

// The right is checked before anything is said of the bill, so that a caller without it learns nothing of
// which bills exist.
Reply Audit(const bills::BillKind& k, Context& ctx, bool audit) {
    const svc::Operator& op = Caller(ctx);
    const bool granted = op.HasRight(audit ? k.auditRight : k.unauditRight);
    // Without it: an audit may follow the operator's own save (option 18); an un-audit of a bill that is not
    // audited is the first step of a delete (the purchase window's), under the delete's right.
    if (!granted && !(audit ? BillRules::OptionOn(*ctx.conn, TShopOption::AuditOnSave) : op.HasRight(k.deleteRight)))
        throw Refusal(svc::kNoRightText, 403);
    const int64_t id = RequestId(ctx);
    db::Connection& c = *ctx.conn;
    db::Transaction tx(c);
    if (!granted && audit && !Saves().Take(k.header, id, op.id)) throw Refusal(svc::kNoRightText, 403);
    const auto state = BillRules::Load(c, k, id);
    if (!state) throw Refusal(kMissingBill);
    if (!audit && state->Auditing == 0) return Reply().Value("ReturnValue", "ok");
    if (!granted && !audit) throw Refusal(svc::kNoRightText, 403);
    CheckClerkStore(c, k, id, op);
    if (audit && !state->Date) throw Refusal(kNoBillDate, 400);
    BillRules::Check(c, *state, audit ? BillAction::Audit : BillAction::Unaudit);
    if (!audit) CheckNoReceipt(c, k, id);
    c.Execute("UPDATE " + k.header + " SET iAuditing = @a WHERE " + k.key + " = @id", {{"a", audit ? 1 : 0}, {"id", id}});
    StockPosting::PostBill(c, k, id, audit ? 1 : -1);
    BillPoints::Recalc(c, k, id, op.name);
    tx.Commit();
    return Reply().Value("ReturnValue", "ok");
}

// ---- counters

Reply GetBillNo(Context& ctx) {
    Caller(ctx);
    const std::string prefix = ctx.request.value("profix"), datePart = ctx.request.value("month");
    if (prefix.empty() || prefix.size() > 10 || datePart.size() > 10) throw Refusal("单据编号前缀或日期不正确！", 400);
    db::Transaction tx(*ctx.conn);
    const int64_t n = BillNumbers::Next(*ctx.conn, prefix, datePart);
    tx.Commit();
    db::ResultSet rs;
    rs.columns.push_back({"inknextkey", FieldType::String, 20});
    rs.rows.push_back({Value(std::to_string(n))});
    return Reply().Table("ds0", Packet(rs));
}

}  // namespace

void RegisterDocumentRoutes(svc::HttpService& service) {
    svc::Registry& r = service.routes();
    for (const bills::BillKind& kind : bills::BillKinds()) {
        const bills::BillKind* k = &kind;
        const std::string base = "DALURL_" + k->route + "_";
        r.Add(base + "GetById", [k](Context& c) { return GetById(*k, c); });
        // A caller without the rights is refused before the bill is read; which one a save needs follows from it.
        r.Add(base + "InsertOrUpdate", [k](Context& c) { return InsertOrUpdate(*k, c); }, {k->addRight, k->editRight});
        r.Add(base + "DeleteById", [k](Context& c) { return DeleteById(*k, c); }, {k->deleteRight});
        if (!k->auditable) continue;
        r.Add(base + "Check", [k](Context& c) { return Audit(*k, c, true); });
        r.Add(base + "UnCheck", [k](Context& c) { return Audit(*k, c, false); });
    }
    r.Add("DALURL_NextKey_GetBillNo", GetBillNo);
}

}  // namespace documents
