// The till driven as a clerk drives it, offscreen, against a dumoserver in this process: scan, change a size
// cell, member card, save, audit, pay in two tenders, and what the service stored; the payment window's
// checks; the service's own refusals of receipts; delete and audit rules.
#include <cstdio>

#include <QApplication>
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QMdiArea>
#include <QPushButton>
#include <QClipboard>
#include <QTableView>
#include <QTemporaryDir>
#include <QMenu>
#include <QTimer>
#include <QToolButton>
#include <QtTest/QTest>
#include <cstdlib>
#include <memory>

#include "bench/CallCounter.h"
#include "core/AppPaths.h"
#include "dal/DalGlobals.h"
#include "dal/DalSell.h"
#include "dal/DataHelper.h"
#include "core/DataSet.h"
#include "ui/DumoGrid.h"
#include "core/Errors.h"
#include "sales/ModalSeam.h"
#include "domain/PaymentMath.h"
#include "domain/Utils.h"
#include "sales/SalesWindows.h"
#include "gateway/TextConfig.h"
#include "ui/MdiForms.h"
#include "ui/WindowRegistry.h"
#include "TillFixture.h"
#include "gateway/WebHelper.h"
#include "sales/frmRcSell.h"
#include "sales/frmRecieveSell.h"
#include "sales/frmSellList.h"
#include "sales/VipLookup.h"
#include "sales/frmVipCardId.h"
#include <QCheckBox>

namespace {

TEST_F(TillTest, ScanEditMemberSaveAuditAndPayInTwoTenders) {
    const int black = ColorId("黑色"), small = SizeId("S"), medium = SizeId("M");
    TopUp("V0000001", 60);
    TfrmRcSell w;
    w.show();
    NewSale(w);
    QTest::keyClicks(w.edtVipcardid, "V0000001");
    ASSERT_TRUE(w.SetVipCardText(w.edtVipcardid->text()));
    EXPECT_TRUE(w.lbVipName->text().startsWith("会员1[积分:")) << w.lbVipName->text().toStdString();
    EXPECT_TRUE(w.lbVipName->text().contains("余额:60,")) << w.lbVipName->text().toStdString();

    Scan(w, "D000001011");
    Scan(w, "D000001011");   // the same cell: one more piece
    Scan(w, "D000002022");
    EXPECT_TRUE(w.edtBarcode->text().isEmpty());
    EXPECT_TRUE(boxes.boxes.empty()) << boxes.Texts().front();
    ASSERT_EQ(w.cdsDetail.RecordCount(), 2);
    w.cdsDetail.First();
    EXPECT_EQ(w.cdsDetail.FieldByName("S_" + std::to_string(small)).AsFloat(), 2);
    EXPECT_EQ(w.cdsDetail.FieldByName("ColorID").AsInteger(), black);
    EXPECT_DOUBLE_EQ(w.cdsDetail.FieldByName("iDiscount").AsFloat(), 0.95) << "the remembered member discount";
    EXPECT_DOUBLE_EQ(w.cdsDetail.FieldByName("iPrice").AsFloat(), 69);
    // No stock in the store yet: the scanned cell is flagged.
    EXPECT_TRUE(w.FlagList.Contains("D000001", black, small));

    // Enter in the lines moves to the next column.
    QTableView* view = w.DBGridEh1->View();
    view->setCurrentIndex(view->model()->index(0, w.DBGridEh1->ColumnOfField("cInvCode")));
    QTest::keyClick(view, Qt::Key_Return);
    EXPECT_EQ(view->currentIndex().column(), w.DBGridEh1->ColumnOfField("cInvName"));
    // The clerk types 3 into the M cell of the first line.
    ASSERT_TRUE(w.SetCellText(0, "S_" + std::to_string(medium), "3"));
    w.cdsDetail.First();
    EXPECT_DOUBLE_EQ(w.cdsDetail.FieldByName("iNum").AsFloat(), 5);
    EXPECT_NEAR(w.cdsDetail.FieldByName("iMoney").AsFloat(), 69 * 5 * 0.95, 1e-9);
    w.cdsDetail.Next();
    const double second = w.cdsDetail.FieldByName("iMoney").AsFloat();
    EXPECT_NEAR(second, 79 * 0.95, 1e-9);
    const double total = 69 * 5 * 0.95 + second;
    if (const char* dir = std::getenv("DUMO_SCREENSHOT_DIR")) w.grab().save(QString(dir) + "/till-sale.png");

    w.acSave->trigger();
    ASSERT_EQ(w.EditState, 1) << (boxes.boxes.empty() ? "" : boxes.Texts().back());
    const int id = static_cast<int>(w.adsMain.FieldByName("sellid").AsInteger());
    ASSERT_GT(id, 0);
    TTillService& s = Service();
    EXPECT_NEAR(s.Number("select iMoney from sell where sellid = @i", {{"i", id}}), total, 1e-6);
    EXPECT_NEAR(s.Number("select ITotalMoney - IQK from sell where sellid = @i", {{"i", id}}), -std::nearbyint(total * 100) / 100, 1e-6);
    EXPECT_EQ(s.Number("select iNum from sell where sellid = @i", {{"i", id}}), 6);
    EXPECT_EQ(s.Number("select count(*) from selld where sellid = @i and VipCardId = 'V0000001'", {{"i", id}}), 2);
    EXPECT_EQ(s.Number("select inum from sellds where sellid = @i and itemno = 1 and sizeid = @s", {{"i", id}, {"s", medium}}), 3);
    EXPECT_EQ(s.Number("select count(*) from sellds where sellid = @i", {{"i", id}}), 3);
    EXPECT_EQ(w.Bill().Member().Card, "") << "a save ends the member memory";
    EXPECT_DOUBLE_EQ(w.Bill().Member().Discount, 1.0);

    ASSERT_TRUE(w.acCheck->isEnabled());
    w.acCheck->trigger();
    EXPECT_EQ(s.Number("select iAuditing from sell where sellid = @i", {{"i", id}}), 1);
    EXPECT_TRUE(w.imgCheck->isVisibleTo(&w));
    const int store = static_cast<int>(s.Scalar("select StoreId from store where cStoName = '一号店'").AsInteger());
    EXPECT_EQ(s.Number("select INum from OnHand where StoreId = @s and CInvCode = 'D000001' and ColorId = @c and SizeId = @z",
                       {{"s", store}, {"c", black}, {"z", medium}}), -3);
    const double earned = s.Number("select sum(pile) from vippile where vipmainid = @v", {{"v", VipId("V0000001")}});
    EXPECT_GT(earned, 0);

    // Payment: the stored value covers 60, the rest in cash with 20 handed over on top.
    double cash = 0;
    dialogs.push_back([&](QDialog& d) {
        auto& pay = dynamic_cast<TfrmRecieveSell&>(d);
        EXPECT_TRUE(pay.EditingEnabled());
        EXPECT_TRUE(pay.SetFieldText("CardId", "V0000001"));
        EXPECT_EQ(pay.lbVipMoney->text(), "￥60.00");
        EXPECT_DOUBLE_EQ(pay.adsRecieve.FieldByName("ICardMoney").AsFloat(), 60);
        cash = pay.adsRecieve.FieldByName("ICashMoney").AsFloat();
        EXPECT_NEAR(cash, total - 60, 1e-9);
        EXPECT_TRUE(pay.SetFieldText("IRealMoney", QString::number(cash + 20, 'f', 4)));
        EXPECT_NEAR(pay.adsRecieve.FieldByName("IRemnantMoney").AsFloat(), 20, 1e-6);
        if (const char* dir = std::getenv("DUMO_SCREENSHOT_DIR")) pay.grab().save(QString(dir) + "/till-payment.png");
        QTest::mouseClick(pay.btnOK, Qt::LeftButton);
        return pay.result();
    });
    w.acRecieve->trigger();
    EXPECT_TRUE(dialogs.empty());
    EXPECT_TRUE(boxes.boxes.empty()) << boxes.Texts().back();
    EXPECT_NEAR(s.Number("select IRecieveMoney from sell where sellid = @i", {{"i", id}}), total, 1e-6);
    EXPECT_NEAR(s.Number("select IEndMoney - IQK from sell where sellid = @i", {{"i", id}}),
                total - std::nearbyint(total * 100) / 100, 1e-6);
    EXPECT_NEAR(s.Number("select ICashMoney from recieve where SID = @i", {{"i", id}}), cash, 1e-6);
    EXPECT_EQ(s.Number("select ICardMoney from recieve where SID = @i", {{"i", id}}), 60);
    EXPECT_EQ(s.Number("select vipmainid from recieve where SID = @i", {{"i", id}}), VipId("V0000001"));
    EXPECT_EQ(s.Number("select IAuditing from recieve where SID = @i", {{"i", id}}), 1);
    EXPECT_EQ(s.Number("select sum(imoney) from vipmoney where vipmainid = @v", {{"v", VipId("V0000001")}}), 0)
        << "the stored value spent is booked with the receipt";
    EXPECT_EQ(w.EditState, 1);
    // The member label shows the stored value the payment left, and the points the audit earned.
    EXPECT_TRUE(w.lbVipName->text().contains("余额:0,")) << w.lbVipName->text().toStdString();
    EXPECT_TRUE(w.lbVipName->text().contains(QString("积分:%1,").arg(TVipLookup::GetVipPile("V0000001"))))
        << w.lbVipName->text().toStdString();

    // The sale is paid once: the window shows the receipt read-only.
    dialogs.push_back([](QDialog& d) {
        auto& pay = dynamic_cast<TfrmRecieveSell&>(d);
        EXPECT_FALSE(pay.EditingEnabled());
        EXPECT_FALSE(pay.btnOK->isEnabled());
        return int(QDialog::Rejected);
    });
    w.acRecieve->trigger();
    EXPECT_TRUE(dialogs.empty());
}

TEST_F(TillTest, UnknownGoodsScanKeepsTheTextAndHeaderCardIsLockedOnceLinesExist) {
    TfrmRcSell w;
    NewSale(w);
    Scan(w, "D000001011");
    Scan(w, "X999999011");
    EXPECT_EQ(w.edtBarcode->text(), "X999999011");
    EXPECT_EQ(w.edtBarcode->selectedText(), "X999999011") << "the next scan replaces the refused one";
    EXPECT_EQ(w.cdsDetail.RecordCount(), 1);
    EXPECT_EQ(w.cdsDetail.State(), DataSetState::Browse);
    EXPECT_FALSE(w.Scanning);
    Scan(w, "D000001011");
    EXPECT_TRUE(w.edtBarcode->text().isEmpty()) << "the refused text was replaced, not added to: " << w.edtBarcode->text().toStdString();
    EXPECT_EQ(w.cdsDetail.RecordCount(), 1);
    EXPECT_FALSE(w.SetVipCardText("V0000002"));
    ASSERT_FALSE(boxes.boxes.empty());
    EXPECT_EQ(boxes.boxes.back().Text, "已输入销售明细，不能再修改会员信息！连续按ESC键，可以返回！");
    // Unsaved: neither a new bill nor closing.
    EXPECT_FALSE(w.close());
    EXPECT_EQ(boxes.boxes.back().Text, "当前单据未保存，请“保存”或“放弃”当前修改后再操作！");
    w.acCancel->trigger();
    EXPECT_EQ(w.EditState, 1);
}

// A scan refused before the customer is chosen: the clerk picks the customer, clicks back into the scan box and
// scans again. The refused text must not stay in front of the new scan (a run-together barcode is cut by the
// rule's positions and would book the refused goods instead).
TEST_F(TillTest, AScanAfterClickingBackIntoTheBoxReplacesTheRefusedOne) {
    TfrmRcSell w;
    w.resize(1000, 700);
    w.show();
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    SetLocalSetting("DefaultCustomer_Sell", "");   // no customer remembered from an earlier sale
    ASSERT_TRUE(w.acAdd->isEnabled());
    w.acAdd->trigger();
    w.dbcmbStore->setCurrentIndex(w.dbcmbStore->findText("一号店"));
    Scan(w, "D000001011");
    ASSERT_FALSE(boxes.boxes.empty());
    EXPECT_EQ(boxes.boxes.back().Text, "请先选择输入“客户名称”名称！");
    EXPECT_EQ(w.cdsDetail.RecordCount(), 0);

    w.dbcmbCustomer->setFocus();
    w.dbcmbCustomer->setCurrentIndex(w.dbcmbCustomer->findText("客户1"));
    QTest::mouseClick(w.edtBarcode, Qt::LeftButton, {}, QPoint(w.edtBarcode->width() - 5, w.edtBarcode->height() / 2));
    QCoreApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), w.edtBarcode);
    QTest::keyClicks(QApplication::focusWidget(), "D000002011");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_EQ(w.cdsDetail.RecordCount(), 1);
    w.cdsDetail.First();
    EXPECT_EQ(w.cdsDetail.FieldByName("cinvcode").AsString(), "D000002");
    EXPECT_TRUE(w.edtBarcode->text().isEmpty()) << w.edtBarcode->text().toStdString();
    w.acCancel->trigger();
}

TEST_F(TillTest, FailedDeleteLeavesTheBillUnaudited) {
    TfrmRcSell w;
    NewSale(w);
    Scan(w, "D000003011");
    w.acSave->trigger();
    w.acCheck->trigger();
    const int id = static_cast<int>(w.adsMain.FieldByName("sellid").AsInteger());
    ASSERT_EQ(Service().Number("select iAuditing from sell where sellid = @i", {{"i", id}}), 1);
    // A processed bill: the un-audit passes, the delete is refused.
    Service().Sql().Execute("update sell set iFlag = 1 where sellid = @i", {{"i", id}});
    boxes.answers.push_back(mbOK);
    EXPECT_THROW(w.acDeleteExecute(), EDumoError);
    EXPECT_EQ(Service().Number("select iAuditing from sell where sellid = @i", {{"i", id}}), 0) << "no audit after a failed delete";
    EXPECT_FALSE(w.imgCheck->isVisibleTo(&w));
    EXPECT_EQ(Service().Number("select count(*) from sell where sellid = @i", {{"i", id}}), 1);
}

// A paid sale keeps its receipt: changing, deleting or un-auditing it is refused by the service while the
// receipt stands, and the window says why (修改 before anything is typed).
TEST_F(TillTest, APaidSaleIsNeitherChangedDeletedNorUnauditedAndTheWindowSaysWhy) {
    TfrmRcSell w;
    NewSale(w);
    Scan(w, "D000003011");
    w.acSave->trigger();
    const int id = static_cast<int>(w.adsMain.FieldByName("sellid").AsInteger());
    dialogs.push_back([](QDialog& d) {
        auto& pay = dynamic_cast<TfrmRecieveSell&>(d);
        pay.btnOKClick();
        return pay.result();
    });
    w.acRecieve->trigger();
    ASSERT_EQ(Service().Number("select count(*) from recieve where SID = @i", {{"i", id}}), 1);
    const char* refusal = "该销售单已经收款，请先删除收款单！";

    boxes.boxes.clear();
    ASSERT_TRUE(w.acEdit->isEnabled());
    w.acEdit->trigger();
    ASSERT_FALSE(boxes.boxes.empty());
    EXPECT_EQ(boxes.boxes.back().Text, refusal);
    EXPECT_EQ(w.EditState, 1) << "the window stays browsing";
    EXPECT_TRUE(w.cdsDetail.ReadOnly);

    boxes.boxes.clear();
    boxes.answers.push_back(mbOK);
    w.acDelete->trigger();
    ASSERT_FALSE(boxes.boxes.empty());
    EXPECT_EQ(boxes.boxes.back().Text, refusal);
    EXPECT_EQ(Service().Number("select count(*) from sell where sellid = @i", {{"i", id}}), 1);

    w.acCheck->trigger();
    ASSERT_EQ(Service().Number("select iAuditing from sell where sellid = @i", {{"i", id}}), 1);
    boxes.boxes.clear();
    boxes.answers.push_back(mbOK);
    w.acUnCheck->trigger();
    ASSERT_FALSE(boxes.boxes.empty());
    EXPECT_EQ(boxes.boxes.back().Text, refusal);
    EXPECT_EQ(Service().Number("select iAuditing from sell where sellid = @i", {{"i", id}}), 1);
    EXPECT_TRUE(w.imgCheck->isVisibleTo(&w)) << "the window still shows the sale audited";
    EXPECT_EQ(Service().Number("select count(*) from recieve where SID = @i", {{"i", id}}), 1);
}

TEST_F(TillTest, TheSaleActionOpensOneWindow) {
    RegisterSalesWindows();
    ASSERT_TRUE(OpenWindow("TfrmRcSell"));
    QPointer<TfrmRcSell> first = frmRcSell;
    ASSERT_TRUE(first);
    EXPECT_EQ(first->windowTitle(), "销售单");
    first->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(frmRcSell);
}

// Ctrl+W in the till opened by its action in the main window's area is the till's 会员卡, bound once: the frame
// around the till takes no Ctrl+W of its own (an ambiguous key would do nothing).
TEST_F(TillTest, CtrlWInTheTillInItsFrameAsksForTheMembersCard) {
    QMdiArea area;
    area.resize(1200, 800);
    SetMdiArea(&area);
    area.show();
    QApplication::setActiveWindow(&area);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&area));
    RegisterSalesWindows();
    ASSERT_TRUE(OpenWindow("TfrmRcSell"));
    QPointer<TfrmRcSell> w = frmRcSell;
    ASSERT_TRUE(w);
    NewSale(*w);
    Scan(*w, "D000006011");
    bool asked = false;
    dialogs.push_back([&](QDialog& d) {
        asked = dynamic_cast<TfrmVipCardId*>(&d) != nullptr;
        return int(QDialog::Rejected);
    });
    QTest::keyClick(w->edtBarcode, Qt::Key_W, Qt::ControlModifier);
    EXPECT_TRUE(asked) << "Ctrl+W did not reach the till's 会员卡";
    EXPECT_EQ(area.subWindowList().size(), 1) << "the frame closed";
    w->acCancel->trigger();
    area.closeAllSubWindows();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    SetMdiArea(nullptr);
}

// The till prints only what its print menu offers: a click on the face of 打印 opens that menu, as its arrow does.
TEST_F(TillTest, ThePrintButtonsFaceOpensThePrintMenu) {
    TfrmRcSell w;
    w.show();
    ASSERT_NE(w.PrintMenu, nullptr);
    ASSERT_FALSE(w.PrintMenu->actions().isEmpty());
    TPopupOffscreen popup;
    bool opened = false;
    QTimer::singleShot(0, [&] {
        opened = w.PrintMenu->isVisible();
        w.PrintMenu->close();
    });
    QTest::mouseClick(w.btnPrint, Qt::LeftButton, {}, QPoint(8, w.btnPrint->height() / 2));
    EXPECT_TRUE(opened);
    w.close();
}

TEST_F(TillTest, AuditFollowsItsRight) {
    TfrmRcSell w;
    NewSale(w);
    Scan(w, "D000004011");
    w.acSave->trigger();
    std::string rights(180, '1');
    rights[43] = '0';
    CurrentUser.SetRights(rights);
    w.SetEditState(1);
    EXPECT_FALSE(w.acCheck->isEnabled());
    const int id = static_cast<int>(w.adsMain.FieldByName("sellid").AsInteger());
    EXPECT_THROW(w.acCheckExecute(), EDumoError);
    EXPECT_EQ(Service().Number("select iAuditing from sell where sellid = @i", {{"i", id}}), 0);
}

TEST_F(TillTest, OptionEighteenAuditsAtSave) {
    Service().SetOption(18, true);
    TfrmRcSell w;
    NewSale(w);
    Scan(w, "D000005011");
    w.acSave->trigger();
    const int id = static_cast<int>(w.adsMain.FieldByName("sellid").AsInteger());
    EXPECT_EQ(Service().Number("select iAuditing from sell where sellid = @i", {{"i", id}}), 1);
    EXPECT_EQ(w.EditState, 1);
}

TEST_F(TillTest, PaymentWindowTendersAndChecks) {
    const int sale = static_cast<int>(Service().Sql().Insert(
        "insert into sell (cCode, dDate, StoreID, CustomerID, iAuditing, iMoney, ITotalMoney, iFlag) values ('RS-T', @d, 2, 1, 0, 100, -100, 0)",
        {{"d", Value::FromDateTime(Today())}}, "SellId"));
    TfrmRecieveSell pay(nullptr, sale, 1, 100);
    ASSERT_TRUE(pay.EditingEnabled());
    EXPECT_TRUE(pay.SetFieldText("IBankMoney", "30"));
    EXPECT_TRUE(pay.SetFieldText("ITicketMoney", "20"));
    EXPECT_DOUBLE_EQ(pay.adsRecieve.FieldByName("ICashMoney").AsFloat(), 50);
    EXPECT_DOUBLE_EQ(pay.adsRecieve.FieldByName("IMoney").AsFloat(), 100);
    EXPECT_DOUBLE_EQ(pay.adsRecieve.FieldByName("IRemnantMoney").AsFloat(), 0);
    EXPECT_EQ(pay.edtCashMoney->text(), "50");

    const struct { const char* field; const char* text; const char* box; } refused[] = {
        {"ICardMoney", "-5", kNegativeTender},      // a negative stored-value spend is refused too
        {"ICardMoney", "10", kCardBalanceShort},    // no card looked up: the balance is 0
        {"IBankMoney", "-1", kNegativeTender},
        {"IBankMoney", "100.01", kTenderAboveDue},
    };
    for (const auto& c : refused) {
        boxes.boxes.clear();
        EXPECT_FALSE(pay.SetFieldText(c.field, c.text)) << c.field << " " << c.text;
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].Text, c.box);
    }
    EXPECT_DOUBLE_EQ(pay.adsRecieve.FieldByName("IBankMoney").AsFloat(), 30) << "a refused value leaves the old one";

    // Points are worth what the shop's rate makes of them (10 to the yuan unless set), as the service books them.
    EXPECT_TRUE(pay.SetFieldText("IPile", "55"));
    EXPECT_DOUBLE_EQ(pay.adsRecieve.FieldByName("IPileMoney").AsFloat(), 5.5);
    EXPECT_DOUBLE_EQ(pay.adsRecieve.FieldByName("ICashMoney").AsFloat(), 44.5);
    EXPECT_TRUE(pay.SetFieldText("IPile", ""));
    EXPECT_DOUBLE_EQ(pay.adsRecieve.FieldByName("ICashMoney").AsFloat(), 50);

    // The card box takes no pasted text; the check boxes keep their own settings.
    QApplication::clipboard()->setText("V0000001");
    QTest::keyClick(pay.edtCardId, Qt::Key_V, Qt::ControlModifier);
    EXPECT_TRUE(pay.edtCardId->text().isEmpty());
    QTest::mouseClick(pay.CheckBox2, Qt::LeftButton);
    EXPECT_EQ(TTextConfig::GetStr("AfterRecieveAutoPrint"), "1");
    EXPECT_EQ(TTextConfig::GetStr("AutoPopupRecieveOnSell"), "");
    QTest::mouseClick(pay.CheckBox2, Qt::LeftButton);
    EXPECT_EQ(TTextConfig::GetStr("AfterRecieveAutoPrint"), "0");

    // A voucher needs its number, a bank card amount a bank of the shop's (the cash is none); tendered cash below
    // the cash due asks first.
    boxes.boxes.clear();
    pay.btnOK->click();
    ASSERT_FALSE(boxes.boxes.empty());
    EXPECT_EQ(boxes.boxes[0].Text, kTicketNumMissing);
    EXPECT_TRUE(pay.SetFieldText("TicketNum", "Q-1"));
    boxes.boxes.clear();
    pay.btnOK->click();
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].Text, bills::kBankTenderNeedsBank);
    EXPECT_EQ(Service().Number("select count(*) from recieve where SID = @s", {{"s", sale}}), 0);
    pay.cmbBank->setCurrentIndex(pay.cmbBank->findText("工商银行"));
    EXPECT_TRUE(pay.SetFieldText("IRealMoney", "45"));
    EXPECT_TRUE(pay.adsRecieve.FieldByName("IRemnantMoney").IsNull());
    boxes.boxes.clear();
    boxes.answers.push_back(mbNo);
    pay.btnOK->click();
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].Text, kRealBelowCash);
    EXPECT_EQ(Service().Number("select count(*) from recieve where SID = @s", {{"s", sale}}), 0);
    boxes.answers.push_back(mbYes);
    pay.btnOK->click();
    EXPECT_EQ(pay.result(), QDialog::Accepted);
    EXPECT_EQ(Service().Number("select IBankMoney from recieve where SID = @s", {{"s", sale}}), 30);
    EXPECT_EQ(Service().Scalar("select cBankName from recieve where SID = @s", {{"s", sale}}).AsString(), "工商银行");
    EXPECT_EQ(Service().Scalar("select TicketNum from recieve where SID = @s", {{"s", sale}}).AsString(), "Q-1");
    EXPECT_EQ(Service().Scalar("select CCode from recieve where SID = @s", {{"s", sale}}).AsString().rfind("SK", 0), 0u);
}

// The stored-value card entered after other tenders proposes what they leave due, never the whole amount.
TEST_F(TillTest, TheStoredValueCardProposesWhatTheOtherTendersLeaveDue) {
    TopUp("V0000001", 500);
    const int sale = static_cast<int>(Service().Sql().Insert(
        "insert into sell (cCode, dDate, StoreID, CustomerID, iAuditing, iMoney, ITotalMoney, iFlag) values ('RS-C', @d, 2, 1, 0, 160, -160, 0)",
        {{"d", Value::FromDateTime(Today())}}, "SellId"));
    TfrmRecieveSell pay(nullptr, sale, 1, 160);
    ASSERT_TRUE(pay.EditingEnabled());
    EXPECT_TRUE(pay.SetFieldText("IBankMoney", "100"));
    EXPECT_TRUE(pay.SetFieldText("CardId", "V0000001"));
    EXPECT_DOUBLE_EQ(pay.adsRecieve.FieldByName("ICardMoney").AsFloat(), 60);
    EXPECT_DOUBLE_EQ(pay.adsRecieve.FieldByName("ICashMoney").AsFloat(), 0);
    EXPECT_DOUBLE_EQ(pay.adsRecieve.FieldByName("IMoney").AsFloat(), 160);
    TopUp("V0000001", -500);   // the card as the other tests know it
}

// The payment window asks the service once: the sale's receipt rows and, for a sale not paid yet, the new
// receipt's number (today's next); a paid sale's window shows the stored row and takes no number.
TEST_F(TillTest, PaymentWindowReadsItsRowsAndNewNumberInOneCall) {
    const int sale = static_cast<int>(Service().Sql().Insert(
        "insert into sell (cCode, dDate, StoreID, CustomerID, iAuditing, iMoney, ITotalMoney, iFlag) values ('RS-N', @d, 2, 1, 0, 100, -100, 0)",
        {{"d", Value::FromDateTime(Today())}}, "SellId"));
    const std::string datePart = FormatDateTime("yymmdd-", Today());
    const auto counter = [&] {
        return static_cast<int>(Service().Number(
            "select coalesce(max(inknextkey), 0) from NextKey where profix = 'SK' and month = @m", {{"m", datePart}}));
    };
    // the window's service calls, through a counting relay
    CountedClient relay(Service().Port());
    const auto open = [&relay](int sellId, int& calls) {
        const int before = relay.Calls();
        auto pay = std::make_unique<TfrmRecieveSell>(nullptr, sellId, 1, 100);
        calls = relay.Calls() - before;
        return pay;
    };

    const int before = counter();
    int calls = 0;
    auto pay = open(sale, calls);
    EXPECT_EQ(calls, 1);
    ASSERT_TRUE(pay->EditingEnabled());
    const std::string number = TDataHelper::FormatBillNo("SK", datePart, std::to_string(before + 1));
    EXPECT_EQ(pay->adsRecieve.FieldByName("CCode").AsString(), number);
    EXPECT_EQ(counter(), before + 1);
    EXPECT_TRUE(pay->SetFieldText("IBankMoney", "100"));
    pay->cmbBank->setCurrentIndex(pay->cmbBank->findText("工商银行"));
    pay->btnOKClick();
    ASSERT_EQ(pay->result(), QDialog::Accepted);
    EXPECT_EQ(Service().Scalar("select CCode from recieve where SID = @s", {{"s", sale}}).AsString(), number);
    pay.reset();

    auto paid = open(sale, calls);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(paid->EditingEnabled());
    EXPECT_EQ(paid->adsRecieve.FieldByName("CCode").AsString(), number);
    EXPECT_EQ(paid->edtBankMoney->text(), "100");
    EXPECT_EQ(counter(), before + 1) << "a paid sale takes no number";
}

TEST_F(TillTest, EnterAfterTheCashTenderedShowsTheChangeAndTheNextEnterCloses) {
    const int sale = static_cast<int>(Service().Sql().Insert(
        "insert into sell (cCode, dDate, StoreID, CustomerID, iAuditing, iMoney, ITotalMoney, iFlag) values ('RS-E', @d, 2, 1, 0, 100, -100, 0)",
        {{"d", Value::FromDateTime(Today())}}, "SellId"));
    TfrmRecieveSell pay(nullptr, sale, 1, 100);
    pay.show();
    QApplication::setActiveWindow(&pay);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&pay));
    pay.dbedtRealMoney->setFocus();
    pay.dbedtRealMoney->selectAll();
    QTest::keyClicks(pay.dbedtRealMoney, "150");
    QTest::keyClick(pay.dbedtRealMoney, Qt::Key_Return);
    EXPECT_TRUE(pay.isVisible()) << "the change must be seen first";
    EXPECT_NE(pay.result(), QDialog::Accepted);
    EXPECT_DOUBLE_EQ(pay.adsRecieve.FieldByName("IRemnantMoney").AsFloat(), 50);
    EXPECT_EQ(QApplication::focusWidget(), static_cast<QWidget*>(pay.btnOK));
    if (const char* dir = std::getenv("DUMO_SCREENSHOT_DIR")) pay.grab().save(QString(dir) + "/till-payment-change.png");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(pay.result(), QDialog::Accepted);
    EXPECT_EQ(Service().Number("select IRealMoney from recieve where SID = @s", {{"s", sale}}), 150);
}

TEST_F(TillTest, LineCardsHeaderCardBrowsingAndPrintVariables) {
    Service().Sql().Insert("insert into sell (cCode, dDate, StoreID, CustomerID, iAuditing, iMoney, iFlag) values ('RS-P', @d, 2, 1, 0, 0, 0)",
                           {{"d", Value::FromDateTime(Today())}}, "SellId");
    TfrmRcSell w;
    NewSale(w);
    Scan(w, "D000006011");
    Scan(w, "D000007011");
    // The card dialog puts a card with no points on every line, and the member's discount.
    dialogs.push_back([](QDialog& d) {
        auto& card = dynamic_cast<TfrmVipCardId&>(d);
        EXPECT_TRUE(card.cbIsAll->isChecked());
        card.edtVipCardId->setText("V0000005");
        card.cbNotPile->setChecked(true);
        return int(QDialog::Accepted);
    });
    w.acVIPCardID->trigger();
    for (w.cdsDetail.First(); !w.cdsDetail.Eof(); w.cdsDetail.Next()) {
        EXPECT_EQ(w.cdsDetail.FieldByName("VipCardId").AsString(), "V0000005");
        EXPECT_TRUE(w.cdsDetail.FieldByName("IsNotPile").AsBoolean());
        EXPECT_DOUBLE_EQ(w.cdsDetail.FieldByName("iDiscount").AsFloat(), 0.88);
    }
    dialogs.push_back([](QDialog& d) {
        dynamic_cast<TfrmVipCardId&>(d).edtVipCardId->setText("NO-SUCH");
        return int(QDialog::Accepted);
    });
    boxes.boxes.clear();
    w.acVIPCardID->trigger();
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].Text, "无此会员卡号码！");

    // Printing is refused while editing. A sale without a card of its own and without a receipt prints the three
    // member variables empty, though its lines were sold to a member; paid, it prints the stored-value card of its
    // receipt, else the receipt's member card, with that card's points and balance.
    EXPECT_THROW(w.PrintMenuClick(1), EDumoError);
    w.acSave->trigger();
    const int id = static_cast<int>(w.adsMain.FieldByName("sellid").AsInteger());
    EXPECT_EQ(Service().Number("select count(*) from selld where sellid = @i and IsNotPile = 1", {{"i", id}}), 2);
    const std::string vars = w.PrintVariables();
    EXPECT_EQ(vars.rfind("大写金额=", 0), 0u) << vars;
    EXPECT_EQ(vars.substr(vars.find('\n')), "\n会员卡号=\n会员积分=\n储值余额=") << vars;
    TopUp("V0000001", 30);
    Service().Sql().Execute("insert into recieve (RecieveType, cCode, dDate, SID, CardId, VipCardId, IMoney, IAuditing, iFlag) "
                            "values ('收款', 'SK-P', @d, @s, ' V0000001 ', 'V0000002', 0, 1, 0)",
                            {{"d", Value::FromDateTime(Today())}, {"s", id}});
    const auto printed = [](const char* card) {
        const double points = Service().Number(
            "select coalesce(sum(pile), 0) from vippile where vipmainid = @v", {{"v", VipId(card)}});
        const double money = Service().Number(
            "select coalesce(sum(imoney), 0) from vipmoney where vipmainid = @v", {{"v", VipId(card)}});
        char text[128];
        std::snprintf(text, sizeof text, "\n会员卡号=%s\n会员积分=%d\n储值余额=%.2f", card, static_cast<int>(points), money);
        return std::string(text);
    };
    for (const char* card : {"V0000001", "V0000002"}) {
        SCOPED_TRACE(card);
        const std::string paid = w.PrintVariables();
        EXPECT_EQ(paid.substr(paid.find('\n')), printed(card));
        Service().Sql().Execute("update recieve set CardId = '' where SID = @s", {{"s", id}});
    }
    Service().Sql().Execute("delete from recieve where SID = @s", {{"s", id}});
    TopUp("V0000001", -30);

    // Browsing: the sale just saved stands at the end of the recent list; 前单 loads the one before it.
    const int before = static_cast<int>(w.IdList.RecordCount());
    EXPECT_EQ(w.IdList.FieldByName("id").AsInteger(), id);
    w.acPre->trigger();
    EXPECT_EQ(w.IdList.RecordCount(), before);
    EXPECT_NE(w.adsMain.FieldByName("sellid").AsInteger(), id);
    EXPECT_EQ(w.EditState, 1);
    w.acNext->trigger();
    EXPECT_EQ(w.adsMain.FieldByName("sellid").AsInteger(), id);
    EXPECT_EQ(w.cdsDetail.RecordCount(), 2);
    EXPECT_EQ(w.cdsDetail.ChangeCount(), 0);

    // 打开: the list of the period, the chosen sale loaded.
    dialogs.push_back([id](QDialog& d) {
        auto& list = dynamic_cast<TfrmSellList&>(d);
        EXPECT_EQ(list.cmbStore->itemText(0), "所有仓库");
        list.edtCCode->setText(" " + QString::fromStdString(Service().Scalar("select cCode from sell where sellid = @i", {{"i", id}}).AsString()) + " ");
        list.btnQueryClick();
        EXPECT_EQ(list.ClientDataSet1.RecordCount(), 1);
        return int(QDialog::Accepted);
    });
    w.acPre->trigger();
    w.acOpen->trigger();
    EXPECT_EQ(w.adsMain.FieldByName("sellid").AsInteger(), id);
}

// The service stores what the sale received with the receipt, in one transaction: the window does not save the
// sale again, so a month closed between the save and the payment neither refuses the payment nor leaves
// unsaved amounts behind.
TEST_F(TillTest, PaymentAfterTheMonthIsClosedIsStoredWithTheSale) {
    TfrmRcSell w;
    NewSale(w);
    Scan(w, "D000008011");
    w.acSave->trigger();
    const int id = static_cast<int>(w.adsMain.FieldByName("sellid").AsInteger());
    const std::string month = FormatDateTime("yyyy.MM", Today());
    Service().Sql().Execute("insert into Stock (cMonth, StoreId, CInvCode, ColorId, SizeId, INum) values (@m, 0, '', 0, 0, 0)",
                            {{"m", month}});
    dialogs.push_back([](QDialog& d) {
        auto& pay = dynamic_cast<TfrmRecieveSell&>(d);
        pay.btnOKClick();
        return pay.result();
    });
    boxes.boxes.clear();
    w.acRecieve->trigger();
    Service().Sql().Execute("delete from Stock where cMonth = @m", {{"m", month}});
    EXPECT_TRUE(boxes.boxes.empty()) << boxes.boxes[0].Text;
    EXPECT_EQ(Service().Number("select count(*) from recieve where SID = @i", {{"i", id}}), 1);
    EXPECT_EQ(w.EditState, 1);
    EXPECT_EQ(w.adsMain.ChangeCount(), 0);
    EXPECT_TRUE(w.CheckSaved()) << "nothing is left unsaved";
    // Paid in full: what is left is the customer's opening balance, in the window as on the service.
    EXPECT_NEAR(Service().Number("select IEndMoney - IQK from sell where sellid = @i", {{"i", id}}), 0, 1e-6);
    EXPECT_NEAR(Service().Number("select IRecieveMoney - iMoney from sell where sellid = @i", {{"i", id}}), 0, 1e-6);
    EXPECT_NEAR(w.adsMain.FieldByName("IEndMoney").AsFloat(),
                Service().Number("select IEndMoney from sell where sellid = @i", {{"i", id}}), 1e-6);
}

// A goods code first met in a sale brings, in the one call the till makes for it, its stock, its moving cost
// (under that cost mode) and its entry in the store's price list: the listed code takes the list's discount, price
// and note, the other keeps the goods' own; both take the moving cost as the service works it out.
TEST_F(TillTest, AStorePriceListAndTheMovingCostComeWithTheGoodsCode) {
    TTillService& s = Service();
    const int store = static_cast<int>(s.Scalar("select StoreId from store where cStoName = '一号店'").AsInteger());
    const int64_t list = s.Sql().Insert("insert into pricelist (ccode, title) values ('PL-T', '会员日')", {}, "pricelistid");
    s.Sql().Execute("insert into pricelistd (pricelistid, itemno, cinvcode, idiscount, iprice, content) "
                    "values (@l, 1, 'D000001', 0.8, 50, '会员日八折')", {{"l", list}});
    s.Sql().Execute("update store set pricelistid = @l where StoreId = @s", {{"l", list}, {"s", store}});
    DalStore->LoadData();
    DalSysInfo->SetCostPriceMode(2);
    struct Restore {
        TTillService& s;
        int store;
        ~Restore() {
            s.Sql().Execute("update store set pricelistid = 0 where StoreId = @s", {{"s", store}});
            DalStore->LoadData();
            DalSysInfo->SetCostPriceMode(1);
        }
    } restore{s, store};

    TfrmRcSell w;
    NewSale(w);
    Scan(w, "D000001011");
    Scan(w, "D000002022");
    ASSERT_EQ(w.cdsDetail.RecordCount(), 2) << (boxes.boxes.empty() ? "" : boxes.Texts().back());
    struct Case {
        const char* code;
        double discount, salePrice;
        const char* memo;
    };
    const double ownDiscount = s.Number("select DefaultDiscount from inventory where cInvCode = 'D000002'");
    const double ownPrice = s.Number("select iInvOPrice from inventory where cInvCode = 'D000002'");
    for (const Case& c : {Case{"D000001", 0.8, 50, "会员日八折"}, Case{"D000002", ownDiscount, ownPrice, ""}}) {
        SCOPED_TRACE(c.code);
        ASSERT_TRUE(w.cdsDetail.Locate("cInvCode", Value(std::string(c.code)), {}));
        EXPECT_DOUBLE_EQ(w.cdsDetail.FieldByName("iDiscount").AsFloat(), c.discount);
        EXPECT_DOUBLE_EQ(w.cdsDetail.FieldByName("iSPrice").AsFloat(), c.salePrice);
        EXPECT_EQ(w.cdsDetail.FieldByName("MemoText").AsString(), c.memo);
        EXPECT_DOUBLE_EQ(w.cdsDetail.FieldByName("iCPrice").AsFloat(), TDalSell::GetMovingCostPrice(c.code));
    }
    EXPECT_GT(w.cdsDetail.FieldByName("iCPrice").AsFloat(), 0);
    w.acCancel->trigger();
}

// The service refuses what the window refuses, whoever sends it.
TEST_F(TillTest, ServiceRefusesBadReceipts) {
    int sale = static_cast<int>(Service().Sql().Insert(
        "insert into sell (cCode, dDate, StoreID, CustomerID, iAuditing, iMoney, ITotalMoney, iFlag) values ('RS-W', @d, 2, 1, 0, 100, -100, 0)",
        {{"d", Value::FromDateTime(Today())}}, "SellId"));
    TopUp("V0000003", 40);
    auto post = [&](const TReceiptValues& values) { return PostSaleReceipt(sale, values); };
    auto refusal = [&](const TReceiptValues& values) { return SaleReceiptRefusal(sale, values); };
    EXPECT_EQ(refusal({{"ICardMoney", Value(-5.0)}, {"CardId", Value("V0000003")}, {"IMoney", Value(-5.0)}}), kNegativeTender);
    // (A sale's bank amount may be negative: the wholesale receipt books corrections with it.)
    EXPECT_EQ(refusal({{"ITicketMoney", Value(-1.0)}}), kNegativeTender);
    EXPECT_EQ(refusal({{"ICardMoney", Value(40.5)}, {"CardId", Value("V0000003")}}), kCardBalanceShort);
    EXPECT_EQ(refusal({{"IPile", Value(10.0)}, {"IPileMoney", Value(1.0)}, {"VipCardId", Value("V0000003")}}),
              "积分不足！会员 V0000003 的积分是：0");
    EXPECT_EQ(Service().Number("select count(*) from recieve where SID = @s", {{"s", sale}}), 0);
    EXPECT_EQ(Service().Number("select sum(imoney) from vipmoney where vipmainid = @v", {{"v", VipId("V0000003")}}), 40);

    const int first = post({{"ICardMoney", Value(40.0)}, {"CardId", Value("V0000003")}, {"ICashMoney", Value(60.0)},
                            {"IMoney", Value(100.0)}});
    EXPECT_GT(first, 0);
    EXPECT_EQ(Service().Number("select sum(imoney) from vipmoney where vipmainid = @v", {{"v", VipId("V0000003")}}), 0);
    EXPECT_EQ(Service().Number("select IRecieveMoney from sell where sellid = @s", {{"s", sale}}), 100);
    EXPECT_EQ(refusal({{"ICashMoney", Value(100.0)}, {"IMoney", Value(100.0)}}), "该销售单已经收款，不能重复收款！");
    EXPECT_EQ(Service().Number("select count(*) from recieve where SID = @s", {{"s", sale}}), 1);

    // Points turned into money come off the member's points with the receipt.
    Service().Sql().Execute("insert into vippile (vipmainid, cardid, sourcetype, sourceid, pile) values (@v, 'V0000003', 5, 0, 12)",
                            {{"v", VipId("V0000003")}});
    sale = static_cast<int>(Service().Sql().Insert(
        "insert into sell (cCode, dDate, StoreID, CustomerID, iAuditing, iMoney, ITotalMoney, iFlag) values ('RS-X', @d, 2, 1, 0, 100, -100, 0)",
        {{"d", Value::FromDateTime(Today())}}, "SellId"));
    EXPECT_GT(post({{"IPile", Value(10.0)}, {"IPileMoney", Value(1.0)}, {"VipCardId", Value("V0000003")},
                    {"ICashMoney", Value(99.0)}, {"IMoney", Value(100.0)}}), 0);
    EXPECT_EQ(Service().Number("select sum(pile) from vippile where vipmainid = @v", {{"v", VipId("V0000003")}}), 2);
    EXPECT_EQ(Service().Number("select vipmainid from recieve where SID = @s", {{"s", sale}}), VipId("V0000003"));
}

}  // namespace
