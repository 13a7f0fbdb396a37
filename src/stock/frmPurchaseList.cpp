/*
 * Describes the purchase receipts' open-document picker as a TBillListKind built once: a store and
 * supplier filter, a bill-number box, the grid columns with captions and widths, and a Select
 * callback that runs TDalPurchase::SelectList with the criteria and returns the packet.
 */
#include "stock/frmPurchaseList.h"

#include "gateway/UserInfo.h"
#include "stock/DalStockLists.h"

const TBillListKind& PurchaseListKind()
{
    static const TBillListKind kind = [] {
        TBillListKind k;
        k.StoreCaption = "收货仓";
        k.Vendor = true;
        k.CodeCaption = "单号";
        k.GroupIndex = "DDate;CStoName";
        k.Key = "PurchaseId";
        k.Columns = {{"DDate", "日期", 87},       {"CVenName", "供应商名称", 150}, {"CStoName", "收货仓库名称", 98},
                     {"CCode", "单号", 107},      {"INum", "数量", 49},            {"IMoney", "金额", 69},
                     {"CUserName", "操作员", 58}, {"IAuditing", "审核", 53},       {"CMemo", "备注", 101}};
        k.Select = [](const TBillListCriteria& c) {
            TDataPacket data;
            TDalPurchase::SelectList(c.Store, c.Vendor, c.Begin, c.End, c.Code, CurrentUser.StoreCode, data);
            return data;
        };
        return k;
    }();
    return kind;
}

#include "moc_frmPurchaseList.cpp"
