#include "documents/BillService.h"

#include "dal/DalBillHelper.h"
#include "dal/DalWeb.h"
#include "dal/DataHelper.h"
#include "gateway/NetRequest.h"
#include "gateway/WebHelper.h"

TBillPackets TWebBillService::Load(int id)
{
    const std::vector<TDataPacket> packets = TWebHelper::GetByIdArray("DALURL_" + kind_.BillName + "_GetById", id);
    if (packets.size() < 3) throw EDumoError(kNetReplyError);
    return {packets[0], packets[1], packets[2]};
}

void TWebBillService::OpenLineTables(TDataSet& lines, TDataSet& sizes)
{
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
    return TWebHelper::PostDataArray("DALURL_" + kind_.BillName + "_InsertOrUpdate", &packets);
}

void TWebBillService::Audit(TDataSet& header) { TDalBillHelper::CheckBill(kind_.BillName, header); }

void TWebBillService::Unaudit(TDataSet& header) { TDalBillHelper::UnCheckBill(kind_.BillName, header); }

void TWebBillService::Delete(TDataSet& header, int id)
{
    // Only bills that are not audited reach here, so a failed delete leaves the bill unaudited as it was.
    if (kind_.Audits) TDalBillHelper::UnCheckBill(kind_.BillName, header);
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
    ds.SetData(DalSelectSql("select " + kind_.KeyField + " as id from " + kind_.Table + " where cCode=@p1",
                            {{"@p1", number}}));
    return ds.Active() && !ds.IsEmpty() ? static_cast<int>(ds.FieldByName("id").AsInteger()) : 0;
}
