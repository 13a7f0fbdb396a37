/*
 * Asks the service about stock in three ways: name/value rows through DalSelectData, a bound SQL
 * query through DalSelectSql, and stored-procedure calls through TNetRequest or a parameter
 * dataset that return packets named ds0 and ds1. Locally the code only compares stock with a
 * quantity in HasStock and collects rows into a map in GetGoodsStock.
 */
#include "dal/DalOnHand.h"

#include "dal/DalWeb.h"
#include "gateway/NetRequest.h"
#include "gateway/ParamDataSet.h"
#include "gateway/WebHelper.h"

bool TDalOnHand::HasStock(const std::string& cInvCode, int colorId, int sizeId, int storeId, double qty) {
    // Name/value rows rather than a pairs text, so a code holding "&" or "=" stays whole.
    TDataSet ds;
    ds.SetData(DalSelectData("DALURL_OnHand_GetStock", {{"cinvcode", cInvCode},
                                                        {"colorid", std::to_string(colorId)},
                                                        {"sizeid", std::to_string(sizeId)},
                                                        {"storeid", std::to_string(storeId)}}));
    // No row, or a packet that does not open, counts as 0 stock. Then qty 0 passes and any
    // positive qty fails.
    const double onHand = ds.Active() && !ds.IsEmpty() ? ds.FieldByName("inum").AsFloat() : 0;
    // With 3 on hand, qty 3 gives 0 >= 0 and passes, while qty 3.5 fails.
    return onHand - qty >= 0;
}

TDalOnHand::TCellStock TDalOnHand::GetGoodsStock(const std::string& cInvCode, int storeId) {
    TDataSet ds;
    // Grouping by colour and size makes each cell one row, summing any rows that share that cell.
    ds.SetData(DalSelectSql("select ColorId, SizeId, sum(INum) as inum from OnHand where CInvCode = @p1 and StoreId = @p2 "
                            "group by ColorId, SizeId",
                            {{"@p1", cInvCode}, {"@p2", std::to_string(storeId)}}));
    TCellStock stock;
    if (!ds.Active()) return stock;
    // Fields are read by position, in the select list's order: colour, size, sum. A null sum is
    // stored as 0.
    for (ds.First(); !ds.Eof(); ds.Next())
        stock[{static_cast<int>(ds.Fields(0).AsInteger()), static_cast<int>(ds.Fields(1).AsInteger())}] =
            ds.Fields(2).IsNull() ? 0 : ds.Fields(2).AsFloat();
    return stock;
}

void TDalOnHand::GetLineStock(const std::string& cInvCode, int colorId, int storeId, double& total,
                              TDataPacket& lines) {
    TNetRequest request;
    request.AddParam("cinvcode", cInvCode);
    request.AddParam("colorid", std::to_string(colorId));
    request.AddParam("storeid", std::to_string(storeId));
    request.Execute("DALURL_OnHand_GetSumLineStock");
    // ds0 carries the per-size lines and ds1 the total. The total is 0 when ds1 is missing, empty
    // or has no fields.
    lines = request.GetPacket("ds0");
    TDataSet sum;
    sum.SetData(request.GetPacket("ds1"));
    total = sum.Active() && !sum.IsEmpty() && sum.FieldCount() > 0 ? sum.Fields(0).AsFloat() : 0;
}

void TDalOnHand::SelectLastSell(TDataSet& data, int lastDays, int storeId, int brandId, const std::string& cInvCode,
                                const std::string& invCCode, const std::string& invName, const std::string& season) {
    auto params = CreateParamDataSet();
    // The cmdname row names the procedure, and the other rows are its @-named parameters.
    const std::pair<const char*, std::string> rows[] = {
        {"cmdname", "usp_sell_SelectLastSell;1"}, {"@ALastDays", std::to_string(lastDays)},
        {"@AStoreID", std::to_string(storeId)},   {"@ABrandID", std::to_string(brandId)},
        {"@AcInvCode", cInvCode},                 {"@AInvCCode", invCCode},
        {"@AcInvName", invName},                  {"@AcSeason", season}};
    // Every row gets the same filler arguments; only the name and value differ.
    for (const auto& [name, value] : rows) AppendParamRow(*params, name, "", "", 0, value, std::nullopt);
    // The parameter dataset stays owned by params for the whole call.
    data.SetData(TWebHelper::SelectData("DALURL_ServerScript_SelectFromSP", params.get()));
}

void TDalOnHand::SelectSummary(TDataSet& detail, TDataSet& summary, int storeId, int brandId,
                               const std::string& cInvCode, const std::string& invCCode, const std::string& invName,
                               const std::string& season) {
    TNetRequest request;
    request.AddParam("cmdname", "usp_OnHand_SelectSummary;1");
    request.AddParam("@AStoreID", std::to_string(storeId));
    request.AddParam("@ABrandID", std::to_string(brandId));
    request.AddParam("@AcInvCode", cInvCode);
    request.AddParam("@AcInvCCode", invCCode);
    request.AddParam("@AcInvName", invName);
    request.AddParam("@AcSeason", season);
    request.Execute("DALURL_ServerScript_SelectFromSP");
    // ds0 fills detail and ds1 fills summary.
    detail.SetData(request.GetPacket("ds0"));
    summary.SetData(request.GetPacket("ds1"));
}
