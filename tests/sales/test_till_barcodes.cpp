// Scans into the till by the barcode mode and rules in force: the rule box following a scan's length, a scan of
// no rule's length, a shop without rules, goods without colours.
#include <QLineEdit>

#include "TillFixture.h"
#include "sales/frmRcSell.h"
#include "masterdata/frmBarCode.h"
#include "dal/DalGlobals.h"
#include "gateway/TextConfig.h"
#include <QComboBox>

namespace {

// A second rule of 13 characters beside the demo's 标准条码 of 10 (goods 1-7, colour 8-9, size 10), and the
// rule this computer remembers; both taken away again.
class TillRulesTest : public TillTest {
protected:
    void SetUp() override
    {
        TillTest::SetUp();
        Service().Sql().Execute(
            "insert into Barcode (cRuleName, IBarcodeLen, iInvBegin, iInvLen, isColor, iColorBegin, iColorLen, isSize, "
            "iSizeBegin, iSizeLen) values ('十三位', 13, 4, 7, @t, 11, 2, @t, 13, 1)",
            {{"t", true}});
        DalBarcode->LoadData();
        TTextConfig::SetStr("BarcodeRule", "标准条码");
    }
    void TearDown() override
    {
        TTextConfig::SetStr("BarcodeRule", "");
        Service().Sql().Execute("delete from Barcode where cRuleName = '十三位'");
        DalBarcode->LoadData();
        TillTest::TearDown();
    }
};

// A scan of another length than the selected rule's selects the first rule of its length in the box and is cut
// by it; the rule this computer remembers stays the one the clerk chose.
TEST_F(TillRulesTest, AScanOfAnotherLengthSwitchesTheRuleBoxButNotTheRememberedRule)
{
    const int black = ColorId("黑色"), blue = ColorId("蓝色");   // D000001 comes in black (01) and blue (04)
    TfrmRcSell w;
    NewSale(w);
    ASSERT_EQ(w.cmbBarcodeRule->currentText().toStdString(), "标准条码");
    const struct { const char* barcode; const char* rule; int color; const char* size; } scans[] = {
        {"690D000001043", "十三位", blue, "L"},
        {"D000001011", "标准条码", black, "S"},
        {"123D000001012", "十三位", black, "M"},
    };
    for (const auto& scan : scans) {
        SCOPED_TRACE(scan.barcode);
        boxes.boxes.clear();
        Scan(w, scan.barcode);
        EXPECT_TRUE(boxes.boxes.empty()) << boxes.Texts().front();
        EXPECT_EQ(w.cmbBarcodeRule->currentText().toStdString(), scan.rule);
        EXPECT_EQ(TTextConfig::GetStr("BarcodeRule"), "标准条码");
        ASSERT_TRUE(w.cdsDetail.Locate("cinvcode;colorid", {Value("D000001"), Value(scan.color)}));
        EXPECT_DOUBLE_EQ(w.cdsDetail.FieldByName("S_" + std::to_string(SizeId(scan.size))).AsFloat(), 1);
    }
    EXPECT_DOUBLE_EQ(w.FooterTotal("iNum"), 3);
    w.acCancel->trigger();
}

// A scan that no rule's length fits is cut by the rule selected, whatever else it is: a barcode registered for
// a goods (国际条码) names the goods only under the registered-barcode mode.
TEST_F(TillRulesTest, AScanOfNoRulesLengthIsCutByTheSelectedRule)
{
    const int black = ColorId("黑色");
    Service().Sql().Execute("insert into IBarcode (CBarcode, CInvCode, ColorId, SizeId) values ('690123456789', 'D000001', @k, @s)",
                            {{"k", black}, {"s", SizeId("S")}});
    struct TakeAway {
        ~TakeAway() { Service().Sql().Execute("delete from IBarcode where CBarcode = '690123456789'"); }
    } takeAway;
    Service().Login();
    for (const char* selected : {"标准条码", "十三位"}) {
        TTextConfig::SetStr("BarcodeRule", selected);
        TfrmRcSell w;
        NewSale(w);
        ASSERT_EQ(w.cmbBarcodeRule->currentText().toStdString(), selected);
        const bool standard = std::string(selected) == "标准条码";
        const struct { const char* barcode; const char* refusal; const char* size; } scans[] = {
            {"690123456789", standard ? "无此货号：6901234" : "无此货号：1234567", nullptr},   // registered
            {"D0000010129", standard ? nullptr : "无此货号：0001012", "M"},                    // 11 characters
            {"123D0000010125", standard ? "无此货号：123D000" : nullptr, "M"},                 // 14 characters
        };
        for (const auto& scan : scans) {
            SCOPED_TRACE(std::string(selected) + " " + scan.barcode);
            boxes.boxes.clear();
            Scan(w, scan.barcode);
            EXPECT_EQ(w.cmbBarcodeRule->currentText().toStdString(), selected);
            if (scan.refusal) {
                ASSERT_EQ(boxes.boxes.size(), 1u);
                EXPECT_EQ(boxes.boxes[0].Text, scan.refusal);
                EXPECT_EQ(w.edtBarcode->selectedText().toStdString(), scan.barcode);
                continue;
            }
            EXPECT_TRUE(boxes.boxes.empty()) << boxes.Texts().front();
            ASSERT_TRUE(w.cdsDetail.Locate("cinvcode;colorid", {Value("D000001"), Value(black)}));
            EXPECT_DOUBLE_EQ(w.cdsDetail.FieldByName("S_" + std::to_string(SizeId(scan.size))).AsFloat(), 1);
        }
        EXPECT_EQ(w.cdsDetail.RecordCount(), 1);
        EXPECT_DOUBLE_EQ(w.FooterTotal("iNum"), 1);
        w.acCancel->trigger();
    }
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
