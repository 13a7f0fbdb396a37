/*
 * Builds the queries for the wholesale customers' sales reports and reshapes their filled rows.
 * CusSaleLines and CusSaleSizes share the kind table and the Criteria builder, so a line query and
 * its size query for the same kind and values carry the same where clause and parameters.
 * SumCusStockCells and SetCusSalePrices then walk a filled dataset row by row. Each edits rows
 * under a TControlsDisabled guard and leaves the cursor on the first row.
 */
#include "reports/CusReportRules.h"

#include "core/Currency.h"
#include "core/DateTime.h"
#include "dal/DataHelper.h"
#include "dal/FuncDb.h"

// The stock report turns the customer off for kind 2 only. The sales report, and any other class,
// takes it on kind 0 alone, so kind 1 of the sell report gives false.
bool CusKindTakesCustomer(const std::string& className, int kind)
{
    if (className == kCusStockClass) return kind != 2;
    if (className == kCusSellClass) return kind == 0;
    return kind == 0;
}

// Kind 1 gives 1 whatever the customer. For any other kind, a chosen customer gives 2 and customer
// 0 gives 3; for example, kind 0 with customer 17 gives 2.
int CusProfitFlag(int kind, int customer) { return kind == 1 ? 1 : customer != 0 ? 2 : 3; }

namespace {

// The aliases of each kind's statement: the goods "g", the category "c", the lines "d" and the header "h".
struct TSaleKind {
    const char* select;
    const char* from;
    const char* groupBy;
    // The grouping keys the size query repeats in its select and group by, so its rows carry the
    // same keys as the line rows of that kind.
    const char* sizeKeys;
};

// A kind outside 0..3 falls back to kind 0, the per-goods-and-colour statement. Only kind 2 adds
// the customer join. Kinds 2 and 3 select no money and end their grouping with an order by on the
// summed pieces.
const TSaleKind& SaleKind(int kind)
{
    static const TSaleKind kinds[] = {
        {"select d.cinvcode, g.cinvname, d.colorid, sum(d.inum) as inum, sum(d.imoney) as imoney",
         "", " group by d.cinvcode, g.cinvname, d.colorid", "d.cinvcode, d.colorid"},
        {"select d.cinvcode, g.cinvname, sum(d.inum) as inum, sum(d.imoney) as imoney", "",
         " group by d.cinvcode, g.cinvname", "d.cinvcode"},
        {"select h.customerid, t.ccusname, t.ccusshortname, sum(d.inum) as inum",
         " inner join customer t on h.customerid = t.customerid",
         " group by h.customerid, t.ccusname, t.ccusshortname order by sum(d.inum) desc", "h.customerid"},
        {"select d.cinvcode, g.cinvname, sum(d.inum) as inum", "",
         " group by d.cinvcode, g.cinvname order by sum(d.inum) desc", "d.cinvcode"},
    };
    return kinds[kind < 0 || kind > 3 ? 0 : kind];
}

// The criteria both the line and the size query apply, so that a row's size cells add up to its pieces.
std::string Criteria(const TCriteriaValues& v, bool customer, TCusSaleQuery& q)
{
    // Begin and end are widened to whole days, so a begin and end on the same day cover 00:00:00
    // through 23:59:59 of it.
    q.Params = {{"@p1", FormatDateTime("yyyy-mm-dd 00:00:00", v.Begin)},
                {"@p2", FormatDateTime("yyyy-mm-dd 23:59:59", v.End)}};
    std::string where = " where (h.ddate >= @p1) and (h.ddate <= @p2)";
    // The customer is an integer written straight into the text; 0 adds no condition. Kind 3
    // passes customer false, so its ranking spans every customer even when one is chosen.
    if (customer && v.Customer != 0) where += " and (h.customerid = " + std::to_string(v.Customer) + ")";
    // The chosen category's code, matched as a prefix of the goods' category codes.
    if (v.Category != 0 && !v.CategoryCode.empty()) {
        where += " and (c.cinvccode like @p3)";
        // The code is bound with a trailing "%" for the like. Code "01" becomes "01%" and matches
        // "0101" and "0102". A category chosen without a code adds nothing.
        q.Params.emplace_back("@p3", v.CategoryCode + "%");
    }
    // Season and goods code are trimmed first, and a value that is blank after trimming adds no
    // condition. Parameter names are fixed per criterion, so "@p4" can be present while "@p3" is
    // not.
    const std::string season = TrimText(v.Season);
    if (!season.empty()) {
        where += " and (g.cseason = @p4)";
        q.Params.emplace_back("@p4", season);
    }
    const std::string code = TrimText(v.Code);
    if (!code.empty()) {
        where += " and (d.cinvcode = @p5)";
        q.Params.emplace_back("@p5", code);
    }
    // The brand id is spliced as an integer like the customer; 0 means no brand condition.
    if (v.Brand != 0) where += " and (g.brandid = " + std::to_string(v.Brand) + ")";
    return where;
}

// The category is a left join, so goods without a category row still count. Once a category filter
// is set, such goods drop out, because like on a null code is never true.
constexpr const char* kSaleFrom =
    " from cussell h inner join cusselld d on d.cussellid = h.cussellid inner join inventory g on g.cinvcode = "
    "d.cinvcode left join inventoryc c on c.inventorycid = g.inventorycid";

}  // namespace

// The parts go in the order select, shared from, the kind's extra join, criteria, grouping. The
// grouping text must stay last because kinds 2 and 3 end it with their order by.
TCusSaleQuery CusSaleLines(int kind, const TCriteriaValues& values)
{
    const TSaleKind& k = SaleKind(kind);
    TCusSaleQuery q;
    const std::string where = Criteria(values, kind != 3, q);
    q.Sql = std::string(k.select) + kSaleFrom + k.from + where + k.groupBy;
    return q;
}

// The size lines are joined on both the bill id and the item number, and grouped by the kind's
// keys plus the size. Each result row is therefore one size cell of one line row, filtered exactly
// as CusSaleLines filters it.
TCusSaleQuery CusSaleSizes(int kind, const TCriteriaValues& values)
{
    const TSaleKind& k = SaleKind(kind);
    TCusSaleQuery q;
    const std::string where = Criteria(values, kind != 3, q);
    q.Sql = std::string("select ") + k.sizeKeys + ", s.sizeid, sum(s.inum) as inum" + kSaleFrom +
            " inner join cussellds s on s.cussellid = d.cussellid and s.itemno = d.itemno" + where + " group by " +
            k.sizeKeys + ", s.sizeid";
    return q;
}

// The function needs an "inum" field and at least one size field; otherwise it leaves the rows
// untouched. Money is rewritten only when both the money and the price fields exist.
void SumCusStockCells(TDataSet& rows)
{
    if (!rows.Active()) return;
    TField* num = rows.FindField("inum");
    TField* money = rows.FindField("iMoney");
    TField* price = rows.FindField("iPrice");
    std::vector<TField*> cells;
    for (int i = 0; i < rows.FieldCount(); ++i)
        if (IsSizeField(rows.Fields(i).FieldName())) cells.push_back(&rows.Fields(i));
    if (!num || cells.empty()) return;
    TControlsDisabled quiet(rows);
    for (rows.First(); !rows.Eof(); rows.Next()) {
        bool any = false;
        for (TField* c : cells) any = any || !c->IsNull();
        // Rows whose size cells are all null are skipped, so their fetched quantity and money stay
        // as they came.
        if (!any) continue;
        // The new quantity is whatever SumSizeFields gives for the current row. For example, cells
        // summing to 5 with price 40 set inum to 5 and money to 200.
        const double sum = TDataHelper::SumSizeFields(rows);
        rows.Edit();
        num->SetAsFloat(sum);
        if (money && price) {
            // A row without a price loses its money instead of keeping a value that no longer
            // matches the new quantity.
            if (price->IsNull()) money->Clear();
            else money->SetAsFloat(sum * price->AsFloat());
        }
        rows.Post();
    }
    rows.First();
}

// Needs "inum", "imoney" and "iprice"; if any is missing, nothing changes.
void SetCusSalePrices(TDataSet& rows)
{
    if (!rows.Active()) return;
    TField* num = rows.FindField("inum");
    TField* money = rows.FindField("imoney");
    TField* price = rows.FindField("iprice");
    if (!num || !money || !price) return;
    TControlsDisabled quiet(rows);
    for (rows.First(); !rows.Eof(); rows.Next()) {
        // Rows with no pieces, or with pieces at most 0.0001, are skipped, so zero and negative
        // quantities never divide and their price stays as it was.
        if (num->IsNull() || num->AsFloat() <= 0.0001) continue;
        rows.Edit();
        // Empty money counts as 0. For example, money 100 over 3 pieces is 33.333…, which
        // RoundToCents turns into 33.33.
        price->SetAsFloat(RoundToCents((money->IsNull() ? 0 : money->AsFloat()) / num->AsFloat()));
        rows.Post();
    }
    rows.First();
}
