// The member information query: eight item rows per matching member, blocks of successive queries kept one
// below the other, the card row of each block drawn marked; opened from the till's "查询积分".
#include <QAction>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QtTest/QTest>
#include <cstdlib>

#include "ui/DumoGrid.h"
#include "TillFixture.h"
#include "sales/frmRcSell.h"
#include "sales/frmVipInfoQuery.h"

namespace {

using Rows = std::vector<std::pair<std::string, std::string>>;

// Copies the first two columns of every record as string pairs, in record order; an empty dataset
// gives an empty vector.
Rows RowsOf(TDataSet& ds) {
    Rows rows;
    for (int r = 0; r < ds.RecordCount(); ++r) rows.emplace_back(ds.CellAt(r, 0).AsString(), ds.CellAt(r, 1).AsString());
    return rows;
}

// The column name is spliced into the SQL text, so only fixed column names are passed here; the
// card is bound as a parameter.
std::string MemberText(const char* column, const char* card) {
    return Service().Scalar(std::string("select ") + column + " from vip where vipcardid = @c", {{"c", card}}).AsString();
}

// Each click runs one query with the current text; the tests show the results appended below the
// rows already there.
void Query(TfrmVipInfoQuery& w, const QString& text) {
    w.edtText->setText(text);
    QTest::mouseClick(w.btnQuery, Qt::LeftButton);
}

// The background of a cell as drawn.
QColor Background(TfrmVipInfoQuery& w, int row, int column) {
    // visualRect is in viewport coordinates, so the pixel is read from the viewport's own grab, 2
    // px in from the cell's top-left corner rather than on its edge.
    QTableView* view = w.DBGridEh1->View();
    const QRect cell = view->visualRect(view->model()->index(row, column));
    const QImage image = view->viewport()->grab().toImage();
    return image.pixelColor(cell.topLeft() + QPoint(2, 2));
}

class VipInfoQueryTest : public TillTest {};

TEST_F(VipInfoQueryTest, QueriesAccumulateBlocksWithTheirPoints) {
    // Adds 17 points to V0000002, so its 积分 row is checked against a sum that includes a row
    // inserted here.
    Service().Sql().Execute("insert into vippile (vipmainid, cardid, sourcetype, sourceid, pile) values (@v, 'V0000002', 5, 0, 17)",
                            {{"v", VipId("V0000002")}});
    TfrmVipInfoQuery w;
    EXPECT_EQ(w.StatusBar->text(), "可以按卡号、姓名、电话来查询！");
    EXPECT_TRUE(w.adsMain.IsEmpty());
    Query(w, "V0000002");
    // The second block is found by mobile number rather than card.
    Query(w, QString::fromStdString(MemberText("Mobile", "V0000003")));
    ASSERT_TRUE(boxes.boxes.empty()) << boxes.Texts().front();
    const Rows rows = RowsOf(w.adsMain);
    // Two queries times eight item rows each.
    ASSERT_EQ(rows.size(), 16u);
    const std::vector<const char*> items{"卡号", "姓名", "电话", "手机", "发卡日期", "生日", "折扣", "积分"};
    for (const auto& [at, card] : {std::pair{0u, "V0000002"}, std::pair{8u, "V0000003"}}) {
        SCOPED_TRACE(card);
        for (size_t i = 0; i < items.size(); ++i) EXPECT_EQ(rows[at + i].first, items[i]);
        EXPECT_EQ(rows[at].second, card);
        EXPECT_EQ(rows[at + 1].second, MemberText("VipName", card));
        EXPECT_EQ(rows[at + 3].second, MemberText("Mobile", card));
        EXPECT_EQ(rows[at + 6].second, "0.95");
        const double points = Service().Number("select sum(pile) from vippile where vipmainid = @v", {{"v", VipId(card)}});
        // The sum is truncated to an int before formatting, so a sum of 17 is expected as "17",
        // not "17.000000".
        EXPECT_EQ(rows[at + 7].second, std::to_string(static_cast<int>(points)));
        EXPECT_FALSE(rows[at + 4].second.empty());
        EXPECT_FALSE(rows[at + 5].second.empty());
    }
    // A text matching nobody adds nothing; an empty one matches every member through the name.
    Query(w, "NO-SUCH-MEMBER");
    EXPECT_EQ(w.adsMain.RecordCount(), 16);
    Query(w, "");
    // With, say, 10 members, the empty text adds 80 rows, so the count becomes 96.
    EXPECT_EQ(w.adsMain.RecordCount(), 16 + 8 * static_cast<int>(Service().Number("select count(*) from vip")));
}

TEST_F(VipInfoQueryTest, TheCardRowOfEachBlockIsMarked) {
    TfrmVipInfoQuery w;
    w.show();
    Query(w, "V0000004");
    Query(w, "V0000005");
    ASSERT_EQ(w.adsMain.RecordCount(), 16);
    if (const char* dir = std::getenv("DUMO_SCREENSHOT_DIR")) w.grab().save(QString(dir) + "/vip-info-query.png");
    // With no selection and no current cell, the sampled colour is the cell's own background and
    // not a selection highlight.
    w.DBGridEh1->View()->clearSelection();
    w.DBGridEh1->View()->setCurrentIndex({});
    // Rows 0 and 8 are the 卡号 rows of the two blocks.
    for (int row : {0, 8}) {
        EXPECT_EQ(Background(w, row, 0), QColor(Qt::yellow)) << row;
        EXPECT_NE(Background(w, row, 1), QColor(Qt::yellow)) << "only the item column";
    }
    // Rows 1 and 7 lie inside the first block and row 9 inside the second; none of them is a card
    // row.
    for (int row : {1, 7, 9}) EXPECT_NE(Background(w, row, 0), QColor(Qt::yellow)) << row;
    EXPECT_FALSE(w.DBGridEh1->View()->editTriggers() & QAbstractItemView::DoubleClicked) << "read only";
}

TEST_F(VipInfoQueryTest, TheTillOpensTheQuery) {
    TfrmRcSell till;
    int shown = 0;
    // This handler runs a query in the dialog the till opens and rejects it; shown proves it ran
    // exactly once.
    dialogs.push_back([&](QDialog& d) {
        auto& query = dynamic_cast<TfrmVipInfoQuery&>(d);
        ++shown;
        Query(query, "V0000006");
        // A freshly opened dialog holds only this query's single block.
        EXPECT_EQ(query.adsMain.RecordCount(), 8);
        return int(QDialog::Rejected);
    });
    till.acQueryVipPile->trigger();
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(boxes.boxes.empty());
}

}  // namespace
