// The import-format windows against a real service: a format made in the list's editor and read back, a
// refused format keeping the editor open, edit and delete from the list, and a row of the dictionary and of
// the size mapping saved, moved to another key and deleted.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include "core/SizeNames.h"
#include "dal/DalGlobals.h"
#include "dal/DalImportDict.h"
#include "dal/DalImportOption.h"
#include "dal/DalSize.h"
#include "dal/DalWeb.h"
#include "ui/DumoGrid.h"
#include "dal/ImportSizeSetDal.h"
#include "tests/masterdata/LoggedInService.h"
#include "tests/ui/support/UiTestSupport.h"
#include "imports/frmImportDictEdit.h"
#include "imports/frmImportOption.h"
#include "imports/frmImportOptionEdit.h"
#include "imports/frmImportSizeSet.h"

namespace {

class ImportFormatWindows : public ::testing::Test {
protected:
    void SetUp() override { TLoggedInService::Get(); }
    TBoxRecorder boxes;
};

// The rows of a table as the server has them.
std::vector<std::map<std::string, std::string>> ServerRows(const std::string& kind)
{
    TDataSet ds;
    ds.SetData(DalSelectData(DalRoute(kind, "GetAll")));
    std::vector<std::map<std::string, std::string>> rows;
    for (ds.First(); !ds.Eof(); ds.Next()) {
        std::map<std::string, std::string> row;
        for (int i = 0; i < ds.FieldCount(); ++i) row[ds.Fields(i).FieldName()] = ds.Fields(i).AsString();
        rows.push_back(row);
    }
    return rows;
}

bool ServerHasFormat(const std::string& name)
{
    for (const auto& row : ServerRows("ImportOption"))
        if (row.at("ItemName") == name) return true;
    return false;
}

// Runs what the user does in the editor once it shows modally, then lets the action that opened it finish;
// an editor still open at the end is closed so the test cannot hang.
void WhileEditorShows(TfrmImportOption& w, const std::function<void(TfrmImportOptionEdit&)>& steps,
                      const std::function<void()>& open)
{
    bool ran = false;
    QTimer::singleShot(0, &w, [&] {
        ran = true;
        steps(*w.Editor());
        if (w.Editor()->isVisible()) w.Editor()->btnClose->click();
    });
    open();
    EXPECT_TRUE(ran);
}

void Type(TfrmImportOptionEdit& e, const char* field, const QString& text) { e.Positions.at(field)->setText(text); }

// The columns a new format still needs with its first choices (names, colour names, sizes across, tag prices).
void FillSizesAcross(TfrmImportOptionEdit& e)
{
    Type(e, "PosName", "2");
    Type(e, "PosColor", "3");
    Type(e, "PosNumStar", "4");
    Type(e, "PosNumEnd", "8");
    Type(e, "PosOPrice", "7");
}

TEST_F(ImportFormatWindows, NewFormatFromTheListIsStoredShownAndReadBack)
{
    TfrmImportOption w;
    TDataSet& formats = w.Editor()->cdsMain;
    const int before = formats.RecordCount();
    std::string shownName;
    bool closedBySave = false;
    WhileEditorShows(w, [&](TfrmImportOptionEdit& e) {
        shownName = e.edtItemName->text().toStdString();
        EXPECT_EQ(e.Options.at("InvcodeType")->currentText(), "全部内容");
        EXPECT_EQ(e.Positions.at("PosInvcode")->text(), "1");
        EXPECT_EQ(e.Options.at("DiscountType")->currentText(), "不导入折扣");
        e.edtItemName->setText("h20 外采单");
        Type(e, "PosName", "2");
        Type(e, "PosColor", "3");
        e.Options.at("SizeType")->setCurrentIndex(1);   // 纵向排列
        Type(e, "PosSize", "4");
        Type(e, "PosNumStar", "5");
        e.Options.at("PriceType")->setCurrentIndex(1);   // 采购价
        Type(e, "PosCPrice", "6");
        e.Options.at("DiscountType")->setCurrentIndex(1);   // 使用固定值
        Type(e, "DiscountValue", "0.85");
        e.chkInsertColor->setChecked(false);
        e.btnSave->click();
        closedBySave = !e.isVisible();
    }, [&] { w.acNew->trigger(); });
    EXPECT_EQ(shownName, "格式" + std::to_string(before + 1));
    EXPECT_TRUE(closedBySave);
    EXPECT_TRUE(boxes.boxes.empty()) << boxes.Texts().front();

    // The list shows the saved format as current, with its id from the server.
    ASSERT_EQ(formats.RecordCount(), before + 1);
    EXPECT_EQ(formats.FieldByName("ItemName").AsString(), "h20 外采单");
    const int id = static_cast<int>(formats.FieldByName("Id").AsInteger());
    ASSERT_GT(id, 0);
    const int row = formats.RecNo() - 1;
    EXPECT_EQ(w.DBGridEh1->Model()->DisplayText(row, w.DBGridEh1->ColumnOfField("SizeType")), "纵向排列");
    EXPECT_EQ(w.DBGridEh1->Model()->DisplayText(row, w.DBGridEh1->ColumnOfField("ColorType")), "颜色名称");

    // What the bill import reads: the name in the format list, the format by its id.
    TStringList names;
    TDalImportOption::GetFormatList(names);
    const int at = names.IndexOfObject(id);
    ASSERT_GE(at, 0);
    EXPECT_EQ(names.Strings(at), "h20 外采单");
    TImportFormat f;
    TDalImportOption::GetFormat(std::to_string(id), f);
    EXPECT_EQ(f.ItemName, "h20 外采单");
    const struct {
        const char* field;
        int value, expected;
    } stored[] = {{"InvcodeType", f.InvcodeType, 1}, {"PosInvcode", f.PosInvcode, 1}, {"NameType", f.NameType, 1},
                  {"PosName", f.PosName, 2},         {"ColorType", f.ColorType, 1},   {"PosColor", f.PosColor, 3},
                  {"SizeType", f.SizeType, 2},       {"PosSize", f.PosSize, 4},       {"PosNumStar", f.PosNumStar, 5},
                  {"PriceType", f.PriceType, 2},     {"PosCPrice", f.PosCPrice, 6},   {"DiscountType", f.DiscountType, 2},
                  {"IBarcodeType", f.IBarcodeType, 1}, {"PosNumEnd", f.PosNumEnd, 0}, {"PosOPrice", f.PosOPrice, 0},
                  {"PosMoney", f.PosMoney, 0},       {"ColorValue", f.ColorValue, 0}, {"SizeValue", f.SizeValue, 0}};
    for (const auto& v : stored) EXPECT_EQ(v.value, v.expected) << v.field;
    EXPECT_DOUBLE_EQ(f.DiscountValue, 0.85);
    EXPECT_TRUE(f.IsInsertInvcode);
    EXPECT_FALSE(f.IsInsertColor);
}

TEST_F(ImportFormatWindows, RefusedFormatKeepsTheEditorOpenUntilClosed)
{
    TfrmImportOption w;
    TDataSet& formats = w.Editor()->cdsMain;
    const int before = formats.RecordCount();
    bool openAfterCheck = false, openAfterServer = false;
    WhileEditorShows(w, [&](TfrmImportOptionEdit& e) {
        e.edtItemName->setText("h20 拒收");
        Type(e, "PosName", "2");
        Type(e, "PosColor", "3");
        e.Options.at("SizeType")->setCurrentIndex(1);
        Type(e, "PosSize", "4");
        Type(e, "PosNumStar", "5");
        Type(e, "PosMoney", "9");
        Type(e, "PosOPrice", "7");
        e.btnSave->click();
        openAfterCheck = e.isVisible() && formats.State() == DataSetState::Insert;
        // Amounts with sizes across pass the check; the name of another format is refused by the server.
        e.Options.at("SizeType")->setCurrentIndex(0);
        Type(e, "PosNumEnd", "8");
        Type(e, "PosOPrice", "7");
        e.edtItemName->setText("h20 重名");
        e.btnSave->click();
        openAfterServer = e.isVisible();
    }, [&] { w.acNew->trigger(); });
    EXPECT_TRUE(openAfterCheck);
    ASSERT_FALSE(boxes.boxes.empty());
    EXPECT_EQ(boxes.boxes.front().Text, "只有横向排列尺码才能导入金额！");
    EXPECT_FALSE(openAfterServer);   // the second try was valid and saved
    EXPECT_TRUE(ServerHasFormat("h20 重名"));

    // The same name again: refused by the service with its text, the editor stays, "关闭" drops the row.
    boxes.boxes.clear();
    bool openAfterRefusal = false;
    WhileEditorShows(w, [&](TfrmImportOptionEdit& e) {
        e.edtItemName->setText("H20 重名");
        FillSizesAcross(e);
        e.btnSave->click();
        openAfterRefusal = e.isVisible();
    }, [&] { w.acNew->trigger(); });
    EXPECT_TRUE(openAfterRefusal);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].Text, "格式名称“H20 重名”已经存在，不能重复！");
    EXPECT_EQ(formats.State(), DataSetState::Browse);
    EXPECT_EQ(formats.RecordCount(), before + 1);
    EXPECT_FALSE(ServerHasFormat("H20 重名"));
}

// The modal window on top once the event loop runs, closed by the given steps.
template <class W>
void WhenModal(std::function<void(W&)> steps, bool& seen)
{
    QTimer::singleShot(0, [steps = std::move(steps), &seen] {
        auto* w = qobject_cast<W*>(QApplication::activeModalWidget());
        seen = w != nullptr;
        if (!w) {   // not the window expected: close whatever is modal so the test cannot hang
            if (auto* other = qobject_cast<QDialog*>(QApplication::activeModalWidget())) other->reject();
            return;
        }
        steps(*w);
        if (QApplication::activeModalWidget() == w) w->reject();
    });
}

TEST_F(ImportFormatWindows, TheEntryPointShowsTheListModallyWithItsTwoTables)
{
    bool list = false, sizes = false, dict = false;
    std::string titles;
    WhenModal<TfrmImportOption>([&](TfrmImportOption& w) {
        titles += w.windowTitle().toStdString();
        WhenModal<TfrmImportSizeSet>([&](TfrmImportSizeSet& s) { titles += "/" + s.windowTitle().toStdString(); }, sizes);
        w.acSizeSet->trigger();
        WhenModal<TfrmImportDictEdit>([&](TfrmImportDictEdit& d) { titles += "/" + d.windowTitle().toStdString(); }, dict);
        w.acDict->trigger();
        w.acExit->trigger();
    }, list);
    ShowImportOptionWindow(nullptr);
    EXPECT_TRUE(list && sizes && dict);
    EXPECT_EQ(titles, "定义Excel导入格式/导入时尺码对应规则/代码名称对照表");
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(ImportFormatWindows, OptionsOpenTheirBoxesAndPaintTheClosedOnesInTheButtonColour)
{
    TfrmImportOptionEdit e;
    e.cdsMain.Append();
    e.ShowRow();
    const QColor closed = QApplication::palette().color(QPalette::Button);
    const QColor open = QApplication::palette().color(QPalette::Base);
    auto state = [&](const char* field) {
        QWidget* box = e.BoxOf(field);
        EXPECT_EQ(box->palette().color(QPalette::Base), box->isEnabled() ? open : closed) << field;
        return box->isEnabled();
    };
    EXPECT_TRUE(state("PosColor"));
    EXPECT_FALSE(state("ColorValue"));
    e.Options.at("ColorType")->setCurrentIndex(2);   // 不导入颜色: the fixed colour
    EXPECT_FALSE(state("PosColor"));
    EXPECT_TRUE(state("ColorValue"));
    EXPECT_GT(e.cbColorValue->count(), 0);
    e.Options.at("SizeType")->setCurrentIndex(2);    // 不分尺码: the fixed size and one quantity column
    EXPECT_TRUE(state("SizeValue"));
    EXPECT_TRUE(state("PosNumStar"));
    EXPECT_FALSE(state("PosNumEnd"));
    EXPECT_EQ(e.cbSizeValue->count(), DalSize->SizeCount);
    e.reject();
    EXPECT_EQ(e.cdsMain.State(), DataSetState::Browse);
}

TEST_F(ImportFormatWindows, FormatEditedAndDeletedFromTheList)
{
    TfrmImportOption w;
    TDataSet& formats = w.Editor()->cdsMain;
    WhileEditorShows(w, [&](TfrmImportOptionEdit& e) {
        e.edtItemName->setText("h20 待改");
        FillSizesAcross(e);
        e.btnSave->click();
    }, [&] { w.acNew->trigger(); });
    ASSERT_TRUE(ServerHasFormat("h20 待改"));
    const int64_t id = formats.FieldByName("Id").AsInteger();

    WhileEditorShows(w, [&](TfrmImportOptionEdit& e) {
        EXPECT_EQ(e.edtItemName->text(), "h20 待改");
        EXPECT_EQ(e.Positions.at("PosNumEnd")->text(), "8");
        e.edtItemName->setText("h20 已改");
        e.btnSave->click();
    }, [&] { w.acEdit->trigger(); });
    EXPECT_FALSE(ServerHasFormat("h20 待改"));
    EXPECT_TRUE(ServerHasFormat("h20 已改"));
    EXPECT_EQ(formats.FieldByName("Id").AsInteger(), id);

    boxes.answers = {mbCancel};
    w.acDelete->trigger();
    EXPECT_TRUE(ServerHasFormat("h20 已改"));
    ASSERT_TRUE(formats.Locate("Id", Value(id)));
    boxes.answers = {mbOK};
    w.acDelete->trigger();
    EXPECT_EQ(boxes.Texts().back(), "您确实要删除当前记录吗？");
    EXPECT_FALSE(ServerHasFormat("h20 已改"));
    EXPECT_FALSE(formats.Locate("Id", Value(id)));
}

TEST_F(ImportFormatWindows, DictionaryRowSavedMovedAndDeleted)
{
    auto serverCaption = [](const std::string& cls, const std::string& code) -> std::string {
        for (const auto& row : ServerRows("ImportDict"))
            if (row.at("ClassId") == cls && row.at("RefCode") == code) return row.at("RefCaption");
        return "-";
    };
    TfrmImportDictEdit d;
    TDataSet& rows = d.cdsMain();
    d.acAppend->trigger();
    rows.FieldByName("ClassId").SetAsString("h20 格式");
    rows.FieldByName("RefCode").SetAsString("01");
    rows.FieldByName("RefCaption").SetAsString("衬衫");
    d.acSave->trigger();
    EXPECT_EQ(serverCaption("h20 格式", "01"), "衬衫");
    EXPECT_EQ(d.LastClassId(), "h20 格式");
    std::string caption;
    TDalImportDict::GetCaption("h20 格式", "01", caption);   // as the import looks it up
    EXPECT_EQ(caption, "衬衫");

    // A new row starts in the class saved last; without a name it is refused and stays to be finished.
    d.acAppend->trigger();
    EXPECT_EQ(rows.FieldByName("ClassId").AsString(), "h20 格式");
    rows.FieldByName("RefCode").SetAsString("02");
    d.acSave->trigger();
    ASSERT_EQ(boxes.Texts().size(), 1u);
    EXPECT_EQ(boxes.Texts()[0], "汉字名称不能为空！");
    EXPECT_EQ(rows.State(), DataSetState::Insert);
    EXPECT_EQ(serverCaption("h20 格式", "02"), "-");
    d.acDelete->trigger();   // the unsaved row goes, nothing on the server changes
    EXPECT_EQ(rows.State(), DataSetState::Browse);
    EXPECT_EQ(serverCaption("h20 格式", "01"), "衬衫");

    // The code of the stored row changed: the row moves, no second row is left behind.
    ASSERT_TRUE(rows.Locate("ClassId;RefCode", {Value("h20 格式"), Value("01")}));
    rows.Edit();
    rows.FieldByName("RefCode").SetAsString("03");
    d.acSave->trigger();
    EXPECT_EQ(serverCaption("h20 格式", "01"), "-");
    EXPECT_EQ(serverCaption("h20 格式", "03"), "衬衫");

    ASSERT_TRUE(rows.Locate("ClassId;RefCode", {Value("h20 格式"), Value("03")}));
    d.acDelete->trigger();
    EXPECT_EQ(serverCaption("h20 格式", "03"), "-");
}

TEST_F(ImportFormatWindows, SizeMappingRowSavedRenamedRefusedAndDeleted)
{
    auto serverSize = [](const std::string& name) -> std::string {
        for (const auto& row : ServerRows("ImportSizeSet"))
            if (row.at("SizeName") == name) return row.at("SizeId");
        return "-";
    };
    ASSERT_GE(DalSize->SizeCount, 2);
    TDataSet& sizes = DalSize->SizeTableData;
    sizes.First();
    const int first = static_cast<int>(sizes.FieldByName("SizeId").AsInteger());
    sizes.Next();
    const int second = static_cast<int>(sizes.FieldByName("SizeId").AsInteger());
    TfrmImportSizeSet s;
    TDataSet& rows = s.cdsMain();
    s.acNew->trigger();
    rows.FieldByName("SizeName").SetAsString("h20-xl");
    rows.FieldByName("SizeId").SetAsInteger(first);
    s.acSave->trigger();
    EXPECT_EQ(serverSize("h20-xl"), std::to_string(first));
    EXPECT_EQ(TImportSizeSetDal().GetSizeId("H20-XL"), first);   // as the import maps a sheet's size text
    // The size column shows the size as a user reads it: its labels, not the stored "S|36|28".
    ASSERT_TRUE(rows.Locate("SizeName", Value("h20-xl")));
    std::string name;
    DalSize->GetNameById(first, name);
    EXPECT_EQ(s.DBGridEh1->Model()->DisplayText(rows.RecNo() - 1, s.DBGridEh1->ColumnOfField("SizeId")).toStdString(),
              SizeDisplayName(name));

    // Another row of the same name in other letters is refused; "取消" drops it.
    s.acNew->trigger();
    rows.FieldByName("SizeName").SetAsString("H20-XL");
    rows.FieldByName("SizeId").SetAsInteger(second);
    s.acSave->trigger();
    ASSERT_EQ(boxes.Texts().size(), 1u);
    EXPECT_EQ(boxes.Texts()[0], "“H20-XL”已经在尺码对照表中，不能重复！");
    s.acCancel->trigger();
    EXPECT_EQ(rows.State(), DataSetState::Browse);

    ASSERT_TRUE(rows.Locate("SizeName", Value("h20-xl")));
    s.acEdit->trigger();
    rows.FieldByName("SizeName").SetAsString("h20-XXL");
    rows.FieldByName("SizeId").SetAsInteger(second);
    s.acSave->trigger();
    EXPECT_EQ(serverSize("h20-xl"), "-");
    EXPECT_EQ(serverSize("h20-XXL"), std::to_string(second));

    ASSERT_TRUE(rows.Locate("SizeName", Value("h20-XXL")));
    s.acDelete->trigger();
    EXPECT_EQ(serverSize("h20-XXL"), "-");
}

}  // namespace
