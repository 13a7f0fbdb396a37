// An international barcode registered for a goods item, scanned into the purchase receipt under the shop's
// standard rule (made for barcodes of another length).
#include <QComboBox>
#include <QLineEdit>
#include <QtTest/QTest>

#include "StockDocsFixture.h"
#include "stock/frmPurchase.h"

namespace {

TEST_F(StockDocsTest, ARegisteredEan13IsReceivedUnderTheStandardRule)
{
    const int black = ColorId("黑色"), m = SizeId("M");
    Service().Sql().Execute("insert into IBarcode (CBarcode, CInvCode, ColorId, SizeId) values ('6901234567885', 'D000001', @k, @s)",
                            {{"k", black}, {"s", m}});
    TfrmPurchase w;
    w.acAdd->trigger();
    w.dbcmbVendor->setCurrentIndex(0);
    Choose(w.cbcmbStore, "二号店");
    for (int i = 0; i < 2; ++i) {
        QTest::keyClicks(w.edtBarcode, "6901234567885");
        QTest::keyClick(w.edtBarcode, Qt::Key_Return);
    }
    EXPECT_TRUE(boxes.boxes.empty()) << boxes.boxes.front().Text;
    ASSERT_EQ(w.cdsDetail.RecordCount(), 1);
    w.cdsDetail.First();
    EXPECT_EQ(w.cdsDetail.FieldByName("cinvcode").AsString(), "D000001");
    EXPECT_DOUBLE_EQ(w.cdsDetail.FieldByName("S_" + std::to_string(m)).AsFloat(), 2);
    w.acCancel->trigger();
}

}  // namespace
