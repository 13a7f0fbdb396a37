/*
 * Posts one audited purchase of nine black goods into store 2 through the till tests' service SQL:
 * a header, then for each goods a line whose quantity and money are filled in once its three size
 * rows are written.
 */
#include "ReportPrintData.h"

#include <string>

#include "tests/sales/TillFixture.h"

void PostPurchasesOnce(TDateTime day)
{
    static bool posted = false;
    if (posted) return;
    // Set before the inserts, so any later call posts nothing, whatever day it passes.
    posted = true;
    const int64_t id = Service().Sql().Insert("insert into purchase (cCode, dDate, StoreID, VendorID, iAuditing, iMoney, iFlag) "
                                              "values ('CG-PRINT-COLS', @d, 2, 1, 1, 0, 0)",
                                              {{"d", Value::FromDateTime(day)}}, "PurchaseID");
    int item = 0;
    for (int goods = 1; goods <= 9; ++goods) {
        const std::string code = "D00000" + std::to_string(goods);
        ++item;
        Service().Sql().Execute("insert into purchased (PurchaseID, ItemNo, cInvCode, ColorID, iNum, iPrice, iMoney) "
                                "values (@p, @i, @c, @col, 0, 10, 0)",
                                {{"p", id}, {"i", item}, {"c", code}, {"col", ColorId("黑色")}});
        int pieces = 0;
        for (const char* size : {"S", "M", "L"}) {
            // Each size adds the running count: goods 1 gives S 107, M 214, L 428, so 749 pieces
            // and iMoney 7490.
            const int n = 100 + goods * 7 + pieces;
            pieces += n;
            Service().Sql().Execute("insert into purchaseds (PurchaseID, ItemNo, SizeID, iNum) values (@p, @i, @s, @n)",
                                    {{"p", id}, {"i", item}, {"s", SizeId(size)}, {"n", n}});
        }
        Service().Sql().Execute("update purchased set iNum = @n, iMoney = @m where PurchaseID = @p and ItemNo = @i",
                                {{"n", pieces}, {"m", pieces * 10}, {"p", id}, {"i", item}});
    }
}
