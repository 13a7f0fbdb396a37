// Scans into the till by the barcode mode and rules in force: international barcodes (EAN-13, UPC-A, Code 128)
// registered for goods items under the shop's standard rule, which is made for barcodes of another length; a shop
// without rules; goods without colours.
#include <QLineEdit>

#include "TillFixture.h"
#include "sales/frmRcSell.h"
#include "masterdata/frmBarCode.h"
#include <QComboBox>

namespace {

TEST_F(TillTest, RegisteredInternationalBarcodesAreFoundUnderTheStandardRule)
{
    ASSERT_EQ(Service().Scalar("select KeyValue from SimpleValue where KeyName = 'Rule'").AsString(), "0");
    const int black = ColorId("黑色");   // D000001 comes in black, sizes S, M and L
    const struct { const char* barcode; const char* code; const char* size; } registered[] = {
        {"6901234567892", "D000001", "S"},   // EAN-13
        {"012345678905", "D000001", "M"},    // UPC-A
        {"DUMO-128-X1", "D000001", "L"},     // Code 128
    };
    for (const auto& r : registered)
        Service().Sql().Execute("insert into IBarcode (CBarcode, CInvCode, ColorId, SizeId) values (@b, @c, @k, @s)",
                                {{"b", r.barcode}, {"c", r.code}, {"k", black}, {"s", SizeId(r.size)}});
    TfrmRcSell w;
    NewSale(w);
    for (const auto& r : registered) {
        boxes.boxes.clear();
        Scan(w, r.barcode);
        EXPECT_TRUE(boxes.boxes.empty()) << r.barcode << ": " << boxes.boxes.front().Text;
        ASSERT_TRUE(w.cdsDetail.Locate("cinvcode;colorid", {Value(r.code), Value(black)})) << r.barcode;
        EXPECT_DOUBLE_EQ(w.cdsDetail.FieldByName("S_" + std::to_string(SizeId(r.size))).AsFloat(), 1) << r.barcode;
        EXPECT_TRUE(w.edtBarcode->text().isEmpty()) << r.barcode;
    }
    EXPECT_DOUBLE_EQ(w.FooterTotal("iNum"), 3);

    // A barcode of no rule's length and not registered: the clerk is told so, and the scan box keeps it selected.
    boxes.boxes.clear();
    Scan(w, "6909999999990");
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].Text, "条码 6909999999990 的长度与每一条条码规则都不符，也不是“国际条码”中登记的条码！");
    // One of the rule's length still says what part of it is unknown.
    boxes.boxes.clear();
    Scan(w, "Z99999901S");
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].Text, "无此货号：Z999999");
    EXPECT_DOUBLE_EQ(w.FooterTotal("iNum"), 3);
    w.acCancel->trigger();
}

// Under the rules mode a scan needs a rule: without one every scan, a barcode registered for the goods or one of
// the shop's own labels alike, is refused naming where rules are set up, the scan kept for the next try and
// nothing entered. A rule saved in the rule window reaches the bill already open once that window closes; under
// the registered-barcode mode no rule is needed.
TEST_F(TillTest, WithoutABarcodeRuleScansAreRefusedUntilTheRuleWindowBringsOne)
{
    const db::ResultSet rules = Service().Sql().Query("select * from Barcode");
    ASSERT_FALSE(rules.rows.empty());
    Service().Sql().Execute("delete from Barcode");
    struct PutBack {
        const db::ResultSet& rules;
        ~PutBack()
        {
            Service().Sql().Execute("delete from Barcode");
            InsertRows("Barcode", rules);
            Service().Sql().Execute("update SimpleValue set KeyValue = '0' where KeyName = 'Rule'");
            Service().Sql().Execute("delete from IBarcode where CBarcode = '6911111111110'");
        }
    } putBack{rules};
    const int black = ColorId("黑色");
    Service().Sql().Execute("insert into IBarcode (CBarcode, CInvCode, ColorId, SizeId) values ('6911111111110', 'D000001', @k, @s)",
                            {{"k", black}, {"s", SizeId("S")}});
    Service().Login();   // the caches of a shop without rules
    TfrmRcSell w;
    NewSale(w);
    EXPECT_EQ(w.cmbBarcodeRule->count(), 0);
    for (const char* barcode : {"6911111111110", "D000001011"}) {
        SCOPED_TRACE(barcode);
        boxes.boxes.clear();
        Scan(w, barcode);
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].Text, "没有条码解析规则，请到“系统管理”->“设置条码解析规则”中设置！");
        EXPECT_EQ(w.edtBarcode->text().toStdString(), barcode);
        EXPECT_EQ(w.edtBarcode->selectedText().toStdString(), barcode);
    }
    EXPECT_EQ(w.cdsDetail.RecordCount(), 0);

    {
        TfrmBarCode ruleWindow;
        ruleWindow.AddRow();
        for (const auto& [field, value] : {std::pair{"iInvBegin", 1}, {"iInvLen", 7}, {"iColorBegin", 8}, {"iColorLen", 2},
                                           {"iSizeBegin", 10}, {"iSizeLen", 1}})
            ruleWindow.adsMain.FieldByName(field).SetAsInteger(value);
        ruleWindow.adsMain.Post();
        ASSERT_EQ(Service().Number("select IBarcodeLen from Barcode"), 10);
        ruleWindow.close();
    }
    boxes.boxes.clear();
    Scan(w, "D000001011");
    EXPECT_TRUE(boxes.boxes.empty()) << boxes.Texts().front();
    EXPECT_EQ(w.cmbBarcodeRule->count(), 1);
    EXPECT_EQ(w.cmbBarcodeRule->currentText().toStdString(), "规则1");
    ASSERT_TRUE(w.cdsDetail.Locate("cinvcode;colorid", {Value("D000001"), Value(black)}));
    EXPECT_DOUBLE_EQ(w.cdsDetail.FieldByName("S_" + std::to_string(SizeId("S"))).AsFloat(), 1);
    w.acCancel->trigger();

    Service().Sql().Execute("delete from Barcode");
    Service().Sql().Execute("update SimpleValue set KeyValue = '2' where KeyName = 'Rule'");
    Service().Login();
    TfrmRcSell unique;
    NewSale(unique);
    EXPECT_EQ(unique.cmbBarcodeRule->count(), 0);
    boxes.boxes.clear();
    Scan(unique, "6911111111110");
    EXPECT_TRUE(boxes.boxes.empty()) << boxes.Texts().front();
    ASSERT_TRUE(unique.cdsDetail.Locate("cinvcode;colorid", {Value("D000001"), Value(black)}));
    EXPECT_DOUBLE_EQ(unique.cdsDetail.FieldByName("S_" + std::to_string(SizeId("S"))).AsFloat(), 1);
    unique.acCancel->trigger();
}

// A goods whose colours were never set cannot go into a bill: the scan is refused and nothing is entered.
TEST_F(TillTest, AGoodsWithoutColoursIsRefused)
{
    Service().Sql().Execute("insert into inventory (cInvCode, cInvName, iInvOPrice, bClosed) values ('NC00001', '无色款', 50, 0)");
    Service().Login();
    TfrmRcSell w;
    NewSale(w);
    Scan(w, "NC00001011");
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].Text, "该款式未设定颜色组，不能使用快捷输入方式！");
    EXPECT_EQ(w.cdsDetail.RecordCount(), 0);
    w.acCancel->trigger();
    Service().Sql().Execute("delete from inventory where cInvCode = 'NC00001'");
}

}  // namespace
