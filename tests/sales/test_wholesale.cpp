// The wholesale sale driven as a clerk drives it, offscreen, against a dumoserver in this process: customer
// pricing, a sale on account with a partial receipt, the account note, and the customer's account as the
// service works it out whatever the window sends.
#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QtTest/QTest>
#include <QLabel>
#include <algorithm>
#include <cstdlib>

#include "TillFixture.h"
#include "SalesDocsSupport.h"
#include "core/DataSet.h"
#include "core/DateTime.h"
#include "dal/DalBillHelper.h"
#include "dal/DalSell.h"
#include "gateway/TextConfig.h"
#include "gateway/WebHelper.h"
#include "sales/SalesWindows.h"
#include "sales/frmRecieveSellBack.h"
#include "sales/frmRecieveSellPifa.h"
#include "sales/frmSell.h"
#include "sales/frmSellBack.h"
#include "ui/DumoGrid.h"
#include "ui/FlaggedCellDelegate.h"
#include "ui/LayoutStore.h"
#include "ui/WindowRegistry.h"
#include <QTableView>
#include <QTemporaryDir>

namespace {

class WholesaleTest : public TillTest {
protected:
    void SetUp() override {
        TillTest::SetUp();
        Service().Sql().Execute("update customer set iCusDiscount = 0.8, iPricePolicy = 2 where cCusShortName = '客户1'");
        Service().Login();   // the customer cache with the terms
        customer = static_cast<int>(Service().Scalar("select CustomerId from customer where cCusShortName = '客户1'").AsInteger());
    }
    void NewWholesale(TfrmSell& w) {
        ASSERT_TRUE(w.acAdd->isEnabled());
        w.acAdd->trigger();
        ASSERT_EQ(w.EditState, 0);
        w.dbcmbCustomer->setCurrentIndex(w.dbcmbCustomer->findText("客户1"));
        w.dbcmbStore->setCurrentIndex(w.dbcmbStore->findText("一号店"));
    }
    void ScanInto(TfrmSell& w, const char* barcode) {
        QTest::keyClicks(w.edtBarcode, barcode);
        QTest::keyClick(w.edtBarcode, Qt::Key_Return);
    }
    double Stored(const char* column, int id) {
        return Service().Number(std::string("select ") + column + " from sell where sellid = @i", {{"i", id}});
    }
    // A new return of one piece (D000001 in size S) into 一号店 from the named customer, whose opening balance the
    // window shows as `opening`, saved; its amount.
    double SaveOnePieceReturn(TfrmSellBack& back, const char* from, double opening) {
        back.show();
        back.acAdd->trigger();
        back.dbcmbCustomer->setCurrentIndex(back.dbcmbCustomer->findText(from));
        back.dbcmbStore->setCurrentIndex(back.dbcmbStore->findText("一号店"));
        EXPECT_EQ(back.adsMain.FieldByName("iQK").AsFloat(), opening) << "the opening balance";
        EXPECT_TRUE(back.SetCellText(0, "cInvCode", "D000001"));
        EXPECT_TRUE(back.SetCellText(0, "S_" + std::to_string(SizeId("S")), "1"));
        back.acSave->trigger();
        EXPECT_EQ(back.EditState, 1) << (boxes.boxes.empty() ? "" : boxes.Texts().back());
        return back.adsMain.FieldByName("iMoney").AsFloat();
    }
    int customer = 0;
};

TEST_F(WholesaleTest, SaleOnAccountWithAPartialReceipt) {
    RegisterSalesWindows();
    Service().SetOption(30, true);
    ASSERT_TRUE(OpenWindow("TfrmSell"));
    QPointer<TfrmSell> opened = frmSell;
    ASSERT_TRUE(opened);
    TfrmSell& w = *opened;
    w.show();
    const double before = TDalSell::GetEndMoney(customer);
    NewWholesale(w);
    EXPECT_EQ(w.adsMain.FieldByName("cCode").AsString().rfind("XS", 0), 0u);
    EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss", w.adsMain.FieldByName("dDate").AsDateTime()),
              FormatDateTime("yyyy-mm-dd hh:nn:ss", Today()))
        << "dated with the day";
    ScanInto(w, "D000001011");
    ScanInto(w, "D000001011");
    ScanInto(w, "D000002022");
    ASSERT_TRUE(boxes.boxes.empty()) << boxes.Texts().front();
    ASSERT_EQ(w.cdsDetail.RecordCount(), 2);
    w.cdsDetail.First();
    // The customer's discount and price level 1 (policy 2), not the goods' default discount.
    EXPECT_DOUBLE_EQ(w.cdsDetail.FieldByName("iDiscount").AsFloat(), 0.8);
    EXPECT_DOUBLE_EQ(w.cdsDetail.FieldByName("iSPrice").AsFloat(),
                     Service().Number("select iPrice1 from inventory where cInvCode = 'D000001'"));
    EXPECT_GT(w.cdsDetail.FieldByName("iSPrice").AsFloat(), 0) << "the demo goods have their price levels";
    EXPECT_DOUBLE_EQ(w.cdsDetail.FieldByName("iMoney").AsFloat(), 69 * 2 * 0.8);
    QLineEdit* freight = qobject_cast<QLineEdit*>(w.HeaderControl("iYF"));
    ASSERT_TRUE(freight && freight->isEnabled());
    freight->selectAll();
    QTest::keyClicks(freight, "20");
    if (const char* dir = std::getenv("DUMO_SCREENSHOT_DIR")) w.grab().save(QString(dir) + "/wholesale-sale.png");

    w.acSave->trigger();
    ASSERT_EQ(w.EditState, 1) << (boxes.boxes.empty() ? "" : boxes.Texts().back());
    const int id = static_cast<int>(w.adsMain.FieldByName("sellid").AsInteger());
    const double money = 69 * 2 * 0.8 + 79 * 0.8;
    EXPECT_NEAR(Stored("iMoney", id), money, 1e-6);
    EXPECT_NEAR(Stored("iQK", id), before, 1e-6);
    EXPECT_NEAR(Stored("ITotalMoney", id), before - money - 20, 1e-6);
    EXPECT_NEAR(w.adsMain.FieldByName("ITotalMoney").AsFloat(), Stored("ITotalMoney", id), 1e-6);

    // The receipt offers what the customer owes after the bill; the clerk takes part of it, through the last
    // way listed.
    double offered = 0;
    std::string way;
    dialogs.push_back([&](QDialog& d) {
        auto& receipt = dynamic_cast<TfrmRecieveSellPifa&>(d);
        offered = receipt.Amount();
        EXPECT_TRUE(receipt.SetFieldText("IBankMoney", "100"));
        receipt.cmbBank->setCurrentIndex(receipt.cmbBank->count() - 1);
        way = receipt.cmbBank->currentText().toStdString();
        receipt.btnOK->click();
        return receipt.result();
    });
    ASSERT_TRUE(w.acRecieve->isEnabled());
    w.acRecieve->trigger();
    EXPECT_NEAR(offered, -(before - money - 20), 1e-6);
    EXPECT_EQ(Service().Number("select IMoney from recieve where SID = @i", {{"i", id}}), 100);
    EXPECT_EQ(Service().Number("select coalesce(IBankMoney, 0) from recieve where SID = @i", {{"i", id}}),
              way == "现金" ? 0 : 100) << way;
    EXPECT_EQ(Stored("IRecieveMoney", id), 100);
    EXPECT_NEAR(Stored("IEndMoney", id), before - money - 20 + 100, 1e-6);
    EXPECT_EQ(w.EditState, 1);

    // The customer's balance is the service's: after the audit it is the sale's closing balance.
    w.acCheck->trigger();
    EXPECT_EQ(Stored("iAuditing", id), 1);
    EXPECT_NEAR(TDalSell::GetEndMoney(customer), Stored("IEndMoney", id), 1e-6);

    // A second receipt for the same sale opens read-only.
    dialogs.push_back([](QDialog& d) {
        auto& receipt = dynamic_cast<TfrmRecieveSellPifa&>(d);
        EXPECT_FALSE(receipt.EditingEnabled());
        EXPECT_FALSE(receipt.btnOK->isEnabled());
        return int(QDialog::Rejected);
    });
    w.acRecieve->trigger();
    EXPECT_EQ(Service().Number("select count(*) from recieve where SID = @i", {{"i", id}}), 1);
    w.close();
}

TEST_F(WholesaleTest, AccountNoteAndTheServicesOwnFigures) {
    TfrmSell w;
    NewWholesale(w);
    ScanInto(w, "D000003011");
    w.acSave->trigger();
    ASSERT_EQ(w.EditState, 1);
    const int id = static_cast<int>(w.adsMain.FieldByName("sellid").AsInteger());
    const double opening = Stored("iQK", id), money = Stored("iMoney", id);

    // A window that sends other figures changes nothing of the account.
    w.acEdit->trigger();
    w.adsMain.Edit();
    w.adsMain.FieldByName("iQK").SetAsFloat(99999);
    w.adsMain.FieldByName("IRecieveMoney").SetAsFloat(5000);
    w.acSave->trigger();
    ASSERT_EQ(w.EditState, 1);
    EXPECT_NEAR(Stored("iQK", id), opening, 1e-6);
    EXPECT_EQ(Stored("IRecieveMoney", id), 0);
    EXPECT_NEAR(Stored("ITotalMoney", id), opening - money, 1e-6);
    EXPECT_NEAR(w.adsMain.FieldByName("iQK").AsFloat(), opening, 1e-6) << "the window shows the service's figures";

    // The account and its buttons lie on the page shown first, the note and 款项说明 on the other.
    ASSERT_NE(w.PageControl2, nullptr);
    ASSERT_EQ(w.PageControl2->count(), 2);
    EXPECT_EQ(w.PageControl2->tabText(0), "附加信息");
    EXPECT_EQ(w.PageControl2->tabText(1), "备注");
    EXPECT_EQ(w.PageControl2->currentIndex(), 0);
    for (const char* field : {"iQK", "IMoney", "IRecieveMoney", "IEndMoney"})
        EXPECT_TRUE(w.PageControl2->widget(0)->isAncestorOf(w.HeaderControl(field))) << field;
    for (QAction* action : {w.acRecieve, w.acVIPCardID, w.acQueryVipPile}) {
        const auto buttons = w.PageControl2->widget(0)->findChildren<QToolButton*>();
        EXPECT_TRUE(std::any_of(buttons.begin(), buttons.end(), [&](QToolButton* b) { return b->defaultAction() == action; }))
            << action->text().toStdString();
    }
    EXPECT_TRUE(w.PageControl2->widget(1)->isAncestorOf(w.HeaderControl("cMemo")));
    EXPECT_TRUE(w.PageControl2->widget(1)->isAncestorOf(w.btnMemo));
    if (const char* dir = std::getenv("DUMO_SCREENSHOT_DIR")) {
        w.resize(1000, 600);
        w.show();
        QCoreApplication::processEvents();
        w.grab().save(QString(dir) + "/wholesale-pages.png");
    }

    w.btnMemo->click();
    char want[160];
    std::snprintf(want, sizeof want, "期初欠款:%g  本单货款:%g  期末欠款:%g", 0 - opening, money, money - opening);
    EXPECT_EQ(Service().Scalar("select cMemo from sell where sellid = @i", {{"i", id}}).AsString(), want);
}

TEST_F(WholesaleTest, WholesaleRightsAreTheSalesOnTheService) {
    TfrmSell w;
    NewWholesale(w);
    ScanInto(w, "D000004011");
    TOtherOperator clerk("无销售新增权", {45});
    w.acSave->trigger();
    EXPECT_EQ(w.EditState, 0) << "refused by the service";
    ASSERT_FALSE(boxes.boxes.empty());
    EXPECT_EQ(boxes.boxes.back().Text, "对不起，您没有操作此功能的权限，请与系统管理员联系！");
    w.acCancel->trigger();
}

}  // namespace

namespace {

TEST_F(WholesaleTest, ReturnOfPartOfASaleWithRefundStockPointsAndAllowance) {
    const int black = ColorId("黑色"), small = SizeId("S");
    const std::string sizeField = "S_" + std::to_string(small);
    Service().Sql().Execute("update customer set ICanBackRate = 0.5 where CustomerId = @c", {{"c", customer}});
    Service().Sql().Execute("insert into refdict (ClassId, RefCode, RefCaption) values ('SellSeason', '901', '退货测试季')");
    Service().Login();
    // The customer has 1000 in credit, so the return leaves money owed to the customer.
    Service().Sql().Execute("insert into recieve (RecieveType, CustomerID, IMoney, dDate, IAuditing, iFlag) values "
                            "('收款', @c, 1000, @d, 1, 0)", {{"c", customer}, {"d", Value::FromDateTime(Today())}});

    // The sale: three of D000001 black S in the season, to a member, audited.
    TfrmSell sale;
    NewWholesale(sale);
    auto* saleSeason = qobject_cast<QComboBox*>(sale.HeaderControl("SellSeasonId"));
    saleSeason->setCurrentIndex(saleSeason->findText("退货测试季"));
    ASSERT_TRUE(sale.SetCellText(0, "cInvCode", "D000001"));
    ASSERT_TRUE(sale.SetCellText(0, sizeField, "3"));
    sale.acSave->trigger();
    ASSERT_EQ(sale.EditState, 1) << (boxes.boxes.empty() ? "" : boxes.Texts().back());
    sale.acCheck->trigger();
    const int saleId = static_cast<int>(sale.adsMain.FieldByName("sellid").AsInteger());
    ASSERT_EQ(Stored("iAuditing", saleId), 1);
    const double saleMoney = Stored("iMoney", saleId);

    const int store = static_cast<int>(Service().Scalar("select StoreId from store where cStoName = '一号店'").AsInteger());
    auto onHand = [&] {
        return Service().Number("select INum from OnHand where StoreId = @s and CInvCode = 'D000001' and ColorId = @c and "
                                "SizeId = @z", {{"s", store}, {"c", black}, {"z", small}});
    };
    const double stockBefore = onHand();
    const double balanceBefore = TDalSell::GetEndMoney(customer);

    TfrmSellBack back;
    back.show();
    ASSERT_TRUE(back.acAdd->isEnabled());
    back.acAdd->trigger();
    back.dbcmbCustomer->setCurrentIndex(back.dbcmbCustomer->findText("客户1"));
    back.dbcmbStore->setCurrentIndex(back.dbcmbStore->findText("一号店"));
    auto* season = qobject_cast<QComboBox*>(back.HeaderControl("SellSeasonId"));
    season->setCurrentIndex(season->findText("退货测试季"));
    EXPECT_EQ(back.adsMain.FieldByName("cCode").AsString().rfind("XT", 0), 0u);
    boxes.boxes.clear();
    ASSERT_TRUE(back.SetCellText(0, "cInvCode", "D000001"));
    // Returned at the customer's discount, as sold.
    EXPECT_DOUBLE_EQ(back.cdsDetail.FieldByName("iDiscount").AsFloat(), 0.8);
    // One more of a size than the customer bought: the cell is flagged; two: not.
    TSellNum sold;
    TDalSell::SelectSellNum(customer, "D000001", black, small, sold);
    ASSERT_GE(sold.Num, 3);
    ASSERT_TRUE(back.SetCellText(0, sizeField, QString::number(sold.Num + 1)));
    EXPECT_TRUE(back.FlagList.Contains("D000001", black, small));
    ASSERT_TRUE(back.SetCellText(0, sizeField, "2"));
    EXPECT_FALSE(back.FlagList.Contains("D000001", black, small));
    // The goods were supplied to this customer within the year: the warning says so, the line stays. It comes
    // once for the goods and colour, not at each of the line's three posts.
    EXPECT_EQ(std::count_if(boxes.boxes.begin(), boxes.boxes.end(),
                            [](const auto& b) { return b.Text == "款号：D000001，曾经补货，请检查是否应该退货！"; }),
              1);
    ASSERT_TRUE(back.SetCellText(0, "VipCardId", "V0000005"));
    if (const char* dir = std::getenv("DUMO_SCREENSHOT_DIR")) back.grab().save(QString(dir) + "/sales-return.png");

    back.acSave->trigger();
    ASSERT_EQ(back.EditState, 1) << (boxes.boxes.empty() ? "" : boxes.Texts().back());
    const int id = static_cast<int>(back.adsMain.FieldByName("SellBackID").AsInteger());
    auto stored = [&](const char* column) {
        return Service().Number(std::string("select ") + column + " from sellback where SellBackID = @i", {{"i", id}});
    };
    const double money = stored("iMoney");
    EXPECT_NEAR(money, saleMoney * 2 / 3, 1e-6);
    EXPECT_NEAR(stored("iQK"), balanceBefore, 1e-6);
    EXPECT_NEAR(stored("ITotalMoney"), balanceBefore + money, 1e-6);
    EXPECT_NEAR(stored("IBeginCanBack"), saleMoney * 0.5, 1e-6);
    EXPECT_NEAR(stored("IEndCanBack"), saleMoney * 0.5 - money, 1e-6);
    EXPECT_NEAR(back.adsMain.FieldByName("IEndCanBack").AsFloat(), stored("IEndCanBack"), 1e-6);

    // The allowance dialog shows the three figures.
    dialogs.push_back([&](QDialog& d) {
        auto& canBack = dynamic_cast<TfrmSellBackCanBack&>(d);
        char want[64];
        std::snprintf(want, sizeof want, "%.2f", saleMoney * 0.5 - money);
        EXPECT_EQ(canBack.lbEnd->text().toStdString(), want);
        return int(QDialog::Accepted);
    });
    back.acCanBack->trigger();
    EXPECT_TRUE(dialogs.empty());

    // Audit: stock comes back, the member's points go, the customer's balance takes the return.
    back.acCheck->trigger();
    EXPECT_EQ(stored("iAuditing"), 1);
    EXPECT_EQ(onHand(), stockBefore + 2);
    EXPECT_NEAR(Service().Number("select sum(pile) from vippile where sourcetype = 2 and sourceid = @i", {{"i", id}}), -money, 1e-6);
    EXPECT_NEAR(TDalSell::GetEndMoney(customer), balanceBefore + money, 1e-6);

    // The refund: more than is owed to the customer is refused by the service, the rest is paid back.
    const double due = stored("ITotalMoney");
    ASSERT_GT(due, 300);
    dialogs.push_back([&](QDialog& d) {
        auto& refund = dynamic_cast<TfrmRecieveSellBack&>(d);
        EXPECT_NEAR(refund.Amount(), due, 1e-6);
        EXPECT_TRUE(refund.SetFieldText("IBankMoney", "-10"));
        refund.btnOK->click();
        EXPECT_NE(refund.result(), QDialog::Accepted);
        EXPECT_TRUE(refund.SetFieldText("IBankMoney", QString::number(due + 50)));
        refund.btnOK->click();
        EXPECT_NE(refund.result(), QDialog::Accepted);
        EXPECT_EQ(Service().Number("select count(*) from recieve where SBID = @i", {{"i", id}}), 0);
        EXPECT_TRUE(refund.SetFieldText("IBankMoney", "300"));
        refund.btnOK->click();
        return refund.result();
    });
    back.acRecieve->trigger();
    EXPECT_TRUE(std::any_of(boxes.boxes.begin(), boxes.boxes.end(),
                            [](const auto& b) { return b.Text.rfind("退款金额不能超过应退金额", 0) == 0; }));
    EXPECT_TRUE(std::any_of(boxes.boxes.begin(), boxes.boxes.end(),
                            [](const auto& b) { return b.Text == "退款只能输入正数！"; }));
    EXPECT_EQ(Service().Scalar("select RecieveType from recieve where SBID = @i", {{"i", id}}).AsString(), "退款");
    // Paid out the way the refund opens with, "现金": cash, not a bank's.
    EXPECT_EQ(Service().Number("select ICashMoney from recieve where SBID = @i", {{"i", id}}), 300);
    EXPECT_EQ(Service().Number("select coalesce(IBankMoney, 0) from recieve where SBID = @i", {{"i", id}}), 0);
    EXPECT_EQ(stored("IRecieveMoney"), 300);
    EXPECT_NEAR(stored("IEndMoney"), due - 300, 1e-6);
    EXPECT_NEAR(back.adsMain.FieldByName("IEndMoney").AsFloat(), due - 300, 1e-6);
    EXPECT_NEAR(TDalSell::GetEndMoney(customer), balanceBefore + money - 300, 1e-6);
    back.close();
    sale.close();
}

// A walk-in customer brings goods back while the day's paid sales wait for their audit: those sales are no
// one's credit, so the refund opens with what comes back (not with that and the day's takings), and the return
// shows the customer owing nothing before it and being owed the return after it.
TEST_F(WholesaleTest, AWalkInReturnOffersToRefundWhatComesBack) {
    TTextConfig::SetStr("OnlyRecieveBackThisBill", "0");
    const int walkIn = static_cast<int>(Service().Sql().Insert(
        "insert into customer (cCusCode, cCusShortName, cCusName, IsClosed) values ('000', '零售客户', '零售客户', 0)", {},
        "CustomerId"));
    Service().Login();
    const int store = static_cast<int>(Service().Scalar("select StoreId from store where cStoName = '一号店'").AsInteger());
    const int paid = static_cast<int>(Service().Sql().Insert(
        "insert into sell (cCode, dDate, StoreID, CustomerID, iAuditing, iMoney, iFlag) values ('RS-119', @d, @s, @c, 0, 119, 0)",
        {{"d", Value::FromDateTime(Today())}, {"s", store}, {"c", walkIn}}, "SellId"));
    Service().Sql().Execute("insert into recieve (RecieveType, cCode, dDate, CustomerID, SID, ICashMoney, IMoney, IAuditing, "
                            "iFlag) values ('收款', 'SK-119', @d, @c, @s, 119, 119, 1, 0)",
                            {{"d", Value::FromDateTime(Today())}, {"c", walkIn}, {"s", paid}});

    TfrmSellBack back;
    const double money = SaveOnePieceReturn(back, "零售客户", 0);
    ASSERT_EQ(back.EditState, 1);
    ASSERT_GT(money, 0);
    EXPECT_EQ(back.adsMain.FieldByName("ITotalMoney").AsFloat(), money);
    double offered = -1;
    dialogs.push_back([&](QDialog& d) {
        offered = dynamic_cast<TfrmRecieveSellBack&>(d).Amount();
        return int(QDialog::Rejected);
    });
    boxes.boxes.clear();
    back.acRecieve->trigger();
    EXPECT_TRUE(boxes.boxes.empty()) << "no question of a debt: " << boxes.Texts().front();
    EXPECT_EQ(offered, money);
    back.close();
}

// A customer who owes 500 brings back a piece: the return leaves it still owing, so the refund first asks whether
// to open at all, and opens with nothing to pay back, or with the return's amount when only this bill is paid back.
TEST_F(WholesaleTest, ARefundForACustomerWhoStillOwesAsksFirst) {
    const int owing = static_cast<int>(Service().Sql().Insert(
        "insert into customer (cCusCode, cCusShortName, cCusName, IsClosed) values ('Q01', '欠款客户', '欠款客户', 0)", {},
        "CustomerId"));
    Service().Login();
    Service().Sql().Execute("insert into sell (cCode, dDate, StoreID, CustomerID, iAuditing, iMoney, ITotalDiscount, iFlag) "
                            "values ('XS-Q', @d, 2, @c, 1, 500, 1, 0)",
                            {{"d", Value::FromDateTime(Today() - 1)}, {"c", owing}});
    TfrmSellBack back;
    const double money = SaveOnePieceReturn(back, "欠款客户", -500);
    ASSERT_EQ(back.EditState, 1);
    ASSERT_GT(money, 0);
    ASSERT_LT(money, 500);
    EXPECT_NEAR(back.adsMain.FieldByName("ITotalMoney").AsFloat(), money - 500, 1e-6);

    const std::string question = "该客户仍有欠款，无需退款，您确实要打开退款单吗？";
    const struct {
        const char* onlyThisBill;
        TMsgButton answer;
        std::optional<double> offered;   // none: the refund window does not open
    } cases[] = {{"0", mbNo, std::nullopt}, {"0", mbYes, 0.0}, {"1", mbYes, money}};
    for (const auto& c : cases) {
        TTextConfig::SetStr("OnlyRecieveBackThisBill", c.onlyThisBill);
        boxes.boxes.clear();
        boxes.answers = {c.answer};
        std::optional<double> offered;
        dialogs.push_back([&](QDialog& d) {
            offered = dynamic_cast<TfrmRecieveSellBack&>(d).Amount();
            return int(QDialog::Rejected);
        });
        back.acRecieve->trigger();
        ASSERT_EQ(boxes.Texts(), std::vector<std::string>{question}) << c.onlyThisBill << " " << static_cast<int>(c.answer);
        EXPECT_EQ(offered, c.offered) << c.onlyThisBill << " " << static_cast<int>(c.answer);
        dialogs.clear();
    }
    TTextConfig::SetStr("OnlyRecieveBackThisBill", "0");
    EXPECT_EQ(Service().Number("select count(*) from recieve where SBID = @i",
                               {{"i", back.adsMain.FieldByName("SellBackID").AsInteger()}}),
              0);
    back.close();
}

// The wholesale receipt's one amount taken as "现金" (the way it opens with) is stored as cash, not as a bank's.
TEST_F(WholesaleTest, AnAmountTakenAsCashIsStoredAsCash) {
    const int sale = static_cast<int>(Service().Sql().Insert(
        "insert into sell (cCode, dDate, StoreID, CustomerID, iAuditing, iMoney, ITotalMoney, iFlag) values ('XS-C', @d, 2, 1, 0, 100, -100, 0)",
        {{"d", Value::FromDateTime(Today())}}, "SellId"));
    TfrmRecieveSellPifa receipt(nullptr, sale, 1, 100);
    ASSERT_EQ(receipt.cmbBank->currentText().toStdString(), "现金");
    EXPECT_TRUE(receipt.SetFieldText("IBankMoney", "100"));
    receipt.btnOK->click();
    ASSERT_EQ(receipt.result(), QDialog::Accepted);
    EXPECT_EQ(Service().Number("select ICashMoney from recieve where SID = @s", {{"s", sale}}), 100);
    EXPECT_EQ(Service().Number("select coalesce(IBankMoney, 0) from recieve where SID = @s", {{"s", sale}}), 0);
    EXPECT_EQ(Service().Number("select IMoney from recieve where SID = @s", {{"s", sale}}), 100);
}

// The clerk refunds a saved return in its refund window, in cash and through a bank: the window writes its one
// amount in IBankMoney and its way in cBankName, and the service stores the refund as the cash's or the bank's,
// nothing on a member's card. Only the manager undoes a refund, un-auditing and deleting it as the receipts'
// window does; the return then carries no refund and is refunded again.
TEST_F(WholesaleTest, TheClerkRefundsAReturnInCashOrThroughABankAndTheManagerUndoesIt) {
    LogInAsTheDemoClerk();
    TfrmSellBack back;
    back.show();
    back.acAdd->trigger();
    back.dbcmbCustomer->setCurrentIndex(back.dbcmbCustomer->findText("客户1"));
    back.dbcmbStore->setCurrentIndex(back.dbcmbStore->findText("一号店"));
    ASSERT_TRUE(back.SetCellText(0, "cInvCode", "D000001"));
    ASSERT_TRUE(back.SetCellText(0, "S_" + std::to_string(SizeId("S")), "1"));
    back.acSave->trigger();
    ASSERT_EQ(back.EditState, 1) << (boxes.boxes.empty() ? "" : boxes.Texts().back());
    const int id = static_cast<int>(back.adsMain.FieldByName("SellBackID").AsInteger());
    const db::Params ofReturn{{"i", id}};
    ASSERT_GT(back.adsMain.FieldByName("iMoney").AsFloat(), 40);
    const struct {
        const char* way;
        const char* column;
    } ways[] = {{"现金", "ICashMoney"}, {"工商银行", "IBankMoney"}};
    for (const auto& w : ways) {
        SCOPED_TRACE(w.way);
        TfrmRecieveSellBack refund(nullptr, id, customer, 40);
        ASSERT_TRUE(refund.EditingEnabled());
        EXPECT_TRUE(refund.SetFieldText("IBankMoney", "40"));
        refund.cmbBank->setCurrentText(w.way);
        refund.btnOK->click();
        ASSERT_EQ(refund.result(), QDialog::Accepted) << (boxes.boxes.empty() ? "" : boxes.Texts().back());
        const int receipt = static_cast<int>(refund.adsRecieve.FieldByName("recieveid").AsInteger());
        EXPECT_EQ(Service().Number(std::string("select ") + w.column + " from recieve where SBID = @i", ofReturn), 40);
        EXPECT_EQ(Service().Number("select IMoney from recieve where SBID = @i", ofReturn), 40);
        EXPECT_EQ(Service().Number("select coalesce(ICardMoney, 0) + coalesce(IPile, 0) + coalesce(ITicketMoney, 0) from "
                                   "recieve where SBID = @i", ofReturn), 0);
        EXPECT_EQ(Service().Number("select IRecieveMoney from sellback where SellBackID = @i", ofReturn), 40);
        EXPECT_THROW(TDalBillHelper::UnCheckBill("recieve", refund.adsRecieve), std::exception) << "the clerk undoes no refund";
        Service().Login();   // the manager
        TDalBillHelper::UnCheckBill("recieve", refund.adsRecieve);
        TWebHelper::DeleteById("DALURL_Recieve_DeleteById", receipt);
        EXPECT_EQ(Service().Number("select count(*) from recieve where SBID = @i", ofReturn), 0);
        EXPECT_EQ(Service().Number("select coalesce(IRecieveMoney, 0) from sellback where SellBackID = @i", ofReturn), 0);
        LogInAsTheDemoClerk();
    }
    back.close();
}

// A size returned beyond what the customer bought stays marked on the saved return, as it was while typed.
TEST_F(WholesaleTest, AReturnedCellBeyondTheSaleStaysMarkedOnceSaved) {
    const int black = ColorId("黑色"), small = SizeId("S");
    TSellNum sold;
    TDalSell::SelectSellNum(customer, "D000001", black, small, sold);
    TfrmSellBack back;
    back.show();
    NewSale(back);
    ASSERT_TRUE(back.SetCellText(0, "cInvCode", "D000001"));
    ASSERT_TRUE(back.SetCellText(0, "S_" + std::to_string(small), QString::number(sold.Num + 1)));
    auto* flags = qobject_cast<TFlaggedCellDelegate*>(back.DBGridEh1->View()->itemDelegate());
    ASSERT_TRUE(flags);
    const QModelIndex cell = back.DBGridEh1->Model()->index(0, back.DBGridEh1->ColumnOfField("S_" + std::to_string(small)));
    EXPECT_TRUE(flags->IsFlagged(cell)) << "while typed";
    back.acSave->trigger();
    ASSERT_EQ(back.EditState, 1) << (boxes.boxes.empty() ? "" : boxes.Texts().back());
    EXPECT_TRUE(flags->IsFlagged(back.DBGridEh1->Model()->index(0, cell.column()))) << "once saved";
    back.close();
}

// The wholesale and the retail sale share their column widths and placement, kept under one name.
TEST_F(WholesaleTest, WholesaleAndRetailSaleKeepOneLayout) {
    const std::string kept = LayoutStore().FileName();
    QTemporaryDir dir;
    LayoutStore().SetFileName(dir.filePath("layout.ini").toStdString());
    {
        TfrmSell sale;
        sale.show();
        sale.DBGridEh1->SetColumnWidth(sale.DBGridEh1->ColumnOfField("cInvName"), 217);
        sale.close();
    }
    TfrmRcSell retail;
    EXPECT_EQ(retail.DBGridEh1->ColumnWidth(retail.DBGridEh1->ColumnOfField("cInvName")), 217);
    LayoutStore().SetFileName(kept);
}

}  // namespace
