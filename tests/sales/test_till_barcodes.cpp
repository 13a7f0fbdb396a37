// International barcodes (EAN-13, UPC-A, Code 128) registered for goods items, scanned into the till under the
// shop's standard rule, which is made for barcodes of another length.
#include <QLineEdit>

#include "TillFixture.h"
#include "sales/frmRcSell.h"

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

}  // namespace
