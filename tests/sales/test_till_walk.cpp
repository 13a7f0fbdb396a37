// What a clerk met at the till typing with the keyboard alone: quantities typed across the size cells, each
// closed with Enter; the cash handed over typed after the stored-value card has taken its share; a piece
// brought back and its money paid out.
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QtTest/QTest>

#include "TillFixture.h"
#include "domain/PaymentMath.h"
#include "sales/frmRcSell.h"
#include "sales/frmRecieveSell.h"
#include "ui/DumoGrid.h"
#include "ui/Messages.h"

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
        "insert into sell (cCode, dDate, StoreID, CustomerID, iAuditing, iMoney, ITotalMoney, iFlag) values ('RS-Q', @d, 2, 1, 0, 100, 100, 0)",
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

// A scan that comes while a message box is up waits for the box to be answered, then goes in; the scanner's Enter
// does not answer the box.
TEST_F(TillTest, AScanWhileABoxIsUpWaitsForTheBox) {
    TfrmRcSell w;
    Activate(w);
    NewSale(w);
    const TMsgHandler recorder = SetMsgHandler({});   // real boxes on the screen
    bool boxStayedForTheScan = false, answered = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        watch.stop();
        box->activateWindow();
        (void)QTest::qWaitForWindowActive(box);   // offscreen may not report it active
        QWidget* keys = box->isAncestorOf(QApplication::focusWidget()) ? QApplication::focusWidget() : box->defaultButton();
        QTest::keyClicks(keys, "D000001011");   // the scanner, while the box is up
        QTest::keyClick(keys, Qt::Key_Return);
        boxStayedForTheScan = box->isVisible();
        QTest::keyClick(keys, Qt::Key_Return);   // the clerk
        answered = !box->isVisible();
    });
    watch.start(10);
    Scan(w, "X999999011");   // an unknown barcode: its box comes up
    SetMsgHandler(recorder);
    EXPECT_TRUE(boxStayedForTheScan);
    EXPECT_TRUE(answered);
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.cdsDetail.RecordCount() == 1; }, 5000)) << "the scan was lost";
    EXPECT_EQ(w.cdsDetail.FieldByName("cinvcode").AsString(), "D000001");
    EXPECT_EQ(w.cdsDetail.FieldByName("iNum").AsFloat(), 1);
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
    for (const auto& row : kept.rows) {
        std::string names, values;
        db::Params params;
        for (size_t i = 0; i < kept.columns.size(); ++i) {
            names += (i ? ", " : "") + kept.columns[i].name;
            values += (i ? ", @p" : "@p") + std::to_string(i);
            params.emplace_back("p" + std::to_string(i), row[i]);
        }
        Service().Sql().Execute("insert into OnHand (" + names + ") values (" + values + ")", params);
    }
}

}  // namespace
