// The demo's till clerk "店员" at the till with the rights the demo gives it: a sale is started, scanned, saved
// and paid; auditing, un-auditing and deleting a sale are refused, in the window and on the service; the cost
// columns follow the right to see costs.
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include "TillFixture.h"
#include "core/Errors.h"
#include "gateway/UserInfo.h"
#include "gateway/WebHelper.h"
#include "sales/frmRcSell.h"
#include "sales/frmSellBack.h"
#include "sales/frmRecieveSell.h"
#include "ui/DumoGrid.h"
#include "ui/LayoutStore.h"

namespace {

TEST_F(TillTest, TheDemoClerkSellsAndPaysButCannotChangeASavedSale)
{
    LogInAsTheDemoClerk();
    EXPECT_EQ(CurrentUser.StoreName, "一号店");
    TfrmRcSell w;
    NewSale(w);
    Scan(w, "D000006011");
    Scan(w, "D000006011");
    EXPECT_TRUE(boxes.boxes.empty()) << boxes.boxes.front().Text;
    w.acSave->trigger();
    ASSERT_EQ(w.EditState, 1) << (boxes.boxes.empty() ? std::string() : boxes.boxes.front().Text);
    const int id = static_cast<int>(w.adsMain.FieldByName("sellid").AsInteger());
    const double due = w.adsMain.FieldByName("iMoney").AsFloat();

    // Paid in cash.
    dialogs.push_back([&](QDialog& d) {
        auto& pay = dynamic_cast<TfrmRecieveSell&>(d);
        EXPECT_TRUE(pay.SetFieldText("IRealMoney", QString::number(static_cast<int>(due) + 1)));
        pay.btnOK->click();
        return pay.result();
    });
    w.acRecieve->trigger();
    EXPECT_DOUBLE_EQ(Service().Number("select ICashMoney from recieve where SID = @s", {{"s", id}}), due);

    // The clerk may still correct the unaudited sale; auditing, un-auditing and deleting are the manager's.
    EXPECT_TRUE(w.acEdit->isEnabled());
    for (QAction* a : {w.acDelete, w.acCheck}) EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
    EXPECT_THROW(w.acCheckExecute(), EDumoError);
    EXPECT_EQ(Service().Number("select iAuditing from sell where SellId = @i", {{"i", id}}), 0);
    Service().Sql().Execute("update sell set iAuditing = 1 where SellId = @i", {{"i", id}});   // audited by the manager
    w.LoadBill(id);
    w.SetEditState(1);
    for (QAction* a : {w.acEdit, w.acDelete, w.acUnCheck}) EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
    EXPECT_TRUE(w.acAdd->isEnabled());
    const struct { const char* route; const char* pairs; } writes[] = {
        {"DALURL_Sell_UnCheck", "id="}, {"DALURL_Sell_DeleteById", "id="}};
    for (const auto& c : writes)
        EXPECT_THROW(TWebHelper::ExecuteByPairs(c.route, c.pairs + std::to_string(id)), EDumoError) << c.route;
    EXPECT_EQ(Service().Number("select iAuditing from sell where SellId = @i", {{"i", id}}), 1);
}

// Cost is shown where its right is held: the demo clerk, without 查看成本价, sees neither the cost price nor the
// cost amount at the till or in the return; given the right, both.
TEST_F(TillTest, CostColumnsFollowTheRightToSeeCosts)
{
    LogInAsTheDemoClerk();
    ASSERT_FALSE(CurrentUser.HasRight(101));
    for (const bool mayCost : {false, true}) {
        SCOPED_TRACE(mayCost ? "with the right" : "without");
        if (mayCost) CurrentUser.Rights[100] = '1';
        TfrmRcSell sale;
        TfrmSellBack back;
        for (TBillWindow* w : {static_cast<TBillWindow*>(&sale), static_cast<TBillWindow*>(&back)})
            for (const char* cost : {"iCPrice", "iCMoney"}) {
                const int c = w->DBGridEh1->ColumnOfField(cost);
                ASSERT_GE(c, 0) << cost;
                EXPECT_EQ(w->DBGridEh1->ColumnVisible(c), mayCost) << w->windowTitle().toStdString() << " " << cost;
            }
        for (const char* shown : {"iPrice", "iMoney"})
            EXPECT_TRUE(sale.DBGridEh1->ColumnVisible(sale.DBGridEh1->ColumnOfField(shown))) << shown;
    }
}

// The grid's layout is kept on the computer, whoever used it: a layout saved at the till by a user who sees costs
// shows the clerk who comes next neither the cost price nor the cost amount (it showed both), and the clerk's
// layout does not take them from the manager who comes after.
TEST_F(TillTest, ALayoutSavedByAnotherUserShowsCostsAsTheRightSays)
{
    QTemporaryDir dir;
    LayoutStore().SetFileName(dir.filePath("_DumoNet.ini").toStdString());
    struct Forget {
        ~Forget() { LayoutStore().SetFileName(""); }
    } forget;
    ASSERT_TRUE(CurrentUser.HasRight(101));
    {
        TfrmRcSell manager;
        manager.show();
        ASSERT_TRUE(manager.DBGridEh1->ColumnVisible(manager.DBGridEh1->ColumnOfField("iCPrice")));
        ASSERT_TRUE(manager.close());   // its layout is saved
    }
    LogInAsTheDemoClerk();
    {
        TfrmRcSell clerk;
        clerk.show();
        for (const char* cost : {"iCPrice", "iCMoney"})
            EXPECT_FALSE(clerk.DBGridEh1->ColumnVisible(clerk.DBGridEh1->ColumnOfField(cost))) << "clerk " << cost;
        EXPECT_TRUE(clerk.DBGridEh1->ColumnVisible(clerk.DBGridEh1->ColumnOfField("iMoney")));
        ASSERT_TRUE(clerk.close());
    }
    Service().Login();
    TfrmRcSell manager;
    manager.show();
    for (const char* cost : {"iCPrice", "iCMoney"})
        EXPECT_TRUE(manager.DBGridEh1->ColumnVisible(manager.DBGridEh1->ColumnOfField(cost))) << "manager " << cost;
}

}  // namespace
