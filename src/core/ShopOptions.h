#pragma once
// The shop's options (table toption), by the number each is stored under. The client and the service read
// them by these names; the numbers are the stored data's and never change.
enum class TShopOption : int {
    AmountsTruncated = 3,           // 零售、批发及退货金额取整（舍去小数）
    SalePriceLocked = 7,            // 销售单价格锁定
    SellBackPriceLocked = 8,        // 销售退货单价格锁定
    QuickEntryFitsColumns = 9,      // 快速录入窗口列宽自适应
    ProcessedBillsEditable = 11,    // 已处理单据允许修改
    QuickEntryAfterCode = 12,       // 录入款号后打开颜色尺码快速录入
    AmountAtDiscountedPrice = 15,   // 销售金额按折后价计算（保留两位小数）
    AuditOnSave = 18,               // 单据保存后自动审核
    ClerkEditsSaleDate = 20,        // 营业员可修改零售单日期
    RetailPriceLocked = 22,         // 零售单单价不可修改
    CodeColumnDropsDown = 23,       // 款号列自动下拉
    AmountsRoundedUp = 27,          // 零售、批发金额取整（进位）
    ReturnAtWholesalePrice = 28,    // 退货单价取批发价一
    WholesaleSaleFirst = 30,        // 销售默认打开批发销售单
};
