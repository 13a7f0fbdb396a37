/*
 * Reads price-list data from the service through DalSelectSql and turns the reply packets into
 * plain values.
 */
#include "domain/PriceLookup.h"

#include "core/DataSet.h"
#include "core/TextUtil.h"
#include "dal/DalWeb.h"

TPriceLookup PriceFromReply(const TDataPacket& reply)
{
    TPriceLookup out;
    TDataSet ds;
    ds.SetData(reply);
    // An inactive or empty reply leaves Found at 0 and every optional empty.
    if (!ds.Active() || ds.IsEmpty()) return out;
    ds.First();
    // Columns are read by position, so the select in LookupPrice must keep the order discount,
    // price, content.
    out.Discount = ds.Fields(0).AsFloat();
    out.Price = ds.Fields(1).AsFloat();
    out.Content = std::string(TrimBlanks(ds.Fields(2).AsString()));
    out.Found = 1;
    return out;
}

TPriceLookup LookupPrice(int listId, const std::string& code)
{
    return PriceFromReply(DalSelectSql("select idiscount,iprice,content from pricelistd where pricelistid=@p1 and cinvcode=@p2",
                                       {{"@p1", std::to_string(listId)}, {"@p2", code}}));
}

std::vector<std::pair<std::string, std::string>> GetPriceLists()
{
    TDataSet ds;
    ds.SetData(DalSelectSql("select pricelistid, title from pricelist order by title, pricelistid desc"));
    std::vector<std::pair<std::string, std::string>> out;
    // An inactive reply gives an empty list.
    if (!ds.Active()) return out;
    for (ds.First(); !ds.Eof(); ds.Next()) out.emplace_back(ds.Fields(0).AsString(), ds.Fields(1).AsString());
    return out;
}
