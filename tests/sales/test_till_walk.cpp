// What a clerk met at the till typing with the keyboard alone: quantities typed across the size cells, each
// closed with Enter; the cash handed over typed after the stored-value card has taken its share; a piece
// brought back and its money paid out.
#include <memory>
#include <set>
#include <algorithm>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QtTest/QTest>

#include "TillFixture.h"
#include "core/TextUtil.h"
#include "domain/PaymentMath.h"
#include "masterdata/frmInventoryEdit.h"
#include "sales/frmRcSell.h"
#include "sales/frmRecieveSell.h"
#include "sales/frmSellList.h"
#include "ui/DumoGrid.h"
#include "ui/Messages.h"
#include "gateway/UserInfo.h"
#include "gateway/TextConfig.h"
#include "ui/WedgeScan.h"

namespace {

// Keys go where the clerk's keyboard sends them: to the widget that has the focus.
void Type(const QString& text) { QTest::keyClicks(QApplication::focusWidget(), text); }
void Press(Qt::Key key) { QTest::keyClick(QApplication::focusWidget(), key); }
// Keys as a keyboard-wedge scanner sends them: each to the widget that has the focus when it comes.
void Keys(const QString& text) {
    for (const QChar c : text) QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
}

void Activate(QWidget& w) {
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
}

TEST_F(TillTest, QuantitiesTypedAcrossTheSizesWithEnterEachStayInTheirCell) {
    const int small = SizeId("S"), medium = SizeId("M"), large = SizeId("L");
    TfrmRcSell w;
    Activate(w);
    NewSale(w);
    Scan(w, "D000001011");
    ASSERT_EQ(w.cdsDetail.RecordCount(), 1);
    QTableView* view = w.DBGridEh1->View();
    const int first = w.DBGridEh1->ColumnOfField("S_" + std::to_string(small));
    ASSERT_EQ(w.DBGridEh1->ColumnOfField("S_" + std::to_string(medium)), first + 1);
    ASSERT_EQ(w.DBGridEh1->ColumnOfField("S_" + std::to_string(large)), first + 2);
    view->setFocus();
    view->setCurrentIndex(view->model()->index(0, first));

    // 3 Enter 2 Enter 1 Enter: one number per size, as the clerk reads them off the pieces.
    const struct { const char* typed; int size; double stored; } steps[] = {{"3", small, 3}, {"2", medium, 2}, {"1", large, 1}};
    for (const auto& step : steps) {
        Type(step.typed);
        Press(Qt::Key_Return);
        const std::string field = "S_" + std::to_string(step.size);
        EXPECT_TRUE(QTest::qWaitFor([&] { return w.cdsDetail.FieldByName(field).AsFloat() == step.stored; }, 20000))
            << step.typed << " in " << field << " is " << w.cdsDetail.FieldByName(field).AsString();
    }
    w.cdsDetail.First();
    EXPECT_EQ(w.cdsDetail.FieldByName("S_" + std::to_string(small)).AsFloat(), 3);
    EXPECT_EQ(w.cdsDetail.FieldByName("S_" + std::to_string(medium)).AsFloat(), 2);
    EXPECT_EQ(w.cdsDetail.FieldByName("S_" + std::to_string(large)).AsFloat(), 1);
    EXPECT_EQ(w.cdsDetail.FieldByName("iNum").AsFloat(), 6);
    EXPECT_EQ(view->currentIndex().column(), first + 3) << "the cell after the last one typed";
    EXPECT_TRUE(boxes.boxes.empty()) << boxes.Texts().front();
}

TEST_F(TillTest, CashTypedAfterTheStoredValueCardReplacesTheRestDue) {
    TopUp("V0000001", 50);
    TfrmRcSell w;
    NewSale(w);
    Scan(w, "D000002022");   // 79
    w.acSave->trigger();
    ASSERT_EQ(w.EditState, 1) << (boxes.boxes.empty() ? "" : boxes.Texts().back());
    const double due = w.adsMain.FieldByName("iMoney").AsFloat();
    ASSERT_GT(due, 50);

    dialogs.push_back([&](QDialog& d) {
        auto& pay = dynamic_cast<TfrmRecieveSell&>(d);
        Activate(pay);
        pay.edtCardId->setFocus();
        Type("V0000001");
        Press(Qt::Key_Tab);   // the card takes its 50; the focus goes to the cash handed over
        EXPECT_EQ(QApplication::focusWidget(), pay.dbedtRealMoney);
        Type("100");
        Press(Qt::Key_Return);
        EXPECT_DOUBLE_EQ(pay.adsRecieve.FieldByName("IRealMoney").AsFloat(), 100);
        EXPECT_NEAR(pay.adsRecieve.FieldByName("IRemnantMoney").AsFloat(), 100 - (due - 50), 1e-9);
        pay.btnOK->click();
        return pay.result();
    });
    w.acRecieve->trigger();
    const int id = static_cast<int>(w.adsMain.FieldByName("sellid").AsInteger());
    EXPECT_DOUBLE_EQ(Service().Number("select IRealMoney from recieve where SID = @s", {{"s", id}}), 100);
    EXPECT_DOUBLE_EQ(Service().Number("select ICardMoney from recieve where SID = @s", {{"s", id}}), 50);
}

TEST_F(TillTest, APieceBroughtBackIsPaidOutInCashAndNoMore) {
    const int medium = SizeId("M");
    TfrmRcSell w;
    NewSale(w);
    Scan(w, "D000002022");   // 79
    ASSERT_TRUE(w.SetCellText(0, "S_" + std::to_string(medium), "-1"));
    w.acSave->trigger();
    ASSERT_EQ(w.EditState, 1) << (boxes.boxes.empty() ? "" : boxes.Texts().back());
    const int sale = static_cast<int>(w.adsMain.FieldByName("sellid").AsInteger());
    ASSERT_DOUBLE_EQ(w.adsMain.FieldByName("iMoney").AsFloat(), -79);

    // What the service takes for a receipt of this sale, and what it takes for a sale the customer paid for.
    const int paidFor = static_cast<int>(Service().Sql().Insert(
        "insert into sell (cCode, dDate, StoreID, CustomerID, iAuditing, iMoney, ITotalMoney, iFlag) values ('RS-Q', @d, 2, 1, 0, 100, -100, 0)",
        {{"d", Value::FromDateTime(Today())}}, "SellId"));
    const struct { int sale; double cash; std::string answer; } cases[] = {
        {sale, -80, "退款金额不能超过应退金额：79.00"},
        {paidFor, -1, kNegativeTender},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SaleReceiptRefusal(c.sale, {{"ICashMoney", Value(c.cash)}, {"IMoney", Value(c.cash)}}), c.answer) << c.cash;
    EXPECT_EQ(Service().Number("select count(*) from recieve where SID in (@a, @b)", {{"a", sale}, {"b", paidFor}}), 0);

    // The clerk pays the 79 out through the payment window as it proposes.
    dialogs.push_back([&](QDialog& d) {
        auto& pay = dynamic_cast<TfrmRecieveSell&>(d);
        EXPECT_DOUBLE_EQ(pay.adsRecieve.FieldByName("ICashMoney").AsFloat(), -79);
        pay.btnOK->click();
        return pay.result();
    });
    w.acRecieve->trigger();
    EXPECT_TRUE(boxes.boxes.empty()) << boxes.Texts().front();
    EXPECT_DOUBLE_EQ(Service().Number("select ICashMoney from recieve where SID = @s", {{"s", sale}}), -79);
    EXPECT_DOUBLE_EQ(Service().Number("select IMoney from recieve where SID = @s", {{"s", sale}}), -79);
    EXPECT_NEAR(Service().Number("select IEndMoney - IQK from sell where SellId = @s", {{"s", sale}}), 0, 1e-9)
        << "the customer owes what was owed before";
}

// What a scanner types into a cell of the lines, and what a clerk types there: a barcode goes to the scan box and
// the cell keeps what it held; a quantity stays the cell's. No box speaks the toolkit's English.
TEST_F(TillTest, AScanIntoASizeCellReachesTheScanBox) {
    const int large = SizeId("L");
    const std::string cell = "S_" + std::to_string(large);
    const struct { const char* typed; double pieces, cellAfter; bool refused; } cases[] = {
        {"D000001011", 2, 0, false},   // the scan adds its piece where it belongs
        {"2", 4, 2, false},            // a quantity the clerk typed
        {"12345678", 4, 2, true},      // digits no quantity has: a barcode, refused as unknown, the cell keeps 2
    };
    TfrmRcSell w;
    Activate(w);
    NewSale(w);
    Scan(w, "D000001011");
    ASSERT_EQ(w.cdsDetail.RecordCount(), 1);
    ASSERT_EQ(w.cdsDetail.FieldByName(cell).AsFloat(), 0) << "the scanned piece is in another size";
    QTableView* view = w.DBGridEh1->View();
    for (const auto& c : cases) {
        boxes.boxes.clear();
        view->setFocus();
        view->setCurrentIndex(view->model()->index(0, w.DBGridEh1->ColumnOfField(cell)));
        Keys(c.typed);
        Press(Qt::Key_Return);
        EXPECT_TRUE(QTest::qWaitFor([&] { return w.cdsDetail.FieldByName("iNum").AsFloat() == c.pieces; }, 5000))
            << c.typed << ": " << w.cdsDetail.FieldByName("iNum").AsFloat() << " pieces, " << w.cdsDetail.RecordCount()
            << " lines, " << (boxes.boxes.empty() ? std::string() : boxes.Texts().back()) << ", focus "
            << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");
        QTest::qWait(50);
        EXPECT_EQ(w.cdsDetail.FieldByName(cell).AsFloat(), c.cellAfter) << c.typed;
        EXPECT_EQ(w.cdsDetail.RecordCount(), 1) << c.typed;
        EXPECT_EQ(boxes.boxes.size(), c.refused ? 1u : 0u) << c.typed;
        for (const auto& box : boxes.boxes) EXPECT_EQ(box.Text.find("not a valid"), std::string::npos) << box.Text;
    }
    // A cell given a text it cannot take says so in the system's words.
    boxes.boxes.clear();
    EXPECT_FALSE(w.SetCellText(0, cell, "D000002023"));
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].Text, "'D000002023' 不是有效的数值");
    w.acCancel->trigger();
}

// A scan that comes while a message box is up is not taken: the box stays for the clerk (the scanner's Enter does
// not answer it), and no second box follows once it is answered, where each scan behind a box raised one more.
TEST_F(TillTest, AScanWhileABoxIsUpIsNotTaken) {
    TfrmRcSell w;
    Activate(w);
    NewSale(w);
    const TMsgHandler recorder = SetMsgHandler({});   // real boxes on the screen
    bool boxStayedForTheScan = false, answered = false;
    int boxesShown = 0;
    QPointer<QMessageBox> seen;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || box == seen) return;
        seen = box;
        if (++boxesShown > 1) {
            box->reject();   // a box for the scan behind the first: counted and closed
            return;
        }
        box->activateWindow();
        (void)QTest::qWaitForWindowActive(box);   // offscreen may not report it active
        QWidget* keys = box->isAncestorOf(QApplication::focusWidget()) ? QApplication::focusWidget() : box->defaultButton();
        QTest::keyClicks(keys, "X999999011");   // the scanner again, while the box is up
        QTest::keyClick(keys, Qt::Key_Return);
        boxStayedForTheScan = box->isVisible();
        QTest::keyClick(keys, Qt::Key_Return);   // the clerk
        answered = !box->isVisible();
    });
    watch.start(10);
    Scan(w, "X999999011");   // an unknown barcode: its box comes up
    QTest::qWait(300);       // time enough for a box that would follow
    watch.stop();
    SetMsgHandler(recorder);
    EXPECT_TRUE(boxStayedForTheScan);
    EXPECT_TRUE(answered);
    EXPECT_EQ(boxesShown, 1);
    EXPECT_EQ(w.cdsDetail.RecordCount(), 0);
    // Once the box is answered, the next scan goes in.
    Scan(w, "D000001011");
    EXPECT_EQ(w.cdsDetail.RecordCount(), 1);
    w.acCancel->trigger();
}

// A scanner's burst (keys faster than a hand types, closed by Enter) typed into a header field of the till goes
// to the scan box: the piece goes into the lines and the field keeps what it held, where 营业员 became
// "小王D000001011" and a card scanned into 日期 changed the bill's date. A clerk's typing stays in its field.
TEST_F(TillTest, AScanTypedIntoAHeaderFieldGoesToTheScanBox) {
    TfrmRcSell w;
    Activate(w);
    NewSale(w);
    auto* employ = qobject_cast<QComboBox*>(w.HeaderControl("EmployName"));
    ASSERT_TRUE(employ && employ->isEditable());
    employ->setEditText("小王");
    const struct { const char* field; } cases[] = {{"EmployName"}, {"dDate"}, {"cmemo"}, {"CustomerID"}, {"StoreID"}};
    int lines = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        QWidget* field = w.HeaderControl(c.field);
        ASSERT_TRUE(field && field->isEnabled());
        field->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasFocus() || field->isAncestorOf(QApplication::focusWidget()); }));
        const std::string value = w.adsMain.FieldByName(c.field).AsString();
        const std::string shown = w.HeaderText(c.field);
        Keys("D000001011");
        Press(Qt::Key_Return);
        ++lines;
        EXPECT_TRUE(QTest::qWaitFor([&] { return w.cdsDetail.FieldByName("iNum").AsFloat() == lines; }, 5000))
            << "the scan did not reach the lines";
        EXPECT_EQ(w.cdsDetail.RecordCount(), 1);
        EXPECT_EQ(w.adsMain.FieldByName(c.field).AsString(), value);
        EXPECT_EQ(w.HeaderText(c.field), shown);
        EXPECT_EQ(QApplication::focusWidget(), w.edtBarcode) << "the next scan goes to the scan box";
    }
    EXPECT_EQ(w.HeaderText("EmployName"), "小王");
    EXPECT_TRUE(boxes.boxes.empty()) << boxes.Texts().front();

    // A hand types slower: its keys and its Enter stay with the field.
    QWidget* memo = w.HeaderControl("cmemo");
    memo->setFocus();
    for (const char key : std::string("Wang W2"))
        QTest::keyClick(QApplication::focusWidget(), key, Qt::NoModifier, 2 * kWedgeKeyGapMs);
    Press(Qt::Key_Return);
    QTest::qWait(50);
    EXPECT_EQ(w.HeaderText("cmemo"), "Wang W2");
    EXPECT_EQ(w.adsMain.FieldByName("cmemo").AsString(), "Wang W2");
    EXPECT_EQ(w.cdsDetail.FieldByName("iNum").AsFloat(), lines);
    // A date typed by hand is the sale's, also when it is saved with the focus still in the date.
    auto* date = qobject_cast<QDateEdit*>(w.HeaderControl("dDate"));
    date->setFocus();
    date->setSelectedSection(QDateTimeEdit::YearSection);
    // Yesterday, which a bill may take: the service's date is today's, as a login reads it.
    CurrentUser.ServerDate = Today();
    const QDate yesterday = QDate::currentDate().addDays(-1);
    for (const QChar key : yesterday.toString("yyyyMMdd"))
        QTest::keyClick(QApplication::focusWidget(), key.toLatin1(), Qt::NoModifier, 2 * kWedgeKeyGapMs);
    w.acSave->trigger();
    ASSERT_EQ(w.EditState, 1) << (boxes.boxes.empty() ? "" : boxes.Texts().back());
    const int id = static_cast<int>(w.adsMain.FieldByName("sellid").AsInteger());
    EXPECT_EQ(FormatDateTime("yyyy-mm-dd", Service().Scalar("select dDate from sell where sellid = @i", {{"i", id}}).AsDateTime()),
              yesterday.toString("yyyy-MM-dd").toStdString());
    EXPECT_EQ(Service().Scalar("select cmemo from sell where sellid = @i", {{"i", id}}).AsString(), "Wang W2");
    w.acDelete->trigger();
}

// A window of its own over the till keeps what is scanned into it: the goods editor the till opens for a code it
// does not know takes the goods' barcode scanned into its 条码 (it went to the till's scan box, behind the editor,
// and the editor's box was emptied).
TEST_F(TillTest, AScanTypedIntoADialogOverTheTillStaysThere) {
    TfrmRcSell w;
    Activate(w);
    NewSale(w);
    std::unique_ptr<TfrmInventoryEdit> editor(TfrmInventoryEdit::CreateForCode(&w, "N000001"));
    Activate(*editor);
    editor->edtBarcode->clear();
    ASSERT_TRUE(QTest::qWaitFor([&] {
        editor->edtBarcode->setFocus();
        return editor->edtBarcode->hasFocus();
    }));
    Keys("6901234567892");
    Press(Qt::Key_Return);
    QTest::qWait(50);
    EXPECT_EQ(editor->edtBarcode->text().toStdString(), "6901234567892");
    EXPECT_EQ(w.edtBarcode->text().toStdString(), "");
    EXPECT_EQ(w.cdsDetail.RecordCount(), 0);
    EXPECT_TRUE(boxes.boxes.empty()) << boxes.Texts().front();
    editor->reject();
    w.acCancel->trigger();
}

// The payment window takes a card swiped while the focus is in another box into its card box, where the cash
// handed over said "'V0000028' 不是有效的数值". Enter moves on as Tab does and pays nothing by itself; a tender
// typed moves the focus to 确定, and Enter or Space there pays: due 100, bank 30, voucher 20 make cash 50, total
// 100, tendered 50, change 0 with the focus on 确定.
TEST_F(TillTest, ThePaymentWindowTakesASwipedCardAndEnterMovesOnAsTab) {
    TopUp("V0000001", 30);
    const auto sale = [](const char* code) {
        return static_cast<int>(Service().Sql().Insert(
            "insert into sell (cCode, dDate, StoreID, CustomerID, iAuditing, iMoney, ITotalMoney, iFlag) values (@c, @d, 2, 1, 0, 100, -100, 0)",
            {{"c", code}, {"d", Value::FromDateTime(Today())}}, "SellId"));
    };
    {
        const int id = sale("RS-W1");
        TfrmRecieveSell pay(nullptr, id, 1, 100);
        Activate(pay);
        pay.dbedtRealMoney->setFocus();
        pay.dbedtRealMoney->selectAll();
        Keys("V0000001");
        Press(Qt::Key_Return);
        EXPECT_TRUE(QTest::qWaitFor([&] { return pay.edtCardId->text() == "V0000001"; }, 5000));
        EXPECT_DOUBLE_EQ(pay.adsRecieve.FieldByName("ICardMoney").AsFloat(), 30);
        EXPECT_DOUBLE_EQ(pay.adsRecieve.FieldByName("ICashMoney").AsFloat(), 70);
        EXPECT_DOUBLE_EQ(pay.adsRecieve.FieldByName("IRealMoney").AsFloat(), 70);
        EXPECT_TRUE(pay.isVisible());
        EXPECT_TRUE(boxes.boxes.empty()) << boxes.Texts().front();
        // A voucher scanned into the voucher's own box is the voucher's number, not a card.
        pay.edtTicketNum->setFocus();
        Keys("DJ20260001");
        Press(Qt::Key_Return);
        QTest::qWait(50);
        EXPECT_EQ(pay.edtTicketNum->text().toStdString(), "DJ20260001");
        EXPECT_EQ(pay.edtCardId->text().toStdString(), "V0000001");
        EXPECT_TRUE(boxes.boxes.empty()) << boxes.Texts().front();
        pay.reject();
    }
    TopUp("V0000001", -30);
    const auto receipts = [](int id) { return Service().Number("select count(*) from recieve where SID = @s", {{"s", id}}); };
    {
        const int id = sale("RS-W2");
        TfrmRecieveSell pay(nullptr, id, 1, 100);
        Activate(pay);
        ASSERT_EQ(QApplication::focusWidget(), pay.dbedtRealMoney);
        Press(Qt::Key_Return);   // the cash handed over left as proposed
        ASSERT_TRUE(pay.isVisible()) << "Enter paid";
        EXPECT_EQ(QApplication::focusWidget(), pay.dbedtMemo);
        Press(Qt::Key_Return);
        EXPECT_NE(QApplication::focusWidget(), pay.dbedtMemo);
        EXPECT_TRUE(pay.isVisible());
        EXPECT_EQ(receipts(id), 0);
        pay.reject();
    }
    int n = 3;
    for (const Qt::Key confirm : {Qt::Key_Return, Qt::Key_Space}) {
        SCOPED_TRACE(confirm == Qt::Key_Return ? "Enter on 确定" : "Space on 确定");
        const int id = sale(("RS-W" + std::to_string(n++)).c_str());
        TfrmRecieveSell pay(nullptr, id, 1, 100);
        Activate(pay);
        pay.cmbBank->setCurrentIndex(pay.cmbBank->findText("工商银行"));   // the bank card's
        pay.edtTicketNum->setFocus();
        Type("Q-1");
        Press(Qt::Key_Return);
        EXPECT_EQ(QApplication::focusWidget(), pay.edtTicketMoney) << "on as Tab";
        pay.edtBankMoney->setFocus();
        Type("30");
        Press(Qt::Key_Return);
        EXPECT_EQ(QApplication::focusWidget(), pay.btnOK);
        pay.edtTicketMoney->setFocus();
        Type("20");
        Press(Qt::Key_Return);
        EXPECT_DOUBLE_EQ(pay.adsRecieve.FieldByName("ICashMoney").AsFloat(), 50);
        EXPECT_DOUBLE_EQ(pay.adsRecieve.FieldByName("IMoney").AsFloat(), 100);
        EXPECT_DOUBLE_EQ(pay.adsRecieve.FieldByName("IRealMoney").AsFloat(), 50);
        EXPECT_DOUBLE_EQ(pay.adsRecieve.FieldByName("IRemnantMoney").AsFloat(), 0);
        EXPECT_EQ(pay.dbedtRemnant->text(), "0");
        ASSERT_EQ(QApplication::focusWidget(), pay.btnOK);
        EXPECT_TRUE(pay.isVisible());
        EXPECT_EQ(receipts(id), 0);
        Press(confirm);
        EXPECT_EQ(pay.result(), QDialog::Accepted);
        EXPECT_EQ(Service().Number("select IBankMoney from recieve where SID = @s", {{"s", id}}), 30);
        EXPECT_EQ(Service().Number("select ITicketMoney from recieve where SID = @s", {{"s", id}}), 20);
        EXPECT_EQ(Service().Number("select IRealMoney from recieve where SID = @s", {{"s", id}}), 50);
    }
    EXPECT_TRUE(boxes.boxes.empty()) << boxes.Texts().front();
}

// The keys the lines' menu names do what it says: in empty lines Enter, Down and Insert start a line in its goods
// code, and Ctrl+Delete deletes the line the cursor is on (after asking).
TEST_F(TillTest, TheLinesMenusKeysAddAndDeleteLines) {
    TfrmRcSell w;
    Activate(w);
    NewSale(w);
    QTableView* view = w.DBGridEh1->View();
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Down, Qt::Key_Insert}) {
        SCOPED_TRACE(key);
        ASSERT_EQ(view->model()->rowCount(), 0);
        view->setFocus();
        Press(key);
        EXPECT_EQ(w.cdsDetail.State(), DataSetState::Insert);
        EXPECT_EQ(view->model()->rowCount(), 1);
        EXPECT_EQ(view->currentIndex().column(), w.DBGridEh1->ColumnOfField("CInvCode"));
        w.cdsDetail.Cancel();
    }
    Scan(w, "D000001011");
    Scan(w, "D000002022");
    ASSERT_EQ(w.cdsDetail.RecordCount(), 2);
    view->setFocus();
    view->setCurrentIndex(view->model()->index(0, w.DBGridEh1->ColumnOfField("cInvName")));
    boxes.boxes.clear();
    QTest::keyClick(view, Qt::Key_Delete, Qt::ControlModifier);
    ASSERT_EQ(boxes.boxes.size(), 1u) << "asked first";
    EXPECT_EQ(w.cdsDetail.RecordCount(), 1);
    EXPECT_EQ(w.cdsDetail.FieldByName("cinvcode").AsString(), "D000002");
    EXPECT_DOUBLE_EQ(w.FooterTotal("iNum"), 1);
    w.acCancel->trigger();
}

// 放弃 takes the bill back at once, without a question, to what was loaded or saved: a new sale's three scanned
// lines go; a stored sale keeps its stored lines, quantities and memo, with the footer summed again.
TEST_F(TillTest, CancelDiscardsTheChangesAtOnce) {
    TfrmRcSell w;
    NewSale(w);
    for (const char* barcode : {"D000001011", "D000002022", "D000003011"}) Scan(w, barcode);
    ASSERT_EQ(w.cdsDetail.RecordCount(), 3);
    boxes.boxes.clear();
    w.acCancel->trigger();
    EXPECT_TRUE(boxes.boxes.empty()) << boxes.Texts().front();
    EXPECT_EQ(w.EditState, 1);
    EXPECT_EQ(w.cdsDetail.RecordCount(), 0);
    EXPECT_DOUBLE_EQ(w.FooterTotal("iNum"), 0);

    NewSale(w);
    for (const char* barcode : {"D000001011", "D000001012"}) Scan(w, barcode);
    auto* memo = qobject_cast<QLineEdit*>(w.HeaderControl("cmemo"));
    ASSERT_TRUE(memo);
    memo->setFocus();
    QTest::keyClicks(memo, "saved");
    w.acSave->trigger();
    ASSERT_EQ(w.EditState, 1) << (boxes.boxes.empty() ? "" : boxes.Texts().back());
    const int id = static_cast<int>(w.adsMain.FieldByName("sellid").AsInteger());
    w.acEdit->trigger();
    ASSERT_EQ(w.EditState, 0);
    for (const char* barcode : {"D000001011", "D000004011"}) Scan(w, barcode);
    memo->setFocus();
    memo->selectAll();
    QTest::keyClicks(memo, "typed");
    ASSERT_EQ(w.cdsDetail.RecordCount(), 2);
    ASSERT_DOUBLE_EQ(w.FooterTotal("iNum"), 4);
    boxes.boxes.clear();
    w.acCancel->trigger();
    EXPECT_TRUE(boxes.boxes.empty()) << boxes.Texts().front();
    EXPECT_EQ(w.EditState, 1);
    EXPECT_EQ(static_cast<int>(w.adsMain.FieldByName("sellid").AsInteger()), id);
    EXPECT_EQ(w.adsMain.FieldByName("cmemo").AsString(), "saved");
    EXPECT_EQ(w.HeaderText("cmemo"), "saved");
    ASSERT_EQ(w.cdsDetail.RecordCount(), 1);
    EXPECT_DOUBLE_EQ(w.cdsDetail.FieldByName("iNum").AsFloat(), 2);
    EXPECT_DOUBLE_EQ(w.FooterTotal("iNum"), 2);
    EXPECT_DOUBLE_EQ(Service().Number("select sum(iNum) from selld where sellid = @i", {{"i", id}}), 2);
    w.acDelete->trigger();
}

// A new sale is dated with the day it is made, not its time of day, and so is its receipt; the sales list shows it
// above a sale made before it the same day, by its number.
TEST_F(TillTest, ASaleAndItsReceiptAreDatedWithTheDay) {
    const int earlier = static_cast<int>(Service().Sql().Insert(
        "insert into sell (cCode, dDate, StoreID, CustomerID, iAuditing, iMoney, iFlag) values ('RS-T', @d, 2, 1, 0, 0, 0)",
        {{"d", Value::FromDateTime(Today())}}, "SellId"));
    const std::string today = FormatDateTime("yyyy-mm-dd hh:nn:ss", Today());
    TfrmRcSell w;
    NewSale(w);
    EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss", w.adsMain.FieldByName("dDate").AsDateTime()), today);
    Scan(w, "D000001011");
    w.acSave->trigger();
    ASSERT_EQ(w.EditState, 1) << (boxes.boxes.empty() ? "" : boxes.Texts().back());
    const int id = static_cast<int>(w.adsMain.FieldByName("sellid").AsInteger());
    const auto stored = [](const char* sql, int id) {
        return FormatDateTime("yyyy-mm-dd hh:nn:ss", Service().Scalar(sql, {{"i", id}}).AsDateTime());
    };
    EXPECT_EQ(stored("select dDate from sell where sellid = @i", id), today);
    dialogs.push_back([](QDialog& d) {
        auto& pay = dynamic_cast<TfrmRecieveSell&>(d);
        pay.btnOKClick();
        return pay.result();
    });
    w.acRecieve->trigger();
    EXPECT_EQ(stored("select dDate from recieve where SID = @i", id), today);
    EXPECT_EQ(stored("select dDate from sell where sellid = @i", id), today) << "the paid sale keeps its date";

    TfrmSellList list;
    list.btnQueryClick();
    std::vector<int> order;
    for (list.ClientDataSet1.First(); !list.ClientDataSet1.Eof(); list.ClientDataSet1.Next()) {
        const int sale = static_cast<int>(list.ClientDataSet1.FieldByName("sellid").AsInteger());
        if (sale == id || sale == earlier) order.push_back(sale);
    }
    EXPECT_EQ(order, (std::vector<int>{id, earlier}));
}

// A busy hour at the till, by the keyboard only: 15 sales back to back, each begun with Ctrl+N, scanned, saved with
// Ctrl+S and paid in the payment window that comes up after the save: the cash handed over typed, Enter, Enter.
// Every sale is stored once under a number of its own with its lines and its receipt, dated with the day and
// numbered in the order it was made, and the sales list shows the newest first.
TEST_F(TillTest, FifteenSalesBackToBackByTheKeyboard) {
    LogInAsTheDemoClerk();
    const std::string autoPopup = TTextConfig::GetStr("AutoPopupRecieveOnSell");
    TTextConfig::SetStr("AutoPopupRecieveOnSell", "1");
    struct Restore {
        std::string value;
        ~Restore() { TTextConfig::SetStr("AutoPopupRecieveOnSell", value); }
    } restore{autoPopup};
    const std::vector<std::vector<const char*>> baskets = {
        {"D000001011"}, {"D000002022", "D000002022"}, {"D000003011", "D000001011", "D000004011"}};
    TfrmRcSell w;
    Activate(w);
    std::vector<int> sales;
    for (int n = 0; n < 15; ++n) {
        SCOPED_TRACE("sale " + std::to_string(n + 1));
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w)) << "the till is the clerk's again after the payment";
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_N, Qt::ControlModifier);
        ASSERT_EQ(w.EditState, 0) << (boxes.boxes.empty() ? "" : boxes.Texts().back());
        if (n == 0) w.dbcmbCustomer->setCurrentIndex(w.dbcmbCustomer->findText("客户1"));   // kept for the next ones
        EXPECT_EQ(w.dbcmbCustomer->currentText(), "客户1");
        EXPECT_EQ(w.dbcmbStore->currentText(), "一号店") << "the clerk's own store";
        ASSERT_EQ(QApplication::focusWidget(), w.edtBarcode);
        const auto& basket = baskets[n % baskets.size()];
        for (const char* barcode : basket) {
            Keys(barcode);
            Press(Qt::Key_Return);
        }
        bool paid = false;
        dialogs.push_back([&](QDialog& d) {
            auto& pay = dynamic_cast<TfrmRecieveSell&>(d);
            Activate(pay);
            Type("1000");              // the cash handed over: the change is shown with the focus on 确定
            Press(Qt::Key_Return);
            EXPECT_EQ(QApplication::focusWidget(), pay.btnOK);
            Press(Qt::Key_Return);
            paid = pay.result() == QDialog::Accepted;
            return pay.result();
        });
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
        ASSERT_EQ(w.EditState, 1) << (boxes.boxes.empty() ? "" : boxes.Texts().back());
        EXPECT_TRUE(paid);
        const int id = w.CurrentId();
        sales.push_back(id);
        EXPECT_EQ(Service().Number("select count(*) from selld where sellid = @i", {{"i", id}}),
                  static_cast<double>(std::set<std::string>(basket.begin(), basket.end()).size()));
        EXPECT_EQ(Service().Number("select iNum from sell where sellid = @i", {{"i", id}}), static_cast<double>(basket.size()));
        EXPECT_EQ(Service().Number("select count(*) from recieve where SID = @i", {{"i", id}}), 1);
        EXPECT_NEAR(Service().Number("select IMoney from recieve where SID = @i", {{"i", id}}),
                    Service().Number("select iMoney from sell where sellid = @i", {{"i", id}}), 1e-9);
    }
    EXPECT_TRUE(boxes.boxes.empty()) << boxes.Texts().front();
    std::vector<std::string> numbers;
    for (const int id : sales) {
        numbers.push_back(Service().Scalar("select cCode from sell where sellid = @i", {{"i", id}}).AsString());
        EXPECT_EQ(Service().Scalar("select dDate from sell where sellid = @i", {{"i", id}}).AsDateTime(), Today())
            << "dated with the day";
    }
    EXPECT_TRUE(std::is_sorted(numbers.begin(), numbers.end())) << "numbered in the order made";
    EXPECT_EQ(std::set<std::string>(numbers.begin(), numbers.end()).size(), sales.size()) << "a number of its own for each sale";
    TfrmSellList list;
    list.btnQueryClick();
    std::vector<int> listed;
    for (list.ClientDataSet1.First(); !list.ClientDataSet1.Eof(); list.ClientDataSet1.Next()) {
        const int sale = static_cast<int>(list.ClientDataSet1.FieldByName("sellid").AsInteger());
        if (std::find(sales.begin(), sales.end(), sale) != sales.end()) listed.push_back(sale);
    }
    EXPECT_EQ(listed, std::vector<int>(sales.rbegin(), sales.rend())) << "newest first";
}

// The stock row under the lines shows the current line's stock in the sale's store: the line a scan or a typed
// cell made current, the stock its audit left, and nothing once a new sale starts.
TEST_F(TillTest, TheStockRowFollowsScansTypedCellsTheAuditAndANewSale) {
    const int store = static_cast<int>(Service().Scalar("select StoreId from store where cStoName = '一号店'").AsInteger());
    const int black = ColorId("黑色");
    const int second = static_cast<int>(Service().Scalar("select ColorId from color where BarCode = '02'").AsInteger());
    TfrmRcSell w;
    Activate(w);
    NewSale(w);
    const int num = w.DBGridEh1->ColumnOfField("iNum");
    const auto footer = [&](int column) { return w.DBGridEh1->FooterText(column, 1).toStdString(); };
    const auto stock = [&](const char* code, int color) {
        return Service().Number("select coalesce(sum(INum), 0) from OnHand where StoreId = @s and CInvCode = @c and ColorId = @k",
                                {{"s", store}, {"c", code}, {"k", color}});
    };
    // The row names the goods and shows their stock, as the service holds it now.
    const auto shows = [&](const char* code, int color) {
        const std::string total = FormatDisplayDouble(stock(code, color));
        const bool shown = QTest::qWaitFor([&] { return footer(0) == code && footer(num) == total; }, 5000);
        if (!shown) ADD_FAILURE() << "shows " << footer(0) << " " << footer(num) << ", not " << code << " " << total;
        return shown;
    };
    Scan(w, "D000001011");
    EXPECT_TRUE(shows("D000001", black)) << "after the first scan";
    EXPECT_EQ(footer(w.DBGridEh1->ColumnOfField("ColorName")), "黑色") << "under the colour's name";
    Scan(w, "D000002022");
    EXPECT_TRUE(shows("D000002", second)) << "after the second scan";
    ASSERT_TRUE(w.SetCellText(0, "S_" + std::to_string(SizeId("M")), "2"));
    EXPECT_TRUE(shows("D000001", black)) << "after a cell typed into the first line";

    w.acSave->trigger();
    ASSERT_EQ(w.EditState, 1);
    const double before = stock("D000001", black);
    w.acCheck->trigger();
    ASSERT_EQ(stock("D000001", black), before - 3) << "the audit posted the sale";
    EXPECT_TRUE(shows("D000001", black)) << "after the audit";
    // Undone, as the other tests of this service count on the store's stock and the customer's account.
    w.acUnCheck->trigger();
    ASSERT_EQ(stock("D000001", black), before);
    EXPECT_TRUE(shows("D000001", black)) << "after the audit was undone";
    w.acDelete->trigger();

    NewSale(w);
    EXPECT_TRUE(QTest::qWaitFor([&] { return footer(0) == "库  存" && footer(num).empty(); }, 5000))
        << "a new sale shows " << footer(0) << " " << footer(num);
    w.acCancel->trigger();
}

// The stock row under the lines shows the goods of the line the cursor is on.
TEST_F(TillTest, TheStockRowFollowsTheCursor) {
    const int store = static_cast<int>(Service().Scalar("select StoreId from store where cStoName = '一号店'").AsInteger());
    TfrmRcSell w;
    Activate(w);
    NewSale(w);
    Scan(w, "D000001011");
    Scan(w, "D000002022");
    ASSERT_EQ(w.cdsDetail.RecordCount(), 2);
    std::vector<std::pair<std::string, int>> lines;
    for (w.cdsDetail.First(); !w.cdsDetail.Eof(); w.cdsDetail.Next())
        lines.emplace_back(w.cdsDetail.FieldByName("cinvcode").AsString(), static_cast<int>(w.cdsDetail.FieldByName("ColorID").AsInteger()));
    // Stock that tells the two goods apart; the store's stock is put back afterwards, since the other tests of
    // this service count on it.
    const db::ResultSet kept = Service().Sql().Query("select * from OnHand where StoreId = @s", {{"s", store}});
    Service().Sql().Execute("delete from OnHand where StoreId = @s", {{"s", store}});
    Service().Sql().Execute("insert into OnHand (StoreId, CInvCode, ColorId, SizeId, INum) values (@s, @c, @k, @z, 7)",
                            {{"s", store}, {"c", lines[0].first}, {"k", lines[0].second}, {"z", SizeId("S")}});
    Service().Sql().Execute("insert into OnHand (StoreId, CInvCode, ColorId, SizeId, INum) values (@s, @c, @k, @z, 11)",
                            {{"s", store}, {"c", lines[1].first}, {"k", lines[1].second}, {"z", SizeId("S")}});
    QTableView* view = w.DBGridEh1->View();
    view->setFocus();
    const int num = w.DBGridEh1->ColumnOfField("iNum");
    for (const int row : {0, 1, 0}) {
        view->setCurrentIndex(view->model()->index(row, w.DBGridEh1->ColumnOfField("cInvName")));
        const QString want = row == 0 ? "7" : "11";
        EXPECT_TRUE(QTest::qWaitFor([&] { return w.DBGridEh1->FooterText(num, 1) == want; }, 5000))
            << "row " << row << ": " << w.DBGridEh1->FooterText(num, 1).toStdString();
    }
    w.acCancel->trigger();
    Service().Sql().Execute("delete from OnHand where StoreId = @s", {{"s", store}});
    InsertRows("OnHand", kept);
}

}  // namespace
