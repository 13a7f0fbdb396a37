// The lists that open a stock bill show its number and its date whole, whatever the font: a number with the
// "(导入)" of an exported order, and the date, read at a glance in the list that picks the bill.
#include <gtest/gtest.h>

#include "tests/masterdata/SaveShot.h"

#include "tests/stock/StockDocsFixture.h"
#include "core/DateTime.h"
#include "stock/frmPurchaseList.h"
#include "stock/frmStockBillList.h"
#include "ui/DumoGrid.h"

namespace {

class BillLists : public StockDocsTest {};

TEST_F(BillLists, ShowTheBillNumberAndDateWhole)
{
    const int store = StoreId("一号店"), other = StoreId("二号店");
    const int vendor = static_cast<int>(Service().Number("select min(VendorID) from vendor"));
    const std::string code = "DB" + FormatDateTime("yymmdd", Today()) + "-9901(导入)";
    const db::Params p = {{"c", code}, {"d", Value::FromDateTime(Today())}, {"s", store}, {"o", other}, {"v", vendor}};
    struct Case {
        const char* table;
        const char* insert;
        const TBillListKind& list;
    };
    const Case cases[] = {
        {"purchase", "insert into purchase (cCode, dDate, StoreID, VendorID, iAuditing, iFlag) values (@c, @d, @s, @v, 0, 0)",
         PurchaseListKind()},
        {"purback", "insert into purback (cCode, dDate, StoreID, VendorID, iAuditing, iFlag) values (@c, @d, @s, @v, 0, 0)",
         PurBackListKind()},
        {"adjust", "insert into adjust (cCode, dDate, StoreIDout, StoreIDin, iAuditing, iFlag) values (@c, @d, @s, @o, 0, 0)",
         AdjustListKind()},
        {"checkinv", "insert into checkinv (cCode, dDate, StoreID, iAuditing, iFlag) values (@c, @d, @s, 0, 0)",
         CheckInvListKind()},
        {"checkstore", "insert into checkstore (cCode, dDate, StoreID, cMonth, iAuditing, iFlag) values (@c, @d, @s, '2026-12', 0, 0)",
         CheckStoreListKind()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        Service().Sql().Execute(c.insert, p);
        TfrmStockBillList list(c.list);
        list.btnQueryClick();
        ASSERT_TRUE(list.ClientDataSet1.Locate("CCode", Value(code)));
        EXPECT_TRUE(ColumnShowsWhole(*list.DBGridEh1, "CCode"));
        EXPECT_TRUE(ColumnShowsWhole(*list.DBGridEh1, "DDate"));
        SaveShot(list, (std::string("bill-list-") + c.table).c_str(), QSize(820, 460));
        // the other columns keep the widths of their list
        for (const TShownColumn& shown : c.list.Columns) {
            if (shown.Field == "INum") {
                EXPECT_EQ(list.DBGridEh1->ColumnWidth(list.DBGridEh1->ColumnOfField("INum")), shown.Width);
            }
        }
        Service().Sql().Execute(std::string("delete from ") + c.table + " where cCode = @c", p);
    }
}

}  // namespace
