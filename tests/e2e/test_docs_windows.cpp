// The options and shop settings windows against a real service: each changed option row saved at once and
// obeyed after "保存"; the settings posted whole with the passwords left as stored when their boxes stay empty.
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

#include "dal/DalOption.h"
#include "dal/DataHelper.h"
#include "ui/DumoGrid.h"
#include "dal/MySet.h"
#include "settings/frmMySet.h"
#include "settings/frmOption.h"
#include "test_dal_server.h"
#include "tests/ui/support/UiTestSupport.h"
#include "core/ShopOptions.h"

using dale2e::S;

TEST(OptionsWindow, EachRowIsSavedAndObeyedAfterSaving)
{
    // The option rows are made ready before the window opens, so its grid is already filled when
    // the row count is checked.
    CreateDalOption();
    // Records every message box shown while the test runs; the last check needs the list to be
    // empty, so nothing in this flow may pop up a box.
    TBoxRecorder boxes;
    TfrmOption form;
    EXPECT_EQ(form.windowTitle(), "配置选项");
    TDumoGrid& grid = *form.DBGridEh1;
    TDataSetModel& m = *grid.Model();
    ASSERT_GT(m.rowCount(), 10);
    const int id = grid.ColumnOfField("OptionID"), name = grid.ColumnOfField("cName"), value = grid.ColumnOfField("bValue");
    EXPECT_EQ(m.headerData(name, Qt::Horizontal).toString(), "选项名称");
    // Only the value column may be edited: the id and name cells must refuse edits even though the
    // grid shows them.
    EXPECT_FALSE(m.flags(m.index(0, id)) & Qt::ItemIsEditable);
    EXPECT_FALSE(m.flags(m.index(0, name)) & Qt::ItemIsEditable);

    // The row is found by its OptionID, not by its place in the grid, so the test does not depend
    // on the row order.
    int row = 0;
    while (row < m.rowCount() && form.adsMain.CellAt(row, id).AsInteger() != 11) ++row;
    ASSERT_LT(row, m.rowCount());
    // Ticking the box writes to toption at once, with no button pressed, as the query that follows
    // shows.
    ASSERT_TRUE(m.setData(m.index(row, value), Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(S().Scalar("select bValue from toption where OptionID = 11").AsInteger(), 1);
    EXPECT_FALSE(TDataHelper::IsOptionOn(TShopOption::ProcessedBillsEditable));   // the session's cache follows on "保存"
    form.btnOK->click();
    EXPECT_TRUE(TDataHelper::IsOptionOn(TShopOption::ProcessedBillsEditable));

    // The row is renamed behind the window's back, so the new name can only come from btnUpdate
    // reading the table again.
    S().Exec("update toption set cName = 'h10 改名' where OptionID = 11");
    form.btnUpdate->click();
    EXPECT_EQ(m.DisplayText(row, name), "h10 改名");
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST(SettingsWindow, PostsTheWholeTableAndKeepsUntouchedPasswords)
{
    // A stored password is set first, so the check on pwd can show that posting the whole table
    // with both new-password boxes empty leaves it unchanged.
    S().Exec("update myset set itemvalue = 'smspass' where gpcode = '102' and itemcode = 'pwd'");
    CreateMySettings(CurrentUser.UserName);
    TfrmMySet form;
    EXPECT_EQ(form.EdtNewPass1->text(), "");
    form.cbVipOnlyLocal->setChecked(true);
    // The spaces around the text are trimmed before saving: the stored sign is "h10店".
    form.edtSign->setText(" h10店 ");
    form.btnOK->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    auto value = [](const char* group, const char* item) {
        return S().Scalar("select itemvalue from myset where gpcode = @g and itemcode = @i", {{"@g", group}, {"@i", item}})
            .AsString();
    };
    EXPECT_EQ(value("101", "only_local"), "1");
    EXPECT_EQ(value("102", "sign"), "h10店");
    EXPECT_EQ(value("102", "pwd"), "smspass");

    // A second window starts from the saved rows; both new-password boxes hold the same text, and
    // btnOKClick is called directly.
    TfrmMySet again;
    again.EdtNewPass1->setText("new-pass");
    again.EdtNewPass2->setText("new-pass");
    again.btnOKClick();
    EXPECT_EQ(value("102", "pwd"), "new-pass");
}
