/*
 * Wraps the server's stock procedures and one named SQL script. Each method turns its arguments
 * into name/value rows led by a command name and sends them to an execute or select route. Dates
 * go out as yyyy.MM.dd text, and the second purchase-sell-stock query adds the start and end times
 * of the day. Queries with two result sets go through SelectTwo, which pads the reply to two
 * packets, and then LoadTwo, which loads them into the detail and summary sets. CalcBill maps the
 * detail table to a bill type first and sends nothing for an unknown table.
 */
#include "dal/DalStock.h"

#include "dal/DalWeb.h"
#include "core/DataSet.h"
#include "gateway/NameValueDataSet.h"
#include "core/TextUtil.h"
#include "gateway/WebHelper.h"

namespace {

std::string DotDate(TDateTime d) { return FormatDateTime("yyyy.MM.dd", d); }

// The reply's "ds0" and "ds1" of a query with name/value rows.
std::vector<TDataPacket> SelectTwo(const std::string& route, const TNameValues& rows)
{
    TNameValueDataSet params;
    // Each pair becomes one appended and posted row of the name/value data set, in the order
    // given.
    for (const auto& [name, value] : rows) {
        params.Append();
        params.FieldByName("name").SetAsString(name);
        params.FieldByName("value").SetAsString(value);
        params.Post();
    }
    auto packets = TWebHelper::SelectDataArray(route, &params);
    // resize pads a reply of fewer than two packets with default packets and drops any beyond two,
    // so callers can always read [0] and [1].
    packets.resize(2);
    return packets;
}

void LoadTwo(const std::vector<TDataPacket>& packets, TDataSet& detail, TDataSet& summary)
{
    detail.SetData(packets[0]);
    summary.SetData(packets[1]);
}

}  // namespace

int TDalStock::GetBillType(const std::string& detailTable)
{
    static const char* const kTables[] = {"purchased", "purbackd", "selld", "sellbackd", "adjustd", "checkinvd", "all"};
    // Example: "SellD" lowers to "selld", found at index 2, giving type 3; the types follow the
    // array order starting from 1.
    std::string lower = LowerAscii(detailTable);
    // The bound 7 is the size of kTables; a table added to the array also needs this count raised.
    for (int i = 0; i < 7; ++i)
        if (lower == kTables[i]) return i + 1;
    return 0;
}

void TDalStock::CalcBill(const std::string& detailTable, int id)
{
    int type = GetBillType(detailTable);
    // Type 0 marks a table that posts no stock, so no request is sent.
    if (type == 0) return;
    DalExecute(kExecuteSPRoute,
               {{"cmdname", "usp_Stock_CalcBill;1"}, {"@id", std::to_string(id)}, {"@btype", std::to_string(type)}});
}

void TDalStock::SelectDetail(const std::string& cInvCode, int storeId, int colorId, TDateTime endDate, TDataPacket& data)
{
    data = DalSelectData(kSelectFromSPRoute, {{"cmdname", "usp_Stock_Detail;1"},
                                              {"@EndDate", DotDate(endDate)},
                                              {"@cInvCode", cInvCode},
                                              {"@StoreId", std::to_string(storeId)},
                                              {"@ColorId", std::to_string(colorId)}});
}

void TDalStock::SelectAtDate(TDataSet& detail, TDataSet& summary, int storeId, int brandId, const std::string& invCode,
                             const std::string& invCCode, const std::string& invName, const std::string& seasonName,
                             TDateTime endDate)
{
    // This is the same procedure that RecalcCurrentStock calls; the two calls differ in
    // @StockType, 0 here and 1 there.
    LoadTwo(SelectTwo(kSelectFromSPRoute, {{"cmdname", "usp_Stock_EndDate;1"},
                                           {"@EndDate", DotDate(endDate)},
                                           {"@StoreId", std::to_string(storeId)},
                                           {"@BrandId", std::to_string(brandId)},
                                           {"@InvCode", invCode},
                                           {"@InvCCode", invCCode},
                                           {"@Invname", invName},
                                           {"@SeasonName", seasonName},
                                           {"@StockType", "0"}}),
            detail, summary);
}

namespace {

// The filter rows of both purchase-sell-stock queries; the dates in the form of each.
TNameValues PssRows(const char* cmdKind, const char* cmd, const std::string& beginDate, const std::string& endDate,
                    int storeId, int brandId, int colorId, const std::string& cInvCCode, const std::string& season,
                    const std::string& cInvCode, const std::string& cInvName, bool noColor)
{
    // cmdKind is the key of the command row, and both callers pass "cmdname"; noColor travels as
    // "1" or "0".
    return {{cmdKind, cmd},
            {"@BeginDate", beginDate},
            {"@EndDate", endDate},
            {"@StoreId", std::to_string(storeId)},
            {"@BrandId", std::to_string(brandId)},
            {"@ColorId", std::to_string(colorId)},
            {"@NoColor", noColor ? "1" : "0"},
            {"@CInvcode", cInvCode},
            {"@CInvname", cInvName},
            {"@CInvCCode", cInvCCode},
            {"@CSeason", season}};
}

}  // namespace

void TDalStock::SelectPss(TDataSet& detail, TDataSet& summary, int storeId, int brandId, int colorId,
                          const std::string& cInvCCode, const std::string& season, const std::string& cInvCode,
                          const std::string& cInvName, TDateTime beginDate, TDateTime endDate, bool noColor)
{
    LoadTwo(SelectTwo(kSelectFromSPRoute, PssRows("cmdname", "usp_Stock_Pss;1", DotDate(beginDate), DotDate(endDate),
                                                  storeId, brandId, colorId, cInvCCode, season, cInvCode, cInvName,
                                                  noColor)),
            detail, summary);
}

void TDalStock::SelectPss2(int storeId, int brandId, int colorId, const std::string& cInvCCode,
                           const std::string& season, const std::string& cInvCode, const std::string& cInvName,
                           TDateTime beginDate, TDateTime endDate, bool noColor, TDataPacket& ds0, TDataPacket& ds1)
{
    // The SQL route takes full datetimes: the begin date runs from midnight and the end date to
    // 23:59:59, so the whole last day is in range.
    auto packets = SelectTwo(kSelectFromSqlRoute,
                             PssRows("cmdname", "report-stock-pss2", DotDate(beginDate) + " 00:00:00",
                                     DotDate(endDate) + " 23:59:59", storeId, brandId, colorId, cInvCCode, season,
                                     cInvCode, cInvName, noColor));
    // Both outputs are always assigned; a short reply leaves the default packets from SelectTwo's
    // padding.
    ds0 = packets[0];
    ds1 = packets[1];
}

void TDalStock::RecalcCurrentStock()
{
    // Sends empty dates, zero store and brand, and empty goods filters, with @StockType 1; unlike
    // SelectAtDate it also sends @BeginDate.
    DalExecute(kExecuteSPRoute, {{"cmdname", "usp_Stock_EndDate;1"},
                                 {"@EndDate", ""},
                                 {"@BeginDate", ""},
                                 {"@StoreID", "0"},
                                 {"@BrandID", "0"},
                                 {"@InvCode", ""},
                                 {"@InvCCode", ""},
                                 {"@InvName", ""},
                                 {"@SeasonName", ""},
                                 {"@StockType", "1"}});
}
