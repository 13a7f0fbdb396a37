/*
 * Serves the receipt windows: GetClosingDate finds the latest closed customer period,
 * GetStoreTakings runs a named report script over whole days, and two helpers attach change
 * handlers to a receipt dataset's money fields. SetPointsMoneyOnChange recomputes IPileMoney from
 * IPile whenever the points change.
 */
#include "dal/DalRecieve.h"

#include "bills/Receipts.h"
#include "dal/DalWeb.h"
#include "dal/MySet.h"

TDateTime TRecieveDal::GetClosingDate() {
    TDataSet reply;
    reply.SetData(DalSelectSql("select max(EndDate) as f1 from CusAccount where IsClosed=1 "));
    const bool found = reply.Active() && !reply.IsEmpty() && reply.FieldCount() > 0 && !reply.Fields(0).IsNull();
    // Without a closed period (no rows, or a NULL maximum), the result is ten years back from now,
    // which falls before any realistic receipt.
    return found ? reply.Fields(0).AsDateTime() : IncMonth(Now(), -120);
}

void TRecieveDal::GetStoreTakings(int storeId, int sumType, TDateTime begin, TDateTime end, TDataPacket& data) {
    // The dates are widened to cover whole days: begin from 00:00:00, end to 23:59:59.
    data = DalSelectScript("recieve-get-report-store", {{"@begin", FormatDateTime("yyyy-MM-dd 00:00:00", begin)},
                                                        {"@end", FormatDateTime("yyyy-MM-dd 23:59:59", end)},
                                                        {"@StoreId", std::to_string(storeId)},
                                                        {"@SumType", std::to_string(sumType)}});
}

void TRecieveDal::SetMoneyOnChange(TDataSet& dataSet, const std::function<void(TField&)>& handler) {
    // Fields absent from the dataset are skipped.
    for (const char* name : {"IMoney", "ICashMoney", "IBankMoney", "ICardMoney", "ITicketMoney", "IPileMoney"})
        if (TField* f = dataSet.FindField(name)) f->OnChange = handler;
}

void TRecieveDal::SetPointsMoneyOnChange(TDataSet& dataSet) {
    TField* money = dataSet.FindField("IPileMoney");
    TField* points = dataSet.FindField("IPile");
    if (!money || !points) return;
    points->OnChange = [money](TField& f) {
        // The rate is read at each change, so a changed setting applies to the next edit. Cleared
        // points set the money to 0.
        const std::string rate = MySettings ? MySettings->ItemValue("101", "pile_money_rate") : std::string();
        money->SetAsFloat(f.IsNull() ? 0 : bills::PointsMoney(f.AsFloat(), bills::PointsPerYuan(rate)).ToDouble());
    };
}
