// A text typed into a money box of a payment window that the box refuses, its message answered on the screen with
// Enter or with a click: the window stays open with the box selected, and nothing is stored; a payment needs a
// text the box takes. The sale's payment window, the wholesale receipt, a return's refund and a top-up's receipt.
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest/QTest>

#include "RefusedEntry.h"
#include "TillFixture.h"
#include "sales/frmRecieveImprest.h"
#include "sales/frmRecieveSell.h"
#include "sales/frmRecieveSellBack.h"
#include "sales/frmRecieveSellPifa.h"

namespace {

using namespace refused_entry;

void ShowActive(QWidget& w)
{
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
}

TWindowRoad DialogRoad(QDialog& window, QPushButton* ok, std::function<double()> stored)
{
    return {&window, [ok] { QTest::mouseClick(ok, Qt::LeftButton); },
            [&window] { return window.result() == QDialog::Accepted; }, std::move(stored)};
}

int UnpaidSale(const std::string& code, double money)
{
    return static_cast<int>(Service().Sql().Insert(
        "insert into sell (cCode, dDate, StoreID, CustomerID, iAuditing, iMoney, ITotalMoney, iFlag) values (@c, @d, 2, 1, 0, @m, @t, 0)",
        {{"c", code}, {"d", Value::FromDateTime(Today())}, {"m", money}, {"t", -money}}, "SellId"));
}

std::function<double()> ReceiptsOf(int sale)
{
    return [sale] { return Service().Number("select count(*) from recieve where SID = @s", {{"s", sale}}); };
}

// Every money box of the sale's payment window, the message answered both ways. The window then takes the cash
// handed over by the keyboard: Enter shows the change with the focus on 确定, the next Enter pays.
TEST_F(TillTest, ARefusedEntryInThePaymentWindowPaysNothing)
{
    const struct {
        const char* caption;
        QLineEdit* TfrmRecieveSell::*box;
    } boxes[] = {
        {"刷银行卡", &TfrmRecieveSell::edtBankMoney}, {"储值支付", &TfrmRecieveSell::edtCardMoney},
        {"现金支付", &TfrmRecieveSell::edtCashMoney}, {"代金券", &TfrmRecieveSell::edtTicketMoney},
        {"核减积分", &TfrmRecieveSell::edtPile},       {"积分折现", &TfrmRecieveSell::edtPileMoney},
        {"手收现金", &TfrmRecieveSell::dbedtRealMoney},
    };
    int n = 0;
    for (const TAnswer answer : {TAnswer::Enter, TAnswer::Click})
        for (const auto& b : boxes) {
            SCOPED_TRACE(std::string(b.caption) + ", the message answered by " + Name(answer));
            const int sale = UnpaidSale("RS-R" + std::to_string(++n), 100);
            TfrmRecieveSell pay(nullptr, sale, 1, 100);
            ShowActive(pay);
            RefuseEverywhere(DialogRoad(pay, pay.btnOK, ReceiptsOf(sale)), pay.*b.box, answer);
            pay.reject();
        }

    const int sale = UnpaidSale("RS-R0", 100);
    TfrmRecieveSell pay(nullptr, sale, 1, 100);
    ShowActive(pay);
    RefuseEverywhere(DialogRoad(pay, pay.btnOK, ReceiptsOf(sale)), pay.dbedtRealMoney, TAnswer::Enter);
    ASSERT_FALSE(HasFatalFailure());
    TypeByHand(pay.dbedtRealMoney, "120");
    PressKey(Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), pay.btnOK);
    EXPECT_EQ(pay.dbedtRemnant->text(), "20");
    PressKey(Qt::Key_Return);
    EXPECT_EQ(pay.result(), QDialog::Accepted);
    EXPECT_EQ(Service().Number("select IRealMoney from recieve where SID = @s", {{"s", sale}}), 120);
    EXPECT_EQ(Service().Number("select ICashMoney from recieve where SID = @s", {{"s", sale}}), 100);
}

// The wholesale receipt with an amount taken before, a return's refund with its amount proposed and a top-up's
// receipt in cash: a refused entry after them leaves none of them to be confirmed in its place (the refund's
// Enter presses 确定 once its amount is taken; the top-up's receipt is stored with the top-up it confirms).
TEST_F(TillTest, ARefusedEntryInTheOtherReceiptWindowsConfirmsNothing)
{
    const int store = static_cast<int>(Service().Scalar("select StoreId from store where cStoName = '一号店'").AsInteger());
    int n = 0;
    for (const TAnswer answer : {TAnswer::Enter, TAnswer::Click}) {
        SCOPED_TRACE(std::string("the message answered by ") + Name(answer));
        {
            SCOPED_TRACE("wholesale receipt");
            const int sale = UnpaidSale("XS-R" + std::to_string(++n), 100);
            TfrmRecieveSellPifa receipt(nullptr, sale, 1, 100);
            ShowActive(receipt);
            TypeByHand(receipt.edtIBankMoney, "100");
            PressKey(Qt::Key_Return);
            EXPECT_DOUBLE_EQ(receipt.adsRecieve.FieldByName("IBankMoney").AsFloat(), 100);
            RefuseEverywhere(DialogRoad(receipt, receipt.btnOK, ReceiptsOf(sale)), receipt.edtIBankMoney, answer);
            receipt.reject();
        }
        {
            SCOPED_TRACE("refund");
            const int back = static_cast<int>(Service().Sql().Insert(
                "insert into sellback (cCode, dDate, StoreID, CustomerID, iAuditing, iMoney, ITotalMoney, iFlag) "
                "values (@c, @d, @s, 1, 0, 50, 50, 0)",
                {{"c", "XT-R" + std::to_string(++n)}, {"d", Value::FromDateTime(Today())}, {"s", store}}, "SellBackID"));
            TfrmRecieveSellBack refund(nullptr, back, 1, 50);
            ShowActive(refund);
            ASSERT_EQ(refund.edtBankMoney->text(), "50");
            RefuseEverywhere(DialogRoad(refund, refund.btnOK,
                                        [back] {
                                            return Service().Number("select count(*) from recieve where SBID = @b",
                                                                    {{"b", back}});
                                        }),
                             refund.edtBankMoney, answer);
            refund.reject();
        }
        for (QLineEdit* TfrmRecieveImprest::*box : {&TfrmRecieveImprest::edtBankMoney, &TfrmRecieveImprest::edtCashMoney}) {
            SCOPED_TRACE(box == &TfrmRecieveImprest::edtBankMoney ? "top-up: 刷银行卡" : "top-up: 现金支付");
            TfrmRecieveImprest receipt(nullptr, 0, 100);
            ShowActive(receipt);
            // The window stores nothing itself: confirmed, its row is posted for the top-up to take.
            RefuseEverywhere(DialogRoad(receipt, receipt.btnOK,
                                        [&receipt] { return receipt.adsRecieve.State() == DataSetState::Browse ? 1.0 : 0.0; }),
                             receipt.*box, answer);
            receipt.reject();
        }
    }
}

}  // namespace
