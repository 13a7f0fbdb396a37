// The receipt windows of the wholesale side against a dumoserver in this process: the top-up receipt split
// into bank and cash and stored with its top-up (the service links the two and credits the card), the
// service's checks of a top-up.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "TillFixture.h"
#include "bills/Receipts.h"
#include "SalesDocsSupport.h"
#include "core/DataSet.h"
#include "dal/DalWeb.h"
#include "gateway/WebHelper.h"
#include "sales/frmRecieveImprest.h"
#include "sales/frmSelSellOrder.h"
#include "stock/frmSelOrder.h"
#include "sales/frmSellSeason.h"
#include "server/http/Service.h"
#include "ui/DumoApplication.h"

namespace {

// The receipt windows on the till's fixture.
class SalesReceipts : public TillTest {};

// A top-up row of the member's card as the top-up window makes it.
TDataPacket TopUpRow(const char* card, double real, double rebate, int forgedMember = 0) {
    TDataSet row;
    row.SetData(DalGetTableStruct("VipImprest"));
    row.Append();
    row.FieldByName("vipmainid").SetAsInteger(forgedMember ? forgedMember : VipId(card));
    row.FieldByName("cardid").SetAsString(card);
    row.FieldByName("realmoney").SetAsFloat(real);
    row.FieldByName("rebatemoney").SetAsFloat(rebate);
    row.FieldByName("imoney").SetAsFloat(forgedMember ? 99999 : real + rebate);
    row.FieldByName("opdate").SetAsDateTime(Today());
    row.Post();
    return row.Data();
}

int SaveTopUp(const TDataPacket& topUp, TDataSet& receipt) {
    const std::vector<TDataPacket> packets{topUp, receipt.Data()};
    return TWebHelper::PostDataArray("DALURL_VipImprest_InsertOrUpdate", &packets);
}

double Balance(const char* card) {
    return Service().Number("select sum(imoney) from vipmoney where vipmainid = @v", {{"v", VipId(card)}});
}

TEST_F(SalesReceipts, TopUpReceiptSplitsBankAndCashAndIsStoredWithItsTopUp) {
    const double before = Balance("V0000002");
    const double topUpReceipts = Service().Number("select count(*) from recieve where paytypeid = 3");
    TfrmRecieveImprest receipt(nullptr, 0, 500);
    ASSERT_TRUE(receipt.EditingEnabled());
    EXPECT_EQ(receipt.windowTitle(), "收款");
    EXPECT_EQ(receipt.edtTotalMoney->text(), "500");
    EXPECT_EQ(receipt.edtCashMoney->text(), "500");
    EXPECT_TRUE(receipt.SetFieldText("IBankMoney", "200"));
    EXPECT_EQ(receipt.edtCashMoney->text(), "300");
    EXPECT_EQ(receipt.dbtxtIMoney->text(), "500");
    // Typed cash is put back to what the bank card leaves of the amount.
    EXPECT_TRUE(receipt.SetFieldText("ICashMoney", "250"));
    EXPECT_DOUBLE_EQ(receipt.adsRecieve.FieldByName("ICashMoney").AsFloat(), 300);
    EXPECT_DOUBLE_EQ(receipt.adsRecieve.FieldByName("IRealMoney").AsFloat(), 300);

    // A bank amount needs a bank of the shop's: the cash is none. Said once the save is confirmed.
    receipt.btnOK->click();
    ASSERT_EQ(boxes.boxes.size(), 2u);
    EXPECT_EQ(boxes.boxes[1].Text, bills::kBankTenderNeedsBank);
    EXPECT_NE(receipt.adsRecieve.State(), DataSetState::Browse);
    boxes.boxes.clear();
    receipt.cmbBank->setCurrentIndex(receipt.cmbBank->findText("工商银行"));
    // Not confirmed: nothing posted, the window stays.
    boxes.answers.push_back(mbNo);
    receipt.btnOK->click();
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].Text, "收款信息已确认无误，确实保存收款单？");
    EXPECT_EQ(boxes.boxes[0].Title, "确认提示");
    EXPECT_NE(receipt.adsRecieve.State(), DataSetState::Browse);
    // Confirmed: the total is the amount, so only the confirmation is asked.
    boxes.boxes.clear();
    receipt.btnOK->click();
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(receipt.result(), QDialog::Accepted);
    EXPECT_EQ(Service().Number("select count(*) from recieve where paytypeid = 3"), topUpReceipts)
        << "the window sends nothing";

    // The member and the credited amount are the service's: a forged member id and amount change nothing. The
    // receipt is the money received (500); the bonus is credited beside it.
    const int id = SaveTopUp(TopUpRow("V0000002", 500, 50, VipId("V0000001")), receipt.adsRecieve);
    ASSERT_GT(id, 0);
    EXPECT_EQ(Service().Number("select vipmainid from vipimprest where vipimprestid = @i", {{"i", id}}), VipId("V0000002"));
    EXPECT_EQ(Service().Number("select imoney from vipimprest where vipimprestid = @i", {{"i", id}}), 550);
    EXPECT_EQ(Balance("V0000002"), before + 550);
    EXPECT_EQ(Service().Number("select imoney from vip where vipcardid = 'V0000002'"), before + 550);
    const db::ResultSet stored = Service().Sql().Query(
        "select IBankMoney, ICashMoney, IMoney, CSummary, ireferid from recieve where paytypeid = 3 and vipmainid = @v",
        {{"v", VipId("V0000002")}});
    ASSERT_EQ(stored.rows.size(), 1u);
    EXPECT_EQ(Service().Number("select count(*) from recieve where paytypeid = 3"), topUpReceipts + 1);
    EXPECT_EQ(stored.rows[0][0].AsFloat(), 200);
    EXPECT_EQ(stored.rows[0][1].AsFloat(), 300);
    EXPECT_EQ(stored.rows[0][2].AsFloat(), 500);
    EXPECT_EQ(stored.rows[0][3].AsString(), "储值收款");
    EXPECT_EQ(stored.rows[0][4].AsInteger(), id) << "the receipt names its top-up";

    // The next top-up finds no receipt of its own and opens a new one.
    TfrmRecieveImprest next(nullptr, 0, 100);
    EXPECT_TRUE(next.EditingEnabled());
    EXPECT_TRUE(next.btnOK->isEnabled());
}

// A top-up paid in cash is booked as cash whatever bank the box shows; the box names the bank of a card amount.
TEST_F(SalesReceipts, ATopUpPaidInCashIsBookedAsCashWhateverBankTheBoxShows) {
    const struct {
        const char* what;
        const char* bankAmount;
        const char* account;
    } cases[] = {{"cash", "0", "现金"}, {"cash and card", "20", "工商银行"}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        TfrmRecieveImprest receipt(nullptr, 0, 120);
        receipt.cmbBank->setCurrentIndex(receipt.cmbBank->findText("工商银行"));
        ASSERT_TRUE(receipt.SetFieldText("IBankMoney", k.bankAmount));
        receipt.btnOK->click();
        ASSERT_EQ(receipt.result(), QDialog::Accepted) << (boxes.boxes.empty() ? "" : boxes.boxes.back().Text);
        EXPECT_EQ(receipt.adsRecieve.FieldByName("CBankName").AsString(), k.account);
        const int id = SaveTopUp(TopUpRow("V0000003", 120, 0), receipt.adsRecieve);
        ASSERT_GT(id, 0);
        const db::ResultSet stored = Service().Sql().Query(
            "select ICashMoney, IBankMoney, cBankName from recieve where paytypeid = 3 and ireferid = @i", {{"i", id}});
        ASSERT_EQ(stored.rows.size(), 1u);
        EXPECT_EQ(stored.rows[0][0].AsFloat() + stored.rows[0][1].AsFloat(), 120);
        EXPECT_EQ(stored.rows[0][2].AsString(), k.account);
        boxes.boxes.clear();
    }
}

TEST_F(SalesReceipts, TopUpReceiptBelowTheAmountAsksFirst) {
    TfrmRecieveImprest receipt(nullptr, 0, 100);
    // Cash follows the bank amount, so a lower total comes only from a stored row's tenders.
    receipt.adsRecieve.FieldByName("IMoney").SetAsFloat(80);
    boxes.answers = {mbYes, mbNo};
    receipt.btnOK->click();
    ASSERT_EQ(boxes.boxes.size(), 2u);
    EXPECT_EQ(boxes.boxes[1].Text, "收款合计小于应收金额, 您确实要保存吗？");
    EXPECT_NE(receipt.result(), QDialog::Accepted);
}

TEST_F(SalesReceipts, ServiceChecksTopUps) {
    TopUp("V0000004", 20);
    const struct {
        const char* card;
        double real, rebate;
        std::string refusal;
    } cases[] = {
        {"V0000004", 0, 50, "实收金额必需输入!"},
        {"V0000004", 50, -50, "充值金额不能为0!"},
        {"NO-SUCH", 100, 0, "会员不存在！卡号：NO-SUCH"},
        {"V0000004", -30, 0, "储值卡余额不足！请检查输入是否有误！"},   // only 20 on the card
        {"V0000004", -15, 0, "accepted"},
    };
    // Each top-up's receipt is the receipt window of its money received, as the top-up window opens it (cash
    // paid out when the top-up is taken back).
    const auto save = [&](const char* card, double real, double rebate) {
        TfrmRecieveImprest own(nullptr, 0, real);
        own.adsRecieve.Post();
        SaveTopUp(TopUpRow(card, real, rebate), own.adsRecieve);
    };
    for (const auto& c : cases)
        EXPECT_EQ(Refusal([&] { save(c.card, c.real, c.rebate); }), c.refusal) << c.card << " " << c.real << " " << c.rebate;
    EXPECT_EQ(Balance("V0000004"), 5);
    {
        TOtherOperator clerk("无充值权", {108});
        EXPECT_EQ(Refusal([&] { save("V0000004", 10, 0); }), svc::kNoRightText);
    }
    EXPECT_EQ(Balance("V0000004"), 5);
    EXPECT_EQ(Service().Number("select count(*) from recieve where paytypeid = 3 and ireferid = 0"), 0);
}

}  // namespace

namespace {

// Season codes count as numbers, and the ones already in the window count too; names are required; a delete
// removes exactly its row on the service.
TEST_F(SalesReceipts, SeasonWindowCodesNamesAndDeletes) {
    Service().Sql().Execute("delete from refdict where ClassId = 'SellSeason'");
    Service().Sql().Execute("insert into refdict (ClassId, RefCode, RefCaption) values ('SellSeason', '99', '老季'), "
                            "('SellSeason', '101', '春'), ('SellSeason', '102', '夏')");
    TfrmSellSeason seasons;
    ASSERT_EQ(seasons.adsMain.RecordCount(), 3);
    seasons.acAddExecute();
    EXPECT_EQ(seasons.adsMain.FieldByName("Refcode").AsString(), "103") << "102 > 99 as numbers";
    boxes.boxes.clear();
    EXPECT_FALSE(RunGuarded([&] { seasons.acSaveExecute(); }));
    ASSERT_FALSE(boxes.boxes.empty());
    EXPECT_EQ(boxes.boxes.back().Text, "季节名称不能为空！");
    seasons.SetSeasonName("秋");
    seasons.acSaveExecute();
    EXPECT_EQ(Service().Scalar("select RefCode from refdict where ClassId = 'SellSeason' and RefCaption = '秋'").AsString(), "103");
    // The next one follows the window's own 103 as well.
    seasons.acAddExecute();
    EXPECT_EQ(seasons.adsMain.FieldByName("Refcode").AsString(), "104");
    seasons.acCancelExecute();

    // Deleting 春 leaves the others.
    for (seasons.adsMain.First(); !seasons.adsMain.Eof(); seasons.adsMain.Next())
        if (seasons.adsMain.FieldByName("Refcaption").AsString() == "春") break;
    seasons.acDeleteExecute();
    const db::ResultSet left = Service().Sql().Query("select RefCaption from refdict where ClassId = 'SellSeason' order by RefCode");
    ASSERT_EQ(left.rows.size(), 3u);
    for (const auto& r : left.rows) EXPECT_NE(r[0].AsString(), "春");
}

TEST_F(SalesReceipts, SalesOrderPickerOffersTheNewestAndGivesItsCode) {
    const int customer = static_cast<int>(Service().Scalar("select min(CustomerId) from customer").AsInteger());
    for (const auto& [code, days] : {std::pair{"SD-OLD", 30}, {"SD-NEW", 1}})
        Service().Sql().Execute("insert into sellorder (cCode, dDate, CustomerID, iNum, iMoney) values (@c, @d, @k, 1, 10)",
                                {{"c", code}, {"d", Value::FromDateTime(Today() - days)}, {"k", customer}});
    dialogs.push_back([](QDialog& d) {
        auto& picker = dynamic_cast<TfrmSelOrder&>(d);
        picker.adsMain.First();
        EXPECT_EQ(picker.adsMain.FieldByName("CCode").AsString(), "SD-NEW") << "newest first";
        picker.btnOKClick();
        return picker.result();
    });
    std::string code = "unchanged";
    ASSERT_TRUE(PickSellOrder(code));
    EXPECT_EQ(code, "SD-NEW");
    dialogs.push_back([](QDialog&) { return int(QDialog::Rejected); });
    EXPECT_FALSE(PickSellOrder(code));
    EXPECT_EQ(code, "SD-NEW");
}

}  // namespace
