// A workbook imported into a new sales return through the bill-line import window, against a dumoserver in
// this process: rows of one goods code and colour merge, each new row takes the return's pricing (the
// customer's discount), a size returned beyond what the customer bought is flagged, and the bill saves with
// the imported lines.
#include <QAction>

#include "tests/imports/ExcelTestFiles.h"
#include "TillFixture.h"
#include "core/SizeColumn.h"
#include "dal/DalGlobals.h"
#include "dal/DalSell.h"
#include "dal/DalSize.h"
#include "sales/frmSellBack.h"
#include "ui/DumoGrid.h"

namespace {

class ReturnImport : public TillTest {
protected:
    void SetUp() override {
        TillTest::SetUp();
        Service().Sql().Execute("update customer set iCusDiscount = 0.8, iPricePolicy = 2 where cCusShortName = '客户1'");
        Service().Login();   // the customer cache with the terms
    }
};

TEST_F(ReturnImport, AWorkbookImportedIntoAReturnIsPricedFlaggedAndSaved) {
    ASSERT_GE(DalSize->SizeCount, 3);
    TWorkbookFolder folder;
    const std::string path = folder.Write("退货.xlsx", {{"明细", {SizesAcrossHeader(),
                                                                   SizesAcrossRow("D000001", "", "黑色", {{0, 2}, {1, 1}}),
                                                                   SizesAcrossRow("D000002", "", "蓝色", {{2, 1}}),
                                                                   SizesAcrossRow("d000001", "", "黑色", {{0, 1}})}}});
    const int customer =
        static_cast<int>(Service().Scalar("select CustomerId from customer where cCusShortName = '客户1'").AsInteger());

    TfrmSellBack w;
    w.show();
    NewSale(w);
    ASSERT_TRUE(ImportWorkbook(w, path));
    for (const auto& box : boxes.boxes) EXPECT_NE(box.Text.find("曾经补货"), std::string::npos) << box.Text;
    ASSERT_EQ(w.cdsDetail.RecordCount(), 2);

    const struct {
        const char* code;
        const char* color;
        std::map<int, double> sizes;   // by position in the size table
    } expected[] = {{"D000001", "黑色", {{0, 3}, {1, 1}}}, {"D000002", "蓝色", {{2, 1}}}};
    w.cdsDetail.First();
    for (const auto& e : expected) {
        SCOPED_TRACE(e.code);
        EXPECT_EQ(w.cdsDetail.FieldByName("cInvCode").AsString(), e.code);
        EXPECT_EQ(w.cdsDetail.FieldByName("ColorID").AsInteger(), ColorId(e.color));
        // The return's price: the tag price at the customer's discount.
        const double tag = Service().Number("select iInvOPrice from inventory where cInvCode = @c", {{"c", e.code}});
        EXPECT_DOUBLE_EQ(w.cdsDetail.FieldByName("iPrice").AsFloat(), tag);
        EXPECT_DOUBLE_EQ(w.cdsDetail.FieldByName("iDiscount").AsFloat(), 0.8);
        double pieces = 0;
        for (const auto& [position, num] : e.sizes) {
            const int size = SizeAtPosition(position);
            EXPECT_DOUBLE_EQ(w.cdsDetail.FieldByName(SizeColumnName(size)).AsFloat(), num);
            pieces += num;
            TSellNum sold;
            TDalSell::SelectSellNum(customer, e.code, ColorId(e.color), size, sold);
            EXPECT_EQ(w.FlagList.Contains(e.code, ColorId(e.color), size), sold.Num < num) << "size " << size;
        }
        EXPECT_DOUBLE_EQ(w.cdsDetail.FieldByName("iNum").AsFloat(), pieces);
        EXPECT_NEAR(w.cdsDetail.FieldByName("iMoney").AsFloat(), tag * 0.8 * pieces, 0.01);
        w.cdsDetail.Next();
    }

    w.acSave->trigger();
    ASSERT_EQ(w.EditState, 1) << (boxes.boxes.empty() ? "" : boxes.Texts().back());
    const int id = static_cast<int>(w.adsMain.FieldByName("SellBackID").AsInteger());
    TTillService& s = Service();
    EXPECT_EQ(s.Number("select count(*) from sellbackd where SellBackID = @i", {{"i", id}}), 2);
    EXPECT_EQ(s.Number("select count(*) from sellbackds where SellBackID = @i", {{"i", id}}), 3);
    EXPECT_EQ(s.Number("select sum(inum) from sellbackds where SellBackID = @i", {{"i", id}}), 5);
    EXPECT_NEAR(s.Number("select iMoney from sellback where SellBackID = @i", {{"i", id}}),
                s.Number("select sum(iMoney) from sellbackd where SellBackID = @i", {{"i", id}}), 1e-6);
}

}  // namespace

namespace {

// The return window's columns, on the till's fixture.
class ReturnColumns : public TillTest {};

// The administrator's field permissions of the sales return hide its ticked columns; a column not ticked stays.
TEST_F(ReturnColumns, TheReturnHidesTheColumnsItsFieldPermissionsTick) {
    Service().Sql().Execute("update dicts set bVisable = 1 where cName = 'sellback' and cFieldName = 'iCPrice'");
    TfrmSellBack w;
    w.show();
    const int cost = w.DBGridEh1->ColumnOfField("iCPrice");
    const int costMoney = w.DBGridEh1->ColumnOfField("iCMoney");
    ASSERT_GE(cost, 0);
    ASSERT_GE(costMoney, 0);
    EXPECT_FALSE(w.DBGridEh1->ColumnVisible(cost));
    EXPECT_TRUE(w.DBGridEh1->ColumnVisible(costMoney));
}

}  // namespace
