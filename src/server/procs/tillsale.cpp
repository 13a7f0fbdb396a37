#include "server/procs/tillsale.h"

#include "core/DateTime.h"
#include "core/Rights.h"
#include "core/TextUtil.h"
#include "server/documents/BillNumbers.h"
#include "server/http/HttpService.h"
#include "server/procs/customers.h"
#include "server/procs/sales.h"
#include "server/wire/PacketWriter.h"

namespace procs {
namespace {

using svc::Context;
using svc::ProcArgs;
using svc::Reply;

double Num(const Value& v) { return v.IsNull() ? 0 : v.AsFloat(); }

// The next counter of the number prefix "@profix" and date part "@month", in the call's write transaction.
std::string NextNumber(db::Connection& c, const ProcArgs& a) {
    const std::string prefix = a.Text("@profix"), datePart = a.Text("@month");
    if (prefix.empty() || prefix.size() > 10 || datePart.size() > 10)
        throw svc::Refusal("单据编号前缀或日期不正确！", 400);
    return std::to_string(documents::BillNumbers::Next(c, prefix, datePart));
}

// A new sale's number counter, the server's time for its print time, and the opening balance of its customer
// when one is chosen already (none for 0 or an unknown customer), in the one write transaction of the call.
Reply NewSale(Context& ctx, const ProcArgs& a) {
    db::Connection& c = *ctx.conn;
    Reply r;
    r.Value("@BillNo", NextNumber(c, a));
    r.Value("@ServerDate", FormatDouble(Now()));
    const int64_t customer = a.Int("@CustomerId");
    if (customer != 0 && !c.Query("select 1 from customer where CustomerId = @c", {{"@c", customer}}).rows.empty())
        r.Value("@EndMoney", FormatDouble(CustomerBalance(c, customer).ToDouble()));
    return r;
}

// A goods code first met in a sale: "ds0" its stock in the store by colour and size; "ds1" one row with its
// moving cost (when asked for; null for an unknown code) and its entry in the price list (found 0 or 1).
Reply GoodsLine(Context& ctx, const ProcArgs& a) {
    db::Connection& c = *ctx.conn;
    const std::string code = a.Text("@CInvCode");
    const db::ResultSet stock =
        c.Query("select ColorId, SizeId, sum(INum) as inum from OnHand where CInvCode = @code and StoreId = @store "
                "group by ColorId, SizeId",
                {{"@code", code}, {"@store", a.Int("@StoreId")}});
    db::ResultSet line;
    line.columns = {{"icprice", FieldType::Float, 0},
                    {"found", FieldType::Integer, 0},
                    {"idiscount", FieldType::Float, 0},
                    {"iprice", FieldType::Float, 0},
                    {"content", FieldType::String, 200}};
    std::vector<Value> row{Value(), Value(int64_t{0}), Value(), Value(), Value()};
    if (a.Flag("@MovingCost"))
        if (const std::optional<double> cost = MovingCostPrice(c, code)) row[0] = Value(*cost);
    if (const int64_t list = a.Int("@PriceListId"); list != 0) {
        const db::ResultSet entry =
            c.Query("select idiscount, iprice, content from pricelistd where pricelistid = @list and cinvcode = @code",
                    {{"@list", list}, {"@code", code}});
        if (!entry.rows.empty()) {
            const auto& e = entry.rows[0];
            row[1] = Value(int64_t{1});
            row[2] = e[0].IsNull() ? Value(1.0) : Value(Num(e[0]));
            row[3] = Value(Num(e[1]));
            row[4] = e[2];
        }
    }
    line.rows.push_back(std::move(row));
    return Reply().Table("ds0", TDataPacket(wire::WritePacket(stock))).Table("ds1", TDataPacket(wire::WritePacket(line)));
}

// The payment window of a sale: "ds0" the sale's receipt rows, every column; and only when it has none (a sale
// is paid once), the counter of the new receipt's number.
Reply SaleReceipt(Context& ctx, const ProcArgs& a) {
    db::Connection& c = *ctx.conn;
    const db::ResultSet rows = c.Query("select * from recieve where sid = @sale", {{"@sale", a.Int("@SellId")}});
    Reply r;
    r.Table("ds0", TDataPacket(wire::WritePacket(rows)));
    if (rows.rows.empty()) r.Value("@BillNo", NextNumber(c, a));
    return r;
}

}  // namespace

void RegisterTillSale(svc::HttpService& service) {
    svc::ProcRegistry& procs = service.procs();
    procs.Add({"till-new-sale",
               {{"@profix", FieldType::String},
                {"@month", FieldType::String},
                {"@CustomerId", FieldType::Integer},
                {"@BillNo", FieldType::String, true},
                {"@ServerDate", FieldType::Float, true},
                {"@EndMoney", FieldType::Float, true}},
               false, {rights::SaleAdd}, NewSale});
    procs.Add({"till-goods-line",
               {{"@CInvCode", FieldType::String},
                {"@StoreId", FieldType::Integer},
                {"@MovingCost", FieldType::Boolean},
                {"@PriceListId", FieldType::Integer}},
               true, {}, GoodsLine});
    procs.Add({"till-sale-receipt",
               {{"@SellId", FieldType::Integer},
                {"@profix", FieldType::String},
                {"@month", FieldType::String},
                {"@BillNo", FieldType::String, true}},
               false, {}, SaleReceipt});
}

}  // namespace procs
