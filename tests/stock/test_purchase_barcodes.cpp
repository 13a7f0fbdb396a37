// A barcode registered for a goods item (国际条码) scanned into the purchase receipt: read by the barcode mode in
// force, under the rules mode as any scan of no rule's length, under the registered-barcode mode without rules.
#include <QComboBox>
#include <QLineEdit>
#include <QtTest/QTest>

#include "StockDocsFixture.h"
#include "server/db/BulkInsert.h"
#include "stock/frmPurchase.h"

namespace {

TEST_F(StockDocsTest, ARegisteredBarcodeIsReceivedOnlyUnderTheRegisteredBarcodeMode)
{
    const int black = ColorId("黑色"), m = SizeId("M");
    Service().Sql().Execute("insert into IBarcode (CBarcode, CInvCode, ColorId, SizeId) values ('6901234567885', 'D000001', @k, @s)",
                            {{"k", black}, {"s", m}});
    const db::ResultSet rules = Service().Sql().Query("select * from Barcode");
    ASSERT_FALSE(rules.rows.empty());
    struct PutBack {
        const db::ResultSet& rules;
        ~PutBack()
        {
            std::vector<std::string> columns;
            for (const auto& c : rules.columns) columns.push_back(c.name);
            Service().Sql().Execute("delete from Barcode");
            db::InsertRows(Service().Sql(), "Barcode", columns, rules.rows);
            Service().Sql().Execute("update SimpleValue set KeyValue = '0' where KeyName = 'Rule'");
            Service().Sql().Execute("delete from IBarcode where CBarcode = '6901234567885'");
        }
    } putBack{rules};
    const auto scanTwice = [](TfrmPurchase& w) {
        w.acAdd->trigger();
        w.dbcmbVendor->setCurrentIndex(0);
        Choose(w.cbcmbStore, "二号店");
        for (int i = 0; i < 2; ++i) {
            QTest::keyClicks(w.edtBarcode, "6901234567885");
            QTest::keyClick(w.edtBarcode, Qt::Key_Return);
        }
    };

    // The rules mode: no rule is 13 long, so the selected rule of 10 cuts it and finds no goods in it.
    {
        TfrmPurchase w;
        scanTwice(w);
        ASSERT_EQ(boxes.boxes.size(), 2u);
        for (const auto& box : boxes.boxes) EXPECT_EQ(box.Text, "无此货号：6901234");
        EXPECT_EQ(w.cdsDetail.RecordCount(), 0);
        w.acCancel->trigger();
    }

    // The registered-barcode mode asks for no rule: with none set up both scans go into one cell.
    Service().Sql().Execute("delete from Barcode");
    Service().Sql().Execute("update SimpleValue set KeyValue = '2' where KeyName = 'Rule'");
    Service().Login();
    boxes.boxes.clear();
    TfrmPurchase w;
    EXPECT_EQ(w.cmbBarcodeRule->count(), 0);
    scanTwice(w);
    EXPECT_TRUE(boxes.boxes.empty()) << boxes.boxes.front().Text;
    ASSERT_EQ(w.cdsDetail.RecordCount(), 1);
    w.cdsDetail.First();
    EXPECT_EQ(w.cdsDetail.FieldByName("cinvcode").AsString(), "D000001");
    EXPECT_EQ(w.cdsDetail.FieldByName("colorid").AsInteger(), black);
    EXPECT_DOUBLE_EQ(w.cdsDetail.FieldByName("S_" + std::to_string(m)).AsFloat(), 2);
    w.acCancel->trigger();
}

}  // namespace
