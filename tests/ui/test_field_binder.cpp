// Header controls bound to a dataset row: shown on load, scroll and change, written on edit, put back when the
// field's validation refuses or the row may not be written.
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QtTest/QTest>
#include <memory>

#include "core/DataSet.h"
#include "core/DateTime.h"
#include "core/Errors.h"
#include "support/UiTestSupport.h"
#include "ui/FieldBinder.h"

namespace {

class FieldBinderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ds.AddFieldDef("VendorID", FieldType::Integer);
        ds.AddFieldDef("cCode", FieldType::String, 30);
        ds.AddFieldDef("EmployName", FieldType::String, 30);
        ds.AddFieldDef("dDate", FieldType::Date);
        ds.AddFieldDef("IsNotPile", FieldType::Boolean);
        ds.CreateDataSet();
        ds.AppendRecord({Value(2), Value("CR-1"), Value("张三"), Value::FromDateTime(EncodeDate(2026, 3, 4)), Value(true)});
        ds.AppendRecord({Value(3), Value("CR-2"), Value("李四"), Value::FromDateTime(EncodeDate(2026, 5, 6)), Value(false)});
        ds.MergeChangeLog();
        ds.First();
        for (int key : {1, 2, 3}) vendor.addItem("供应商" + QString::number(key), key);
        employ.setEditable(true);
        employ.addItems({"张三", "李四"});
    }

    void BindAll(TFieldBinder& b)
    {
        b.Bind(&code, "cCode");
        b.Bind(&vendor, "VendorID", true);
        b.Bind(&employ, "EmployName", false);
        b.Bind(&date, "dDate");
        b.Bind(&pile, "IsNotPile");
    }

    TDataSet ds;
    QLineEdit code;
    QComboBox vendor, employ;
    QDateEdit date;
    QCheckBox pile;
    TBoxRecorder boxes;
};

TEST_F(FieldBinderTest, ControlsFollowTheRowOnBindScrollAndReload)
{
    TFieldBinder b(ds);
    BindAll(b);
    EXPECT_EQ(code.text(), "CR-1");
    EXPECT_EQ(vendor.currentData().toInt(), 2);
    EXPECT_EQ(employ.currentText(), "张三");
    EXPECT_EQ(date.date(), QDate(2026, 3, 4));
    EXPECT_TRUE(pile.isChecked());

    ds.Next();
    EXPECT_EQ(code.text(), "CR-2");
    EXPECT_EQ(vendor.currentData().toInt(), 3);
    EXPECT_EQ(employ.currentText(), "李四");
    EXPECT_EQ(date.date(), QDate(2026, 5, 6));
    EXPECT_FALSE(pile.isChecked());

    ds.EmptyDataSet();   // no row: the controls are cleared
    EXPECT_TRUE(code.text().isEmpty());
    EXPECT_EQ(vendor.currentIndex(), -1);
    EXPECT_EQ(b.Control("cCode"), &code);
    EXPECT_EQ(b.Control("CMemo"), nullptr);
}

TEST_F(FieldBinderTest, EditsAreWrittenIntoTheRowAndShowingWritesNothing)
{
    TFieldBinder b(ds);
    BindAll(b);
    EXPECT_EQ(ds.State(), DataSetState::Browse) << "showing the row does not write it";
    code.setFocus();
    QTest::keyClicks(&code, "X");
    EXPECT_EQ(ds.State(), DataSetState::Edit);
    EXPECT_EQ(ds.FieldByName("cCode").AsString(), "CR-1X");
    EXPECT_EQ(code.text(), "CR-1X") << "the typed text is not redrawn under the cursor";
    vendor.setCurrentIndex(0);
    EXPECT_EQ(ds.FieldByName("VendorID").AsInteger(), 1);
    employ.setCurrentText("王五");
    EXPECT_EQ(ds.FieldByName("EmployName").AsString(), "王五");
    date.setDate(QDate(2026, 3, 9));
    EXPECT_EQ(ds.FieldByName("dDate").AsDateTime(), EncodeDate(2026, 3, 9));
    pile.setChecked(false);
    EXPECT_FALSE(ds.FieldByName("IsNotPile").AsBoolean());
    ds.Cancel();   // the controls go back with the row
    EXPECT_EQ(code.text(), "CR-1");
    EXPECT_EQ(vendor.currentData().toInt(), 2);
    EXPECT_EQ(date.date(), QDate(2026, 3, 4));
}

TEST_F(FieldBinderTest, RefusedWritesPutTheControlBack)
{
    TFieldBinder b(ds);
    BindAll(b);
    // The bill-date kind of check: a refusal after its box, the field keeps its value.
    ds.FieldByName("dDate").OnValidate = [](TField& f) {
        if (f.AsDateTime() > EncodeDate(2026, 12, 31)) throw EDumoError("单据日期错误");
    };
    ds.Edit();
    date.setDate(QDate(2027, 1, 2));
    EXPECT_EQ(date.date(), QDate(2026, 3, 4));
    EXPECT_EQ(ds.FieldByName("dDate").AsDateTime(), EncodeDate(2026, 3, 4));
    ASSERT_FALSE(boxes.boxes.empty());
    EXPECT_EQ(boxes.Texts().back(), "单据日期错误");

    // A check of the binding itself refuses a typed value the same way.
    ds.FieldByName("dDate").OnValidate = nullptr;
    TFieldBinder checked(ds);
    QDateEdit other;
    checked.Bind(&other, "dDate", [](TDateTime d) {
        if (d < EncodeDate(2026, 1, 1)) throw EAbort();
    });
    other.setDate(QDate(2025, 12, 31));
    EXPECT_EQ(ds.FieldByName("dDate").AsDateTime(), EncodeDate(2026, 3, 4));
    EXPECT_EQ(other.date(), QDate(2026, 3, 4));

    // A writer that refuses (the window browses): nothing written, the control shows the row again.
    ds.Cancel();
    b.SetWriter([](TField&, const Value&) { return false; });
    vendor.setCurrentIndex(0);
    EXPECT_EQ(vendor.currentData().toInt(), 2);
    EXPECT_EQ(ds.State(), DataSetState::Browse);
    code.setText("typed");   // a programmatic text is no user edit: redrawn only by a refresh
    b.Refresh();
    EXPECT_EQ(code.text(), "CR-1");
}

TEST_F(FieldBinderTest, TheBinderLeavesTheDataSetWhenItGoes)
{
    {
        TFieldBinder b(ds);
        BindAll(b);
    }
    ds.Next();   // no observer left behind
    vendor.setCurrentIndex(0);
    EXPECT_EQ(ds.State(), DataSetState::Browse);
    EXPECT_EQ(code.text(), "CR-1");
}



// A window may free its dataset before its binder: the binder must neither touch the freed rows when the user
// edits a control afterwards nor when it goes itself.
TEST(FieldBinderLifetime, TheDataSetMayGoFirst)
{
    QLineEdit code;
    QCheckBox pile;
    auto ds = std::make_unique<TDataSet>();
    ds->AddFieldDef("cCode", FieldType::String, 30);
    ds->AddFieldDef("IsNotPile", FieldType::Boolean);
    ds->CreateDataSet();
    ds->AppendRecord({Value("CR-1"), Value(false)});
    ds->MergeChangeLog();
    ds->First();
    {
        TFieldBinder b(*ds);
        b.Bind(&code, "cCode");
        b.Bind(&pile, "IsNotPile");
        EXPECT_EQ(code.text(), "CR-1");
        ds.reset();
        QTest::keyClicks(&code, "X");   // refused: there is no row to write into
        pile.click();
        EXPECT_EQ(code.text(), "");
        EXPECT_FALSE(pile.isChecked());
    }
}

}  // namespace
