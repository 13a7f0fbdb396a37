/*
 * Wraps the till's two stored-procedure calls through TSpCall. Each sends a prefix and today's
 * date part, and builds a full bill number from the counter that comes back using FormatBillNo.
 * Required outputs that are missing raise kNetReplyError, while optional ones are left empty.
 */
#include "sales/TillCalls.h"

#include "core/DataSet.h"
#include "core/Errors.h"
#include "core/TextUtil.h"
#include "dal/DataHelper.h"
#include "dal/SpCall.h"
#include "gateway/NetRequest.h"

namespace {
// The date part is formatted on each call, so a sale started after midnight gets the new day's
// part.
std::string TodayPart() { return FormatDateTime("yymmdd-", Today()); }
}  // namespace

TTillNewSale StartTillSale(const std::string& prefix, int customerId) {
    const std::string datePart = TodayPart();
    // The outputs come back as optional strings in the order given to CallOuts, which the indexes
    // 0 to 2 below rely on.
    const std::vector<std::optional<std::string>> outs = TSpCall("till-new-sale")
                                                             .Str("@profix", prefix, 10)
                                                             .Str("@month", datePart, 10)
                                                             .Int("@CustomerId", customerId)
                                                             .OutStr("@BillNo")
                                                             .OutStr("@ServerDate")
                                                             .OutStr("@EndMoney")
                                                             .CallOuts({"@BillNo", "@ServerDate", "@EndMoney"});
    const std::optional<std::string>& counter = outs[0];
    const std::optional<std::string>& date = outs[1];
    const std::optional<std::string>& money = outs[2];
    TTillNewSale sale;
    double d = 0;
    // The number and the server date are both required. A date that is not numeric fails the same
    // way as a missing one.
    if (!counter || !date || !ParseDouble(*date, d)) throw EDumoError(kNetReplyError);
    sale.BillNo = TDataHelper::FormatBillNo(prefix, datePart, *counter);
    sale.ServerDate = d;
    // A missing or unparsable balance leaves EndMoney empty rather than 0.
    if (money && ParseDouble(*money, d)) sale.EndMoney = d;
    return sale;
}

TTillSaleReceipt ReadTillSaleReceipt(int sellId) {
    const std::string datePart = TodayPart();
    TTillSaleReceipt receipt;
    // The rows go into receipt.Rows, and only the single output's entry is kept.
    const std::optional<std::string> counter = TSpCall("till-sale-receipt")
                                                   .Int("@SellId", sellId)
                                                   .Str("@profix", billprefix::Receipt, 10)
                                                   .Str("@month", datePart, 10)
                                                   .OutStr("@BillNo")
                                                   .CallTableOuts(receipt.Rows, {"@BillNo"})[0];
    // A null packet means the call returned no table. An empty table still passes.
    if (receipt.Rows.IsNull()) throw EDumoError(kNetReplyError);
    // Without a counter, NewBillNo stays empty.
    if (counter) receipt.NewBillNo = TDataHelper::FormatBillNo(billprefix::Receipt, datePart, *counter);
    return receipt;
}
