/*
 * Builds the SQL of the purchase and sales order queries, the order-against-receipt and
 * order-against-sale comparisons, and the allocation calls to the service. TQuery starts every
 * date-ranged query with @p1 and @p2 and appends one clause per filter that is set, binding text
 * values as further @p parameters. FilteredOrders applies the five purchase-style filters over a
 * caller's SELECT and tail. ColorSummary and SizeSummary build that SELECT from a table stem. The
 * comparison functions bind order codes directly or through BuildCodeWhere conditions, and
 * Allotment talks to DALURL_ endpoints through DalSelectData or TNetRequest.
 */
#include "dal/DalOrders.h"

#include "core/DataSet.h"
#include "core/TextUtil.h"
#include "dal/CDSHelper.h"
#include "dal/DalWeb.h"
#include "dal/SpCall.h"
#include "dal/StringList.h"
#include "domain/Utils.h"
#include "gateway/NetRequest.h"

namespace {

// The date range as every order query sends it, then the filters' own parameters from @p3 on.
struct TQuery {
    // Grows clause by clause; it must end inside the WHERE so that each appended " and (...)"
    // extends it.
    std::string Sql;
    // Always starts with @p1 (first day of begin) and @p2 (last day of end); Text appends @p3, @p4
    // and so on.
    TNameValues Params;
    TQuery(std::string sql, TDateTime begin, TDateTime end)
        : Sql(std::move(sql)), Params{{"@p1", FirstDayText(begin)}, {"@p2", LastDayText(end)}} {}
    // An id of 0 adds nothing. Any other id is written into the SQL as a number, so it needs no
    // parameter: Id("a.VendorId", 7) appends " and (a.VendorId=7) ".
    void Id(const char* condition, int id)
    {
        if (id != 0) Sql += std::string(" and (") + condition + "=" + std::to_string(id) + ") ";
    }
    // condition holds "?" where the bound parameter goes; prefix: the value matches as a beginning.
    void Text(const std::string& condition, const std::string& value, bool prefix)
    {
        // The name follows the current count: with only @p1 and @p2 bound, the first call names
        // "@p3" and the next "@p4".
        const std::string name = "@p" + std::to_string(Params.size() + 1);
        std::string c = condition;
        // Only the first '?' is replaced, so condition must hold exactly one placeholder.
        c.replace(c.find('?'), 1, name);
        Sql += " and (" + c + ") ";
        // With prefix, "PO1" is bound as "PO1%", so a LIKE condition matches codes beginning with
        // PO1.
        Params.emplace_back(name, prefix ? value + "%" : value);
    }
    TDataPacket Select() const { return DalSelectSql(Sql, Params); }
};

// Where a purchase-order query's filters look: supplier, brand, category, goods code (whole or as a
// beginning), colour.
struct TFilterColumns {
    // Column names or SQL expressions pasted into the clauses; Category and Goods become LIKE or =
    // comparisons against bound values.
    const char *Vendor, *Brand, *Category, *Goods;
    // True: the goods code must equal the typed value; false: the typed value is a LIKE prefix.
    bool ExactGoods;
    const char* Color;
};

// The query between two days with the filters that are set, in this order: supplier, brand, category, goods
// code, colour; then tail (grouping).
TDataPacket FilteredOrders(std::string sql, const TFilterColumns& at, const char* tail, TDateTime begin, TDateTime end,
                           int vendorId, int brandId, int colorId, const std::string& categoryCode,
                           const std::string& itemCode)
{
    // The filters are appended in a fixed order, so the text parameters get numbered @p3
    // (category) and then @p4 (goods) when both are set, or @p3 alone when one is.
    TQuery q(std::move(sql), begin, end);
    q.Id(at.Vendor, vendorId);
    q.Id(at.Brand, brandId);
    // A trimmed "0" means all categories. Any other value, blank included, adds a prefix match: a
    // blank category binds just "%".
    if (TrimText(categoryCode) != "0") q.Text(std::string(at.Category) + " like ?", TrimText(categoryCode), true);
    // A blank goods code adds no clause. In exact mode the value is bound as is, with no '%'.
    if (!TrimText(itemCode).empty())
        q.Text(std::string(at.Goods) + (at.ExactGoods ? " = ?" : " like ?"), TrimText(itemCode), !at.ExactGoods);
    q.Id(at.Color, colorId);
    // tail is pasted after every filter, so it may hold GROUP BY or ORDER BY, or be empty.
    q.Sql += tail;
    return q.Select();
}

// Per goods code and colour of the orders of table ("purorder", "sellorder"), party by partyColumn: quantity,
// average price, amount; the goods code matches as a beginning.
TDataPacket ColorSummary(const std::string& table, const char* partyColumn, TDateTime begin, TDateTime end, int partyId,
                         int brandId, int colorId, const std::string& categoryCode, const std::string& itemCode)
{
    // table is a stem: "purorder" yields purorder t1 joined to purorderd t2 on
    // t1.purorderid=t2.purorderid. iprice is sum(imoney)/sum(inum) and is NULL when the quantities
    // sum to 0, which avoids dividing by zero. Colour uses an inner join, so lines whose colour
    // has no Color row drop out.
    return FilteredOrders(
        " select t2.cinvcode, t3.cinvname, t2.colorid, t5.Name as ColorName, sum(t2.inum) as inum,  case  when "
        "sum(t2.inum) <> 0 then sum(t2.imoney) / sum(t2.inum)  end as iprice,  sum(t2.imoney) as imoney  from " +
            table + " t1  inner join " + table + "d t2 on t1." + table + "id=t2." + table +
            "id  inner join inventory t3 on t2.cinvcode=t3.cinvcode  left join InventoryC t4 on t3.InventoryCId = "
            "t4.InventoryCId  inner join Color t5 on t2.ColorId = t5.ColorId  where (ddate>=@p1) and (ddate<=@p2) ",
        {partyColumn, "t3.brandid", "t4.CInvCCode", "t3.CInvCode", false, "t2.ColorId"},
        " group by t2.cinvcode, t3.cinvname, t2.ColorId, t5.Name ", begin, end, partyId, brandId, colorId, categoryCode,
        itemCode);
}

// The same per goods code, colour and size: quantity.
TDataPacket SizeSummary(const std::string& table, const char* partyColumn, TDateTime begin, TDateTime end, int partyId,
                        int brandId, int colorId, const std::string& categoryCode, const std::string& itemCode)
{
    // The size rows come from the "ds" table (purorderds, sellorderds), joined on both the order
    // id and itemno, so each line's sizes are summed under its goods code and colour.
    return FilteredOrders(
        " select t2.cinvcode, t2.colorid, t3.sizeid, sum(t3.inum) as inum  from " + table + " t1  inner join " + table +
            "d t2 on t1." + table + "id=t2." + table + "id  inner join " + table + "ds t3 on t2." + table + "id=t3." +
            table + "id and t2.itemno=t3.itemno  inner join inventory t4 on t2.cinvcode=t4.cinvcode  left join "
            "InventoryC t5 on t4.InventoryCId = t5.InventoryCId  where (ddate>=@p1) and (ddate<=@p2) ",
        {partyColumn, "brandid", "t5.CInvCCode", "t4.CInvCode", false, "t2.ColorId"},
        " group by t2.cinvcode, t2.ColorId, t3.SizeId ", begin, end, partyId, brandId, colorId, categoryCode, itemCode);
}

// An order list between two days: one supplier's or customer's (0: everyone's), numbers beginning with
// codePrefix when it is given, newest first.
TDataPacket OrderList(std::string sql, const char* partyColumn, int partyId, const std::string& codePrefix,
                      TDateTime begin, TDateTime end)
{
    // Applies the party filter first and then the code prefix, so the prefix is @p3, and every
    // list ends newest date first, then highest code.
    TQuery q(std::move(sql), begin, end);
    q.Id(partyColumn, partyId);
    if (!TrimText(codePrefix).empty()) q.Text("a.CCode like ?", TrimText(codePrefix), true);
    q.Sql += " order by dDate desc,cCode desc";
    return q.Select();
}

// The condition's values are bound as @p1, @p2, and so on, in order. Its text is pasted right
// after sql with nothing between, then rest, so sql must end where the WHERE text can start.
TDataPacket Bound(const std::string& sql, const TSqlCondition& where, const std::string& rest = "")
{
    TNameValues params;
    for (size_t i = 0; i < where.Params.size(); ++i) params.emplace_back("@p" + std::to_string(i + 1), where.Params[i]);
    return DalSelectSql(sql + where.Text + rest, params);
}

}  // namespace

// ---------------------------------------------------------------- purchase orders

void TDalPurOrder::GetCodeList(TStrings& strings)
{
    // Reads every purchase order number, in the same newest-first order as the order lists.
    TDataSet ds;
    ds.SetData(DalSelectSql("select ccode from purorder order by ddate desc, ccode desc"));
    // Cleared before the check, so an inactive result leaves the list empty rather than stale.
    strings.Clear();
    if (ds.Active()) TCDSHelper::FillNames("CCode", ds, strings);
}

void TDalPurOrder::SelectOrders(int vendorId, const std::string& codePrefix, TDateTime beginDate, TDateTime endDate,
                                TDataPacket& data)
{
    // The SELECT already binds the date range; OrderList adds the vendor and number-prefix clauses
    // and the ordering.
    data = OrderList("select a.*, b.CVenName from PurOrder a  inner join Vendor b on a.VendorId = b.VendorId where "
                     "(a.dDate>=@p1) and (a.dDate<=@p2) ",
                     "a.VendorId", vendorId, codePrefix, beginDate, endDate);
}

void TDalPurOrder::SelectColorSummary(int vendorId, int brandId, TDateTime beginDate, TDateTime endDate, int colorId,
                                      const std::string& categoryCode, const std::string& itemCode, TDataPacket& data)
{
    data = ColorSummary("purorder", "vendorid", beginDate, endDate, vendorId, brandId, colorId, categoryCode, itemCode);
}

void TDalPurOrder::SelectSizeSummary(int vendorId, int brandId, TDateTime beginDate, TDateTime endDate, int colorId,
                                     const std::string& categoryCode, const std::string& itemCode, TDataPacket& data)
{
    data = SizeSummary("purorder", "vendorid", beginDate, endDate, vendorId, brandId, colorId, categoryCode, itemCode);
}

void TDalPurOrder::SelectOrderLines(int vendorId, int brandId, TDateTime beginDate, TDateTime endDate, int colorId,
                                    const std::string& categoryCode, const std::string& itemCode, TDataPacket& data)
{
    // Unlike the summaries, the goods code matches exactly, and the empty tail leaves the rows
    // unsorted and ungrouped.
    data = FilteredOrders(
        "select a.PurOrderId, a.CCode, a.DDate, a.CUserName, c.CVenName,  b.CInvCode, e.CInvName, g.Name as "
        "ColorName,  b.INum, b.IPrice, b.IMoney, b.MemoText  from PurOrder a  inner join PurOrderD b on "
        "a.PurOrderId = b.PurOrderId  inner join Vendor c on a.VendorId = c.VendorId  inner join Inventory e on "
        "b.CInvCode = e.CInvCode  left join Brand f on e.BrandId = f.BrandId  inner join Color g on b.ColorId = "
        "g.ColorId  left join InventoryC h on e.InventoryCId = h.InventoryCId  where (DDate >= @p1) and (DDate "
        "<= @p2) ",
        {"c.VendorId", "f.BrandId", "h.CInvCCode", "e.CInvCode", true, "b.ColorId"}, "",
        beginDate, endDate, vendorId, brandId, colorId, categoryCode, itemCode);
}

void TDalPurOrder::SelectRecent(TDataPacket& data)
{
    // Needs no parameters: the newest 1000 orders regardless of date or supplier.
    data = DalSelectSql(
        "select top 1000 a.VendorId, b.CVenName, PurOrderId, CCode, DDate, CUserName, INum, iMoney  from PurOrder a  "
        "inner join Vendor b on a.VendorId = b.VendorId  order by DDate desc, a.CCode desc");
}

// ---------------------------------------------------------------- sales orders

void TDalSellOrder::SelectList(int customerId, const std::string& codePrefix, TDateTime beginDate, TDateTime endDate,
                               TDataPacket& data)
{
    // The same list shape as the purchase orders, filtered on a.CustomerId instead of the vendor.
    data = OrderList("select a.*, b.CCusName from SellOrder a  inner join Customer b on a.CustomerId = b.CustomerId "
                     "where (a.dDate>=@p1) and (a.dDate<=@p2) ",
                     "a.CustomerId", customerId, codePrefix, beginDate, endDate);
}

void TDalSellOrder::SelectRecent(TDataPacket& data)
{
    data = DalSelectSql(
        "select top 1000 a.CustomerId, b.CCusName, SellOrderId, CCode, DDate, CUserName, INum, iMoney  from SellOrder "
        "a  inner join Customer b on a.CustomerId = b.CustomerId  order by DDate desc, a.CCode desc");
}

void TDalSellOrder::SelectDetail(int customerId, int brandId, int colorId, TDateTime beginDate, TDateTime endDate,
                                 const std::string& itemCode, const std::string& categoryCode, TDataPacket& data)
{
    // Sorted by date and then code, oldest first, after all filters.
    data = FilteredOrders(
        "select a.SellOrderId, a.CCode, a.DDate, a.CUserName, c.CCusShortName, d.CStoName,  b.CInvCode, e.CInvName, "
        "g.Name as ColorName,  b.INum, b.IPrice, b.IDiscount, b.IMoney, b.VipCardId, b.MemoText  from SellOrder a  "
        "inner join SellOrderD b on a.SellOrderId = b.SellOrderId  inner join Customer c on a.CustomerId = "
        "c.CustomerId  left join Store d on a.StoreId = d.StoreId  inner join Inventory e on b.CInvCode = e.CInvCode  "
        "left join Brand f on e.BrandId = f.BrandId  inner join Color g on b.ColorId = g.ColorId  left join "
        "InventoryC h on e.InventoryCId = h.InventoryCId  where (DDate >= @p1) and (DDate <= @p2) ",
        {"a.CustomerId", "e.BrandId", "h.CInvCCode", "e.CInvCode", true, "b.ColorId"}, " order by DDate, CCode",
        beginDate, endDate, customerId, brandId, colorId, categoryCode, itemCode);
}

void TDalSellOrder::SelectSummaryByColor(int customerId, int brandId, TDateTime beginDate, TDateTime endDate, int colorId,
                                         const std::string& itemCode, const std::string& categoryCode,
                                         TDataPacket& data)
{
    // The party column is qualified as t1.customerid; the purchase summaries pass "vendorid" bare.
    data = ColorSummary("sellorder", "t1.customerid", beginDate, endDate, customerId, brandId, colorId, categoryCode,
                        itemCode);
}

void TDalSellOrder::SelectSummaryBySize(int customerId, int brandId, TDateTime beginDate, TDateTime endDate, int colorId,
                                        const std::string& itemCode, const std::string& categoryCode,
                                        TDataPacket& data)
{
    data = SizeSummary("sellorder", "t1.customerid", beginDate, endDate, customerId, brandId, colorId, categoryCode,
                       itemCode);
}

// ---------------------------------------------------------------- comparisons

namespace OrderCompare {

void GetOrderReceiptCompare(const std::string& orderCode, TDataPacket& data)
{
    // The stored procedure receives the order code as a string parameter with a size of 50.
    data = TSpCall("DDRKDB;1").Str("@OrderCCode", orderCode, 50).Select();
}

void GetOrderReceiptGoods(const std::string& orderCode, TDataPacket& data)
{
    // Receipt lines that name the order (orderccode) are combined with the order's own lines.
    // UNION drops duplicates, so each goods code and colour pair appears once. The same code is
    // bound twice because it is used twice.
    data = DalSelectSql(
        " select distinct t1.cinvcode, t3.CInvName, colorid  from purchased t1  inner join purchase t2 on "
        "t1.purchaseid=t2.purchaseid  inner join Inventory t3 on t1.CInvCode = t3.CInvCode  where orderccode=@p1  "
        "union  select distinct t1.cinvcode, t3.CInvName, colorid  from purorderd t1  inner join purorder t2 on "
        "t1.purorderid=t2.purorderid  inner join Inventory t3 on t1.CInvCode = t3.CInvCode  where ccode=@p2 ",
        {{"@p1", orderCode}, {"@p2", orderCode}});
}

void GetOrderSizeQty(const std::string& orderCode, TDataPacket& data)
{
    // Ordered quantities per goods code, colour and size of one order number, which matches
    // GetReceivedSizeQty's shape for side-by-side comparison.
    data = DalSelectSql(
        " select cinvcode,colorid,sizeid,sum(t3.inum) as inum  from (purorder t1  inner join purorderd t2 on "
        "t1.purorderid=t2.purorderid)  inner join purorderds t3 on t2.purorderid=t3.purorderid and "
        "t2.itemno=t3.itemno  where t1.ccode=@p1  group by cinvcode,colorid,sizeid ",
        {{"@p1", orderCode}});
}

void GetReceivedSizeQty(const std::string& orderCode, TDataPacket& data)
{
    // Received quantities from receipts whose orderccode names the order, grouped the same way as
    // GetOrderSizeQty.
    data = DalSelectSql(
        " select cinvcode,colorid,sizeid,sum(t3.inum) as inum  from (purchase t1  inner join purchased t2 on "
        "t1.purchaseid=t2.purchaseid)  inner join purchaseds t3 on t2.purchaseid=t3.purchaseid and "
        "t2.itemno=t3.itemno  where t1.orderccode=@p1  group by cinvcode,colorid,sizeid ",
        {{"@p1", orderCode}});
}

void GetOrderSalesCompare(const std::string& orderCodes, const std::string& saleCodes, TDataPacket& data)
{
    // Both lists go to the procedure as strings with a size of 1000 each.
    data = TSpCall("DDXSDB;1").Str("@string", orderCodes, 1000).Str("@str2", saleCodes, 1000).Select();
}

void GetOrderSalesGoods(const std::string& orderCodes, const std::string& saleCodes, TDataPacket& data)
{
    // The orders' condition starts numbering at sales.NextParam, so its placeholders follow the
    // sales ones in one statement instead of reusing @p1.
    const TSqlCondition sales = BuildCodeWhere(saleCodes);
    const TSqlCondition orders = BuildCodeWhere(orderCodes, sales.NextParam);
    TNameValues params;
    int n = 0;
    // Values are named @p1 onward, sales first and then orders, the same order the two condition
    // texts were built in.
    for (const auto* c : {&sales, &orders})
        for (const std::string& v : c->Params) params.emplace_back("@p" + std::to_string(++n), v);
    // The sales condition text follows the first SELECT and the orders text follows the second, so
    // each filters its own half of the UNION.
    data = DalSelectSql(" select distinct cinvcode, colorid  from selld t1  inner join sell t2 on t1.sellid=t2.sellid " +
                            sales.Text + " union  select distinct cinvcode, colorid  from sellorderd t1  inner join "
                            "sellorder t2 on t1.sellorderid=t2.sellorderid " + orders.Text,
                        params);
}

void GetSalesOrderSizeQty(const std::string& orderCodes, TDataPacket& data)
{
    // Bound pastes the code condition between the joins and the GROUP BY.
    data = Bound(" select cinvcode,colorid,sizeid,sum(t3.inum) as inum  from (sellorder t1  inner join sellorderd t2 "
                 "on t1.sellorderid=t2.sellorderid)  inner join sellorderds t3 on t2.sellorderid=t3.sellorderid and "
                 "t2.itemno=t3.itemno ",
                 BuildCodeWhere(orderCodes), " group by cinvcode,colorid,sizeid ");
}

void GetSaleSizeQty(const std::string& saleCodes, TDataPacket& data)
{
    // The same grouping over sales bills (sell, selld, sellds) for comparison with
    // GetSalesOrderSizeQty.
    data = Bound(" select cinvcode,colorid,sizeid,sum(t3.inum) as inum  from (sell t1  inner join selld t2 on "
                 "t1.sellid=t2.sellid)  inner join sellds t3 on t2.sellid=t3.sellid and t2.itemno=t3.itemno ",
                 BuildCodeWhere(saleCodes), " group by cinvcode,colorid,sizeid ");
}

}  // namespace OrderCompare

// ---------------------------------------------------------------- allocation

namespace Allotment {

std::vector<TStored> Load(int billType, int billId, const std::string& code, int colorId)
{
    TDataSet ds;
    ds.SetData(DalSelectData("DALURL_Allot_Load", {{"billtype", std::to_string(billType)},
                                                   {"billid", std::to_string(billId)},
                                                   {"cinvcode", code},
                                                   {"colorid", std::to_string(colorId)}}));
    std::vector<TStored> cells;
    // An inactive reply yields an empty vector, the same as an allocation with no cells.
    if (!ds.Active()) return cells;
    // Each row becomes one cell: store, size and quantity, with the integer ids narrowed to int.
    for (ds.First(); !ds.Eof(); ds.Next())
        cells.push_back({static_cast<int>(ds.FieldByName("storeid").AsInteger()),
                         static_cast<int>(ds.FieldByName("sizeid").AsInteger()), ds.FieldByName("inum").AsFloat()});
    return cells;
}

void Save(int billType, int billId, const std::vector<TLine>& lines)
{
    // One row per line, its allocation as one text: an order of 500 lines over 200 stores is 500 rows, not a
    // million.
    TDataSet rows;
    // The columns here are what the service reads from ds0: goods code, colour and the cells as
    // one memo text.
    rows.AddFieldDef("cinvcode", FieldType::String, 50);
    rows.AddFieldDef("colorid", FieldType::Integer);
    rows.AddFieldDef("cells", FieldType::Memo);
    rows.CreateDataSet();
    // A line with no cells is still sent, with an empty text, so that its stored quantities are
    // replaced by nothing.
    for (const TLine& line : lines) rows.AppendRecord({Value(line.Code), Value(line.ColorId), Value(WriteAllotText(line.Cells))});
    TNetRequest request;
    request.AddParam("billtype", std::to_string(billType));
    request.AddParam("billid", std::to_string(billId));
    request.AddPacketParam("ds0", rows.Data());
    request.Execute("DALURL_Allot_Save");
}

int ExportToPurchase(int orderId, int receivingStoreId)
{
    TNetRequest request;
    request.AddParam("billid", std::to_string(orderId));
    request.AddParam("storeid", std::to_string(receivingStoreId));
    request.Execute("DALURL_Allot_Export");
    // atoi gives 0 when Transfers is absent or not numeric.
    return std::atoi(request.GetValue("Transfers").c_str());
}

}  // namespace Allotment
