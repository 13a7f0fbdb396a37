// The customers' accounts driven as an accountant drives them, offscreen, against a dumoserver in this process:
// a customer's balance after its opening balance, a wholesale sale, a return and two receipts, checked on the
// service after each step; the service's refusals of receipts; the receipt window's rules.
#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QLabel>
#include <QInputDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QtTest/QTest>
#include <cstdlib>

#include "bills/Receipts.h"
#include "tests/sales/RefusedEntry.h"
#include "tests/sales/SalesDocsSupport.h"
#include "tests/sales/TillFixture.h"
#include "core/DataSet.h"
#include "customers/CustomerWindows.h"
#include "customers/frmCusAccount.h"
#include "customers/frmCustomerDocs.h"
#include "customers/frmRecieve.h"
#include "customers/frmRecieveList.h"
#include "core/Currency.h"
#include "core/Rights.h"
#include "dal/DalSell.h"
#include "dal/SpCall.h"
#include "documents/BillService.h"
#include "documents/CustomerDocKinds.h"
#include "gateway/WebHelper.h"
#include "sales/frmRecieveSellPifa.h"
#include "sales/frmSell.h"
#include "sales/frmSellBack.h"
#include "server/http/Service.h"
#include "ui/DumoGrid.h"
#include "ui/WindowRegistry.h"
#include "domain/Utils.h"

namespace {

class CustomerAccountTest : public TillTest {
protected:
    void SetUp() override {
        TillTest::SetUp();
        // A customer of its own per test, so that its balance starts at nothing.
        static int n = 0;
        name = "账户客户" + std::to_string(++n);
        code = "ZH" + std::to_string(n);
        customer = static_cast<int>(Service().Sql().Insert(
            "insert into customer (cCusCode, cCusShortName, cCusName, IsClosed) values (@c, @n, @n, 0)",
            {{"c", code}, {"n", name}}, "CustomerId"));
        Service().Login();   // the customer caches with the new customer
    }

    // What the customer owes as the service works it out: the balance the sale window asks for (below nothing
    // while the customer owes), and the last running balance of the customer statement; both must agree.
    double Owes() {
        const double balance = -TDalSell::GetEndMoney(customer);
        TDataSet statement;
        statement.SetData(TSpCall("usp_Recieve_ReportList;1")
                              .Date("@Begin", IncMonth(Today(), -24), "yyyy-MM-dd 00:00:00")
                              .Date("@End", Today() + 1, "yyyy-MM-dd 23:59:59")
                              .Int("@CustomerID", customer)
                              .Select());
        statement.Last();
        EXPECT_NEAR(statement.FieldByName("IEMoney").AsFloat(), balance, 0.005) << "statement and balance differ";
        return balance;
    }

    void NewReceipt(TfrmRecieve& w) {
        ASSERT_TRUE(w.acAdd->isEnabled());
        w.acAdd->trigger();
        ASSERT_EQ(w.EditState, 0);
        const int at = w.dbcmbCustomer->findText(QString::fromStdString(name));
        ASSERT_GE(at, 0);
        w.dbcmbCustomer->setCurrentIndex(at);
        emit w.dbcmbCustomer->activated(at);
    }

    // Types into a money box as the clerk does, keystroke by keystroke.
    static void Type(QLineEdit* box, const char* text) {
        box->selectAll();
        QTest::keyClick(box, Qt::Key_Backspace);
        QTest::keyClicks(box, text);
        QTest::keyClick(box, Qt::Key_Tab);
    }

    // The window closes and is gone, so that the next test opens a new one.
    static void CloseWindow(QWidget& w) {
        w.close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    std::string name, code;
    int customer = 0;
};

// One day's receipts come newest number first, on both engines (PostgreSQL gave receipts of one date in no
// order at all).
TEST_F(CustomerAccountTest, OneDaysReceiptsComeByNumber) {
    const TDateTime day = Today() - 2;
    for (const char* number : {"SK-ORD-2", "SK-ORD-1", "SK-ORD-3"})
        Service().Sql().Insert("insert into recieve (RecieveType, cCode, dDate, CustomerID, IMoney, iFlag, IAuditing) "
                               "values ('收款', @n, @d, @c, 1, 0, 1)",
                               {{"n", number}, {"d", Value::FromDateTime(day)}, {"c", customer}}, "RecieveID");
    TDataPacket data;
    TfrmRecieveList::SelectReceipts(customer, day, day, data);
    TDataSet rows;
    rows.SetData(data);
    std::vector<std::string> numbers;
    for (rows.First(); !rows.Eof(); rows.Next()) numbers.push_back(rows.FieldByName("cCode").AsString());
    EXPECT_EQ(numbers, (std::vector<std::string>{"SK-ORD-3", "SK-ORD-2", "SK-ORD-1"}));
}

TEST_F(CustomerAccountTest, BalanceAfterOpeningSaleReturnAndTwoReceipts) {
    // The opening balance, entered as the accountant does: a new period ends on the last day of last month, the
    // customer found by its code typed in other letter case, 500 owed.
    RegisterCustomerWindows();
    ASSERT_TRUE(OpenWindow("TfrmCusAccount"));
    ASSERT_TRUE(frmCusAccount);
    TfrmCusAccount& opening = *frmCusAccount;
    opening.acAdd->trigger();
    ASSERT_EQ(opening.EditState, 0);
    const TDateTime monthEnd = Today() - DecodeDate(Today()).day;
    EXPECT_EQ(opening.adsMain.FieldByName("EndDate").AsDateTime(), monthEnd);
    opening.acAppendLine->trigger();
    opening.cdsDetail.FieldByName("CCusCode").SetAsString("zh" + code.substr(2));
    EXPECT_EQ(opening.cdsDetail.FieldByName("CustomerId").AsInteger(), customer);
    EXPECT_EQ(opening.cdsDetail.FieldByName("CCusName").AsString(), name);
    opening.cdsDetail.FieldByName("IEMoney").SetAsFloat(500);
    opening.acSave->trigger();
    ASSERT_EQ(opening.EditState, 1) << (boxes.boxes.empty() ? "" : boxes.Texts().back());
    const int period = static_cast<int>(opening.adsMain.FieldByName("cusaccountid").AsInteger());
    EXPECT_EQ(Service().Scalar("select cmonth from CusAccount where cusaccountid = @p", {{"p", period}}).AsString(),
              FormatDateTime("yyyy.MM", monthEnd));
    EXPECT_EQ(Service().Scalar("select begindate from CusAccount where cusaccountid = @p", {{"p", period}}).AsDateTime(),
              IncMonth(monthEnd, -1));
    EXPECT_NEAR(Owes(), 500, 0.005);
    CloseWindow(opening);

    // A wholesale sale, audited: the sale starts from the balance and the customer owes its amount more.
    TfrmSell sale;
    sale.show();
    sale.acAdd->trigger();
    ASSERT_EQ(sale.EditState, 0);
    sale.dbcmbCustomer->setCurrentIndex(sale.dbcmbCustomer->findText(QString::fromStdString(name)));
    sale.dbcmbStore->setCurrentIndex(sale.dbcmbStore->findText("一号店"));
    const std::string small = "S_" + std::to_string(SizeId("S"));
    ASSERT_TRUE(sale.SetCellText(0, "cInvCode", "D000001"));
    ASSERT_TRUE(sale.SetCellText(0, small, "3"));
    sale.acSave->trigger();
    ASSERT_EQ(sale.EditState, 1) << (boxes.boxes.empty() ? "" : boxes.Texts().back());
    const int saleId = static_cast<int>(sale.adsMain.FieldByName("sellid").AsInteger());
    EXPECT_NEAR(Service().Number("select iQK from sell where SellId = @i", {{"i", saleId}}), -500, 0.005);
    sale.acCheck->trigger();
    const double saleMoney = Service().Number("select iMoney from sell where SellId = @i", {{"i", saleId}});
    ASSERT_GT(saleMoney, 0);
    EXPECT_NEAR(Owes(), 500 + saleMoney, 0.005);

    // A return of one piece, audited: the customer owes its amount less.
    TfrmSellBack back;
    back.show();
    back.acAdd->trigger();
    back.dbcmbCustomer->setCurrentIndex(back.dbcmbCustomer->findText(QString::fromStdString(name)));
    back.dbcmbStore->setCurrentIndex(back.dbcmbStore->findText("一号店"));
    ASSERT_TRUE(back.SetCellText(0, "cInvCode", "D000001"));
    ASSERT_TRUE(back.SetCellText(0, small, "1"));
    back.acSave->trigger();
    ASSERT_EQ(back.EditState, 1) << (boxes.boxes.empty() ? "" : boxes.Texts().back());
    back.acCheck->trigger();
    const int backId = static_cast<int>(back.adsMain.FieldByName("SellBackID").AsInteger());
    const double backMoney = Service().Number("select iMoney from sellback where SellBackID = @i", {{"i", backId}});
    ASSERT_GT(backMoney, 0);
    EXPECT_NEAR(Owes(), 500 + saleMoney - backMoney, 0.005);

    // Two receipts in the receipt window: 100 in cash and 50 by bank, then a refund of 30.
    ASSERT_TRUE(OpenWindow("TfrmRecieve"));
    ASSERT_TRUE(frmRecieve);
    TfrmRecieve& w = *frmRecieve;
    NewReceipt(w);
    EXPECT_EQ(w.adsMain.FieldByName("cCode").AsString().rfind("SK", 0), 0u);
    Type(w.dbedtCash, "100");
    Type(w.dbedtBankMoney, "50");
    EXPECT_EQ(w.lblTotal->text(), "150") << "the total follows the tenders before the save";
    Type(w.dbedtCash, "");
    EXPECT_EQ(w.lblTotal->text(), "50");
    Type(w.dbedtCash, "100");
    // Points typed are worth what the shop's rate makes of them (10 to the yuan), as the service books them.
    EXPECT_TRUE(w.SetFieldText("IPile", "40"));
    EXPECT_EQ(w.adsMain.FieldByName("IPileMoney").AsFloat(), 4);
    EXPECT_EQ(w.lblTotal->text(), "154");
    EXPECT_TRUE(w.SetFieldText("IPile", ""));
    EXPECT_EQ(w.lblTotal->text(), "150");
    // The bank amount goes to a bank of the shop's: with the account left at the cash, nothing is sent.
    boxes.boxes.clear();
    w.acSave->trigger();
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].Text, bills::kBankTenderNeedsBank);
    EXPECT_EQ(w.EditState, 0);
    const int bank = w.dbcmbBank->findText("工商银行");
    w.dbcmbBank->setCurrentIndex(bank);
    emit w.dbcmbBank->activated(bank);   // as the user's choice
    if (const char* dir = std::getenv("DUMO_SCREENSHOT_DIR")) w.grab().save(QString(dir) + "/customer-receipt.png");
    w.acSave->trigger();
    ASSERT_EQ(w.EditState, 1) << (boxes.boxes.empty() ? "" : boxes.Texts().back());
    // Born audited: to change it the accountant un-audits it first.
    EXPECT_FALSE(w.acEdit->isEnabled());
    EXPECT_FALSE(w.acDelete->isEnabled());
    EXPECT_TRUE(w.acUnCheck->isEnabled());
    EXPECT_EQ(w.adsMain.FieldByName("IMoney").AsFloat(), 150);
    EXPECT_NEAR(Owes(), 500 + saleMoney - backMoney - 150, 0.005);

    NewReceipt(w);
    w.dbcmbType->setCurrentIndex(1);
    emit w.dbcmbType->activated(1);
    Type(w.dbedtCash, "30");
    w.acSave->trigger();
    ASSERT_EQ(w.EditState, 1) << (boxes.boxes.empty() ? "" : boxes.Texts().back());
    EXPECT_EQ(w.adsMain.FieldByName("RecieveType").AsString(), "退款");
    EXPECT_NEAR(Owes(), 500 + saleMoney - backMoney - 150 + 30, 0.005);

    // Un-audited, the refund no longer counts; deleted, it is gone; the balance is again the documents' sum.
    w.acUnCheck->trigger();
    EXPECT_TRUE(w.acEdit->isEnabled());
    EXPECT_NEAR(Owes(), 500 + saleMoney - backMoney - 150, 0.005);
    w.acCheck->trigger();
    EXPECT_NEAR(Owes(), 500 + saleMoney - backMoney - 120, 0.005);
    CloseWindow(w);
    Service().Sql().Execute("delete from cusaccountd where cusaccountid = @p", {{"p", period}});
    Service().Sql().Execute("delete from CusAccount where cusaccountid = @p", {{"p", period}});
}

// A text a money box of the receipt refuses, its message answered on the screen with Enter or with a click: the
// box keeps it, selected, and 保存 stores nothing, where the box showed the amount typed before it again and the
// receipt was stored with that amount.
TEST_F(CustomerAccountTest, ARefusedEntrySavesNoReceipt) {
    using namespace refused_entry;
    RegisterCustomerWindows();
    ASSERT_TRUE(OpenWindow("TfrmRecieve"));
    TfrmRecieve& w = *frmRecieve;
    w.show();
    const double before = Service().Number("select count(*) from recieve");
    auto* bar = w.findChild<QToolBar*>();
    ASSERT_TRUE(bar);
    QWidget* save = bar->widgetForAction(w.acSave);
    const TWindowRoad road{&w, [save] { QTest::mouseClick(save, Qt::LeftButton); }, [&w] { return w.EditState == 1; },
                           [before] { return Service().Number("select count(*) from recieve") - before; }};
    for (const TAnswer answer : {TAnswer::Enter, TAnswer::Click})
        for (QLineEdit* box : {w.dbedtCash, w.dbedtBankMoney, w.dbedtTicketMoney, w.dbedtCardMoney, w.dbedtPileMoney, w.dbedtPile}) {
            SCOPED_TRACE(box->objectName().toStdString() + ", the message answered by " + Name(answer));
            NewReceipt(w);
            Type(w.dbedtCash, "100");
            RefuseEverywhere(road, box, answer);
            w.acCancel->trigger();
        }
    CloseWindow(w);
}

// The statement lists a receipt taken from a sale after that sale, though the receipt keeps only its day and
// the sale its time: read top down, the balance rises by the sale and falls by what was paid for it.
TEST_F(CustomerAccountTest, TheStatementListsASalesReceiptAfterTheSale) {
    TfrmSell sale;
    sale.show();
    sale.acAdd->trigger();
    sale.dbcmbCustomer->setCurrentIndex(sale.dbcmbCustomer->findText(QString::fromStdString(name)));
    sale.dbcmbStore->setCurrentIndex(sale.dbcmbStore->findText("一号店"));
    ASSERT_TRUE(sale.SetCellText(0, "cInvCode", "D000001"));
    ASSERT_TRUE(sale.SetCellText(0, "S_" + std::to_string(SizeId("S")), "2"));
    sale.acSave->trigger();
    ASSERT_EQ(sale.EditState, 1) << (boxes.boxes.empty() ? "" : boxes.Texts().back());
    const int saleId = static_cast<int>(sale.adsMain.FieldByName("sellid").AsInteger());
    sale.acCheck->trigger();
    // the sale as the clerk made it in the afternoon; its receipt carries the day alone
    Service().Sql().Execute("update sell set dDate = @d where SellId = @i", {{"d", Value::FromDateTime(Today() + 0.6)}, {"i", saleId}});
    dialogs.push_back([](QDialog& d) {
        auto& receipt = dynamic_cast<TfrmRecieveSellPifa&>(d);
        EXPECT_TRUE(receipt.SetFieldText("IBankMoney", "40"));
        receipt.cmbBank->setCurrentIndex(receipt.cmbBank->count() - 1);
        receipt.btnOK->click();
        return receipt.result();
    });
    sale.acRecieve->trigger();
    ASSERT_EQ(Service().Number("select count(*) from recieve where SID = @i", {{"i", saleId}}), 1);
    Service().Sql().Execute("update recieve set dDate = @d where SID = @i", {{"d", Value::FromDateTime(Today())}, {"i", saleId}});

    TDataSet statement;
    statement.SetData(TSpCall("usp_Recieve_ReportList;1")
                          .Date("@Begin", Today() - 1, "yyyy-MM-dd 00:00:00")
                          .Date("@End", Today(), "yyyy-MM-dd 23:59:59")
                          .Int("@CustomerID", customer)
                          .Select());
    std::vector<std::string> kinds;
    std::vector<double> balances;
    for (statement.First(); !statement.Eof(); statement.Next()) {
        kinds.push_back(statement.FieldByName("bt").AsString());
        balances.push_back(statement.FieldByName("IEMoney").AsFloat());
    }
    ASSERT_EQ(kinds, (std::vector<std::string>{"期初余额", "销售单", "收款"}));
    EXPECT_GT(balances[1], balances[0]);
    EXPECT_NEAR(balances[2], balances[1] - 40, 0.005);
    sale.close();
}

// A posted receipt row of the customer, as the receipt window sends it.
TDataPacket ReceiptRow(int id, int customer, double cash, double claimedTotal, TDateTime date) {
    TDataSet row;
    row.SetData(TWebHelper::GetById("DALURL_Recieve_GetById", -1));
    row.Append();
    row.FieldByName("RecieveID").SetAsInteger(id);
    row.FieldByName("RecieveType").SetAsString("收款");
    static int numbered = 0;   // each receipt its own number: a number stored already is refused
    row.FieldByName("cCode").SetAsString("SK-test-" + std::to_string(++numbered));
    row.FieldByName("dDate").SetAsDateTime(date);
    row.FieldByName("CustomerID").SetAsInteger(customer);
    row.FieldByName("cBankName").SetAsString("现金");
    row.FieldByName("ICashMoney").SetAsFloat(cash);
    row.FieldByName("IMoney").SetAsFloat(claimedTotal);
    row.FieldByName("iFlag").SetAsInteger(0);
    row.FieldByName("IAuditing").SetAsInteger(0);
    row.Post();
    return row.Data();
}

TEST_F(CustomerAccountTest, TheServiceRefusesWhatTheWindowWouldNotDo) {
    const auto save = [&](int id, double cash, double claimed, TDateTime date) {
        return TWebHelper::PostData("DALURL_Recieve_InsertOrUpdate", ReceiptRow(id, customer, cash, claimed, date));
    };
    // The total is the tenders' sum whatever the packet claims, and the receipt is born audited.
    const int id = save(0, 80, 9999, Today());
    EXPECT_EQ(Service().Number("select IMoney from recieve where RecieveID = @i", {{"i", id}}), 80);
    EXPECT_EQ(Service().Number("select IAuditing from recieve where RecieveID = @i", {{"i", id}}), 1);
    EXPECT_NEAR(Owes(), -80, 0.005);

    struct Case {
        const char* what;
        std::function<void()> call;
        const char* refusal;
    };
    Service().Sql().Execute("insert into CusAccount (EndDate, begindate, cmonth, isclosed, cmemo) values (@e, @e, '', 1, '')",
                            {{"e", Value::FromDateTime(Today() - 3)}});
    const int period = static_cast<int>(Service().Scalar("select max(cusaccountid) from CusAccount").AsInteger());
    const Case cases[] = {
        {"an audited receipt changed", [&] { save(id, 10, 10, Today()); }, "收款单已审核，不能修改！"},
        {"an audited receipt deleted", [&] { TWebHelper::DeleteById("DALURL_Recieve_DeleteById", id); }, "收款单已审核，不能删除！"},
        {"a receipt dated in the closed account", [&] { save(0, 10, 10, Today() - 3); },
         "客户往来已结账，不能修改结账日期以前的收款单！"},
        // a receipt of nothing would stand audited for nothing, whatever total the packet claims
        {"a receipt with no amount", [&] { save(0, 0, 0, Today()); }, "收款金额不能为0，请输入收款金额！"},
        {"a receipt with no tender claiming a total", [&] {
             TOtherOperator cashier("收款员甲", {});
             save(0, 0, 50, Today());
         }, "收款金额不能为0，请输入收款金额！"},
        {"a refund of nothing", [&] {
             TDataSet row;
             row.SetData(ReceiptRow(0, customer, 0.001, 0, Today()));
             row.Edit();
             row.FieldByName("RecieveType").SetAsString("退款");
             row.Post();
             TWebHelper::PostData("DALURL_Recieve_InsertOrUpdate", row.Data());
         }, "退款金额不能为0，请输入退款金额！"},
        {"a receipt without customer", [&] {
             TWebHelper::PostData("DALURL_Recieve_InsertOrUpdate", ReceiptRow(0, 0, 10, 10, Today()));
         }, "客户不能为空！"},
        {"no receipts' right", [&] {
             TOtherOperator clerk("无收款权限", {60});
             save(0, 10, 10, Today());
         }, svc::kNoRightText},
        {"no receipts' right to un-audit", [&] {
             TOtherOperator clerk("无收款权限2", {60});
             TWebHelper::ExecuteByPairs("DALURL_recieve_UnCheck", "id=" + std::to_string(id));
         }, svc::kNoRightText},
    };
    for (const Case& c : cases) EXPECT_EQ(Refusal(c.call), c.refusal) << c.what;
    EXPECT_NEAR(Owes(), -80, 0.005) << "nothing refused was stored";

    // In the window: a date on the closing date is refused with the closing date; the day after is taken.
    RegisterCustomerWindows();
    ASSERT_TRUE(OpenWindow("TfrmRecieve"));
    TfrmRecieve& w = *frmRecieve;
    NewReceipt(w);
    boxes.boxes.clear();
    EXPECT_FALSE(w.SetDate(Today() - 3));
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].Text, "不能再输入结帐日期以前的单据！当前结帐日期：" + FormatDateTime("yyyy-MM-dd", Today() - 3));
    EXPECT_TRUE(w.SetDate(Today() - 2));
    // Required fields in their order, nothing sent.
    w.adsMain.FieldByName("cBankName").Clear();
    boxes.boxes.clear();
    w.acSave->trigger();
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].Text, "收款帐号不能为空！");
    EXPECT_EQ(w.EditState, 0);
    // Without an amount: said, and nothing is sent; with one, the receipt is saved.
    w.adsMain.FieldByName("cBankName").SetAsString("现金");
    const double receipts = Service().Number("select count(*) from recieve");
    boxes.boxes.clear();
    w.acSave->trigger();
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].Text, "收款金额不能为0，请输入收款金额！");
    EXPECT_EQ(w.EditState, 0);
    EXPECT_EQ(Service().Number("select count(*) from recieve"), receipts);
    ASSERT_TRUE(w.SetFieldText("ICashMoney", "20"));
    w.acSave->trigger();
    EXPECT_EQ(w.EditState, 1);
    EXPECT_EQ(Service().Number("select count(*) from recieve"), receipts + 1);
    EXPECT_NEAR(Owes(), -100, 0.005);
    w.acAdd->trigger();
    // While editing, 打开 and 新单 say the receipt is not saved.
    boxes.boxes.clear();
    w.acAdd->setEnabled(true);
    w.acAdd->trigger();
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].Text, "当前单据未保存，请“保存”或“放弃”当前修改后再操作！");
    w.acCancel->trigger();
    EXPECT_EQ(w.EditState, 1);
    CloseWindow(w);
    Service().Sql().Execute("delete from CusAccount where cusaccountid = @p", {{"p", period}});
}

// Each route of the customers' account periods, receipts and statements answers only the operator holding its
// right: without it the call is refused and nothing stored changes; withheld an unrelated right, the same calls
// go through, so the refusal is the right's.
TEST_F(CustomerAccountTest, PeriodRoutesRefuseAnOperatorWithoutTheirRight) {
    // A period long closed, a receipt born audited and one un-audited.
    const int period = static_cast<int>(Service().Sql().Insert(
        "insert into CusAccount (EndDate, begindate, cmonth, isclosed, cmemo) values (@e, @e, '', 1, '')",
        {{"e", Value::FromDateTime(Today() - 400)}}, "cusaccountid"));
    Service().Sql().Execute("insert into cusaccountd (cusaccountid, itemno, CustomerId, CCusCode, CCusName, IEMoney) "
                            "values (@p, 1, @c, @code, @n, 50)",
                            {{"p", period}, {"c", customer}, {"code", code}, {"n", name}});
    const int audited = TWebHelper::PostData("DALURL_Recieve_InsertOrUpdate", ReceiptRow(0, customer, 30, 30, Today()));
    const int open = TWebHelper::PostData("DALURL_Recieve_InsertOrUpdate", ReceiptRow(0, customer, 20, 20, Today()));
    TWebHelper::ExecuteByPairs("DALURL_recieve_UnCheck", "id=" + std::to_string(open));
    const std::vector<TDataPacket> periodPackets = TWebHelper::GetByIdArray("DALURL_CusAccount_GetById", period);
    const auto stored = [&] {
        const std::string where = " where CustomerId = " + std::to_string(customer);
        return std::to_string(Service().Number("select count(*) from CusAccount")) + " " +
               Service().Scalar("select sum(IEMoney) from cusaccountd" + where).AsString() + " " +
               Service().Scalar("select sum(IMoney * (IAuditing + 2)) from recieve" + where).AsString() + " " +
               std::to_string(Service().Number("select count(*) from recieve" + where));
    };
    const std::string before = stored();

    const auto statement = [&](const char* proc) {
        TSpCall call(proc);
        call.Date("@Begin", Today() - 30, "yyyy-MM-dd 00:00:00").Date("@End", Today(), "yyyy-MM-dd 23:59:59");
        if (std::string(proc).find("List") != std::string::npos)
            call.Int("@CustomerID", customer).Str("@IncludePay0", "True");
        else
            call.Str("@IsOnlyActive", "False");
        call.Select();
    };
    struct Case {
        const char* what;
        int right;
        std::function<void()> call;
    };
    // In an order that the operator with the rights can run through: writes last, the deletes at the end.
    const Case cases[] = {
        {"the periods listed", rights::CustomerAccount, [] { TWebHelper::SelectData("DALURL_CusAccount_GetAll"); }},
        {"a period read", rights::CustomerAccount, [&] { TWebHelper::GetByIdArray("DALURL_CusAccount_GetById", period); }},
        {"a receipt read", rights::Receipt, [&] { TWebHelper::GetById("DALURL_Recieve_GetById", audited); }},
        {"the statement", rights::ReceivablesReport, [&] { statement("usp_Recieve_ReportList;1"); }},
        {"the receivables summary", rights::ReceivablesReport, [&] { statement("usp_Recieve_ReportSummary;1"); }},
        {"a period saved", rights::CustomerAccount, [&] {
             TWebHelper::PostDataArray("DALURL_CusAccount_InsertOrUpdate", &periodPackets);
         }},
        {"a receipt saved", rights::Receipt, [&] {
             TWebHelper::PostData("DALURL_Recieve_InsertOrUpdate", ReceiptRow(open, customer, 20, 20, Today()));
         }},
        {"a receipt un-audited", rights::Receipt, [&] {
             TWebHelper::ExecuteByPairs("DALURL_recieve_UnCheck", "id=" + std::to_string(audited));
         }},
        {"a receipt audited", rights::Receipt, [&] {
             TWebHelper::ExecuteByPairs("DALURL_recieve_Check", "id=" + std::to_string(open));
         }},
        {"a receipt deleted", rights::Receipt, [&] { TWebHelper::DeleteById("DALURL_Recieve_DeleteById", audited); }},
        {"a period deleted", rights::CustomerAccount, [&] { TWebHelper::DeleteById("DALURL_CusAccount_DeleteById", period); }},
    };
    // One operator per withheld right (a login costs a password hash).
    for (const int right : {rights::CustomerAccount, rights::Receipt, rights::ReceivablesReport}) {
        const std::string who = "期间无权" + std::to_string(right);
        TOtherOperator without(who.c_str(), {right});
        for (const Case& c : cases) {
            if (c.right != right) continue;
            EXPECT_EQ(Refusal(c.call), svc::kNoRightText) << c.what;
            EXPECT_EQ(stored(), before) << c.what;
        }
    }
    {
        TOtherOperator with("期间有权", {rights::Payment});
        for (const Case& c : cases) EXPECT_EQ(Refusal(c.call), "accepted") << c.what;
    }
    EXPECT_EQ(Service().Number("select count(*) from CusAccount where cusaccountid = @p", {{"p", period}}), 0);
    EXPECT_EQ(Service().Number("select count(*) from recieve where RecieveID = @r", {{"r", audited}}), 0);
    EXPECT_EQ(Service().Number("select IAuditing from recieve where RecieveID = @r", {{"r", open}}), 1);
}

TEST_F(CustomerAccountTest, OpeningBalanceWindowKeepsItsLinesWhole) {
    RegisterCustomerWindows();
    ASSERT_TRUE(OpenWindow("TfrmCusAccount"));
    TfrmCusAccount& w = *frmCusAccount;
    const int periods = static_cast<int>(Service().Number("select count(*) from CusAccount"));
    w.acAdd->trigger();
    w.adsMain.FieldByName("EndDate").SetAsDateTime(EncodeDate(2024, 3, 31));
    // A code no open customer has is refused without a word; the line stays without customer.
    w.acAppendLine->trigger();
    boxes.boxes.clear();
    EXPECT_NE(Refusal([&] { w.cdsDetail.FieldByName("CCusCode").SetAsString("没有这个客户"); }), "accepted");
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_TRUE(w.cdsDetail.FieldByName("CustomerId").IsNull());
    // A line that does not post stops the save: nothing is sent.
    w.acSave->trigger();
    ASSERT_FALSE(boxes.boxes.empty());
    EXPECT_EQ(boxes.boxes.back().Text, "客户编号不能为空！");
    EXPECT_EQ(w.EditState, 0);
    EXPECT_EQ(Service().Number("select count(*) from CusAccount"), periods);
    // Two lines made while a new line's number was not yet known are stored as 1 and 2.
    w.cdsDetail.FieldByName("CCusCode").SetAsString(code);
    w.cdsDetail.FieldByName("IEMoney").SetAsFloat(-20);
    w.acAppendLine->trigger();
    w.cdsDetail.FieldByName("CCusCode").SetAsString(Service().Scalar("select cCusCode from customer where cCusShortName = "
                                                                     "'客户1'").AsString());
    w.cdsDetail.FieldByName("IEMoney").SetAsFloat(30);
    w.cdsDetail.Post();
    w.cdsDetail.First();
    w.cdsDetail.Edit();
    w.cdsDetail.FieldByName("itemno").SetAsInteger(-1);
    w.cdsDetail.Post();
    boxes.boxes.clear();
    w.acSave->trigger();
    ASSERT_EQ(w.EditState, 1) << (boxes.boxes.empty() ? "" : boxes.Texts().back());
    const int period = static_cast<int>(w.adsMain.FieldByName("cusaccountid").AsInteger());
    EXPECT_EQ(Service().Number("select min(itemno) * 10 + max(itemno) from cusaccountd where cusaccountid = @p",
                               {{"p", period}}), 12);
    EXPECT_EQ(Service().Scalar("select begindate from CusAccount where cusaccountid = @p", {{"p", period}}).AsDateTime(),
              EncodeDate(2024, 2, 29));
    // The same customer twice in a period is refused by the service.
    w.acEdit->trigger();
    w.acAppendLine->trigger();
    w.cdsDetail.FieldByName("CCusCode").SetAsString(code);
    w.cdsDetail.FieldByName("IEMoney").SetAsFloat(1);
    boxes.boxes.clear();
    w.acSave->trigger();
    ASSERT_FALSE(boxes.boxes.empty());
    EXPECT_EQ(boxes.boxes.back().Text, "客户重复：同一期间每个客户只能有一行！");
    w.acCancel->trigger();
    EXPECT_EQ(w.cdsDetail.RecordCount(), 2);
    // Without the opening balances' right the service keeps the periods.
    {
        TOtherOperator clerk("无期初权限", {62});
        EXPECT_EQ(Refusal([&] { TWebHelper::DeleteById("DALURL_CusAccount_DeleteById", period); }), svc::kNoRightText);
    }
    boxes.answers.push_back(mbOK);
    w.acDelete->trigger();
    EXPECT_EQ(Service().Number("select count(*) from CusAccount where cusaccountid = @p", {{"p", period}}), 0);
    CloseWindow(w);
}

TEST_F(CustomerAccountTest, CustomerDocumentsOfTheCustomersOwnShop) {
    RegisterCustomerWindows();
    const std::string small = "S_" + std::to_string(SizeId("S"));
    const double tag = Service().Number("select iInvOPrice from inventory where cInvCode = 'D000001'");

    // The stock adjustment: no line before the customer; the goods' tag price, the amount to cents.
    EXPECT_TRUE(IsWindowRegistered("TfrmCkcInit"));
    TfrmCkcInit w;
    w.show();
    w.acAdd->trigger();
    ASSERT_EQ(w.EditState, 0);
    EXPECT_EQ(w.adsMain.FieldByName("cCode").AsString().rfind("CKC", 0), 0u);
    EXPECT_EQ(Refusal([&] { w.AddNewLine(); }), "请先选择输入“客户名称”名称！");
    EXPECT_EQ(w.cdsDetail.RecordCount(), 0);
    auto* customerBox = qobject_cast<QComboBox*>(w.HeaderControl("CustomerID"));
    customerBox->setCurrentIndex(customerBox->findText(QString::fromStdString(name)));
    ASSERT_TRUE(w.SetCellText(0, "cInvCode", "D000001"));
    ASSERT_TRUE(w.SetCellText(0, small, "3"));
    EXPECT_DOUBLE_EQ(w.cdsDetail.FieldByName("iPrice").AsFloat(), tag);
    EXPECT_DOUBLE_EQ(w.cdsDetail.FieldByName("iMoney").AsFloat(), RoundToCents(3 * tag));
    // Nor is a line changed while the header names no customer.
    if (w.cdsDetail.State() != DataSetState::Browse) w.cdsDetail.Post();
    if (w.adsMain.State() == DataSetState::Browse) w.adsMain.Edit();
    w.adsMain.FieldByName("CustomerID").Clear();
    boxes.boxes.clear();
    EXPECT_FALSE(w.SetCellText(0, small, "4"));
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"请先输入客户！"});
    EXPECT_DOUBLE_EQ(w.cdsDetail.FieldByName(small).AsFloat(), 3);
    w.adsMain.FieldByName("CustomerID").SetAsInteger(customer);
    EXPECT_FALSE(w.acCheck->isVisible() && w.acCheck->isEnabled());
    w.acSave->trigger();
    ASSERT_EQ(w.EditState, 1) << (boxes.boxes.empty() ? "" : boxes.Texts().back());
    const int stockId = w.CurrentId();
    EXPECT_EQ(Service().Number("select CustomerID from ckcinit where CKCInitId = @i", {{"i", stockId}}), customer);
    EXPECT_EQ(Service().Number("select sum(inum) from ckcinitds where CKCInitId = @i", {{"i", stockId}}), 3);

    // The picker's number filter is bound: a quote in it is only text; a prefix finds the bill.
    const std::string code = w.adsMain.FieldByName("cCode").AsString();
    TDataSet found;
    found.SetData(SelectCustomerBills("CKCInit", customer, code.substr(0, 4), Today(), Today()));
    EXPECT_EQ(found.RecordCount(), 1);
    found.SetData(SelectCustomerBills("CKCInit", 0, "x' or '1'='1", Today(), Today()));
    EXPECT_EQ(found.RecordCount(), 0);
    w.close();

    // The sales bill: the customer's cost is its latest wholesale unit price to cents; the amount is what it
    // sold at, whatever the tag price and discount say.
    const int sale = static_cast<int>(Service().Sql().Insert(
        "insert into sell (cCode, dDate, CustomerID, iAuditing) values ('XS-cost', @d, @c, 1)",
        {{"d", Value::FromDateTime(Today())}, {"c", customer}}, "SellId"));
    Service().Sql().Execute("insert into selld (SellId, itemno, cInvCode, ColorID, iNum, iMoney) values (@s, 1, 'D000001', "
                            "@k, 3, 100)", {{"s", sale}, {"k", ColorId("黑色")}});
    TWebBillService sales(CustomerSaleDocKind());
    EXPECT_DOUBLE_EQ(sales.LastSalePrice(customer, "D000001"), 33.33);
    EXPECT_DOUBLE_EQ(sales.LastSalePrice(customer, "D000002"), 0);
    TfrmCusSell cs;
    cs.show();
    cs.acAdd->trigger();
    auto* csCustomer = qobject_cast<QComboBox*>(cs.HeaderControl("CustomerID"));
    csCustomer->setCurrentIndex(csCustomer->findText(QString::fromStdString(name)));
    ASSERT_TRUE(cs.SetCellText(0, "cInvCode", "D000001"));
    EXPECT_DOUBLE_EQ(cs.cdsDetail.FieldByName("iCPrice").AsFloat(), 33.33);
    ASSERT_TRUE(cs.SetCellText(0, "iSPrice", "25"));
    ASSERT_TRUE(cs.SetCellText(0, small, "4"));
    EXPECT_DOUBLE_EQ(cs.cdsDetail.FieldByName("iMoney").AsFloat(), 100);
    EXPECT_DOUBLE_EQ(cs.cdsDetail.FieldByName("iBMoney").AsFloat(), tag * 4);
    EXPECT_NEAR(cs.cdsDetail.FieldByName("iCMoney").AsFloat(), 33.33 * 4, 1e-9);
    cs.acSave->trigger();
    ASSERT_EQ(cs.EditState, 1) << (boxes.boxes.empty() ? "" : boxes.Texts().back());
    cs.close();

    // The return request is audited; audited, it is no longer edited, and the service refuses a stale save.
    TfrmCusPurBack back;
    back.show();
    back.acAdd->trigger();
    auto* backCustomer = qobject_cast<QComboBox*>(back.HeaderControl("CustomerID"));
    backCustomer->setCurrentIndex(backCustomer->findText(QString::fromStdString(name)));
    ASSERT_TRUE(back.SetCellText(0, "cInvCode", "D000001"));
    ASSERT_TRUE(back.SetCellText(0, small, "1"));
    back.acSave->trigger();
    ASSERT_EQ(back.EditState, 1) << (boxes.boxes.empty() ? "" : boxes.Texts().back());
    ASSERT_TRUE(back.acCheck->isEnabled());
    back.acCheck->trigger();
    EXPECT_EQ(Service().Number("select iAuditing from cuspurback where CusPurBackId = @i", {{"i", back.CurrentId()}}), 1);
    EXPECT_FALSE(back.acEdit->isEnabled());
    EXPECT_FALSE(back.acDelete->isEnabled());
    EXPECT_NE(Refusal([&] { TWebHelper::DeleteById("DALURL_CusPurBack_DeleteById", back.CurrentId()); }), "accepted");
    back.close();
    // Without the sale's add right the stock adjustment is not written, whatever the window would offer.
    TOtherOperator clerk("无开单权限", {45});
    TDataSet header;
    header.SetData(TWebHelper::GetByIdArray("DALURL_CKCInit_GetById", stockId)[0]);
    header.Edit();
    header.FieldByName("CKCInitId").SetAsInteger(0);
    header.Post();
    const std::vector<TDataPacket> packets{header.Data(), TDataPacket(), TDataPacket()};
    EXPECT_EQ(Refusal([&] { TWebHelper::PostDataArray("DALURL_CKCInit_InsertOrUpdate", &packets); }), svc::kNoRightText);
}

// The sales bill asks for the card through its input box; this one answers as the clerk types, or cancels.
class TCardAnsweringSale : public TfrmCusSell {
public:
    std::optional<std::string> answer;
    int asked = 0;
    int RunModal(QDialog& dialog) override {
        ++asked;
        auto* box = qobject_cast<QInputDialog*>(&dialog);
        if (!box || !answer) return QDialog::Rejected;
        EXPECT_EQ(box->windowTitle().toStdString(), "会员卡");
        EXPECT_EQ(box->labelText().toStdString(), "请输入会员卡号码！");
        box->setTextValue(QString::fromStdString(*answer));
        return QDialog::Accepted;
    }
};

TEST_F(CustomerAccountTest, CustomerSalesBillMemberCardAndTheDocumentsLooks) {
    RegisterCustomerWindows();
    const std::string small = "S_" + std::to_string(SizeId("S"));
    // Only the two requests are audited; the other two show neither 审核 nor 弃审.
    {
        TfrmCkcInit stock;
        TfrmCusSell sale;
        TfrmCusPurBack back;
        TfrmCusPurOrder order;
        const std::vector<std::pair<TfrmCustomerBill*, bool>> audited = {
            {&stock, false}, {&sale, false}, {&back, true}, {&order, true}};
        for (const auto& [w, shown] : audited) {
            SCOPED_TRACE(w->metaObject()->className());
            EXPECT_EQ(w->ToolBar->actions().contains(w->acCheck), shown);
            EXPECT_EQ(w->ToolBar->actions().contains(w->acUnCheck), shown);
            // Only the order request prints; the others show no print button, not even a loose one.
            w->show();
            EXPECT_EQ(w->btnPrint->isVisible(), w == &order);
            // One footer row of sums; these bills have no stock row.
            EXPECT_EQ(w->DBGridEh1->FooterRowCount(), 1);
        }
    }

    Service().Sql().Execute("insert into vip (vipcardid, vipname, iDiscount, IsClose) values ('CARD85', '八五折', 0.85, 0), "
                            "('CARD00', '无折扣', 0, 0)");
    TCardAnsweringSale cs;
    cs.show();
    ASSERT_TRUE(cs.acVIPCardID);
    EXPECT_EQ(cs.acVIPCardID->shortcut(), QKeySequence("Ctrl+W"));
    EXPECT_FALSE(cs.ToolBar->actions().contains(cs.acVIPCardID));
    cs.acAdd->trigger();
    auto* box = qobject_cast<QComboBox*>(cs.HeaderControl("CustomerID"));
    box->setCurrentIndex(box->findText(QString::fromStdString(name)));
    ASSERT_TRUE(cs.SetCellText(0, "cInvCode", "D000001"));
    ASSERT_TRUE(cs.SetCellText(0, "iSPrice", "25"));
    ASSERT_TRUE(cs.SetCellText(0, small, "4"));
    // Posting a line keeps its colour for the next sale line.
    cs.cdsDetail.Post();
    EXPECT_EQ(GetLocalSetting("DefaultColor_Sell"), cs.cdsDetail.FieldByName("ColorID").AsString());
    ASSERT_TRUE(cs.SetCellText(1, "cInvCode", "D000002"));
    ASSERT_TRUE(cs.SetCellText(1, small, "1"));
    cs.cdsDetail.Post();
    ASSERT_EQ(cs.cdsDetail.RecordCount(), 2);
    EXPECT_NE(cs.cdsDetail.FieldByName("ColorID").AsString(), "");
    EXPECT_EQ(GetLocalSetting("DefaultColor_Sell"), cs.cdsDetail.FieldByName("ColorID").AsString());
    // Even rows money green; the current cell grey.
    TDataSetModel& model = *cs.DBGridEh1->Model();
    const int sizeColumn = cs.DBGridEh1->ColumnOfField(small);
    EXPECT_EQ(model.data(model.index(1, sizeColumn), Qt::BackgroundRole).value<QColor>(), QColor(0xC0, 0xDC, 0xC0));
    EXPECT_NE(model.data(model.index(0, sizeColumn), Qt::BackgroundRole).value<QColor>(), QColor(0xC0, 0xDC, 0xC0));
    EXPECT_EQ(cs.DBGridEh1->View()->palette().color(QPalette::Highlight), QColor(0x80, 0x80, 0x80));

    // The card the clerk types: the current line takes it with the member's rate; the amount stays what the
    // customer sold at. A member with no rate stored gives 1; an unknown card is refused; cancel changes nothing.
    cs.cdsDetail.First();
    struct Case {
        std::optional<std::string> card;
        std::string refusal, cardAfter;
        double discountAfter;
    };
    const std::vector<Case> cases = {{"CARD85", "", "CARD85", 0.85},
                                     {"CARD00", "", "CARD00", 1.0},
                                     {"NO-SUCH", "无此会员卡号码！", "CARD00", 1.0},
                                     {std::nullopt, "", "CARD00", 1.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.card.value_or("(cancel)"));
        cs.answer = c.card;
        EXPECT_EQ(Refusal([&] { cs.acVIPCardIDExecute(); }), c.refusal.empty() ? "accepted" : c.refusal);
        EXPECT_EQ(cs.cdsDetail.FieldByName("cInvCode").AsString(), "D000001");
        EXPECT_EQ(cs.cdsDetail.FieldByName("VipCardId").AsString(), c.cardAfter);
        EXPECT_DOUBLE_EQ(cs.cdsDetail.FieldByName("iDiscount").AsFloat(), c.discountAfter);
        EXPECT_DOUBLE_EQ(cs.cdsDetail.FieldByName("iMoney").AsFloat(), 100);
    }
    cs.answer = "CARD85";
    cs.acVIPCardID->trigger();   // through its shortcut's action, as Ctrl+W runs it
    EXPECT_DOUBLE_EQ(cs.cdsDetail.FieldByName("iDiscount").AsFloat(), 0.85);
    cs.acSave->trigger();
    ASSERT_EQ(cs.EditState, 1) << (boxes.boxes.empty() ? "" : boxes.Texts().back());
    EXPECT_EQ(Service().Scalar("select VipCardId from cusselld where CusSellid = @i and itemno = 1", {{"i", cs.CurrentId()}})
                  .AsString(),
              "CARD85");
    // A saved bill being browsed is not written: the card is still checked, the line keeps its own.
    cs.answer = "CARD00";
    EXPECT_EQ(Refusal([&] { cs.acVIPCardIDExecute(); }), "accepted");
    EXPECT_EQ(cs.cdsDetail.FieldByName("VipCardId").AsString(), "CARD85");
    CloseWindow(cs);
}

// With sale prices locked (option 7) the price columns of the four documents are not typed into: the tag price,
// and on the sales bill also its discount, sale price and member card. Unlocked, they are typed and the amount
// follows the tag price.
TEST_F(CustomerAccountTest, LockedSalePricesCannotBeTyped) {
    const bool wasOn = Service().Number("select bValue from toption where OptionID = 7") != 0;
    struct Restore {
        bool on;
        ~Restore() { Service().SetOption(7, on); }
    } restore{wasOn};
    const std::string small = "S_" + std::to_string(SizeId("S"));
    const std::vector<std::string> saleOnly = {"iDiscount", "iSPrice", "VipCardId"};
    for (const bool locked : {true, false}) {
        Service().SetOption(7, locked);
        TfrmCkcInit stock;
        TfrmCusSell sale;
        TfrmCusPurBack back;
        TfrmCusPurOrder order;
        for (TfrmCustomerBill* w : std::vector<TfrmCustomerBill*>{&stock, &sale, &back, &order}) {
            SCOPED_TRACE(std::string(w->metaObject()->className()) + (locked ? " locked" : " unlocked"));
            w->show();
            w->acAdd->trigger();
            auto* box = qobject_cast<QComboBox*>(w->HeaderControl("CustomerID"));
            box->setCurrentIndex(box->findText(QString::fromStdString(name)));
            ASSERT_TRUE(w->SetCellText(0, "cInvCode", "D000001"));
            ASSERT_TRUE(w->SetCellText(0, small, "2"));
            w->cdsDetail.Post();
            TDataSetModel& model = *w->DBGridEh1->Model();
            const auto typed = [&](const std::string& field, const char* text) {
                const int column = w->DBGridEh1->ColumnOfField(field);
                EXPECT_GE(column, 0) << field;
                return column >= 0 && model.setData(model.index(0, column), QString(text), Qt::EditRole);
            };
            EXPECT_EQ(typed("iPrice", "50"), !locked);
            if (w == &sale) {
                for (const std::string& field : saleOnly) EXPECT_EQ(typed(field, "7"), !locked) << field;
            } else if (!locked) {
                EXPECT_DOUBLE_EQ(w->cdsDetail.FieldByName("iPrice").AsFloat(), 50);
                EXPECT_DOUBLE_EQ(w->cdsDetail.FieldByName("iMoney").AsFloat(), 100);
            }
            // Never typed: the goods name and the amounts.
            for (const char* field : {"cInvName", "iMoney", w == &sale ? "iBMoney" : "iNum"})
                EXPECT_FALSE(typed(field, "1")) << field;
            if (const char* dir = std::getenv("DUMO_SCREENSHOT_DIR"); dir && w == &sale && locked)
                w->grab().save(QString(dir) + "/customer-sale-prices-locked.png");
            w->acCancel->trigger();
        }
    }
}

}  // namespace
