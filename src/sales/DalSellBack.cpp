/*
 * Runs the sales-return queries in three ways. The list and the print head are SQL text sent
 * through DalSelectSql. The print data comes from a named server script through TNetRequest. The
 * replenishment questions call the stored procedure usp_SellBack_Buhuo. No method keeps state
 * between calls. Both replenishment methods build their call through one helper, so the check of
 * one item and the set of all goods look at the same window of a year on each side of the date.
 */
#include "sales/DalSellBack.h"

#include "core/DataSet.h"
#include "core/TextUtil.h"
#include "dal/DalWeb.h"
#include "dal/SpCall.h"
#include "gateway/NetRequest.h"

void TDalSellBack::SelectList(int storeId, int customerId, TDateTime beginDate, TDateTime endDate,
                              const std::string& code, const std::string& /*userStoreCode*/, TDataPacket& data) {
    // Only the dates and the bill number are bound as parameters; the store and customer ids are
    // integers and are appended to the text.
    std::string sql =
        "select SellBack.*,Customer.CCusShortName,Store.CStoName from (SellBack inner join Store on "
        "SellBack.StoreId=Store.StoreId) inner join Customer on SellBack.CustomerId=Customer.CustomerId where "
        "(SellBack.dDate>=@p1) and (SellBack.dDate<=@p2) ";
    // Begin and end are widened to whole days, so a begin and end on the same date still take
    // every return of that day.
    TNameValues params{{"@p1", FirstDayText(beginDate)}, {"@p2", LastDayText(endDate)}};
    // An id of 0 adds no filter, so 0 means any store here and any customer below.
    if (storeId != 0) sql += " and (SellBack.StoreId=" + std::to_string(storeId) + ")";
    if (customerId != 0) sql += " and (SellBack.CustomerId=" + std::to_string(customerId) + ")";
    // A code of only blanks adds no filter, so "  " lists every return of the period.
    const std::string trimmed(TrimBlanks(code));
    if (!trimmed.empty()) {
        sql += " and (SellBack.CCode=@p3) ";
        params.emplace_back("@p3", trimmed);
    }
    // Newest date first; returns of the same date fall back to their bill numbers, highest first.
    data = DalSelectSql(sql + " order by dDate desc,cCode desc", params);
}

void TDalSellBack::SelectPrintHead(int sellBackId, TDataPacket& data) {
    // The inner joins drop a return whose customer or store row is missing. The left joins keep
    // the row when the bill type or season has no dictionary entry, leaving those captions null.
    data = DalSelectSql(
        "select a.*,  b.ccusname,  b.ccusshortname,  b.ccusphone,  b.ccusbp as ccusmobile,  c.refcaption as "
        "sellbackbilltype,  d.refcaption as sellseasonname,  e.cstoname,  e.cstophone  from sellback a  inner join "
        "customer b on a.customerid = b.customerid  left join refdict c on a.billtypeid = c.refcode and c.classid = "
        "'sellbackbilltype' left join refdict d on a.sellseasonid = d.refcode and d.classid = 'sellseason' inner join "
        "store e on a.storeid=e.storeid  where sellbackid = @sellbackid ",
        {{"@sellbackid", std::to_string(sellBackId)}});
}

// The script answers two packets: ds0 holds the return's member and ds1 holds the print lines.
void TDalSellBack::SelectPrintData(const std::string& code, std::string& vipCardId, int& vipPile, TDataPacket& data) {
    TNetRequest request;
    request.AddParam("cmdname", "sellback-get-print-data-sbn");
    request.AddParam("@ccode", code);
    request.Execute("DALURL_ServerScript_SelectFromSql");
    TDataSet member;
    member.SetData(request.GetPacket("ds0"));
    // The outputs are cleared first, so a return without a member gives an empty card and 0 points
    // rather than the caller's old values.
    vipCardId.clear();
    vipPile = 0;
    if (member.Active() && !member.IsEmpty()) {
        member.First();
        vipCardId = member.FieldByName("VipCardId").AsString();
        const TField& pile = member.FieldByName("VipPile");
        // A null pile counts as 0, and a fractional one is cut toward zero, so 12.7 gives 12.
        vipPile = pile.IsNull() ? 0 : static_cast<int>(pile.AsFloat());
    }
    // ds1 is handed over whatever ds0 held, even when there was no member row.
    data = request.GetPacket("ds1");
}

namespace {
// The window runs from date minus 365 to date plus 365, written with a time of day. Colour 0 and
// an empty code are passed as they stand.
TSpCall ReplenishedCall(int customerId, const std::string& cInvCode, int colorId, TDateTime date) {
    return std::move(TSpCall("usp_SellBack_Buhuo;1")
                         .Int("@CustomerId", customerId)
                         .Date("@Begin", date - 365, "yyyy-MM-dd hh:nn:ss")
                         .Date("@End", date + 365, "yyyy-MM-dd hh:nn:ss")
                         .Str("@CInvCode", cInvCode)
                         .Int("@ColorId", colorId));
}
}  // namespace

bool TDalSellBack::WasReplenished(int customerId, const std::string& cInvCode, int colorId, TDateTime date) {
    TDataSet rows;
    rows.SetData(ReplenishedCall(customerId, cInvCode, colorId, date).Select());
    // Any row at all means the goods were replenished; an inactive result counts the same as no
    // rows.
    return rows.Active() && !rows.IsEmpty();
}

std::set<std::pair<std::string, int>> TDalSellBack::ReplenishedGoods(int customerId, TDateTime date) {
    // No goods code asks for all of them.
    TDataSet rows;
    rows.SetData(ReplenishedCall(customerId, "", 0, date).Select());
    std::set<std::pair<std::string, int>> goods;
    // An inactive result gives an empty set, the same as a call that found nothing.
    if (!rows.Active()) return goods;
    // The field references are taken once and read again at each row as the cursor moves.
    TField& code = rows.FieldByName("cInvCode");
    TField& color = rows.FieldByName("ColorID");
    // The set keeps one entry per code and colour pair, so goods supplied several times appear
    // once.
    for (rows.First(); !rows.Eof(); rows.Next()) goods.emplace(code.AsString(), static_cast<int>(color.AsInteger()));
    return goods;
}
