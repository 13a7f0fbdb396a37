/*
 * Fetches sales analyses, bill lists, print data and customer balances from stored procedures,
 * scripts and SQL. The per-store analyses share Analysis, which binds whole-day dates, store,
 * brand, a season prefix and a category code. The money queries read one output parameter of their
 * procedure.
 */
#include "dal/DalSell.h"

#include "dal/DalVip.h"
#include "dal/DalWeb.h"
#include "dal/SpCall.h"
#include "dal/StringList.h"

namespace {

TDataPacket Analysis(const char* proc, int storeId, int brandId, TDateTime beginDate, TDateTime endDate,
                     const std::string& season, const std::string& cInvCCode) {
    // The season is bound with '%' appended, so "2" selects every season starting with 2 and a
    // blank season selects all.
    return TSpCall(proc)
        .Date("@BeginDate", beginDate, "yyyy-MM-dd 00:00:00")
        .Date("@EndDate", endDate, "yyyy-MM-dd 23:59:59")
        .Int("@StoreID", storeId)
        .Int("@BrandId", brandId)
        .Str("@Season", season + "%")
        .Str("@CInvCCode", cInvCCode)
        .Select();
}

}  // namespace

void TDalSell::SelectByColor(int storeId, int brandId, TDateTime beginDate, TDateTime endDate,
                             const std::string& season, const std::string& cInvCCode, TDataPacket& data) {
    data = Analysis("usp_Sell_Color;1", storeId, brandId, beginDate, endDate, season, cInvCCode);
}

void TDalSell::SelectByDay(int storeId, int brandId, TDateTime beginDate, TDateTime endDate, const std::string& season,
                           const std::string& cInvCCode, TDataPacket& data) {
    data = Analysis("usp_Sell_Day;1", storeId, brandId, beginDate, endDate, season, cInvCCode);
}

void TDalSell::SelectByMonth(int storeId, int brandId, TDateTime beginDate, TDateTime endDate,
                             const std::string& season, const std::string& cInvCCode, TDataPacket& data) {
    data = Analysis("usp_Sell_Month;1", storeId, brandId, beginDate, endDate, season, cInvCCode);
}

void TDalSell::SelectBySize(int storeId, int brandId, TDateTime beginDate, TDateTime endDate,
                            const std::string& season, const std::string& cInvCCode, TDataPacket& data) {
    data = Analysis("usp_Sell_Size;1", storeId, brandId, beginDate, endDate, season, cInvCCode);
}

void TDalSell::SelectByStore(int brandId, const std::string& season, TDateTime beginDate, TDateTime endDate,
                             const std::string& cInvCCode, TDataPacket& data) {
    // The same parameters as Analysis, minus @StoreID, so the result covers all stores.
    data = TSpCall("usp_Sell_Store;1")
               .Date("@BeginDate", beginDate, "yyyy-MM-dd 00:00:00")
               .Date("@EndDate", endDate, "yyyy-MM-dd 23:59:59")
               .Int("@BrandId", brandId)
               .Str("@Season", season + "%")
               .Str("@CInvCCode", cInvCCode)
               .Select();
}

void TDalSell::SelectCustomerDetail(TDataSet& detail, TDataSet& summary, TDateTime beginDate, TDateTime endDate,
                                    const std::string& season, int brandId, const std::string& cInvCode) {
    SelectDispatch("usp_sell_CustomerDetail;1", detail, summary, beginDate, endDate, season, brandId, cInvCode);
}

void TDalSell::SelectDispatch(const std::string& procName, TDataSet& detail, TDataSet& summary, TDateTime beginDate,
                              TDateTime endDate, const std::string& season, int brandId, const std::string& cInvCode) {
    // Here the season is bound as typed, with no '%' added. The procedure's first result set fills
    // detail and its second fills summary.
    TSpCall(procName)
        .Date("@BeginDate", beginDate, "yyyy-MM-dd 00:00:00")
        .Date("@EndDate", endDate, "yyyy-MM-dd 23:59:59")
        .Str("@Season", season)
        .Int("@BrandId", brandId)
        .Str("@CInvCode", cInvCode)
        .SelectSets(&detail, &summary);
}

void TDalSell::SelectList(int storeId, int customerId, TDateTime beginDate, TDateTime endDate,
                          const std::string& code, const std::string& /*userStoreCode*/, TDataPacket& data) {
    std::string sql =
        "select sell.*,customer.ccusshortname,store.cstoname from (sell inner join store on "
        "sell.storeid=store.storeid) inner join  customer on sell.customerid=customer.customerid where "
        "(Sell.dDate>=@p1) and (Sell.DDate<=@p2) ";
    TNameValues params{{"@p1", FirstDayText(beginDate)}, {"@p2", LastDayText(endDate)}};
    // The store and customer ids are numbers written into the SQL; 0 means no filter.
    if (storeId != 0) sql += " and (Sell.StoreId=" + std::to_string(storeId) + ") ";
    if (customerId != 0) sql += " and (Sell.CustomerId=" + std::to_string(customerId) + ") ";
    const std::string trimmed = TrimText(code);
    // A number matches exactly, not as a prefix, and is bound as @p3 after the date range.
    if (!trimmed.empty()) {
        sql += " and (Sell.CCode=@p3) ";
        params.emplace_back("@p3", trimmed);
    }
    sql += " order by dDate desc, sellid desc";
    data = DalSelectSql(sql, params);
}

void TDalSell::SelectPrintHead(int sellId, int /*reserved*/, TDataPacket& data) {
    // The bill type and season captions come from refdict rows of their classid, through left
    // joins, so a missing caption gives NULL rather than dropping the bill.
    data = DalSelectSql(
        "select a.*,  b.ccusname,  b.ccusshortname,  b.ccusphone,  b.ccusbp as ccusmobile,  c.refcaption as "
        "sellbilltype,  d.refcaption as sellseasonname,  e.cstoname,  e.cstophone,  e.cstoaddress,  e.cstomemo  "
        "from sell a  inner join customer b on a.customerid = b.customerid  left join refdict c on a.billtypeid = "
        "c.refcode and c.classid = 'sellbilltype' left join refdict d on a.sellseasonid = d.refcode and d.classid "
        "= 'sellseason' inner join store e on a.storeid=e.storeid  where sellid = @sellid ",
        {{"@sellid", std::to_string(sellId)}});
}

void TDalSell::SelectTicketLines(int sellId, TDataPacket& data) {
    // Each size row gets its share of the line amount: line quantity 3 and imoney 90 with a size
    // row of 2 gives 90/3*2 = 60.00. Line quantities of 0 or ±1 keep the whole amount, so no
    // division happens at zero.
    data = DalSelectSql(
        "select a.cinvcode,  replace(c.name,'|','/') as sizename,  d.name as colorname,  b.inum,  a.iprice,  "
        "a.idiscount,  case  abs(a.inum)    when 0 then imoney    when 1 then imoney    else "
        "convert(decimal(18,2),imoney/abs(a.inum)*abs(b.inum))  end  as imoney  from selld a  inner join sellds b "
        "on a.sellid=b.sellid and a.itemno=b.itemno  inner join sizetable c on b.sizeid=c.sizeid  inner join color "
        "d on a.colorid=d.colorid  where a.sellid=@id ",
        {{"@id", std::to_string(sellId)}});
}

void TDalSell::GetTicketVipInfo(int sellId, std::string info[2]) {
    // Both are cleared first, so an empty reply leaves two empty strings.
    info[0].clear();
    info[1].clear();
    TDataSet ds;
    ds.SetData(TSpCall("usp_Sell_Ticket;1").Int("@Id", sellId).Int("@Flag", 1).Select());
    if (!ds.Active() || ds.IsEmpty() || ds.FieldCount() == 0) return;
    ds.First();
    // The first field of the first row becomes info[0], and GetPileText derives info[1] from it.
    info[0] = ds.Fields(0).AsString();
    TDalVip::GetPileText(info[0], info[1]);
}

double TDalSell::GetEndMoney(int customerId) {
    // The value is read from the procedure's output parameter @EndMoney.
    return TSpCall("usp_Recieve_GetEndMoney;1").Int("@CustomerId", customerId).OutFloat("@EndMoney").CallOutFloat("@EndMoney");
}

double TDalSell::GetCanBackMoney(int customerId, int seasonId) {
    // The same output-parameter pattern, for one customer and season.
    return TSpCall("usp_SellBack_GetCanBackMoney;1")
        .Int("@CustomerId", customerId)
        .Int("@SeasonId", seasonId)
        .OutFloat("@EndMoney")
        .CallOutFloat("@EndMoney");
}

void TDalSell::SelectSellNum(int customerId, const std::string& cInvCode, int colorId, int sizeId, TSellNum& result) {
    // Starts from defaults, so a missing row leaves Num at its default.
    result = {};
    TDataPacket data = DalSelectScript("sell-get-sellnum", {{"@CustomerId", std::to_string(customerId)},
                                                            {"@CInvCode", cInvCode},
                                                            {"@ColorId", std::to_string(colorId)},
                                                            {"@SizeId", std::to_string(sizeId)}});
    // With sizeId 0, the whole reply is handed back in Data and Num is not read.
    if (sizeId == 0) {
        result.Data = std::move(data);
        return;
    }
    TDataSet ds;
    ds.SetData(data);
    if (!ds.Active() || ds.IsEmpty() || ds.FieldCount() == 0) return;
    ds.First();
    // Any fraction of the first field's value is dropped when it becomes Num.
    result.Num = static_cast<int>(ds.Fields(0).AsFloat());
}

double TDalSell::GetMovingCostPrice(const std::string& cInvCode) {
    // Reads the goods code's cost price from the output parameter @CPrice.
    return TSpCall("usp_core_GetCPrice;1").Str("@cInvCode", cInvCode).OutFloat("@CPrice").CallOutFloat("@CPrice");
}
