// International barcodes (EAN-13, UPC-A, Code 128) registered for goods items, scanned into the till under the
// shop's standard rule, which is made for barcodes of another length.
#include <QLineEdit>

#include "TillFixture.h"
#include "sales/frmRcSell.h"
#include "dal/BarcodeRule.h"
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

// A shop that set up no barcode rule yet scans what its goods carry: the barcodes registered for them (国际条码)
// and its own labels' goods code, colour and size barcodes; where it was told "没有条码解析规则…" for each. A rule
// added later (and loaded again, as 刷新缓存 does) reaches the bill already open.
TEST_F(TillTest, WithoutABarcodeRuleRegisteredAndLabelBarcodesAreRead)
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
        }
    } putBack{rules};
    const int black = ColorId("黑色");
    Service().Sql().Execute("insert into IBarcode (CBarcode, CInvCode, ColorId, SizeId) values ('6911111111110', 'D000001', @k, @s)",
                            {{"k", black}, {"s", SizeId("S")}});
    Service().Login();   // the caches of a shop without rules
    TfrmRcSell w;
    NewSale(w);
    EXPECT_EQ(w.cmbBarcodeRule->count(), 0);
    const struct { const char* barcode; const char* code; int color; const char* size; } scans[] = {
        {"6911111111110", "D000001", black, "S"},   // registered
        {"D000001014", "D000001", black, "XL"},     // a label: code, colour 01, size 4; registered for no goods
        {"D000001011", "D000001", black, "S"},      // a label that is registered too
    };
    for (const auto& scan : scans) {
        SCOPED_TRACE(scan.barcode);
        boxes.boxes.clear();
        Scan(w, scan.barcode);
        EXPECT_TRUE(boxes.boxes.empty()) << boxes.Texts().front();
        ASSERT_TRUE(w.cdsDetail.Locate("cinvcode;colorid", {Value(scan.code), Value(scan.color)}));
        EXPECT_GE(w.cdsDetail.FieldByName("S_" + std::to_string(SizeId(scan.size))).AsFloat(), 1);
    }
    EXPECT_DOUBLE_EQ(w.FooterTotal("iNum"), 3);
    boxes.boxes.clear();
    Scan(w, "Q12345678");
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].Text, "条码 Q12345678 不是“国际条码”中登记的条码，也不是“款号+颜色+尺码”的条码！\r\n"
                                   "请在“国际条码”中登记它，或到“系统管理”->“设置条码解析规则”中设置条码解析规则。");

    // The rule comes (another computer added it): loaded again, the open bill's rule box and scans have it.
    InsertRows("Barcode", rules);
    ReloadBarcodeRules();
    boxes.boxes.clear();
    Scan(w, "Z99999901S");
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].Text, "无此货号：Z999999") << "read by the rule";
    EXPECT_EQ(w.cmbBarcodeRule->count(), static_cast<int>(rules.rows.size()));
    w.acCancel->trigger();
}

// A goods whose colours were never set cannot go into a bill: the message names the goods and where its colours
// are set, where it said only "该款式未设定颜色组，不能使用快捷输入方式！".
TEST_F(TillTest, AGoodsWithoutColoursIsNamedWithWhereToSetThem)
{
    Service().Sql().Execute("insert into inventory (cInvCode, cInvName, iInvOPrice, bClosed) values ('NC00001', '无色款', 50, 0)");
    Service().Login();
    TfrmRcSell w;
    NewSale(w);
    Scan(w, "NC00001011");
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].Text, "款号 NC00001 还没有设定颜色，不能录入单据！\r\n请在“货品资料”中修改此款号，点“指定此款号有哪几种颜色”设定它的颜色。");
    EXPECT_EQ(w.cdsDetail.RecordCount(), 0);
    w.acCancel->trigger();
    Service().Sql().Execute("delete from inventory where cInvCode = 'NC00001'");
}

}  // namespace
