#include "server/procs/ReceiptRows.h"

#include <cmath>
#include <strings.h>

#include "core/DataSet.h"
#include "server/documents/BillNumbers.h"
#include "server/http/Service.h"
#include "server/schema/Schema.h"

namespace procs {

using svc::Refusal;

Value PostedReceipt::Get(const char* name) const {
    for (const auto& [n, v] : values)
        if (strcasecmp(n.c_str(), name) == 0) return v;
    return {};
}

void PostedReceipt::Set(const char* name, Value v) {
    for (auto& [n, old] : values)
        if (strcasecmp(n.c_str(), name) == 0) {
            old = std::move(v);
            return;
        }
    values.emplace_back(name, std::move(v));
}

double PostedReceipt::Num(const char* name) const {
    const Value v = Get(name);
    return v.IsNull() ? 0 : v.AsFloat();
}

PostedReceipt ReadReceipt(const TDataPacket& packet) {
    const schema::TableDef* table = schema::FindTable("recieve");
    if (!table) throw Refusal("服务器没有收款表的定义", 500);
    if (packet.IsNull()) throw Refusal("收款数据为空，不能保存！", 400);
    TDataSet ds;
    ds.SetData(packet);
    if (!ds.Active() || ds.IsEmpty()) throw Refusal("收款数据为空，不能保存！", 400);
    ds.First();
    PostedReceipt r;
    for (int i = 0; i < ds.FieldCount(); ++i) {
        const schema::ColumnDef* col = table->Find(ds.Fields(i).FieldName());
        if (!col) continue;
        bool twice = false;
        for (const auto& [n, _] : r.values) twice = twice || strcasecmp(n.c_str(), col->name.c_str()) == 0;
        if (twice) continue;
        Value v = ds.Fields(i).AsValue();
        if (strcasecmp(col->name.c_str(), "RecieveID") == 0) {
            r.id = v.IsNull() || v.AsString().empty() ? 0 : v.AsInteger();
            if (r.id < 0) r.id = 0;
            continue;
        }
        if (col->kind == schema::Kind::Bit && !v.IsNull()) v = Value(v.AsBoolean());
        schema::CheckPostedValue(*col, v);
        r.values.emplace_back(col->name, std::move(v));
    }
    return r;
}

void CheckFiniteAmounts(const PostedReceipt& r) {
    for (const char* column : {"ICashMoney", "IBankMoney", "ICardMoney", "ITicketMoney", "IPileMoney", "IPile", "IMoney",
                               "IRealMoney", "IRemnantMoney"}) {
        const Value v = r.Get(column);
        if (v.IsNull()) continue;
        double n = 0;
        try {
            n = v.AsFloat();
        } catch (const std::exception&) {
            throw Refusal(std::string("金额不正确：") + column, 400);
        }
        if (!std::isfinite(n)) throw Refusal(std::string("金额不正确：") + column, 400);
    }
}

void CheckClosedPeriod(db::Connection& c, const Value& date) {
    if (date.IsNull()) return;
    const db::ResultSet closed = c.Query("SELECT MAX(EndDate) FROM CusAccount WHERE isclosed = 1");
    if (!closed.rows.empty() && !closed.rows[0][0].IsNull() && date.AsDateTime() <= closed.rows[0][0].AsDateTime())
        throw Refusal("客户往来已结账，不能修改结账日期以前的收款单！");
}

int64_t StoreReceipt(db::Connection& c, const PostedReceipt& r) {
    db::Params params;
    if (r.id == 0) {
        documents::BillNumbers::RefuseStored(c, "recieve", r.Get("cCode"));
        std::string cols, vals;
        int n = 0;
        for (const auto& [name, v] : r.values) {
            if (v.IsNull()) continue;
            const std::string pn = std::string("v").append(std::to_string(++n));
            if (!cols.empty()) {
                cols += ", ";
                vals += ", ";
            }
            cols += name;
            vals += "@" + pn;
            params.emplace_back(pn, v);
        }
        return c.Insert("INSERT INTO recieve (" + cols + ") VALUES (" + vals + ")", params, "RecieveID");
    }
    std::string set;
    int n = 0;
    for (const auto& [name, v] : r.values) {
        const std::string pn = std::string("v").append(std::to_string(++n));
        if (!set.empty()) set += ", ";
        set += name + " = @" + pn;
        params.emplace_back(pn, v);
    }
    params.emplace_back("id", r.id);
    if (!set.empty()) c.Execute("UPDATE recieve SET " + set + " WHERE RecieveID = @id", params);
    return r.id;
}

}  // namespace procs
