// The grid's export through the spreadsheet bridge, and the shop settings window's reading and writing of
// the session's settings.
#include <dlfcn.h>

#include <QCheckBox>
#include <QLineEdit>

#include "core/AppPaths.h"
#include "ui/DumoGrid.h"
#include "core/Errors.h"
#include "ui/GridExport.h"
#include "ui/GridHelpers.h"
#include "dal/MySet.h"
#include "settings/frmMySet.h"
#include "tests/ui/support/FakeSheetorCalls.h"
#include "tests/ui/support/UiTestSupport.h"

namespace {

// What the stand-in library received last.
std::string LastExportXml()
{ return LastFakeSheetorCall().Xml; }

class SettingsWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The records fill only the first four fields. Group "101" holds the ticks and the VIP
        // password, and group "102" holds the texts and the login password. The sign value carries
        // spaces on both sides, so the load test can check trimming.
        auto set = std::make_unique<TMySet>(0, "店长");
        TDataSet& d = set->MySetData;
        d.AddFieldDef("userid", FieldType::Integer);
        d.AddFieldDef("gpcode", FieldType::String, 10);
        d.AddFieldDef("itemcode", FieldType::String, 30);
        d.AddFieldDef("itemvalue", FieldType::String, 100);
        d.AddFieldDef("optime", FieldType::DateTime);
        d.AddFieldDef("opname", FieldType::String, 20);
        d.AddFieldDef("cmemo", FieldType::String, 50);
        d.CreateDataSet();
        d.AppendRecord({0, "101", "vip_default_pwd", "8888"});
        d.AppendRecord({0, "101", "only_local", "1"});
        d.AppendRecord({0, "101", "allow_edit_all", "true"});
        d.AppendRecord({0, "102", "sign", "  小店 "});
        d.AppendRecord({0, "102", "pwd", "secret"});
        d.MergeChangeLog();
        // SetMySettings takes ownership of the set. TearDown passes nullptr, so every test starts
        // from these same five rows.
        SetMySettings(std::move(set));
    }
    void TearDown() override { SetMySettings(nullptr); }
    // Collects the message boxes raised during a test in its boxes list, as the export test reads
    // back.
    TBoxRecorder boxes;
};

}  // namespace

// The window is read right after construction. Only the value "1" ticks a box, and the sign shows
// trimmed. Neither password box is filled, although vip_default_pwd and pwd both hold values.
TEST_F(SettingsWindow, LoadsTicksAndTextsButNoSecrets)
{
    TfrmMySet form;
    EXPECT_TRUE(form.cbVipOnlyLocal->isChecked());
    EXPECT_FALSE(form.cbAllowEditAll->isChecked());      // "true" is not "1"
    EXPECT_FALSE(form.cbVipNeedPwd->isChecked());        // missing counts as "0"
    EXPECT_EQ(form.edtSign->text(), "小店");
    EXPECT_EQ(form.edtVipPwd->text(), "");
    EXPECT_EQ(form.EdtNewPass1->text(), "");
    EXPECT_EQ(form.EdtNewPass1->echoMode(), QLineEdit::Password);
}

// The first save runs with both password boxes empty. The stored passwords stay as they were,
// while flags and texts are written (the user name trimmed). A flag with no row yet, such as
// recieve_need_pwd, gets a new row.
TEST_F(SettingsWindow, SavesFlagsAndKeepsSecretsLeftEmpty)
{
    TfrmMySet form;
    form.cbAllowEditAll->setChecked(true);
    form.edtUserName->setText(" shop01 ");
    form.SaveSettings();
    EXPECT_EQ(MySettings->ItemValue("101", "allow_edit_all"), "1");
    EXPECT_EQ(MySettings->ItemValue("101", "recieve_need_pwd"), "0");   // appended
    EXPECT_EQ(MySettings->ItemValue("102", "user_name"), "shop01");
    EXPECT_EQ(MySettings->ItemValue("102", "pwd"), "secret");
    EXPECT_EQ(MySettings->ItemValue("101", "vip_default_pwd"), "8888");

    form.EdtNewPass1->setText("new1");
    form.EdtNewPass2->setText("new2");
    form.edtSign->setText("新店");
    // FAIL is reached only if SaveSettings returns normally, so the test needs the throw of
    // mismatched new passwords.
    try {
        form.SaveSettings();
        FAIL();
    } catch (const EDumoError& e) {
        EXPECT_STREQ(e.what(), kPasswordsDifferMessage);
    }
    EXPECT_EQ(MySettings->ItemValue("102", "sign"), "新店");   // written before the check, as the window does
    EXPECT_EQ(MySettings->ItemValue("102", "pwd"), "secret");
    // The second box now differs from the first only by surrounding spaces, and the save succeeds,
    // so the comparison is made after trimming.
    form.EdtNewPass2->setText(" new1 ");
    form.SaveSettings();
    EXPECT_EQ(MySettings->ItemValue("102", "pwd"), "new1");
}

// Points the program folder at DUMO_FAKE_SHEETOR_DIR, so the export loads the library found there,
// whose last received XML LastExportXml returns.
TEST(GridExport, SendsTheVisibleColumnsAsShown)
{
    SetProgramFolder(DUMO_FAKE_SHEETOR_DIR);
    TBoxRecorder boxes;
    TDataSet ds;
    ds.AddFieldDef("cInvCode", FieldType::String, 20);
    ds.AddFieldDef("ColorID", FieldType::Integer);
    ds.AddFieldDef("iPrice", FieldType::Float);
    ds.CreateDataSet();
    ds.AppendRecord({"A1", 1, 12.5});
    ds.AppendRecord({"B2", 2, 3.0});
    TDumoGrid grid;
    grid.SetDataSet(&ds);
    // ColorID values 1 and 2 show as the first and second list entries. The second record's 2 must
    // therefore reach the XML as the second entry.
    SetColumnPickList(grid, "ColorID", {"红", "黑"}, true);
    ds.FieldByName("iPrice").DisplayFormat = "0.00";
    // Only the part after the bar survives as the exported title, as columns[0].Title shows.
    grid.ColumnInfo(0).Title = "尺码|款号";
    auto columns = GridExportColumns(grid);
    ASSERT_EQ(columns.size(), 3u);
    EXPECT_EQ(columns[0].Title, "款号");
    EXPECT_TRUE(columns[1].HasPickList);
    // The column is hidden after GridExportColumns has counted three, so the export must read
    // visibility again at its own call. With the "0.00" format the price would be written as
    // 12.50, which also contains "12.5", so the search rules out both forms.
    grid.SetColumnVisible(2, false);
    ASSERT_TRUE(ExportGridToExcel(grid));
    std::string xml = LastExportXml();
    EXPECT_NE(xml.find("黑"), std::string::npos);
    EXPECT_EQ(xml.find("12.5"), std::string::npos);   // hidden column left out
    ASSERT_FALSE(boxes.boxes.empty());
    EXPECT_EQ(boxes.boxes.back().Title, "提示");
    EXPECT_EQ(boxes.boxes.back().Text, "数据导出成功！");
    grid.SetDataSet(nullptr);
}
