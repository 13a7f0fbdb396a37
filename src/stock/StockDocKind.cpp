/*
 * Describes the purchase receipt as a TStockDocKind built on first call into a function-local
 * static, which every caller shares by reference.
 */
#include "StockDocKind.h"

const TStockDocKind& PurchaseDocKind()
{
    static const TStockDocKind kind = [] {
        TStockDocKind k;
        k.ClassName = "TfrmPurchase";
        k.Caption = "采购入库单";
        k.BillName = "Purchase";
        k.KeyField = "PurchaseID";
        k.Table = "Purchase";
        k.Prefix = "CR";
        k.Dictionary = "Core_Purchase";
        k.LineTable = "purchased";
        k.SizeTable = "purchaseds";
        k.RightOpen = 21;
        k.RightAdd = 25;
        k.RightEdit = 22;
        k.RightDelete = 23;
        k.RightAudit = 24;
        k.StockType = 1;
        k.ImportKind = 0;
        k.ReportClass = "采购入库单报表";
        k.PrintTitle = "采 购 入 库 单";
        k.PrintTopFile = "Report/采购入库单.rtf";
        k.PrintBottomFile = "Report/采购入库单1.rtf";
        k.LayoutSection = "Purchase";
        k.StoreCaption = "收货仓";
        k.PartyCaption = "供应商";
        k.DefaultBillType = 101;
        // These are function pointers, so each required-field table is built only when its
        // function is first called.
        k.HeaderRequired = PurchaseHeaderRequired;
        k.DetailRequired = PurchaseDetailRequired;
        return k;
    }();
    return kind;
}
