// The member windows against a real dumoserver: the list reached behind its right, members created and edited
// with the duplicate card refused, types, points, top-up, card change and password, the birthday reminder over
// the new year with lunar birthdays, the list's SMS recipients, the imports, the stored-value records and report,
// clearing points, and a member of the list paying at the till with stored value.
#include <QAction>
#include <dlfcn.h>
#include <algorithm>
#include <map>
#include <set>
#include <tuple>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QListWidget>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTextEdit>
#include <QtTest/QTest>

#include "tests/sales/RefusedEntry.h"
#include "tests/sales/TillFixture.h"
#include "core/AppPaths.h"
#include "core/LunarCalendar.h"
#include "tests/domain/lunar_reference.h"
#include "dal/DalVip.h"
#include "dal/DalWeb.h"
#include "dal/MySet.h"
#include "gateway/TextConfig.h"
#include "gateway/UserInfo.h"
#include "members/MemberReports.h"
#include "members/MemberWindows.h"
#include "members/VipData.h"
#include "members/VipDialogs.h"
#include "members/frmVIPEdit.h"
#include "members/frmVip.h"
#include "sales/VipLookup.h"
#include "sales/frmRecieveImprest.h"
#include "sales/frmRcSell.h"
#include "sales/frmRecieveSell.h"
#include "imports/frmImportExcel.h"
#include <QPlainTextEdit>
#include <QDateEdit>
#include <QTabWidget>
#include "ui/WindowRegistry.h"
#include "sms/SmsData.h"
#include "ui/DumoForm.h"
#include "ui/DumoGrid.h"
#include "ui/MdiForms.h"

namespace {

class MemberWindows : public TillTest {
protected:
    void SetUp() override {
        TillTest::SetUp();
        static const bool registered = (RegisterMemberWindows(), true);
        (void)registered;
        TTextConfig::SetStr("AllowHttpLogin", "1");
        TTextConfig::SetStr("CloseRemindBirthday", "");
        TTextConfig::SetStr("RemindBirthdayRange", "");
    }
    void TearDown() override {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<TDumoForm*>(w)) w->close();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        TillTest::TearDown();
    }
    TfrmVip& List() {
        EXPECT_TRUE(OpenWindow("TfrmVip"));
        EXPECT_FALSE(frmVip.isNull());
        return *frmVip;
    }
    // The editor's next modal use: the fields typed, then "保存".
    void TypeMember(std::map<std::string, Value> fields) {
        dialogs.push_back([fields](QDialog& d) {
            auto& e = static_cast<TfrmVIPEdit&>(d);
            if (e.adsMain.State() == DataSetState::Browse) e.adsMain.Edit();
            for (const auto& [name, v] : fields) e.adsMain.FieldByName(name).SetValue(v);
            RunGuarded([&] { e.SaveAndReturn(); });
            return d.result();
        });
    }
    static std::string Card(int vipId) {
        return Service().Scalar("select vipcardid from vip where vipid = @v", {{"v", vipId}}).AsString();
    }
    bool BoxSaid(const std::string& part) {
        for (const std::string& t : boxes.Texts())
            if (t.find(part) != std::string::npos) return true;
        return false;
    }
};

TEST_F(MemberWindows, ListIsReachedBehindItsRightsAndItsActionsFollowTheirs) {
    std::string rights(180, '0');
    rights[105] = '1';   // 106: the list only
    CurrentUser.SetRights(rights);
    TfrmVip& w = List();
    EXPECT_EQ(w.windowTitle().toStdString(), "会员管理");
    for (const char* name : {"acNew", "acEdit", "acDelete", "acImport", "acVipRenewalEdit", "acVipImprestEdit",
                             "acChangeVipPwd", "acVipPileClearAll", "acImportPile"})
        EXPECT_FALSE(w.Action(name)->isEnabled()) << name;
    for (const char* name : {"acSellQuery", "acRemindBirthday", "acSentSms", "acVipType", "acQuery"})
        EXPECT_TRUE(w.Action(name)->isEnabled()) << name;
    EXPECT_GT(w.Members().RecordCount(), 0);

    // The type view: "所有会员" sends no filter, "显示停用会员" only the stopped members.
    Service().Sql().Execute("update vip set IsClose = 1 where vipcardid = 'V0000003'");
    w.LeftListClicked(1);
    ASSERT_EQ(w.Members().RecordCount(), 1);
    EXPECT_EQ(w.Members().FieldByName("vipcardid").AsString(), "V0000003");
    w.SearchBox()->setText(" V000000 ");
    w.Search();
    EXPECT_GE(w.Members().RecordCount(), 9);
}

TEST_F(MemberWindows, MembersAreCreatedAndEditedAndADuplicateCardIsRefusedByWindowAndService) {
    TfrmVip& w = List();
    const int before = static_cast<int>(Service().Number("select count(*) from vip"));
    TypeMember({{"VIPCardID", Value("M100")}, {"VIPName", Value("张三")}, {"iDiscount", Value(9.0)}});
    w.NewMember();
    const int id = VipId("M100");
    ASSERT_GT(id, 0);
    EXPECT_DOUBLE_EQ(Service().Number("select iDiscount from vip where vipid = @v", {{"v", id}}), 1.0);
    EXPECT_EQ(Service().Scalar("select py from vip where vipid = @v", {{"v", id}}).AsString(), "zs");

    // The same card in another case: the window names the holder and saves nothing.
    TypeMember({{"VIPCardID", Value("m100")}, {"VIPName", Value("李四")}});
    w.NewMember();
    EXPECT_TRUE(BoxSaid("该会员已存在！会员编号：M100，姓名：张三"));
    // An edited member moved onto another's card is refused as well.
    ASSERT_TRUE(w.Members().Locate("vipcardid", Value("V0000002")));
    TypeMember({{"VIPCardID", Value("M100")}});
    w.EditMember();
    EXPECT_EQ(Card(VipId("V0000002")), "V0000002");
    EXPECT_EQ(Service().Number("select count(*) from vip"), before + 1);

    // The service refuses it too, whatever the client checked.
    TDataSet row;
    row.CopyStructure(w.Members());
    row.AppendFromCurrent(w.Members());
    row.Edit();
    row.FieldByName("VIPCardID").SetAsString("M100");
    row.Post();
    EXPECT_THROW(vipdata::SaveMembers(row.Data(false)), std::exception);
    EXPECT_EQ(Card(VipId("V0000002")), "V0000002");
}

TEST_F(MemberWindows, TypesPointsTopUpCardChangeAndPassword) {
    // A member type through the type list and its editor; a wrong range is refused.
    ShowMdiChild<TfrmVipType>(frmVipType);
    const auto typeIn = [this](const char* name, const char* pile, const char* pile2, const char* discount) {
        dialogs.push_back([=](QDialog& d) {
            auto edits = d.findChildren<QLineEdit*>();
            edits[0]->setText(name);
            edits[1]->setText(pile);
            edits[2]->setText(pile2);
            edits[3]->setText(discount);
            RunGuarded([&] { static_cast<TfrmVipTypeEdit&>(d).Confirm(); });
            return d.result();
        });
        frmVipType->AddRow();
    };
    typeIn("银卡会员", "100", "100", "0.9");
    EXPECT_TRUE(BoxSaid("积分区间设置不正确！"));
    typeIn("银卡会员", "100", "999", "0.9");
    EXPECT_EQ(Service().Number("select count(*) from viptype where typename = '银卡会员'"), 1);

    const int vip = VipId("V0000004");
    const auto points = [this, vip](bool redeem, const char* pile) {
        dialogs.push_back([pile](QDialog& d) {
            auto& p = static_cast<TfrmVipPileAdjust&>(d);
            p.PileBox()->setText(pile);
            RunGuarded([&] { p.Confirm(); });
            return d.result();
        });
        return ShowPointsDialog(nullptr, vip, redeem);
    };
    const double start = TVipLookup::GetVipPile("V0000004");
    EXPECT_TRUE(points(false, "80"));
    EXPECT_FALSE(points(true, "30"));
    EXPECT_TRUE(BoxSaid("积分兑换只能输入负数!"));
    EXPECT_TRUE(points(true, "-30"));
    EXPECT_EQ(TVipLookup::GetVipPile("V0000004"), start + 50);

    // Top-up with its receipt: the card holds money and bonus, the list shows the balance.
    TfrmVip& w = List();
    ASSERT_TRUE(w.Members().Locate("vipcardid", Value("V0000004")));
    const double balance = TVipLookup::GetVipMoney("V0000004");
    dialogs.push_back([](QDialog& d) {
        auto& t = static_cast<TfrmVipImprestEdit&>(d);
        t.edtReal->setText("100");
        t.edtRebate->setText("20");
        EXPECT_EQ(t.edtMoney->text().toStdString(), "120.00");
        RunGuarded([&] { t.Confirm(); });
        return d.result();
    });
    // The receipt window for the money received, not the bonus: 20 by bank card to a bank of the shop's, the
    // rest in cash, confirmed.
    double received = 0;
    dialogs.push_back([&received](QDialog& d) {
        auto& r = static_cast<TfrmRecieveImprest&>(d);
        received = r.adsRecieve.FieldByName("IMoney").AsFloat();
        EXPECT_TRUE(r.SetFieldText("IBankMoney", "20"));
        r.cmbBank->setCurrentIndex(r.cmbBank->findText("工商银行"));
        r.btnOK->click();
        return d.result();
    });
    w.TopUp();
    EXPECT_DOUBLE_EQ(received, 100);
    EXPECT_DOUBLE_EQ(TVipLookup::GetVipMoney("V0000004"), balance + 120);
    EXPECT_DOUBLE_EQ(w.Members().FieldByName("imoney").AsFloat(), balance + 120);
    for (const auto& [column, amount] : {std::pair{"IBankMoney", 20}, std::pair{"ICashMoney", 80}, std::pair{"IMoney", 100}})
        EXPECT_EQ(Service().Number(std::string("select ") + column + " from recieve where paytypeid = 3 and ireferid = "
                                   "(select max(vipimprestid) from vipimprest)"), amount) << column;

    // Card change: the trimmed new card on the change row, the member and the list.
    dialogs.push_back([](QDialog& d) {
        auto& r = static_cast<TfrmVipRenewalEdit&>(d);
        r.NewCardBox()->setText(" N200 ");
        RunGuarded([&] { r.Confirm(); });
        return d.result();
    });
    w.ChangeCard();
    EXPECT_EQ(Card(vip), "N200");
    EXPECT_EQ(w.Members().FieldByName("vipcardid").AsString(), "N200");
    EXPECT_EQ(w.Members().ChangeCount(), 0);
    EXPECT_DOUBLE_EQ(TVipLookup::GetVipMoney("N200"), balance + 120);

    // The consumption password: set with the (empty) old one, checked as the till does, a wrong old one refused.
    const auto change = [this, vip](const char* fresh, const char* repeat, const char* old) {
        dialogs.push_back([=](QDialog& d) {
            auto& p = static_cast<TfrmVipChangePwd&>(d);
            p.edtNew->setText(fresh);
            p.edtRepeat->setText(repeat);
            p.edtOld->setText(old);
            RunGuarded([&] { p.Confirm(); });
            return d.result();
        });
        ShowChangeVipPwd(nullptr, vip);
    };
    change("1234", "12345", "");
    EXPECT_TRUE(BoxSaid("两次输入的新密码不一致！"));
    change("1234 ", " 1234", "");
    EXPECT_TRUE(BoxSaid("密码修改成功！"));
    EXPECT_TRUE(TVipLookup::ValidatePwd("N200", "1234"));
    EXPECT_FALSE(TVipLookup::ValidatePwd("N200", "9999"));
    change("5678", "5678", "0000");
    EXPECT_TRUE(BoxSaid("旧密码错误，请重新输入！"));
    EXPECT_TRUE(TVipLookup::ValidatePwd("N200", "1234"));
    // Not over plain http unless the settings allow it.
    TTextConfig::SetStr("AllowHttpLogin", "");
    EXPECT_THROW(vipdata::ChangePassword(vip, "1234", "5678"), std::exception);
}

// A text a box of the top-up's receipt refuses, its message answered on the screen with Enter or with a click: the
// receipt is not confirmed, and neither the top-up nor its receipt is stored, where the receipt went as the cash it
// held before and the card was credited.
TEST_F(MemberWindows, ARefusedEntryInTheTopUpsReceiptStoresNoTopUp) {
    using namespace refused_entry;
    TfrmVip& w = List();
    ASSERT_TRUE(w.Members().Locate("vipcardid", Value("V0000006")));
    const auto stored = [] {
        return Service().Number("select count(*) from vipimprest") +
               Service().Number("select count(*) from recieve where paytypeid = 3");
    };
    const double before = stored(), balance = TVipLookup::GetVipMoney("V0000006");
    for (const TAnswer answer : {TAnswer::Enter, TAnswer::Click}) {
        SCOPED_TRACE(std::string("the message answered by ") + Name(answer));
        dialogs.push_back([](QDialog& d) {
            auto& t = static_cast<TfrmVipImprestEdit&>(d);
            t.edtReal->setText("100");
            RunGuarded([&] { t.Confirm(); });
            return d.result();
        });
        dialogs.push_back([&](QDialog& d) {
            auto& r = static_cast<TfrmRecieveImprest&>(d);
            r.show();
            r.activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(&r));
            const TWindowRoad road{&r, [&r] { QTest::mouseClick(r.btnOK, Qt::LeftButton); },
                                   [&r] { return r.result() == QDialog::Accepted; }, [&] { return stored() - before; }};
            RefuseEverywhere(road, r.edtBankMoney, answer);
            if (r.result() != QDialog::Accepted) r.reject();
            return r.result();
        });
        w.TopUp();
        EXPECT_TRUE(dialogs.empty());
        EXPECT_EQ(stored(), before);
        EXPECT_DOUBLE_EQ(TVipLookup::GetVipMoney("V0000006"), balance);
    }
}

// A new member starts from the editor's defaults: joined and born today, no member type, its own discount of 1,
// which choosing a type leaves alone (the till applies the member's discount, not the type's); the list shows
// the type chosen by its name. A points adjustment with nothing typed is refused and books nothing.
TEST_F(MemberWindows, ANewMemberStartsFromTheDefaultsAndKeepsItsOwnDiscount) {
    ShowMdiChild<TfrmVipType>(frmVipType);
    dialogs.push_back([](QDialog& d) {
        auto edits = d.findChildren<QLineEdit*>();
        for (const auto& [at, text] : {std::pair{0, "h60金卡"}, {1, "0"}, {2, "99999"}, {3, "0.8"}}) edits[at]->setText(text);
        RunGuarded([&] { static_cast<TfrmVipTypeEdit&>(d).Confirm(); });
        return d.result();
    });
    frmVipType->AddRow();
    ASSERT_EQ(Service().Number("select count(*) from viptype where typename = 'h60金卡'"), 1);
    TfrmVip& w = List();
    TfrmVIPEdit& e = *w.Editor();
    const QDate today = QDate::currentDate();
    dialogs.push_back([&](QDialog& d) {
        d.show();
        QApplication::setActiveWindow(&d);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&d));
        EXPECT_EQ(e.findChild<QDateEdit*>("dBirthDay")->date(), today);
        EXPECT_EQ(e.findChild<QDateEdit*>("dBeginDate")->date(), today);
        EXPECT_EQ(e.TypeBox()->currentIndex(), -1);
        EXPECT_EQ(e.DiscountBox()->text().toStdString(), "1");
        e.CardBox()->setFocus();
        QTest::keyClicks(e.CardBox(), "H60A");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);   // saved without a type
        EXPECT_EQ(e.adsMain.State(), DataSetState::Insert);
        QTest::keyClicks(e.CardBox(), "H60B");
        e.TypeBox()->setFocus();
        for (int i = 0; i < e.TypeBox()->count() && e.TypeBox()->currentText() != "h60金卡"; ++i)
            QTest::keyClick(e.TypeBox(), Qt::Key_Down);
        EXPECT_EQ(e.TypeBox()->currentText().toStdString(), "h60金卡");
        EXPECT_EQ(e.DiscountBox()->text().toStdString(), "1");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
        return d.result();
    });
    w.NewMember();
    struct Saved {
        const char* card;
        int type;
    };
    const int gold = static_cast<int>(Service().Number("select viptypeid from viptype where typename = 'h60金卡'"));
    for (const Saved& m : {Saved{"H60A", 0}, Saved{"H60B", gold}}) {
        SCOPED_TRACE(m.card);
        const int vip = VipId(m.card);
        ASSERT_GT(vip, 0);
        const auto stored = [vip](const char* field) {
            return Service().Scalar(std::string("select ") + field + " from vip where vipid = @v", {{"v", vip}});
        };
        EXPECT_EQ(stored("viptypeid").AsInteger(), m.type);
        EXPECT_DOUBLE_EQ(stored("iDiscount").AsFloat(), 1);
        EXPECT_EQ(FormatDateTime("yyyy-MM-dd", stored("dBirthDay").AsDateTime()), today.toString("yyyy-MM-dd").toStdString());
        EXPECT_EQ(FormatDateTime("yyyy-MM-dd", stored("dBeginDate").AsDateTime()), today.toString("yyyy-MM-dd").toStdString());
    }
    // the list shows the member's type by its name
    ASSERT_TRUE(w.Members().Locate("vipcardid", Value("H60B")));
    TDumoGrid* grid = w.findChild<TDumoGrid*>();
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->Model()->index(w.Members().RecNo() - 1, grid->ColumnOfField("viptypeid")).data().toString().toStdString(),
              "h60金卡");

    const int vip = VipId("H60B");
    const double rows = Service().Number("select count(*) from vippile");
    dialogs.push_back([](QDialog& d) {
        RunGuarded([&] { static_cast<TfrmVipPileAdjust&>(d).Confirm(); });   // the amount left empty
        return d.result();
    });
    EXPECT_FALSE(ShowPointsDialog(nullptr, vip, false));
    EXPECT_TRUE(BoxSaid("必需输入增/减分数!"));
    EXPECT_EQ(Service().Number("select count(*) from vippile"), rows);
}

// A sheet of text columns with these captions and rows, as the import window hands it over.
TDataPacket Sheet(const std::vector<std::string>& captions, const std::vector<std::vector<const char*>>& rows) {
    TDataSet ds;
    for (const std::string& c : captions) ds.AddFieldDef(c, FieldType::String, 50);
    ds.CreateDataSet();
    for (const auto& row : rows) {
        ds.Append();
        for (size_t i = 0; i < row.size(); ++i)
            if (row[i]) ds.Fields(static_cast<int>(i)).SetAsString(row[i]);
        ds.Post();
    }
    ds.MergeChangeLog();
    return ds.Data(false);
}

// The member import: a card in another case updates that member and keeps its spelling, a dotted date is read,
// one before 1900 leaves the field alone, an unknown type name is created, a blank card is skipped. The points
// import: an unknown card blocks the whole sheet and is listed; otherwise whole points are booked and 12.5 is
// skipped. Clearing all points books the balances away.
TEST_F(MemberWindows, MemberAndPointsImportsAndClearingAllPoints) {
    TfrmVip& w = List();
    const double members = Service().Number("select count(*) from vip");
    w.ImportData(Sheet({"编号", "姓名", "会员生日", "会员类型"},
                       {{"v0000005", "改名", "2010.5.3", nullptr}, {"N1", "新人", "2010.5.3", "白金会员"},
                        {"N2", "旧日", "1800.1.1", nullptr}, {"  ", "无卡", nullptr, nullptr}}));
    EXPECT_EQ(Service().Number("select count(*) from vip"), members + 2);
    EXPECT_EQ(Service().Scalar("select vipname from vip where vipcardid = 'V0000005'").AsString(), "改名");
    EXPECT_EQ(Card(VipId("V0000005")), "V0000005");
    EXPECT_EQ(Service().Scalar("select BirthMonthDay from vip where vipcardid = 'N1'").AsString(), "05-03");
    EXPECT_EQ(Service().Scalar("select BirthMonthDay from vip where vipcardid = 'N2'").AsString(),
              FormatDateTime("MM-dd", Today()));
    EXPECT_EQ(Service().Scalar("select t.memotext from vip v join viptype t on t.viptypeid = v.viptypeid "
                               "where v.vipcardid = 'N1' and t.typename = '白金会员' and t.idiscount = 1 and t.pile = 1 "
                               "and t.pile2 = 5000").AsString(), "导入时添加");
    EXPECT_EQ(Service().Number("select count(*) from vip where vipname = '无卡'"), 0);
    EXPECT_TRUE(w.Members().Locate("vipcardid", Value("N1")));

    std::string listed;
    const auto importPoints = [&](TDataPacket sheet) {
        dialogs.push_back([sheet](QDialog& d) {
            auto& window = static_cast<TfrmImportExcel&>(d);
            window.Sheet.SetData(sheet);
            window.ExecuteImport();
            return d.result();
        });
        dialogs.push_back([&listed](QDialog& d) {   // the unknown cards, when there are any
            listed = d.findChild<QPlainTextEdit*>()->toPlainText().toStdString();
            return 1;
        });
        w.ImportPoints();
        dialogs.clear();
    };
    const double rows = Service().Number("select count(*) from vippile");
    importPoints(Sheet({"编号", "积分", "说明"}, {{"N1", "30", "开业"}, {"NOPE", "5", nullptr}}));
    EXPECT_NE(listed.find("NOPE"), std::string::npos);
    EXPECT_EQ(Service().Number("select count(*) from vippile"), rows);
    importPoints(Sheet({"编号", "积分", "说明"}, {{"n1", "30", "开业"}, {"N2", "12.5", nullptr}, {"N2", "20", nullptr}}));
    EXPECT_EQ(TVipLookup::GetVipPile("N1"), 30);
    EXPECT_EQ(TVipLookup::GetVipPile("N2"), 20);   // the card's last row holds; no points path goes below zero
    EXPECT_EQ(Service().Scalar("select summary from vippile where cardid = 'N1'").AsString(), "开业");

    boxes.answers.push_back(mbYes);
    w.ClearAllPoints();
    EXPECT_TRUE(BoxSaid("清空分员积分完成！"));
    EXPECT_EQ(Service().Number("select count(*) from vip v where (select coalesce(sum(pile), 0) from vippile p "
                               "where p.vipmainid = v.vipid) <> 0"), 0);
    EXPECT_EQ(TVipLookup::GetVipPile("N1"), 0);
}

// The records and the stored-value report over two top-ups made in the list: a search finds the card's rows,
// and a report of one day counts that whole day.
TEST_F(MemberWindows, StoredValueRecordsAndReport) {
    TfrmVip& w = List();
    for (const char* card : {"V0000006", "V0000007"}) {
        ASSERT_TRUE(w.Members().Locate("vipcardid", Value(card)));
        dialogs.push_back([](QDialog& d) {
            auto& t = static_cast<TfrmVipImprestEdit&>(d);
            t.edtReal->setText("300");
            t.edtRebate->setText("30");
            RunGuarded([&] { t.Confirm(); });
            return d.result();
        });
        dialogs.push_back([](QDialog& d) {
            static_cast<TfrmRecieveImprest&>(d).btnOK->click();
            return d.result();
        });
        w.TopUp();
    }
    struct Case { TVipRecordKind kind; const char* field; double value; };
    for (const Case& k : {Case{TVipRecordKind::Imprest, "realmoney", 300}, Case{TVipRecordKind::Money, "imoney", 330}}) {
        TfrmVipRecords records(k.kind);
        records.SearchBox()->setText(" V0000006 ");
        records.Query();
        ASSERT_EQ(records.adsMain.RecordCount(), 1) << k.field;
        EXPECT_DOUBLE_EQ(records.adsMain.FieldByName(k.field).AsFloat(), k.value);
        EXPECT_EQ(records.adsMain.FieldByName("vipname").AsString(), "会员6");
    }

    TfrmVipImprestReport report;
    const QDate today = QDate::currentDate();
    report.BeginDate->setDate(today);
    report.EndDate->setDate(today);
    report.Pages()->setCurrentIndex(0);
    report.Query();
    // Other tests of this run may have topped up cards today as well: only these two cards are counted.
    const auto mine = [&report](const char* field) {
        int count = 0;
        double sum = 0;
        TDataSet& rows = report.pages[0];
        for (rows.First(); !rows.Eof(); rows.Next()) {
            const std::string card = rows.FieldByName("vipcardid").AsString();
            if (card != "V0000006" && card != "V0000007") continue;
            ++count;
            sum += rows.FieldByName(field).AsFloat();
        }
        return std::pair{count, sum};
    };
    EXPECT_EQ(mine("realmoney"), (std::pair{2, 600.0}));
    EXPECT_EQ(mine("imoney"), (std::pair{2, 660.0}));
    report.EndDate->setDate(today.addDays(-1));
    report.Query();
    EXPECT_EQ(mine("imoney").first, 0);
}

// A member enrolled and topped up in the member list pays a sale at the till with the stored value; the member
// sales query lists the sale.
TEST_F(MemberWindows, AMemberEnrolledInTheListPaysAtTheTillWithStoredValue) {
    TfrmVip& w = List();
    TypeMember({{"VIPCardID", Value("M300")}, {"VIPName", Value("王五")}});
    w.NewMember();
    ASSERT_GT(VipId("M300"), 0);
    ASSERT_TRUE(w.Members().Locate("vipcardid", Value("M300")));
    dialogs.push_back([](QDialog& d) {
        // A member without stored value yet shows a balance of 0, not a bare unit.
        QStringList shown;
        for (const QLineEdit* e : d.findChildren<QLineEdit*>())
            if (!e->isEnabled()) shown << e->text();
        EXPECT_TRUE(shown.contains("0 元")) << shown.join(" | ").toStdString();
        static_cast<TfrmVipImprestEdit&>(d).edtReal->setText("100");
        RunGuarded([&] { static_cast<TfrmVipImprestEdit&>(d).Confirm(); });
        return d.result();
    });
    dialogs.push_back([](QDialog& d) {
        static_cast<TfrmRecieveImprest&>(d).btnOK->click();
        return d.result();
    });
    w.TopUp();
    ASSERT_DOUBLE_EQ(TVipLookup::GetVipMoney("M300"), 100);

    TfrmRcSell till;
    till.show();
    NewSale(till);
    ASSERT_TRUE(till.SetVipCardText("M300"));
    Scan(till, "D000001011");
    till.acSave->trigger();
    ASSERT_EQ(till.EditState, 1) << (boxes.boxes.empty() ? "" : boxes.Texts().back());
    const int id = static_cast<int>(till.adsMain.FieldByName("sellid").AsInteger());
    till.acCheck->trigger();
    const double total = Service().Number("select iMoney from sell where sellid = @i", {{"i", id}});
    ASSERT_GT(total, 0);
    ASSERT_LT(total, 100);
    dialogs.push_back([](QDialog& d) {
        auto& pay = dynamic_cast<TfrmRecieveSell&>(d);
        EXPECT_TRUE(pay.SetFieldText("CardId", "M300"));
        pay.btnOK->click();
        return pay.result();
    });
    till.acRecieve->trigger();
    EXPECT_NEAR(Service().Number("select ICardMoney from recieve where SID = @i", {{"i", id}}), total, 1e-6);
    EXPECT_NEAR(TVipLookup::GetVipMoney("M300"), 100 - total, 1e-6);

    // The stored-value records name both movements for the clerk.
    {
        TfrmVipRecords records(TVipRecordKind::Money);
        records.SearchBox()->setText("M300");
        records.Query();
        TDumoGrid& grid = *records.Grid();
        const int kind = grid.ColumnOfField("sourcetype"), money = records.adsMain.FieldByName("imoney").Index();
        ASSERT_GE(kind, 0);
        std::map<std::string, double> kinds;
        for (int row = 0; row < records.adsMain.RecordCount(); ++row)
            kinds[grid.Model()->DisplayText(row, kind).toStdString()] += records.adsMain.CellAt(row, money).AsFloat();
        EXPECT_EQ(kinds.size(), 2u);
        EXPECT_DOUBLE_EQ(kinds["充值"], 100);
        EXPECT_NEAR(kinds["消费"], -total, 1e-6);
    }

    // The member's purchases: the one piece sold.
    TfrmVIPSellQuery purchases;
    purchases.CardBox()->setText("M300");
    purchases.QueryExpend();
    ASSERT_EQ(purchases.adsMain.RecordCount(), 1);
    EXPECT_EQ(purchases.adsMain.FieldByName("cinvcode").AsString(), "D000001");
    EXPECT_DOUBLE_EQ(purchases.adsMain.FieldByName("inum").AsFloat(), 1);
    EXPECT_NEAR(purchases.adsMain.FieldByName("imoney").AsFloat(), total, 1e-6);

    // The member spending analysis of this month: the sale, the stored value left, the points as the till has
    // them, no days asleep. The editor opened from the report's row shows that member.
    TfrmVIPReport report;
    report.MemberBox()->setText(" M300 ");
    report.QueryReport();
    ASSERT_EQ(report.adsMain.RecordCount(), 1);
    EXPECT_NEAR(report.adsMain.FieldByName("TotalMoney").AsFloat(), total, 1e-6);
    EXPECT_DOUBLE_EQ(report.adsMain.FieldByName("TotalNum").AsFloat(), 1);
    EXPECT_NEAR(report.adsMain.FieldByName("ioverplusmoney").AsFloat(), 100 - total, 1e-6);
    EXPECT_DOUBLE_EQ(report.adsMain.FieldByName("Pile").AsFloat(), TVipLookup::GetVipPile("M300"));
    EXPECT_EQ(report.adsMain.FieldByName("ActiveDate").AsInteger(), 0);
    for (const auto& [card, shown] : {std::pair{report.adsMain.FieldByName("VipCardId").AsString(), "M300"},
                                      std::pair{std::string("m300"), "M300"}}) {
        const std::unique_ptr<TfrmVIPEdit> editor(TfrmVIPEdit::CreateForCard(nullptr, card));
        EXPECT_EQ(editor->adsMain.FieldByName("VipCardId").AsString(), shown) << card;
    }
    // A card nobody holds opens the editor on the first member.
    const std::unique_ptr<TfrmVIPEdit> unknown(TfrmVIPEdit::CreateForCard(nullptr, "NO-SUCH-CARD"));
    EXPECT_EQ(unknown->adsMain.RecNo(), 1);
}

// "导出" of the list hands every member with store, type and points balance to the workbook; the card-change
// record window finds a change by its old or its new card.
TEST_F(MemberWindows, ListExportAndCardChangeRecords) {
    TfrmVip& w = List();
    const std::string folder = ProgramFolder();
    SetProgramFolder(DUMO_FAKE_SHEETOR_DIR);
    w.Action("acExpert")->trigger();
    SetProgramFolder(folder);
    void* lib = dlopen(DUMO_FAKE_SHEETOR_DIR "libSheetor.so", RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(lib, nullptr);
    auto last = reinterpret_cast<int (*)(const char**, const char**)>(dlsym(lib, "FakeSheetorLastCall"));
    const char* titles = nullptr;
    const char* xml = nullptr;
    last(&titles, &xml);
    ASSERT_NE(titles, nullptr);
    EXPECT_STREQ(titles, "商场名称,编号,姓名,积分,手机,折扣,会员类型,电话,会员生日,办卡日期,停用");
    TDataSet sent;
    sent.SetData(TDataPacket(xml));
    EXPECT_EQ(sent.RecordCount(), Service().Number("select count(*) from vip"));
    ASSERT_TRUE(sent.Locate("F1", Value("V0000011")));
    EXPECT_DOUBLE_EQ(sent.FieldByName("F3").AsFloat(),
                     Service().Number("select sum(pile) from vippile where vipmainid = @v", {{"v", VipId("V0000011")}}));
    EXPECT_TRUE(BoxSaid("数据导出成功！"));
    dlclose(lib);

    ASSERT_TRUE(w.Members().Locate("vipcardid", Value("V0000012")));
    dialogs.push_back([](QDialog& d) {
        auto& r = static_cast<TfrmVipRenewalEdit&>(d);
        r.NewCardBox()->setText("N500");
        RunGuarded([&] { r.Confirm(); });
        return d.result();
    });
    w.ChangeCard();
    ASSERT_EQ(Card(VipId("N500")), "N500");
    struct Case { const char* search; int rows; };
    for (const Case& k : {Case{"V0000012", 1}, Case{" n500 ", 1}, Case{"0000012", 1}, Case{"NO-SUCH", 0}}) {
        TfrmVipRecords records(TVipRecordKind::Renewal);
        records.SearchBox()->setText(k.search);
        records.Query();
        ASSERT_EQ(records.adsMain.RecordCount(), k.rows) << k.search;
        if (k.rows == 0) continue;
        EXPECT_EQ(records.adsMain.FieldByName("oldcardid").AsString(), "V0000012");
        EXPECT_EQ(records.adsMain.FieldByName("newcardid").AsString(), "N500");
        EXPECT_EQ(records.adsMain.FieldByName("vipname").AsString(), "会员12");
    }
}

TEST_F(MemberWindows, BirthdaysOverTheNewYearGregorianAndLunar) {
    for (const auto& [card, birthday] : {std::pair{"B1", EncodeDate(1990, 12, 31)}, std::pair{"B2", EncodeDate(1991, 1, 1)},
                                         std::pair{"B3", EncodeDate(1990, 12, 28)}, std::pair{"B4", EncodeDate(1990, 1, 4)}})
        Service().Sql().Execute("insert into vip (vipcardid, vipname, dBirthDay) values (@c, @c, @b)",
                                {{"c", card}, {"b", Value::FromDateTime(birthday)}});
    const auto cards = [](const TBirthdayWindow& window) {
        TDataPacket data;
        TDalVip::SelectBirthdaysIn(window, data);
        TDataSet ds;
        ds.SetData(data);
        std::vector<std::string> found;
        for (ds.First(); !ds.Eof(); ds.Next())
            if (ds.FieldByName("vipcardid").AsString()[0] == 'B') found.push_back(ds.FieldByName("vipcardid").AsString());
        std::sort(found.begin(), found.end());
        std::string out;
        for (const std::string& card : found) out += card + " ";
        return out;
    };
    EXPECT_EQ(cards(TDalVip::BirthdayWindow(EncodeDate(2026, 12, 30), 3)), "B1 B2 ");
    EXPECT_EQ(cards(TDalVip::BirthdayWindow(EncodeDate(2026, 12, 27), 4)), "B1 B3 ");
    // Lunar: the day before the lunar new year of 2027 is the twelfth month's last, its 29th; birthdays kept as
    // lunar month and day are found over the lunar new year, and no lunar month has the 31st of B1.
    const TDateTime eve = EncodeDate(2027, 2, 5);
    ASSERT_EQ(GetLunarMonthDay(eve), 1229);
    EXPECT_EQ(cards(TDalVip::LunarBirthdayWindow(eve, 4)), "B2 B4 ");

    // The reminder: a days setting that is no number reads as none, and the window opens without an error.
    TTextConfig::SetStr("RemindBirthdayRange", "abc");
    ShowRemindBirthday();
    ASSERT_FALSE(frmRemindBirthDay.isNull());
    EXPECT_EQ(frmRemindBirthDay->DaysBox()->value(), 0);
    EXPECT_NE(frmRemindBirthDay->windowTitle().toStdString().find("今天农历："), std::string::npos);
    frmRemindBirthDay->DaysBox()->setValue(7);
    frmRemindBirthDay->CloseBox()->setChecked(true);
    EXPECT_EQ(TTextConfig::GetStr("CloseRemindBirthday"), "1");
    frmRemindBirthDay->close();
    QApplication::processEvents();
    EXPECT_EQ(TTextConfig::GetStr("RemindBirthdayRange"), "7");

    // At the main window's activation: not while switched off, shown when a birthday is near.
    Service().Sql().Execute("insert into vip (vipcardid, vipname, dBirthDay) values ('B5', 'B5', @b)",
                            {{"b", Value::FromDateTime(EncodeDate(1990, DecodeDate(Today()).month, DecodeDate(Today()).day))}});
    RunActivationReminder();
    QApplication::processEvents();
    EXPECT_TRUE(frmRemindBirthDay.isNull());
    TTextConfig::SetStr("CloseRemindBirthday", "0");
    RunActivationReminder();
    ASSERT_FALSE(frmRemindBirthDay.isNull());
    EXPECT_GE(frmRemindBirthDay->adsMain.RecordCount(), 1);
    // Once open it is left where the clerk put it: a later activation (a dialog closed, a window opened) does
    // not bring it back in front.
    frmRemindBirthDay->showMinimized();
    RunActivationReminder();
    EXPECT_TRUE(frmRemindBirthDay->isMinimized());
}

// The lunar reminder through the service on a sample of the table's days: with members born on every month-day
// a stored birthday can carry, the ones listed are those of the lunar month-days of the days ahead, by the
// calendar worked out from the new moons.
TEST_F(MemberWindows, LunarBirthdaysThroughTheServiceFollowTheLunarCalendar) {
    for (int m = 1; m <= 12; ++m)
        for (int d = 1; d <= DaysInMonth(2000, m); ++d)
            Service().Sql().Execute("insert into vip (vipcardid, vipname, dBirthDay) values (@c, @c, @b)",
                                    {{"c", FormatDateTime("L-MM-dd", EncodeDate(2000, m, d))},
                                     {"b", Value::FromDateTime(EncodeDate(2000, m, d))}});
    const std::map<long, int> reference = lunar_reference::LunarDays(1901, 2050);
    const long first = lunar_reference::DayNumber(1901, 1, 1);
    std::vector<long> days;
    for (long day = first; day <= lunar_reference::DayNumber(2050, 12, 1); day += 211) days.push_back(day);
    for (const auto& [y, m, d] : {std::tuple{2025, 1, 27}, {2026, 7, 12}, {2025, 3, 28}, {2023, 3, 20}, {2033, 12, 20}})
        days.push_back(lunar_reference::DayNumber(y, m, d));
    int wrong = 0;
    for (const long day : days)
        for (const int ahead : {0, 3, 7, 30}) {
            std::set<std::string> expected;
            for (int k = 0; k <= ahead; ++k) {
                const int md = std::abs(reference.at(day + k));
                const int month = md / 100, dayOfMonth = md % 100;
                if (dayOfMonth <= DaysInMonth(2000, month))
                    expected.insert(FormatDateTime("MM-dd", EncodeDate(2000, month, dayOfMonth)));
            }
            const TDateTime today = EncodeDate(1901, 1, 1) + double(day - first);
            TDataPacket data;
            TDalVip::SelectBirthdaysIn(TDalVip::LunarBirthdayWindow(today, ahead), data);
            TDataSet ds;
            ds.SetData(data);
            std::set<std::string> listed;
            for (ds.First(); !ds.Eof(); ds.Next())
                if (ds.FieldByName("vipcardid").AsString().rfind("L-", 0) == 0)
                    listed.insert(ds.FieldByName("vipcardid").AsString().substr(2));
            if (listed != expected && ++wrong <= 5) {
                std::string got;
                for (const std::string& t : listed) got += " " + t;
                ADD_FAILURE() << DateToStr(today) << " + " << ahead << ":" << got;
            }
        }
    EXPECT_EQ(wrong, 0);
    Service().Sql().Execute("delete from vip where vipcardid like 'L-%'");
}

TEST_F(MemberWindows, SmsRecipientsAreTheListsMembers) {
    TfrmVip& w = List();
    TDataSet contacts, groups;
    TDM::DefineMain(contacts);
    TDM::DefineGroup(groups);
    w.FillSmsData(contacts, groups);
    EXPECT_EQ(contacts.RecordCount(), w.Members().RecordCount());
    ASSERT_TRUE(contacts.Locate("CCode", Value("V0000001")));
    EXPECT_EQ(contacts.FieldByName("Mobile").AsString(),
              Service().Scalar("select Mobile from vip where vipcardid = 'V0000001'").AsString());
    EXPECT_TRUE(groups.Locate("SClass;SName", {Value("生日月份"), Value("12")}));
}

// A shop setting of group "101" for the length of a test, the client's settings read again at every change.
class ShopSetting {
public:
    ShopSetting(const char* item, const char* value) : item_(item) {
        old_ = Service().Scalar("select itemvalue from myset where gpcode = '101' and itemcode = @i", {{"i", item_}}).AsString();
        Set(value);
    }
    ~ShopSetting() { Set(old_); }
    void Set(const std::string& value) const {
        Service().Sql().Execute("update myset set itemvalue = @v where gpcode = '101' and itemcode = @i",
                                {{"v", value}, {"i", item_}});
        CreateMySettings(CurrentUser.UserName);
    }

private:
    std::string item_, old_;
};

std::set<int64_t> StoresOf(TDataSet& members) {
    std::set<int64_t> stores;
    for (members.First(); !members.Eof(); members.Next())
        stores.insert(members.FieldByName("StoreId").IsNull() ? 0 : members.FieldByName("StoreId").AsInteger());
    return stores;
}

// A clerk held to the own store loads only its members: at the list's opening, in every view of the left list
// (another store's item included) and in a search. Allowed to edit every member, the clerk loads them all.
TEST_F(MemberWindows, AClerkLoadsOnlyTheOwnStoresMembersUnlessAllowedToEditAll) {
    const ShopSetting editAll("allow_edit_all", "0");
    LogInAsTheDemoClerk();
    ASSERT_FALSE(HasFatalFailure());
    std::string rights = CurrentUser.Rights;
    rights[105] = '1';   // the member list
    CurrentUser.SetRights(rights);
    const int64_t own = CurrentUser.StoreId;
    const int64_t other = Service().Scalar("select StoreId from store where cStoName = '二号店'").AsInteger();
    ASSERT_NE(own, other);
    const auto count = [](const std::string& where, const db::Params& p = {}) {
        return static_cast<int>(Service().Number("select count(*) from vip where " + where, p));
    };

    TfrmVip& w = List();
    EXPECT_EQ(w.Members().RecordCount(), count("StoreId = @s and coalesce(IsClose, 0) = 0", {{"s", own}}));
    EXPECT_EQ(StoresOf(w.Members()), std::set<int64_t>{own});
    int views = 0;
    for (int view = 0; view < w.ViewBox()->count(); ++view) {
        w.ViewBox()->setCurrentIndex(view);
        for (int row = 0; row < w.LeftList()->count(); ++row, ++views) {
            const std::string item = w.LeftList()->item(row)->text().toStdString();
            w.LeftListClicked(row);
            const std::set<int64_t> stores = StoresOf(w.Members());
            EXPECT_TRUE(stores.empty() || stores == std::set<int64_t>{own}) << view << " " << item;
            if (item == "一号店") {
                EXPECT_EQ(w.Members().RecordCount(), count("StoreId = @s", {{"s", own}}));
            }
            if (item == "二号店") {
                EXPECT_EQ(w.Members().RecordCount(), 0);
            }
        }
    }
    EXPECT_GE(views, 12);
    w.SearchBox()->setText("V00001");
    w.Search();
    EXPECT_EQ(w.Members().RecordCount(), count("StoreId = @s and vipcardid like '%V00001%'", {{"s", own}}));
    EXPECT_EQ(StoresOf(w.Members()), std::set<int64_t>{own});

    editAll.Set("1");
    w.Search();
    EXPECT_EQ(w.Members().RecordCount(), count("vipcardid like '%V00001%'"));
    EXPECT_EQ(StoresOf(w.Members()), (std::set<int64_t>{own, other}));
    w.ViewBox()->setCurrentIndex(2);
    for (int row = 0; row < w.LeftList()->count(); ++row)
        if (w.LeftList()->item(row)->text() == "二号店") w.LeftListClicked(row);
    EXPECT_EQ(w.Members().RecordCount(), count("StoreId = @s", {{"s", other}}));
    EXPECT_GT(w.Members().RecordCount(), 0);
}

// With "only_local" on, a member card is taken at the till and in its payment window only from a member of the
// user's store (a back-office user's store is 0: members of no store); refused, the box says why and the card
// is not put on the sale. With the setting off every member is taken.
TEST_F(MemberWindows, OnlyLocalTakesAMemberCardOnlyInTheMembersStore) {
    const int64_t first = Service().Scalar("select StoreId from store where cStoName = '一号店'").AsInteger();
    const int64_t second = Service().Scalar("select StoreId from store where cStoName = '二号店'").AsInteger();
    for (const auto& [card, store] : {std::pair{"L1", Value(first)}, std::pair{"L2", Value(second)}, std::pair{"L0", Value()}}) {
        Service().Sql().Execute("insert into vip (vipcardid, vipname, StoreId) values (@c, @c, @s)", {{"c", card}, {"s", store}});
        TopUp(card, 50);
    }
    const ShopSetting onlyLocal("only_local", "0");
    struct Case { const char* onlyLocal; bool clerk; const char* card; bool taken; };
    const Case cases[] = {
        {"0", true, "L2", true},  {"1", true, "L1", true},   {"1", true, "L2", false}, {"1", true, "L0", false},
        {"0", false, "L1", true}, {"1", false, "L0", true}, {"1", false, "L1", false},
    };
    for (const Case& k : cases) {
        const std::string what = std::string(k.clerk ? "clerk, " : "back office, ") + "only_local " + k.onlyLocal + ", " + k.card;
        if (k.clerk) LogInAsTheDemoClerk();
        else Service().Login();
        onlyLocal.Set(k.onlyLocal);
        boxes.boxes.clear();
        TfrmRcSell till;
        till.show();
        NewSale(till);
        EXPECT_EQ(till.SetVipCardText(k.card), k.taken) << what;
        EXPECT_EQ(till.adsMain.FieldByName("vipcardid").AsString(), k.taken ? k.card : "") << what;
        till.acCancel->trigger();
        TfrmRecieveSell pay(nullptr, -1, 0, 10);
        EXPECT_EQ(pay.SetFieldText("CardId", k.card), k.taken) << what;
        EXPECT_DOUBLE_EQ(pay.adsRecieve.FieldByName("ICardMoney").AsFloat(), k.taken ? 10 : 0) << what;
        const auto refusals = std::count_if(boxes.boxes.begin(), boxes.boxes.end(), [](const TMsgBox& b) {
            return b.Title == "提示" && b.Icon == TMsgIcon::Warning &&
                   b.Text == "系统设定会员不允许跨店消费！请使用会员所属商场的营业员登录！";
        });
        EXPECT_EQ(refusals, k.taken ? 0 : 2) << what;
    }
}

// The editor's keys, each typed while a text box has the focus (where the box's own use of a key must not win)
// and taking what was typed in that box: Ctrl+A saves and starts the next member in the card box, Ctrl+S
// saves and returns, Ctrl+Q returns without saving; Enter goes on to the next box and saves nothing.
TEST_F(MemberWindows, EditorKeysSaveAddAndLeaveFromTheBoxBeingTyped) {
    TfrmVip& w = List();
    TfrmVIPEdit& e = *w.Editor();
    auto* name = e.findChild<QLineEdit*>("VIPName");
    ASSERT_NE(name, nullptr);
    const auto typeIn = [](QLineEdit* box, const char* text) {
        box->setFocus();
        box->selectAll();
        QTest::keyClicks(box, text);
    };
    const auto ctrl = [](Qt::Key key) { QTest::keyClick(QApplication::focusWidget(), key, Qt::ControlModifier); };
    const auto shown = [](QDialog& d) {
        d.show();
        QApplication::setActiveWindow(&d);
        return QTest::qWaitForWindowActive(&d);
    };
    dialogs.push_back([&](QDialog& d) {
        EXPECT_TRUE(shown(d));
        typeIn(e.CardBox(), "K1");
        QTest::keyClick(e.CardBox(), Qt::Key_Return);
        EXPECT_EQ(QApplication::focusWidget(), name);
        EXPECT_EQ(VipId("K1"), 0);
        typeIn(name, "Ann");
        typeIn(e.DiscountBox(), "0.85");
        ctrl(Qt::Key_A);
        EXPECT_GT(VipId("K1"), 0);
        EXPECT_EQ(e.adsMain.State(), DataSetState::Insert);
        EXPECT_EQ(QApplication::focusWidget(), e.CardBox());
        EXPECT_TRUE(d.isVisible());
        typeIn(e.CardBox(), "K2");
        typeIn(name, "Bob");
        ctrl(Qt::Key_S);
        return d.result();
    });
    w.NewMember();
    EXPECT_EQ(Service().Scalar("select vipname from vip where vipcardid = 'K1'").AsString(), "Ann");
    EXPECT_DOUBLE_EQ(Service().Number("select iDiscount from vip where vipcardid = 'K1'"), 0.85);
    EXPECT_EQ(Service().Scalar("select vipname from vip where vipcardid = 'K2'").AsString(), "Bob");

    ASSERT_TRUE(w.Members().Locate("vipcardid", Value("K1")));
    int result = -1;
    dialogs.push_back([&](QDialog& d) {
        EXPECT_TRUE(shown(d));
        typeIn(name, "Changed");
        ctrl(Qt::Key_Q);
        result = d.result();
        return result;
    });
    w.EditMember();
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_EQ(Service().Scalar("select vipname from vip where vipcardid = 'K1'").AsString(), "Ann");
    EXPECT_EQ(w.Members().FieldByName("vipname").AsString(), "Ann");
}

// A date is typed as a user types it: a click into the year (or the month, the day) and the digits, each part
// taking what was typed; the member is saved with the dates typed.
TEST_F(MemberWindows, DatesAreTypedIntoTheirBoxesWhereClicked) {
    TfrmVip& w = List();
    TfrmVIPEdit& e = *w.Editor();
    struct Case {
        const char* box;
        int at;   // the character clicked in "yyyy-MM-dd"
        const char* typed;
    };
    const Case cases[] = {{"dBirthDay", 2, "1990"}, {"dBirthDay", 6, "07"}, {"dBirthDay", 9, "09"}, {"dBeginDate", 1, "2019"}};
    dialogs.push_back([&](QDialog& d) {
        d.show();
        QApplication::setActiveWindow(&d);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&d));
        e.CardBox()->setFocus();
        QTest::keyClicks(e.CardBox(), "DT1");
        for (const Case& c : cases) {
            auto* box = e.findChild<QDateEdit*>(c.box);
            auto* text = box ? box->findChild<QLineEdit*>() : nullptr;
            EXPECT_NE(text, nullptr) << c.box;
            if (!text) continue;
            const QPoint at(text->fontMetrics().horizontalAdvance(text->text().left(c.at)) + 3, text->height() / 2);
            QTest::mouseClick(text, Qt::LeftButton, {}, at);
            QTest::keyClicks(box, c.typed);
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
        return d.result();
    });
    w.NewMember();
    const TDateTime birthday = Service().Scalar("select dBirthDay from vip where vipcardid = 'DT1'").AsDateTime();
    EXPECT_EQ(FormatDateTime("yyyy-MM-dd", birthday), "1990-07-09");
    const TDateTime begin = Service().Scalar("select dBeginDate from vip where vipcardid = 'DT1'").AsDateTime();
    EXPECT_EQ(DecodeDate(begin).year, 2019);
}

}  // namespace
