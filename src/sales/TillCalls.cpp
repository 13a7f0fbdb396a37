#include "sales/TillCalls.h"

#include "core/DataSet.h"
#include "core/Errors.h"
#include "core/TextUtil.h"
#include "dal/DataHelper.h"
#include "dal/SpCall.h"
#include "gateway/NetRequest.h"
#include "gateway/ParamDataSet.h"
#include "gateway/Params.h"
#include "gateway/WebHelper.h"

TTillGoodsLine ReadTillGoodsLine(const std::string& code, int storeId, bool movingCost, int priceListId) {
    TDataSet stock, line;
    TSpCall("till-goods-line")
        .Str("@CInvCode", code)
        .Int("@StoreId", storeId)
        .Int("@MovingCost", movingCost ? 1 : 0)
        .Int("@PriceListId", priceListId)
        .SelectSets(&stock, &line);
    TTillGoodsLine g;
    if (stock.Active())
        for (stock.First(); !stock.Eof(); stock.Next())
            g.Stock[{static_cast<int>(stock.Fields(0).AsInteger()), static_cast<int>(stock.Fields(1).AsInteger())}] =
                stock.Fields(2).IsNull() ? 0 : stock.Fields(2).AsFloat();
    if (!line.Active() || line.IsEmpty()) throw EDumoError(kNetReplyError);
    line.First();
    if (!line.FieldByName("icprice").IsNull()) g.MovingCost = line.FieldByName("icprice").AsFloat();
    g.InPriceList = line.FieldByName("found").AsInteger() == 1;
    if (g.InPriceList) {
        g.ListDiscount = line.FieldByName("idiscount").AsFloat();
        g.ListPrice = line.FieldByName("iprice").AsFloat();
        g.ListContent = line.FieldByName("content").AsString();
    }
    return g;
}

TTillNewSale StartTillSale(const std::string& prefix, int customerId) {
    const std::string datePart = FormatDateTime("yymmdd-", Today());
    TParams params;
    params.Add("@profix", FieldType::String, TParamType::Input, Value(prefix), 10);
    params.Add("@month", FieldType::String, TParamType::Input, Value(datePart), 10);
    params.Add("@CustomerId", FieldType::Integer, TParamType::Input, Value(customerId));
    for (const char* out : {"@BillNo", "@ServerDate", "@EndMoney"})
        params.Add(out, FieldType::String, TParamType::Output, Value(std::string()));
    TParamDataSet table;
    table.SetData(ParamsToPacket(params));
    AppendParamRow(table, "cmdname", "", "", 0, "till-new-sale", std::nullopt);
    TDataSet reply;
    reply.SetData(TWebHelper::CallRaw("DALURL_ServerScript_ExecuteSP", &table));
    LocateOptions ci;
    ci.CaseInsensitive = true;
    auto out = [&](const char* name) -> std::optional<std::string> {
        if (!reply.Active() || !reply.Locate("name", Value(std::string(name)), ci)) return std::nullopt;
        return reply.FieldByName("value").AsString();
    };
    const std::optional<std::string> counter = out("@BillNo"), date = out("@ServerDate"), money = out("@EndMoney");
    TTillNewSale sale;
    double d = 0;
    if (!counter || !date || !ParseDouble(*date, d)) throw EDumoError(kNetReplyError);
    sale.BillNo = TDataHelper::FormatBillNo(prefix, datePart, *counter);
    sale.ServerDate = d;
    if (money && ParseDouble(*money, d)) sale.EndMoney = d;
    return sale;
}
