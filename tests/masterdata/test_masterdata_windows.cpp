// The master-data windows against a real service: a colour through its list, its editor and its grid, the season
// window kept between openings, a goods code through the goods editor (save, delete, popup menu, hidden unit and
// fabric, colours on activation), its barcodes scanned and saved, the name-list editor on a missing file.
#include <QAbstractItemModel>
#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>
#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QTableView>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "core/Errors.h"
#include "core/SizeNames.h"
#include "dal/DalBrand.h"
#include "dal/DalColorGroup.h"
#include "dal/DalMUnit.h"
#include "dal/DalColor.h"
#include "dal/DalGlobals.h"
#include "dal/DalIBarcode.h"
#include "dal/DalInventory.h"
#include "dal/DalKind.h"
#include "GoodsBarcode.h"
#include "LoggedInService.h"
#include "tests/ui/support/UiTestSupport.h"
#include "masterdata/frmBarCode.h"
#include "masterdata/frmBrand.h"
#include "masterdata/frmColor.h"
#include "masterdata/frmSeason.h"
#include "dal/DalSize.h"
#include "masterdata/frmIBarcode.h"
#include "masterdata/frmIBarcode2.h"
#include "masterdata/frmInventoryEdit.h"
#include "masterdata/ImportMerge.h"
#include "masterdata/frmInventoryNameEdit.h"
#include "masterdata/MasterDataWindows.h"
#include "masterdata/frmInventoryC.h"
#include "ui/MdiForms.h"
#include "ui/WindowRegistry.h"
#include "core/AppPaths.h"
#include "core/IniFile.h"
#include "core/LogFile.h"
#include "domain/Utils.h"
#include "tests/support/TestProgramFolder.h"
#include "ui/LayoutStore.h"

namespace {

class MasterDataWindows : public ::testing::Test {
protected:
    void SetUp() override { TLoggedInService::Get(); }
    TBoxRecorder boxes;
};

bool ServerHasColor(const std::string& name, std::string* barcode = nullptr)
{
    TDataSet all;
    all.SetData(dalkind::SelectAll("color"));
    if (!all.Locate("Name", Value(name))) return false;
    if (barcode) *barcode = all.FieldByName("BarCode").AsString();
    return true;
}

TEST_F(MasterDataWindows, ColourSavedThroughItsEditorAndUpdatedWithItsId)
{
    TfrmColor w;
    w.adsMain.Append();
    w.Editor()->ShowRow();
    w.Editor()->edtName->setText("h15 雾霾蓝");
    w.Editor()->edtBarcode->setText("H5");
    ASSERT_TRUE(w.Editor()->Accept());
    const int64_t id = w.adsMain.FieldByName("ColorId").AsInteger();
    EXPECT_GT(id, 0);
    EXPECT_TRUE(ServerHasColor("h15 雾霾蓝"));

    w.Editor()->ShowRow();
    w.Editor()->edtBarcode->setText("H6");
    ASSERT_TRUE(w.Editor()->Accept());
    std::string barcode;
    ASSERT_TRUE(ServerHasColor("h15 雾霾蓝", &barcode));
    EXPECT_EQ(barcode, "H6");
    EXPECT_EQ(w.adsMain.FieldByName("ColorId").AsInteger(), id);
}

TEST_F(MasterDataWindows, EmptyColourNameIsRefusedAndNothingSent)
{
    TfrmColor w;
    const int before = w.adsMain.RecordCount();
    w.adsMain.Append();
    w.Editor()->ShowRow();
    EXPECT_FALSE(w.Editor()->Accept());
    EXPECT_EQ(boxes.Texts().back(), "颜色名称不能为空！");
    EXPECT_EQ(w.adsMain.State(), DataSetState::Insert);
    w.adsMain.Cancel();
    EXPECT_EQ(w.adsMain.RecordCount(), before);
}

TEST_F(MasterDataWindows, StoppedColoursShownOnlyWhileChecked)
{
    TfrmColor w;
    w.adsMain.Append();
    w.Editor()->ShowRow();
    w.Editor()->edtName->setText("h15 停用色");
    w.Editor()->chkClosed->setChecked(true);
    ASSERT_TRUE(w.Editor()->Accept());
    w.LoadRows(false);
    EXPECT_FALSE(w.adsMain.Locate("Name", Value("h15 停用色")));
    w.ToggleStopped();
    EXPECT_TRUE(w.adsMain.Locate("Name", Value("h15 停用色")));
    w.ToggleStopped();
    EXPECT_FALSE(w.adsMain.Locate("Name", Value("h15 停用色")));
}

TEST_F(MasterDataWindows, ColourImportUpdatesReopensAndAddsInOneCall)
{
    TfrmColor w;
    TDataSet sheet;
    sheet.AddFieldDef("名称", FieldType::String, 50);
    sheet.AddFieldDef("条码", FieldType::String, 20);
    sheet.CreateDataSet();
    sheet.AppendRecord({Value("H15 停用色"), Value("K1")});
    sheet.AppendRecord({Value("h15 新导入"), Value("K2")});
    w.ImportData(sheet.Data());
    std::string barcode;
    ASSERT_TRUE(ServerHasColor("h15 新导入", &barcode));
    EXPECT_EQ(barcode, "K2");
    EXPECT_TRUE(w.adsMain.Locate("Name", Value("h15 停用色")));   // re-opened
    EXPECT_FALSE(w.ImportMode);
}

TEST_F(MasterDataWindows, GoodsEditorSavesOnlyWhenThePostSucceedsAndLocksTheCode)
{
    std::unique_ptr<TfrmInventoryEdit> w(TfrmInventoryEdit::CreateForCode(nullptr, "H15-G1"));
    EXPECT_EQ(w->edtCode->text(), "H15-G1");
    EXPECT_EQ(w->edtBarcode->text(), "H15-G1");
    EXPECT_EQ(w->numberEdits["DefaultDiscount"]->text().toDouble(), 1.0);
    w->cmbName->setCurrentText("");
    EXPECT_FALSE(w->SaveAndReturn());
    EXPECT_NE(w->result(), QDialog::Accepted);
    EXPECT_EQ(boxes.Texts().back(), "货品名称不能为空！");
    EXPECT_FALSE(TDalInventory::ExistsOnServer("H15-G1"));

    w->cmbName->setCurrentText("h15 风衣");
    w->numberEdits["iInvIPrice"]->setText("88.5");
    EXPECT_TRUE(w->SaveAndReturn());
    EXPECT_EQ(w->result(), QDialog::Accepted);
    EXPECT_TRUE(TDalInventory::ExistsOnServer("H15-G1"));
    EXPECT_GT(w->adsMain.FieldByName("InventoryID").AsInteger(), 0);
    EXPECT_TRUE(w->edtCode->isReadOnly());

    // A second editor refuses the same code as it is typed.
    std::unique_ptr<TfrmInventoryEdit> other(new TfrmInventoryEdit);
    other->AppendRow();
    other->edtCode->setText("H15-G1");
    other->cmbName->setCurrentText("dup");
    EXPECT_FALSE(other->SaveAndReturn());
    EXPECT_EQ(boxes.Texts().back(), "款号不能重复录入，且一旦录入不能再修改！按ESC键可以恢复到未修改状态！");
}

// Every barcode row of the window without a colour or a size gets the first of each, as picked in its grid.
void PickColourAndSize(TDataSet& rows)
{
    TStringList colours, colourNames, sizes, sizeNames;
    TDalColor::LoadKeyItems(colours, colourNames);
    TDalSize::LoadKeyItems(sizes, sizeNames);
    ASSERT_GT(colours.Count(), 0);
    ASSERT_GT(sizes.Count(), 0);
    for (rows.First(); !rows.Eof(); rows.Next()) {
        rows.Edit();
        if (rows.FieldByName("ColorId").AsInteger() == 0) rows.FieldByName("ColorId").SetAsInteger(std::stoi(colours.Strings(0)));
        if (rows.FieldByName("SizeId").AsInteger() == 0) rows.FieldByName("SizeId").SetAsInteger(std::stoi(sizes.Strings(0)));
        rows.Post();
    }
}

TEST_F(MasterDataWindows, BarcodesScannedSavedAndGuardedAgainstDuplicates)
{
    std::unique_ptr<TfrmInventoryEdit> goods(TfrmInventoryEdit::CreateForCode(nullptr, "H15-G2"));
    goods->cmbName->setCurrentText("h15 T恤");
    ASSERT_TRUE(goods->SaveAndReturn());

    {
        TfrmIBarcode w("H15-G2", "h15 T恤");
        w.ScanBarcode("  ");
        EXPECT_EQ(w.Data.RecordCount(), 0);
        w.ScanBarcode("H15BC0001");
        w.ScanBarcode("H15BC0002");
        EXPECT_THROW(w.ScanBarcode("h15bc0001"), EDumoError);
        EXPECT_EQ(w.Data.RecordCount(), 2);
        EXPECT_EQ(w.Data.FieldByName("CInvCode").AsString(), "H15-G2");
        PickColourAndSize(w.Data);
        w.Save();
        EXPECT_EQ(w.result(), QDialog::Accepted);
    }
    TDalIBarcode dal;
    std::string code;
    int color = -1, size = -1;
    ASSERT_TRUE(dal.FindBarcode("H15BC0001", code, color, size));
    EXPECT_EQ(code, "H15-G2");

    // Another code cannot take it by scanning; the message names the owner.
    TfrmIBarcode other("H15-G1", "h15 风衣");
    try {
        other.ScanBarcode("H15BC0002");
        FAIL();
    } catch (const EDumoError& e) {
        EXPECT_STREQ(e.what(), "该条码已存在，款号：H15-G2");
    }
    // Nor by a save: the refused save leaves the owner's barcodes in place, and the window keeps its rows.
    other.ScanBarcode("H15BC0003");
    other.Data.Append();
    other.Data.FieldByName("CBarcode").SetAsString("H15BC0001");
    other.Data.Post();
    PickColourAndSize(other.Data);
    try {
        other.Save();
        FAIL();
    } catch (const EDumoError& e) {
        EXPECT_STREQ(e.what(), "该条码已存在，款号：H15-G2");
    }
    EXPECT_EQ(other.Data.RecordCount(), 2);
    EXPECT_TRUE(dal.FindBarcode("H15BC0001", code, color, size));
    EXPECT_EQ(code, "H15-G2");
    EXPECT_FALSE(dal.FindBarcode("H15BC0003", code, color, size));

    // Deleting every row and saving removes the code's barcodes.
    TfrmIBarcode again("H15-G2", "h15 T恤");
    EXPECT_EQ(again.Data.RecordCount(), 2);
    while (!again.Data.IsEmpty()) again.Data.Delete();
    again.Save();
    EXPECT_FALSE(dal.FindBarcode("H15BC0001", code, color, size));
}

// 保存 with a barcode row that lacks its colour or size names the row and shows it, keeps the window open with
// its rows and sends nothing: a scan of such a barcode would find no cell of the goods.
TEST_F(MasterDataWindows, BarcodesWithoutAColourOrASizeAreRefusedNamingTheRow)
{
    std::unique_ptr<TfrmInventoryEdit> goods(TfrmInventoryEdit::CreateForCode(nullptr, "H15-G4"));
    goods->cmbName->setCurrentText("h15 衬衫");
    ASSERT_TRUE(goods->SaveAndReturn());
    TStringList colours, colourNames;
    TDalColor::LoadKeyItems(colours, colourNames);
    ASSERT_GT(colours.Count(), 0);
    const int colour = std::stoi(colours.Strings(0));

    TfrmIBarcode w("H15-G4", "h15 衬衫");
    w.ScanBarcode("H15BC0401");
    w.ScanBarcode("H15BC0402");
    w.Data.First();
    w.Data.Edit();
    w.Data.FieldByName("ColorId").SetAsInteger(colour);   // its size still unpicked
    w.Data.Post();
    w.Data.Last();
    w.btnSave->click();
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"第 1 行（条码 H15BC0401）：尺码为空"});
    EXPECT_NE(w.result(), QDialog::Accepted);
    EXPECT_EQ(w.Data.RecordCount(), 2);
    EXPECT_EQ(w.Data.FieldByName("CBarcode").AsString(), "H15BC0401");   // the row named is the current one
    TDalIBarcode dal;
    std::string code;
    int color = -1, size = -1;
    EXPECT_FALSE(dal.FindBarcode("H15BC0401", code, color, size));

    PickColourAndSize(w.Data);
    w.btnSave->click();
    EXPECT_EQ(w.result(), QDialog::Accepted);
    ASSERT_TRUE(dal.FindBarcode("H15BC0402", code, color, size));
    EXPECT_EQ(code, "H15-G4");
    EXPECT_GT(color, 0);
    EXPECT_GT(size, 0);
}

// The size of a registered barcode and of a size code is picked from the sizes as a user reads them: the
// labels of every series ("S/36/28"), never the stored "S|36|28"; the size id is what is stored.
TEST_F(MasterDataWindows, SizePickListsShowTheSizesAsUsersReadThem)
{
    TfrmIBarcode barcodes("H15-G2", "h15 T恤");
    TfrmBarcodeSize sizeCodes;
    const std::vector<std::pair<TDumoGrid*, const char*>> grids = {{barcodes.grid, "SizeId"},
                                                                   {sizeCodes.Grid(), "SizeID"}};
    for (const auto& [grid, field] : grids) {
        SCOPED_TRACE(field);
        const int column = grid->ColumnOfField(field);
        ASSERT_GE(column, 0);
        const TColumnInfo& info = grid->ColumnInfo(column);
        const int at = static_cast<int>(info.PickList.indexOf("S/36/28"));
        ASSERT_GE(at, 0) << info.PickList.join(",").toStdString();
        EXPECT_EQ(info.KeyList.at(at).toInt(), DalSize->GetIdByName("S|36|28"));
        for (const QString& shown : info.PickList) EXPECT_FALSE(shown.contains('|')) << shown.toStdString();
    }
}

// A tested build's program folder keeps what its user left there: the settings, goods names, window layouts and
// log that a test's windows write go to the test program's own folder, which has the templates the build ships.
TEST_F(MasterDataWindows, WhatATestsWindowsKeepStaysOutOfTheBuiltProgramFolder)
{
    namespace fs = std::filesystem;
    const std::string built = BuiltProgramFolder(), own = ProgramFolder();
    EXPECT_NE(own, built);
    const std::vector<std::string> kept = {"dumoconfig.txt", "InvNameList.txt", "Report/_DumoNet.ini",
                                           "log/" + fs::path(LogFileName()).filename().string()};
    auto contents = [&kept](const std::string& folder) {
        std::vector<std::string> out;
        for (const std::string& f : kept) out.push_back(fs::exists(folder + f) ? ReadFileBytes(folder + f) : "(none)");
        return out;
    };
    const std::vector<std::string> before = contents(built);

    {
        std::unique_ptr<TfrmInventoryEdit> goods(TfrmInventoryEdit::CreateForCode(nullptr, "H15-G9"));
        goods->cmbName->setCurrentText("h15 留在测试里的夹克");
        ASSERT_TRUE(goods->SaveAndReturn());
    }
    const std::string layouts = LayoutStore().FileName();
    LayoutStore().SetFileName(DefaultLayoutFile());   // as the login sets it
    {
        TfrmIBarcode2 list;
        list.show();
        list.close();
    }
    LayoutStore().SetFileName(layouts);
    WriteLog("h15 测试的日志");

    EXPECT_EQ(contents(built), before);
    for (const std::string& f : kept) EXPECT_TRUE(fs::exists(own + f)) << f;
    EXPECT_EQ(GetLocalSetting("InventoryEdit_cInvName"), "h15 留在测试里的夹克");
    EXPECT_TRUE(fs::exists(own + "Report/通用报表.rtf"));
}

TEST_F(MasterDataWindows, NameListEditorOpensAMissingFileEmptyAndCreatesIt)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("InvNameList.txt").toStdString();
    TfrmInventoryNameEdit w(path);
    EXPECT_TRUE(w.memo->toPlainText().isEmpty());
    w.memo->setPlainText("风衣\nT恤");
    ASSERT_TRUE(w.SaveAndReturn());
    TfrmInventoryNameEdit again(path);
    EXPECT_EQ(again.memo->toPlainText(), "风衣\nT恤");
}

}  // namespace

namespace {

TEST_F(MasterDataWindows, BrandsTypedInTheGridAreSavedAndTheCacheReloadsOnClose)
{
    TfrmBrand w;
    w.show();
    w.AddRow();
    w.adsMain.FieldByName("cBraName").SetAsString("");
    w.Action("保存")->trigger();   // refused: the row stays open
    EXPECT_EQ(boxes.Texts().back(), "名称不能为空！");
    EXPECT_EQ(w.adsMain.State(), DataSetState::Insert);
    w.adsMain.FieldByName("cBraName").SetAsString("h15 品牌");
    w.Action("保存")->trigger();
    const int64_t id = w.adsMain.FieldByName("BrandId").AsInteger();
    EXPECT_GT(id, 0);
    w.close();
    TStringList brands;
    DalBrand->GetItems(brands);
    EXPECT_GE(brands.IndexOf("h15 品牌"), 0);

    TfrmBrand again;
    ASSERT_TRUE(again.adsMain.Locate("BrandId", Value(id)));
    boxes.answers.push_back(mbCancel);
    again.DeleteRow();   // the question answered Cancel: nothing deleted
    EXPECT_TRUE(again.adsMain.Locate("BrandId", Value(id)));
    again.DeleteRow();
    EXPECT_FALSE(again.adsMain.Locate("BrandId", Value(id)));
    TDataSet all;
    all.SetData(dalkind::SelectAll("brand"));
    EXPECT_FALSE(all.Locate("BrandId", Value(id)));
}

TEST_F(MasterDataWindows, SeasonWindowRefusesToCloseWithAnOpenRow)
{
    TfrmSeason w;
    w.show();
    w.AddRow();
    EXPECT_FALSE(w.close());
    EXPECT_EQ(boxes.Texts().back(), "数据已未保存，请保存或取消编辑后再退出！");
    w.CancelRow();
    EXPECT_TRUE(w.close());
}

}  // namespace

namespace {

TEST_F(MasterDataWindows, ServiceRefusesToRenameAStoredGoodsCode)
{
    std::unique_ptr<TfrmInventoryEdit> w(TfrmInventoryEdit::CreateForCode(nullptr, "H15-R1"));
    w->cmbName->setCurrentText("h15 改名");
    ASSERT_TRUE(w->SaveAndReturn());
    // Whatever a client sends, the stored row keeps its code.
    w->adsMain.Edit();
    w->adsMain.FieldByName("cInvCode").SetAsString("H15-R2");
    TDataSet temp;
    try {
        dalkind::InsertOrUpdate("Inventory", CurrentRowPacket(w->adsMain, temp));
        FAIL();
    } catch (const EDumoError& e) {
        EXPECT_STREQ(e.what(), "款号一旦录入不能再修改！");
    }
    w->adsMain.Cancel();
    EXPECT_TRUE(TDalInventory::ExistsOnServer("H15-R1"));
    EXPECT_FALSE(TDalInventory::ExistsOnServer("H15-R2"));
    // Other fields of the row still save.
    w->numberEdits["iInvOPrice"]->setText("199");
    EXPECT_TRUE(w->PostRow());
}

}  // namespace

namespace {

// Last in the program: it clears every goods barcode.
TEST_F(MasterDataWindows, BarcodeTableImportsSearchesAndClears)
{
    TStringList keys, names;
    TDalSize::LoadKeyItems(keys, names);   // the demo's sizes: S|36|28, M|38|29, ...
    const int sizeS = std::stoi(keys.Strings(0)), sizeM = std::stoi(keys.Strings(1));
    TfrmIBarcode2 w;
    EXPECT_EQ(w.grid->View()->editTriggers(), QAbstractItemView::NoEditTriggers);
    DalInventory->GetInventoryData().First();
    const std::string goods = DalInventory->GetInventoryData().FieldByName("cInvCode").AsString();
    DalInventory->GetInventoryData().Next();
    const std::string other = DalInventory->GetInventoryData().FieldByName("cInvCode").AsString();

    // A size by its name as stored, as the export shows it ("M/38/29") or by its own label in a series ("38" of the
    // second); the colour unknown so far is made and given to the goods, so that a scan finds it among the
    // goods' colours. A row of a goods the list does not have, or without colour, is left out with why.
    TDataSet sheet;
    for (const char* f : {"条码", "款号", "颜色", "尺码"}) sheet.AddFieldDef(f, FieldType::String, 50);
    sheet.CreateDataSet();
    sheet.AppendRecord({Value(" H15IMP1 "), Value(goods), Value("h15 导入新色"), Value(names.Strings(0))});
    sheet.AppendRecord({Value("H15IMP2"), Value(goods), Value("h15 导入新色"), Value(SizeDisplayName(names.Strings(1)))});
    sheet.AppendRecord({Value("H15IMP4"), Value(other), Value("h15 导入新色"), Value("36")});
    sheet.AppendRecord({Value("H15IMP5"), Value(other), Value("h15 导入新色"), Value(" 38 ")});
    sheet.AppendRecord({Value("H15IMP6"), Value("H15-无此款"), Value("h15 导入新色"), Value("36")});
    sheet.AppendRecord({Value("H15IMP7"), Value(other), Value(""), Value("36")});
    const TImportReport report = w.ImportData(sheet.Data());
    EXPECT_EQ(report.Added, 4);
    ASSERT_EQ(report.Refused.size(), 2u);
    EXPECT_EQ(report.Refused[0].Row, 4);
    EXPECT_EQ(report.Refused[0].Reason, "货品资料中没有款号“H15-无此款”");
    EXPECT_EQ(report.Refused[1].Row, 5);
    EXPECT_EQ(report.Refused[1].Reason, "颜色为空");
    TDalIBarcode dal;
    std::string code;
    int color = 0, size = 0;
    for (const auto& [barcode, owner, wanted] : std::vector<std::tuple<const char*, std::string, int>>{
             {"H15IMP1", goods, sizeS}, {"H15IMP2", goods, sizeM}, {"H15IMP4", other, sizeS}, {"H15IMP5", other, sizeM}}) {
        ASSERT_TRUE(dal.FindBarcode(barcode, code, color, size)) << barcode;
        EXPECT_EQ(code, owner) << barcode;
        EXPECT_EQ(size, wanted) << barcode;
    }
    EXPECT_FALSE(dal.FindBarcode("H15IMP6", code, color, size));
    const int newColor = DalColor->GetIdByName("h15 导入新色");
    EXPECT_GT(newColor, 0);   // the unknown colour was created, once
    for (const std::string& g : {goods, other}) {
        TDataPacket group;
        TDalColorGroup::GetByCode(g, group);
        TDataSet colours;
        colours.SetData(group);
        EXPECT_TRUE(colours.Locate("colorid", Value(newColor))) << g;
    }

    // A barcode already present moves to the sheet's goods, colour and size.
    TDataSet again;
    again.CopyStructure(sheet);
    again.AppendRecord({Value("h15imp2"), Value(other), Value("h15 导入新色"), Value(names.Strings(0))});
    w.ImportData(again.Data());
    ASSERT_TRUE(dal.FindBarcode("H15IMP2", code, color, size));
    EXPECT_EQ(code, other);
    EXPECT_EQ(size, sizeS);

    // A size the goods' series lacks stops the import before anything is sent, naming the goods.
    TDataSet bad;
    bad.CopyStructure(sheet);
    bad.AppendRecord({Value("H15IMP3"), Value(goods), Value("h15 导入新色"), Value("no such size")});
    try {
        w.ImportData(bad.Data());
        FAIL();
    } catch (const EImportRowError& e) {
        EXPECT_EQ(e.Row(), 0);
        EXPECT_EQ(std::string(e.what()), "货品“" + goods + "”的尺码系列中没有尺码（no such size），请先到“尺码”资料中录入好尺码，然后再导入！");
    }
    EXPECT_FALSE(dal.FindBarcode("H15IMP3", code, color, size));

    w.edtSearch->setText(" H15IMP ");
    w.Search();
    EXPECT_EQ(w.Data.RecordCount(), 4);
    w.ClearAll();
    EXPECT_EQ(boxes.Texts().back(), "确实要清除所有条码数据吗？建议您先导出数据到Excel，然后再清除！");
    EXPECT_TRUE(w.Data.IsEmpty());
    EXPECT_FALSE(dal.FindBarcode("H15IMP1", code, color, size));
}

TEST_F(MasterDataWindows, ANameTypedIntoTheColourGridMeetsTheDuplicateQuestion)
{
    TfrmColor w;
    ASSERT_GE(w.adsMain.RecordCount(), 2);
    w.adsMain.First();
    const std::string first = w.adsMain.FieldByName("Name").AsString();
    w.adsMain.Next();
    const std::string second = w.adsMain.FieldByName("Name").AsString();
    QAbstractItemModel* model = w.Grid()->View()->model();
    const QModelIndex firstName = model->index(0, w.Grid()->ColumnOfField("Name"));
    const QString typed = QString::fromStdString(second).toLower() == QString::fromStdString(second)
                              ? QString::fromStdString(second).toUpper() : QString::fromStdString(second).toLower();

    // "确定": the name is refused and the row keeps its own
    boxes.answers = {mbOK};
    EXPECT_THROW(model->setData(firstName, typed), EAbort);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].Text, "颜色：" + typed.toStdString() +
                                       " 已经存在，不能重复输入！\r\n按“确定”继续输入，按“取消”打开并编辑已存在的记录！");
    w.adsMain.First();
    EXPECT_EQ(w.adsMain.FieldByName("Name").AsString(), first);

    // "取消": the existing colour is shown instead
    boxes.answers = {mbCancel};
    EXPECT_THROW(model->setData(firstName, typed), EAbort);
    QCoreApplication::processEvents();
    EXPECT_EQ(w.adsMain.State(), DataSetState::Browse);
    EXPECT_EQ(w.adsMain.FieldByName("Name").AsString(), second);

    // a name nobody has passes without a question and is saved
    const size_t asked = boxes.boxes.size();
    EXPECT_TRUE(model->setData(firstName, QString::fromStdString(first + " h25")));
    EXPECT_EQ(boxes.boxes.size(), asked);
    EXPECT_TRUE(ServerHasColor(first + " h25"));
}

TEST_F(MasterDataWindows, SeasonWindowIsHiddenOnCloseAndShowsTheRowsItHeldAtTheNextOpening)
{
    QPointer<TfrmSeason> shown;
    auto closeWhenShown = [&](std::function<void(TfrmSeason&)> action) {
        QTimer::singleShot(0, [&shown, action] {
            auto* w = qobject_cast<TfrmSeason*>(QApplication::activeModalWidget());
            ASSERT_NE(w, nullptr);
            shown = w;
            action(*w);
            w->close();
        });
    };
    closeWhenShown([](TfrmSeason& w) {
        w.AddRow();
        w.adsMain.FieldByName("cName").SetAsString("h25 冬装");
        EXPECT_FALSE(w.close());   // refused while the row is typed
        w.PostRow();
    });
    TfrmSeason* first = ShowSeasonListModal();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, shown.data());
    EXPECT_FALSE(first->isVisible());
    EXPECT_EQ(boxes.Texts().back(), "数据已未保存，请保存或取消编辑后再退出！");
    // removed behind the window's back: the window still shows what it held
    TLoggedInService::Get().database().Acquire()->Execute("delete from season where cName = 'h25 冬装'");
    closeWhenShown([](TfrmSeason& w) { EXPECT_TRUE(w.adsMain.Locate("cName", Value("h25 冬装"))); });
    EXPECT_EQ(ShowSeasonListModal(), first);
}

TEST_F(MasterDataWindows, GoodsEditorDeletesOnTheServerFirstAndKeepsAGoodsInUse)
{
    std::unique_ptr<TfrmInventoryEdit> w(TfrmInventoryEdit::CreateForCode(nullptr, "H25-DEL1"));
    w->cmbName->setCurrentText("h25 删除");
    ASSERT_TRUE(w->PostRow());
    w->AppendRow();
    w->edtCode->setText("H25-DEL2");
    w->cmbName->setCurrentText("h25 在用");
    ASSERT_TRUE(w->PostRow());
    RegisterGoodsBarcode("H25DELBC", "H25-DEL2");

    ASSERT_TRUE(w->adsMain.Locate("cInvCode", Value("H25-DEL2")));
    try {
        w->adsMain.Delete();
        ADD_FAILURE() << "a goods in use was deleted";
    } catch (const EDumoError& e) {
        EXPECT_STREQ(e.what(), "该资料已被国际条码使用，不能删除！");
    }
    EXPECT_TRUE(w->adsMain.Locate("cInvCode", Value("H25-DEL2")));
    EXPECT_TRUE(TDalInventory::ExistsOnServer("H25-DEL2"));

    ASSERT_TRUE(w->adsMain.Locate("cInvCode", Value("H25-DEL1")));
    w->adsMain.Delete();
    EXPECT_FALSE(w->adsMain.Locate("cInvCode", Value("H25-DEL1")));
    EXPECT_FALSE(TDalInventory::ExistsOnServer("H25-DEL1"));
}

TEST_F(MasterDataWindows, GoodsEditorPopupSavesAndAddsOrReturnsAndKeepsTheHiddenUnitAndFabric)
{
    std::unique_ptr<TfrmInventoryEdit> w(TfrmInventoryEdit::CreateForCode(nullptr, "H25-POP1"));
    EXPECT_EQ(w->contextMenuPolicy(), Qt::ActionsContextMenu);
    QStringList captions;
    for (QAction* a : w->actions()) captions << a->text();
    EXPECT_EQ(captions, QStringList({"保存并增加", "保存返回"}));

    // the unit and fabric stay hidden, the unit combo holds the service's units, and both travel with the row
    for (QWidget* hidden : std::initializer_list<QWidget*>{w->cmbUnit, w->sbUnit, w->edtStd, w->lblUnit, w->lblStd})
        EXPECT_TRUE(hidden->isHidden());
    TStringList units;
    TDalMUnit::LoadItems(units);
    ASSERT_GT(units.Count(), 0);
    ASSERT_EQ(w->cmbUnit->count(), units.Count());
    EXPECT_EQ(w->cmbUnit->itemText(0).toStdString(), units.Strings(0));
    w->cmbUnit->setCurrentIndex(0);
    w->edtStd->setText("h25 棉");
    w->cmbName->setCurrentText("h25 弹出");

    w->actions().at(0)->trigger();   // "保存并增加"
    EXPECT_TRUE(TDalInventory::ExistsOnServer("H25-POP1"));
    EXPECT_EQ(w->adsMain.State(), DataSetState::Insert);
    const db::ResultSet saved = TLoggedInService::Get().database().Acquire()->Query(
        "select cInvUnit, cInvStd from inventory where cInvCode = 'H25-POP1'");
    ASSERT_EQ(saved.rows.size(), 1u);
    EXPECT_EQ(saved.rows[0][0].AsString(), units.Strings(0));
    EXPECT_EQ(saved.rows[0][1].AsString(), "h25 棉");

    if (const char* dir = std::getenv("DUMO_SCREENSHOT_DIR")) {   // to look at by eye
        w->show();
        QCoreApplication::processEvents();
        w->grab().save(QString(dir) + "/goods-editor.png");
    }
    w->edtCode->setText("H25-POP2");
    w->cmbName->setCurrentText("h25 弹出二");
    w->actions().at(1)->trigger();   // "保存返回"
    EXPECT_EQ(w->result(), QDialog::Accepted);
    EXPECT_TRUE(TDalInventory::ExistsOnServer("H25-POP2"));
}

TEST_F(MasterDataWindows, GoodsEditorShowsColoursGivenElsewhereWhenItIsActivatedAgain)
{
    std::unique_ptr<TfrmInventoryEdit> w(TfrmInventoryEdit::CreateForCode(nullptr, "H25-ACT1"));
    w->cmbName->setCurrentText("h25 激活");
    ASSERT_TRUE(w->PostRow());
    EXPECT_TRUE(w->lblColors->text().isEmpty());
    TDataSet colors;
    colors.SetData(dalkind::GetAll("Color", false, nullptr));
    ASSERT_FALSE(colors.IsEmpty());
    colors.First();
    const int id = static_cast<int>(w->adsMain.FieldByName("InventoryID").AsInteger());
    TDalColorGroup::AddColors(id, std::to_string(colors.FieldByName("ColorId").AsInteger()));   // another window's doing
    EXPECT_TRUE(w->lblColors->text().isEmpty());
    QEvent activate(QEvent::WindowActivate);
    QCoreApplication::sendEvent(w.get(), &activate);
    EXPECT_EQ(w->lblColors->text().toStdString(), colors.FieldByName("Name").AsString());
}

}  // namespace

// The category list as the navigation page opens it, in the main window's area: a name typed after 新增 goes into
// the name column (not the hidden id before it) and is saved; a row left without a name is refused with the
// warning titled 提示.
TEST_F(MasterDataWindows, CategoryTypedIntoTheListOpenedInTheWorkspaceIsSaved)
{
    QMdiArea area;
    area.resize(1000, 700);
    area.show();
    SetMdiArea(&area);
    struct Detach {
        ~Detach() { SetMdiArea(nullptr); }
    } detach;
    RegisterMasterDataWindows();
    ASSERT_TRUE(OpenWindow("TfrmInventoryC"));
    QCoreApplication::processEvents();
    ASSERT_TRUE(area.activeSubWindow());
    auto* w = qobject_cast<TfrmInventoryC*>(area.activeSubWindow()->widget());
    ASSERT_TRUE(w);
    w->Action("新增")->trigger();
    QCoreApplication::processEvents();
    w->Grid()->View()->setFocus();
    for (const char c : std::string("h59peishi")) QTest::keyClick(QApplication::focusWidget(), c);   // as typed
    QCoreApplication::processEvents();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_TRUE(boxes.boxes.empty()) << boxes.boxes.front().Text;
    EXPECT_EQ(w->adsMain.FieldByName("CInvCName").AsString(), "h59peishi");
    w->Action("保存")->trigger();
    EXPECT_TRUE(boxes.boxes.empty());
    TDataSet stored;
    stored.SetData(dalkind::SelectAll("inventoryc"));
    EXPECT_TRUE(stored.Locate("CInvCName", Value("h59peishi")));

    w->Action("新增")->trigger();
    w->Action("保存")->trigger();
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].Title, "提示");
    EXPECT_EQ(boxes.boxes[0].Text, "类型名称不能为空!");
    EXPECT_EQ(boxes.boxes[0].Icon, TMsgIcon::Warning);
    EXPECT_EQ(w->adsMain.State(), DataSetState::Insert);
    w->Action("取消")->trigger();
    w->close();
}
