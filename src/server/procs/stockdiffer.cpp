#include "server/procs/stockdiffer.h"

#include "core/DateTime.h"
#include "server/documents/GoodsFilter.h"
#include "server/documents/StockPosting.h"
#include "server/http/HttpService.h"
#include "server/wire/PacketWriter.h"
#include "core/Rights.h"

namespace procs {
namespace {

std::string Trimmed(const Value& v) {
    const std::string s = v.IsNull() ? std::string() : v.AsString();
    const size_t b = s.find_first_not_of(' '), e = s.find_last_not_of(' ');
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// Counted minus book quantity per goods code, colour and size, only where they differ. The book side is
// every goods line the store holds (Tag 0: goods missing from the sheet show as shortfalls), or only the
// goods codes the sheet names (Tag 1).
std::string DifferSql(db::Connection& c, TDateTime endDate, const documents::GoodsFilter& filter, bool onlySheetCodes,
                      db::Params& p) {
    const std::string book = documents::StockPosting::StockBefore(c, endDate + 1, p);
    std::string where = filter.Where(p);
    if (onlySheetCodes) where += " AND m.CInvCode IN (SELECT cInvCode FROM checkstored WHERE CheckStoreID = @d_sheet)";
    const std::string diff =
        "SELECT m.CInvCode AS CInvCode, m.ColorId AS ColorId, m.SizeId AS SizeId, SUM(m.INum) AS INum FROM ("
        "SELECT b.CInvCode AS CInvCode, b.ColorId AS ColorId, b.SizeId AS SizeId, -b.INum AS INum FROM (" + book +
        ") b WHERE (@d_store = 0 OR b.StoreId = @d_store) UNION ALL SELECT d.cInvCode, COALESCE(d.ColorID, 0), "
        "s.sizeid, s.inum FROM checkstored d JOIN checkstoreds s ON s.CheckStoreID = d.CheckStoreID AND s.itemno = "
        "d.itemno WHERE d.CheckStoreID = @d_sheet AND d.cInvCode IS NOT NULL AND s.inum IS NOT NULL) m LEFT JOIN inventory i ON i.cInvCode = m.CInvCode" + where +
        " GROUP BY m.CInvCode, m.ColorId, m.SizeId HAVING SUM(m.INum) <> 0";
    // The window starts a grid row whenever the goods code or colour changes, so one pair's rows stay together.
    return "SELECT x.CInvCode AS CInvcode, (SELECT MAX(g.cInvName) FROM inventory g WHERE g.cInvCode = x.CInvCode) AS "
           "CInvname, x.ColorId AS ColorId, (SELECT MAX(k.Name) FROM color k WHERE k.ColorId = x.ColorId) AS ColorName, "
           "x.SizeId AS SizeId, x.INum AS INum FROM (" + diff + ") x ORDER BY 1, 3, 5";
}

constexpr const char* kSheetSql = "SELECT CheckStoreID FROM checkstore WHERE CheckStoreID = @id";

svc::Reply StockDiffer(svc::Context& ctx, const svc::ProcArgs& a) {
    const TDateTime endDate = DateOf(a.Date("@EndDate"));
    const int64_t sheet = a.Int("@CheckStoreId");
    if (ctx.conn->Query(kSheetSql, {{"id", sheet}}).rows.empty())
        throw svc::Refusal("盘点单不存在：" + std::to_string(sheet), 422);
    documents::GoodsFilter filter;
    filter.brand = a.Int("@BrandId");
    filter.category = Trimmed(a.Get("@CInvCCode"));
    // The category travels as its id; any other text would reach the id comparison.
    if (filter.category.find_first_not_of("0123456789") != std::string::npos)
        throw svc::Refusal("参数值不正确：@CInvCCode", 400);
    db::Params p{{"d_store", a.Int("@StoreId")}, {"d_sheet", sheet}};
    const std::string sql = DifferSql(*ctx.conn, endDate, filter, a.Int("@Tag") == 1, p);
    svc::Reply r;
    r.Table("ds0", TDataPacket(wire::WritePacket(ctx.conn->Query(sql, p))));
    return r;
}

}  // namespace

void RegisterStockDiffer(svc::HttpService& service) {
    service.procs().Add({"usp_Stock_Differ",
                         {{"@EndDate", FieldType::DateTime}, {"@StoreId", FieldType::Integer},
                          {"@CheckStoreId", FieldType::Integer}, {"@CInvCCode", FieldType::String},
                          {"@BrandId", FieldType::Integer}, {"@Tag", FieldType::Integer}},
                         true, {rights::StockCountReturnAndCompare}, StockDiffer});   // the right to compare a count with the stock
}

}  // namespace procs
