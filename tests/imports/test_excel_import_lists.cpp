// The master-data lists importing a workbook through the Excel import window, against the service in this
// process: what the server holds afterwards.
#include <QAction>
#include <gtest/gtest.h>

#include "dal/DalGlobals.h"
#include "dal/DalIBarcode.h"
#include "dal/DalInventory.h"
#include "dal/DalKind.h"
#include "dal/DalSize.h"
#include "ExcelTestFiles.h"
#include "tests/masterdata/LoggedInService.h"
#include "tests/ui/support/UiTestSupport.h"
#include "masterdata/frmBrand.h"
#include "masterdata/frmColor.h"
#include "masterdata/frmIBarcode2.h"
#include "imports/frmImportExcel.h"

namespace {

class ListImport : public ::testing::Test {
protected:
    void SetUp() override { TLoggedInService::Get(); }

    // The window as "导入" opens it, with the list as importer; true when it closed accepted.
    bool ImportThroughWindow(QWidget* list, const std::string& classId, IImportData* importer,
                             const std::string& workbook)
    {
        TfrmImportExcel w(list, classId, importer);
        w.LoadFile(workbook);
        w.show();
        w.acExecute->trigger();
        return w.result() == QDialog::Accepted;
    }

    TWorkbookFolder folder;
    TBoxRecorder boxes;
};

// name -> (barcode or "", stopped) of the server's rows of a table
std::map<std::string, std::pair<std::string, bool>> ServerRows(const std::string& table, const std::string& nameField,
                                                               const std::string& barcodeField)
{
    TDataSet all;
    all.SetData(dalkind::SelectAll(table));
    std::map<std::string, std::pair<std::string, bool>> rows;
    for (all.First(); !all.Eof(); all.Next())
        rows[all.FieldByName(nameField).AsString()] = {
            barcodeField.empty() ? "" : all.FieldByName(barcodeField).AsString(),
            all.FieldByName("IsClosed").AsBoolean()};
    return rows;
}

TEST_F(ListImport, ColoursFromAWorkbookUpdateReopenAndAdd)
{
    {
        TfrmColor setup;
        setup.adsMain.Append();
        setup.adsMain.FieldByName("Name").SetAsString("h18 旧色");
        setup.adsMain.FieldByName("BarCode").SetAsString("O1");
        setup.adsMain.FieldByName("IsClosed").SetAsBoolean(true);
        setup.adsMain.Post();
    }
    TfrmColor w;
    ASSERT_NE(w.Action("导入"), nullptr);
    EXPECT_TRUE(w.Action("导入")->isEnabled());
    EXPECT_EQ(w.Member().ImportClassId, "103");

    // Read by position: the captions do not matter, a blank row is dropped, cells are trimmed.
    const std::string book = folder.Write(
        "colours.xlsx", {{"颜色", {{"颜色名", "编码"}, {" H18 旧色 ", "N1"}, {}, {"h18 新色", "N2"}}}});
    ASSERT_TRUE(ImportThroughWindow(&w, w.Member().ImportClassId, &w, book));
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"导入完成：共导入 2 行（新增 1 行，修改 1 行）。"});

    const auto rows = ServerRows("color", "Name", "BarCode");
    ASSERT_TRUE(rows.count("h18 旧色"));
    EXPECT_EQ(rows.at("h18 旧色"), std::make_pair(std::string("N1"), false));
    ASSERT_TRUE(rows.count("h18 新色"));
    EXPECT_EQ(rows.at("h18 新色"), std::make_pair(std::string("N2"), false));
    EXPECT_FALSE(rows.count("H18 旧色"));
    EXPECT_TRUE(w.adsMain.Locate("Name", Value("h18 新色")));
}

TEST_F(ListImport, AColourSheetWithAnEmptyNameSendsNothingAndStaysOpen)
{
    TfrmColor w;
    const std::string book = folder.Write("bad.xlsx", {{"S", {{"名称", "条码"}, {"h18 未发送", "X"}, {"", "Y"}}}});
    EXPECT_FALSE(ImportThroughWindow(&w, "103", &w, book));
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"第 3 行：颜色名称不能为空！"});
    EXPECT_FALSE(ServerRows("color", "Name", "BarCode").count("h18 未发送"));
    EXPECT_FALSE(w.ImportMode);
}

TEST_F(ListImport, BrandsAreSavedRowByRowUntilAnEmptyName)
{
    TfrmBrand w;
    ASSERT_NE(w.Action("导入"), nullptr);
    EXPECT_TRUE(w.Action("导入")->isEnabled());
    EXPECT_EQ(w.Member().ImportClassId, "");
    const std::string book =
        folder.Write("brands.xlsx", {{"品牌", {{"品牌名称"}, {"h18 品牌一"}, {"h18 品牌二"}, {""}, {"h18 品牌三"}}}});
    // the blank row is dropped by the reader, so the third brand is saved too
    ASSERT_TRUE(ImportThroughWindow(&w, "", &w, book));
    EXPECT_EQ(boxes.Texts().back(), "导入完成：共导入 3 行（新增 3 行，修改 0 行）。");
    auto rows = ServerRows("brand", "cBraName", "");
    for (const char* name : {"h18 品牌一", "h18 品牌二", "h18 品牌三"}) EXPECT_TRUE(rows.count(name)) << name;

    // A name of blanks alone is an empty name after trimming: the rows before it are saved already.
    const std::string stops =
        folder.Write("stops.xlsx", {{"品牌", {{"品牌名称", "备注"}, {"h18 品牌四", ""}, {" ", "x"}, {"h18 品牌五", ""}}}});
    EXPECT_FALSE(ImportThroughWindow(&w, "", &w, stops));
    EXPECT_EQ(boxes.Texts().back(), "第 3 行：名称不能为空！");
    rows = ServerRows("brand", "cBraName", "");
    EXPECT_TRUE(rows.count("h18 品牌四"));
    EXPECT_FALSE(rows.count("h18 品牌五"));
}

TEST_F(ListImport, BarcodesFromAWorkbook)
{
    TStringList keys, names;
    TDalSize::LoadKeyItems(keys, names);
    ASSERT_GT(names.Count(), 0);
    TfrmIBarcode2 w;
    EXPECT_TRUE(w.acImport->isEnabled());
    DalInventory->GetInventoryData().First();
    const std::string goods = DalInventory->GetInventoryData().FieldByName("cInvCode").AsString();
    const std::string book = folder.Write(
        "barcodes.xlsx", {{"条码", {{"条码", "款号", "颜色", "尺码"}, {"H18BC1", goods, "h18 条码色", names.Strings(0)},
                                    {"", goods, "h18 条码色", names.Strings(0)}}}});
    ASSERT_TRUE(ImportThroughWindow(&w, "110", &w, book));
    // the row without a barcode is left out, and said so
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"导入完成：共导入 1 行（新增 1 行，修改 0 行）。\r\n"
                                                      "有 1 行没有导入（行号是Excel文件中的行号）：\r\n第 3 行：条码为空"});
    TDalIBarcode dal;
    std::string code;
    int color = 0, size = 0;
    ASSERT_TRUE(dal.FindBarcode("H18BC1", code, color, size));
    EXPECT_EQ(code, goods);
    EXPECT_EQ(size, std::stoi(keys.Strings(0)));
    EXPECT_GT(color, 0);

    // a size the goods' series lacks stops the import at its row, and nothing of the sheet is sent
    boxes.boxes.clear();
    const std::string unknown = folder.Write(
        "sizes.xlsx", {{"条码", {{"条码", "款号", "颜色", "尺码"}, {"H18BC2", goods, "h18 条码色", names.Strings(0)},
                                  {"H18BC3", goods, "h18 条码色", "h18无此码"}}}});
    EXPECT_FALSE(ImportThroughWindow(&w, "110", &w, unknown));
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{
                                 "第 3 行：货品“" + goods + "”的尺码系列中没有尺码（h18无此码），请先到“尺码”资料中录入好尺码，然后再导入！"});
    TDalIBarcode after;
    EXPECT_FALSE(after.FindBarcode("H18BC2", code, color, size));
}

}  // namespace
