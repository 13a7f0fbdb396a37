/*
 * Implements the bill service for one kind of bill against the data web service and the
 * data-access layer. Loading, saving and deleting a bill use routes named "DALURL_" + the kind's
 * BillName + a suffix. Questions about goods, colours, customers and stores go to the data-access
 * globals, or to direct SQL and stored-procedure calls. When a global is absent, those lookups
 * give empty or default answers instead of failing. The only state kept across calls is the pair
 * of line and size table structures that OpenLineTables caches.
 */
#include "documents/BillService.h"

#include "core/Errors.h"
#include "dal/DalBillHelper.h"
#include "dal/DalColorGroup.h"
#include "dal/DalCustomer.h"
#include "dal/DalGlobals.h"
#include "dal/DalInventory.h"
#include "dal/DalSell.h"
#include "dal/DalStore.h"
#include "dal/DalSysInfo.h"
#include "dal/SpCall.h"
#include "dal/StringList.h"
#include "documents/CustomerDocKinds.h"
#include "dal/DalWeb.h"
#include "dal/DataHelper.h"
#include "gateway/NetRequest.h"
#include "gateway/WebHelper.h"

TBillPackets TWebBillService::Load(int id)
{
    const std::vector<TDataPacket> packets = TWebHelper::GetByIdArray("DALURL_" + kind_.BillName + "_GetById", id);
    // The reply must hold at least three packets, in the order header, lines, sizes. Any packets
    // past the third are ignored, and fewer than three throw the network reply error.
    if (packets.size() < 3) throw EDumoError(kNetReplyError);
    return {packets[0], packets[1], packets[2]};
}

void TWebBillService::OpenLineTables(TDataSet& lines, TDataSet& sizes)
{
    // Both structures are fetched together on the first call and reused after that, so a null line
    // structure alone shows that neither has been fetched.
    if (lineStruct_.IsNull()) {
        lineStruct_ = DalGetTableStruct(kind_.LineTable);
        sizeStruct_ = DalGetTableStruct(kind_.SizeTable);
    }
    lines.SetData(lineStruct_);
    sizes.SetData(sizeStruct_);
}

int TWebBillService::Save(const TBillPackets& bill)
{
    const std::vector<TDataPacket> packets{bill.Header, bill.Lines, bill.Sizes};
    // The packets are posted in the same order that Load reads them: header, lines, sizes.
    return TWebHelper::PostDataArray("DALURL_" + kind_.BillName + "_InsertOrUpdate", &packets);
}

void TWebBillService::Audit(TDataSet& header) { TDalBillHelper::CheckBill(kind_.BillName, header); }

void TWebBillService::Unaudit(TDataSet& header) { TDalBillHelper::UnCheckBill(kind_.BillName, header); }

void TWebBillService::Delete(TDataSet& header, int id)
{
    // Only bills that are not audited reach here, so a failed delete leaves the bill unaudited as it was.
    if (kind_.Audits) TDalBillHelper::UnCheckBill(kind_.BillName, header);
    // The cost recalculation for the kind's line table runs before the bill itself is deleted by
    // id.
    if (kind_.RecalcCostOnDelete) TDataHelper::RecalcCostAfterDelete(kind_.LineTable, id);
    TWebHelper::DeleteById("DALURL_" + kind_.BillName + "_DeleteById", id);
}

TDataPacket TWebBillService::RecentIds()
{
    TDataPacket packet;
    TDataHelper::GetRecentBillIds(kind_.Table, kind_.KeyField, packet);
    return packet;
}

int TWebBillService::StoredId(const std::string& number)
{
    TDataSet ds;
    // The number is bound as @p1 rather than spliced into the text. The key field is aliased to
    // "id" so the reading below does not depend on the kind.
    ds.SetData(DalSelectSql("select " + kind_.KeyField + " as id from " + kind_.Table + " where cCode=@p1",
                            {{"@p1", number}}));
    // No active set or no row gives 0, which callers read as no stored bill.
    return ds.Active() && !ds.IsEmpty() ? static_cast<int>(ds.FieldByName("id").AsInteger()) : 0;
}

// ---------------------------------------------------------------- goods of a new line

bool TWebBillService::GoodsExists(const std::string& code) { return DalInventory && DalInventory->Exists(code); }

bool TWebBillService::GoodsStored(const std::string& code) { return TDalInventory::ExistsOnServer(code); }

TVariantArray TWebBillService::GoodsValues(const std::string& code, const std::vector<std::string>& fields,
                                           bool fromService)
{
    // Without a goods list, only a service query can answer. A request meant for the list then
    // gets an empty array, which callers take as an unknown code.
    if (!DalInventory) return fromService ? TDalInventory().SelectFieldValues(code, fields) : TVariantArray();
    return fromService ? DalInventory->SelectFieldValues(code, fields) : DalInventory->GetFieldValues(code, fields);
}

std::vector<std::string> TWebBillService::GoodsColors(const std::string& code)
{
    std::vector<std::string> colors;
    if (!DalColorGroup) return colors;
    TStringList list;
    DalColorGroup->GetItemColors(code, list);
    for (int i = 0; i < list.Count(); ++i) colors.push_back(list.Strings(i));
    return colors;
}

std::vector<int> TWebBillService::GoodsColorIds(const std::string& code)
{
    // The group loaded at the login answers without a round trip; a code added since then is asked for.
    std::vector<int> ids = DalColorGroup ? DalColorGroup->CachedColorIds(code) : std::vector<int>();
    // An empty cached answer leads to a round trip. A code whose group really is empty therefore
    // asks the service every time.
    if (!ids.empty()) return ids;
    TDataPacket data;
    TDataHelper::GetColorGroup(code, data);
    TDataSet group;
    group.SetData(data);
    if (group.Active())
        for (group.First(); !group.Eof(); group.Next()) ids.push_back(static_cast<int>(group.FieldByName("colorid").AsInteger()));
    return ids;
}

int TWebBillService::ColorIdByName(const std::string& name) { return DalColor ? DalColor->GetIdByName(name) : 0; }

TCustomerTerms TWebBillService::CustomerTerms(int customerId)
{
    TCustomerTerms terms;
    const TVariantArray c = DalCustomer ? DalCustomer->GetFieldValues(customerId, {"iCusDiscount", "iPricePolicy"})
                                        : TVariantArray();
    // A null field, a missing customer or a missing customer layer keeps the TCustomerTerms
    // defaults.
    if (c) {
        if (!(*c)[0].IsNull()) terms.Discount = (*c)[0].AsFloat();
        if (!(*c)[1].IsNull()) terms.PricePolicy = static_cast<int>((*c)[1].AsInteger());
    }
    return terms;
}

// Without system info the mode is 1. Only 2 selects moving average cost.
int TWebBillService::CostPriceMode() { return DalSysInfo ? DalSysInfo->CostPriceMode : 1; }

TStorePricing TWebBillService::StorePricing(int storeId)
{
    if (!DalStore) return {};
    return {DalStore->GetPriceType(storeId), DalStore->GetPriceListId(storeId)};
}

TTillGoodsLine TWebBillService::GoodsLine(const std::string& code, int storeId, bool movingCost, int priceListId)
{
    TDataSet stock, line;
    TSpCall("till-goods-line")
        .Str("@CInvCode", code)
        .Int("@StoreId", storeId)
        .Int("@MovingCost", movingCost ? 1 : 0)
        .Int("@PriceListId", priceListId)
        .SelectSets(&stock, &line);
    TTillGoodsLine g;
    // Each stock row is keyed by its first two columns and mapped to its third column. A null
    // quantity counts as 0, and an empty stock set is allowed.
    if (stock.Active())
        for (stock.First(); !stock.Eof(); stock.Next())
            g.Stock[{static_cast<int>(stock.Fields(0).AsInteger()), static_cast<int>(stock.Fields(1).AsInteger())}] =
                stock.Fields(2).IsNull() ? 0 : stock.Fields(2).AsFloat();
    // Unlike the stock set, the line set must hold a row, or the call throws.
    if (!line.Active() || line.IsEmpty()) throw EDumoError(kNetReplyError);
    line.First();
    if (!line.FieldByName("icprice").IsNull()) g.MovingCost = line.FieldByName("icprice").AsFloat();
    // The price-list fields are read only when "found" is 1. Otherwise they keep their defaults:
    // discount 1, price 0 and empty content.
    g.InPriceList = line.FieldByName("found").AsInteger() == 1;
    if (g.InPriceList) {
        g.ListDiscount = line.FieldByName("idiscount").AsFloat();
        g.ListPrice = line.FieldByName("iprice").AsFloat();
        g.ListContent = line.FieldByName("content").AsString();
    }
    return g;
}

double TWebBillService::LastSalePrice(int customerId, const std::string& code)
{
    TDataSet last;
    last.SetData(DalSelectSql("select top 1 b.IMoney, b.Inum, a.SellId  from Sell a inner join SellD b on "
                              "a.SellId=b.SellId  where a.CustomerId=@p1 and b.CInvCode=@p2 and b.IMoney > 0 and "
                              "b.INum > 0  order by a.SellId desc ",
                              {{"@p1", std::to_string(customerId)}, {"@p2", code}}));
    // The query asks for the latest qualifying line by SellId. The WHERE clause skips lines with
    // zero or negative money or quantity, so returns never give the price.
    if (!last.Active() || last.RecordCount() != 1) return 0;
    last.First();
    // The unit price comes from the row's money and quantity, the first two columns.
    return LastSaleUnitPrice(last.Fields(0).AsFloat(), last.Fields(1).AsFloat());
}

bool TWebBillService::HasStock(const std::string& code, int colorId, int sizeId, int storeId, double qty)
{
    return TDalOnHand::HasStock(code, colorId, sizeId, storeId, qty);
}

double TWebBillService::SoldQuantity(int customerId, const std::string& code, int colorId, int sizeId)
{
    TSellNum sold;
    TDalSell::SelectSellNum(customerId, code, colorId, sizeId, sold);
    return sold.Num;
}
