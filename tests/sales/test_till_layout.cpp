// The till's set-up as a clerk meets it: the barcode rule remembered on this computer, sizes and column widths
// kept under the section shared with the wholesale window, a new line starting in the first column, and the
// sale list: its customer picker and its rows as the grid shows them.
#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include "core/IniFile.h"
#include "dal/BarcodeRule.h"
#include "dal/DalCustomer.h"
#include "dal/DalGlobals.h"
#include "gateway/TextConfig.h"
#include "masterdata/frmSelCustomer.h"
#include "sales/frmRcSell.h"
#include "sales/frmSellList.h"
#include "ui/DataSetModel.h"
#include "ui/DumoGrid.h"
#include "ui/LayoutStore.h"
#include "TillFixture.h"
#include "tests/masterdata/SaveShot.h"

namespace {

class TillSetupTest : public TillTest {
protected:
    void SetUp() override
    {
        TillTest::SetUp();
        TTextConfig::SetStr("BarcodeRule", "");
    }
    void TearDown() override
    {
        TTextConfig::SetStr("BarcodeRule", "");
        LayoutStore().SetFileName("");
        TillTest::TearDown();
    }
};

TEST_F(TillSetupTest, TheRuleChosenLastOnThisComputerIsSelectedAndAChoiceIsRemembered)
{
    // A second rule: goods code of 8, colour of 2, size of 2.
    Service().Sql().Execute(
        "insert into Barcode (cRuleName, IBarcodeLen, iInvBegin, iInvLen, isColor, iColorBegin, iColorLen, isSize, "
        "iSizeBegin, iSizeLen) values ('十二位', 12, 1, 8, @t, 9, 2, @t, 11, 2)",
        {{"t", true}});
    DalBarcode->LoadData();
    struct Case {
        const char* remembered;
        const char* selected;
        int goodsLength;
    } cases[] = {{"", "标准条码", 7}, {"十二位", "十二位", 8}, {"没有的规则", "标准条码", 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.remembered);
        TTextConfig::SetStr("BarcodeRule", c.remembered);
        CurBarcodeRule = {};
        TfrmRcSell w;
        EXPECT_EQ(w.cmbBarcodeRule->currentText(), c.selected);
        EXPECT_EQ(CurBarcodeRule.InvLen, c.goodsLength) << "the selected rule is in force";
        EXPECT_EQ(TTextConfig::GetStr("BarcodeRule"), c.selected);
    }
    // The clerk picks the other rule: it is in force and remembered for the next till.
    {
        TfrmRcSell w;
        w.cmbBarcodeRule->setCurrentIndex(w.cmbBarcodeRule->findText("十二位"));
        EXPECT_EQ(CurBarcodeRule.InvLen, 8);
    }
    EXPECT_EQ(TTextConfig::GetStr("BarcodeRule"), "十二位");
    TfrmRcSell next;
    EXPECT_EQ(next.cmbBarcodeRule->currentText(), "十二位");
    Service().Sql().Execute("delete from Barcode where cRuleName = '十二位'");
    DalBarcode->LoadData();
}

TEST_F(TillSetupTest, SizeAndColumnWidthsAreKeptUnderTheSellSection)
{
    QTemporaryDir dir;
    const std::string file = dir.path().toStdString() + "/_DumoNet.ini";
    LayoutStore().SetFileName(file);
    int memo = -1;
    {
        TfrmRcSell w;
        w.show();
        w.resize(900, 640);
        memo = w.DBGridEh1->ColumnOfField("cInvName");
        ASSERT_GE(memo, 0);
        w.DBGridEh1->SetColumnWidth(memo, 211);
        ASSERT_TRUE(w.close());
    }
    TIniFile ini(file);
    EXPECT_TRUE(ini.SectionExists("Sell"));
    EXPECT_FALSE(ini.SectionExists("TfrmRcSell")) << "not under the class name";
    TfrmRcSell again;
    again.show();
    EXPECT_EQ(again.DBGridEh1->ColumnWidth(memo), 211);
    EXPECT_EQ(again.size(), QSize(900, 640));
    again.close();
}

TEST_F(TillSetupTest, ANewLineStartsInTheFirstColumn)
{
    TfrmRcSell w;
    w.show();
    NewSale(w);
    Scan(w, "D000001011");
    QTableView* view = w.DBGridEh1->View();
    int first = 0;
    while (view->isColumnHidden(first)) ++first;
    const int size = w.DBGridEh1->ColumnOfField("S_" + std::to_string(SizeId("S")));
    view->setCurrentIndex(view->model()->index(0, size));
    Scan(w, "D000002022");
    ASSERT_EQ(w.cdsDetail.RecordCount(), 2);
    EXPECT_EQ(view->currentIndex().row(), 1);
    EXPECT_EQ(view->currentIndex().column(), first);
    w.acCancel->trigger();
}

TEST_F(TillSetupTest, TheSaleListsCustomerPickerSelectsThePickedCustomer)
{
    TfrmSellList list;
    EXPECT_EQ(list.cmbCustomer->currentText(), "所有客户");
    WhenModal<TfrmSelCustomer>([](TfrmSelCustomer& picker) {
        ASSERT_TRUE(picker.ClientDataSet1.Locate("cCusCode", Value("003")));
        picker.Button1Click();
    });
    QTest::mouseClick(list.btnOpenCustomer, Qt::LeftButton);
    EXPECT_EQ(list.cmbCustomer->currentText(), "客户3");
    // Cancelled: the choice stays.
    WhenModal<TfrmSelCustomer>([](TfrmSelCustomer& picker) { picker.Button2->click(); });
    QTest::mouseClick(list.btnOpenCustomer, Qt::LeftButton);
    EXPECT_EQ(list.cmbCustomer->currentText(), "客户3");
    // The query filters on the picked customer.
    const int third = static_cast<int>(Service().Scalar("select CustomerId from customer where cCusCode = '003'").AsInteger());
    Service().Sql().Insert("insert into sell (cCode, dDate, StoreID, CustomerID, iAuditing, iMoney, iFlag) values ('RS-L3', @d, 2, @c, 0, 0, 0)",
                           {{"d", Value::FromDateTime(Today())}, {"c", third}}, "SellId");
    list.btnQueryClick();
    ASSERT_GE(list.ClientDataSet1.RecordCount(), 1);
    for (list.ClientDataSet1.First(); !list.ClientDataSet1.Eof(); list.ClientDataSet1.Next())
        EXPECT_EQ(list.ClientDataSet1.FieldByName("CCusShortName").AsString(), "客户3");
    Service().Sql().Execute("delete from sell where cCode = 'RS-L3'");
}

// The sale list shows a bill's number and date whole, whatever the font, also a long number.
TEST_F(TillSetupTest, TheSaleListShowsBillNumbersAndDatesWhole)
{
    const std::string code = "XS" + FormatDateTime("yymmdd", Today()) + "-9901(导入)";
    const Value customer = Service().Scalar("select min(CustomerId) from customer");
    Service().Sql().Insert("insert into sell (cCode, dDate, StoreID, CustomerID, iAuditing, iMoney, iFlag) values "
                           "(@code, @d, 2, @c, 0, 0, 0)",
                           {{"code", code}, {"d", Value::FromDateTime(Today())}, {"c", customer}}, "SellId");
    TfrmSellList list;
    list.btnQueryClick();
    ASSERT_TRUE(list.ClientDataSet1.Locate("CCode", Value(code)));
    EXPECT_TRUE(ColumnShowsWhole(*list.grid, "CCode"));
    EXPECT_TRUE(ColumnShowsWhole(*list.grid, "DDate"));
    SaveShot(list, "sale-list", QSize(820, 480));
    Service().Sql().Execute("delete from sell where cCode = @c", {{"c", code}});
}

// The sale list groups its bills by day: the date stands on the first bill of each day only, and an audited
// bill reads as such, on every row the grid shows (not only the current one).
TEST_F(TillSetupTest, TheSaleListShowsEachDayOnceAndAuditedBills)
{
    // A customer of its own, so that the list holds exactly these bills.
    const int customer = static_cast<int>(Service().Sql().Insert(
        "insert into customer (cCusCode, cCusShortName, cCusName, IsClosed) values ('RSG', '分组客户', '分组客户', 0)", {},
        "CustomerId"));
    DalCustomer->LoadData();
    const TDateTime today = Today(), yesterday = Today() - 1;
    struct Bill {
        const char* code;
        TDateTime date;
        int audited;
    };
    const Bill bills[] = {{"RS-G1", today, 1}, {"RS-G2", today, 0}, {"RS-G3", yesterday, 1}};
    for (const Bill& b : bills)
        Service().Sql().Insert("insert into sell (cCode, dDate, StoreID, CustomerID, iAuditing, iMoney, iFlag) values "
                               "(@code, @d, 2, @c, @a, 0, 0)",
                               {{"code", b.code}, {"d", Value::FromDateTime(b.date)}, {"c", customer}, {"a", b.audited}},
                               "SellId");
    TfrmSellList list;
    list.dtpBegin->setDate(list.dtpEnd->date().addDays(-1));
    list.cmbCustomer->setCurrentIndex(list.cmbCustomer->findData(customer));
    ASSERT_EQ(list.cmbCustomer->currentText(), "分组客户");
    list.btnQueryClick();
    TDataSet& ds = list.ClientDataSet1;
    TDataSetModel& m = *list.grid->Model();
    const int date = list.grid->ColumnOfField("DDate"), audited = list.grid->ColumnOfField("IAuditing");
    ASSERT_GE(date, 0);
    ASSERT_GE(audited, 0);
    ASSERT_EQ(ds.RecordCount(), 3);
    const int code = ds.FieldByName("cCode").Index();
    std::vector<std::string> rows;
    for (int r = 0; r < m.rowCount(); ++r)
        rows.push_back(ds.CellAt(r, code).AsString() + " " + m.DisplayText(r, date).toStdString() + " " +
                       m.DisplayText(r, audited).toStdString());
    // Newest day first, and within it the newest bill.
    EXPECT_EQ(rows, (std::vector<std::string>{"RS-G2 " + DateToStr(today) + " ", "RS-G1  已审核",
                                              "RS-G3 " + DateToStr(yesterday) + " 已审核"}));
    EXPECT_EQ(ds.RecNo(), 1) << "painting rows leaves the current bill";
    Service().Sql().Execute("delete from sell where CustomerID = @c", {{"c", customer}});
    Service().Sql().Execute("delete from customer where CustomerId = @c", {{"c", customer}});
    DalCustomer->LoadData();
}

}  // namespace
