#pragma once
// The two large caches a till loads in the background right after its login, as statement texts. The service
// knows these texts: each reads a whole table, as the tables' list routes do, so the service does not count
// them against a caller's share of client statements, and a scan made while they load is not held behind them.
namespace dal {

inline constexpr const char* kGoodsCacheSql =
    "select convert(bit, 0) as IsSel, cinvcode, cInvName, iInvOPrice, a.InventoryCId, b.CInvCCode, CInvBarcode,  "
    "iInvIprice, iInvCPrice, iPrice1, iPrice2, iPrice3, iPrice4, DefaultDiscount, CInvPosition from inventory a "
    "left join InventoryC b on a.InventoryCId = b.InventoryCId  where (BClosed = 0)  order by cinvcode ";

inline constexpr const char* kGoodsBarcodeCacheSql =
    "select CBarcode, CInvCode, ColorId, SizeId  from IBarcode order by CInvCode,ColorId,SizeId ";

}  // namespace dal
