// The goods list and its photo window against a real service: grouping and search, a goods item added through
// the editor and refused when its code exists, deleting goods that documents use, the import by caption with new
// brands and categories, the export's columns, and photos uploaded, refused, cached and deleted.
#include <QBuffer>
#include <QFontMetrics>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QToolBar>
#include <QtTest/QTest>
#include <QApplication>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

#include <map>

#include "SaveShot.h"
#include "dal/DalGlobals.h"
#include "dal/DalKind.h"
#include "dal/DalWeb.h"
#include "gateway/UserInfo.h"
#include "GoodsBarcode.h"
#include "LoggedInService.h"
#include "SheetPacket.h"
#include "tests/ui/support/UiTestSupport.h"
#include "masterdata/PhotoStore.h"
#include "masterdata/frmInvPhoto.h"
#include "masterdata/frmInventory.h"
#include "masterdata/frmInventoryC.h"
#include "masterdata/frmInventoryEdit.h"
#include "masterdata/frmSizeSet.h"
#include "dal/DalSize.h"
#include "ui/DumoApplication.h"
#include "ui/DumoGrid.h"
#include "ui/Messages.h"
#include "ui/LayoutStore.h"

namespace {

class GoodsList : public ::testing::Test {
protected:
    void SetUp() override { TLoggedInService::Get(); }
    TBoxRecorder boxes;
};

std::string Jpeg(int side, QColor color)
{
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

int RowOf(QListWidget* list, const std::string& text)
{
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->text().toStdString() == text) return i;
    return -1;
}

// The list's columns under their titles.
void ExpectListTitles(TfrmInventory& w)
{
    for (const auto& [field, title] : {std::pair<const char*, const char*>{"cInvCode", "款号"}, {"BrandId", "品牌"},
                                       {"InventoryCId", "类别"}}) {
        const int column = w.grid->ColumnOfField(field);
        ASSERT_GE(column, 0) << field;
        EXPECT_TRUE(w.grid->ColumnVisible(column)) << field;
        EXPECT_EQ(w.grid->Model()->headerData(column, Qt::Horizontal).toString(), title) << field;
    }
}

TEST_F(GoodsList, GroupsSearchEditorImportAndDeleteRefusal)
{
    TfrmInventory w;
    // the category grouping with "所有货品" and "停用的货品" first
    EXPECT_EQ(w.cmbGroup->currentText(), "货品类别");
    EXPECT_EQ(w.lbGroups->item(1)->text(), "停用的货品");
    const int open = w.Goods().RecordCount();
    EXPECT_GT(open, 0);
    SaveShot(w, "goods-list", QSize(1100, 520));

    // a goods item through the editor, then refused as a duplicate
    w.Editor()->AppendRow();
    w.Editor()->edtCode->setText("H25-GL1");
    w.Editor()->cmbName->setCurrentText("h25 风衣");
    ASSERT_TRUE(w.Editor()->SaveAndReturn());
    w.Editor()->AppendRow();
    w.Editor()->edtCode->setText("h25-gl1");
    w.Editor()->cmbName->setCurrentText("h25 重复");
    EXPECT_FALSE(w.Editor()->SaveAndReturn());
    w.Editor()->CancelAndClose();

    // search by a part of the code
    w.edtSearch->setText(" H25-GL ");
    w.Search();
    EXPECT_EQ(w.Goods().RecordCount(), 1);

    // the import: a known code in other case keeps its code, new brands and categories are made; a row without
    // a code is left out and told by its row
    const TImportReport report = w.ImportData(Sheet({"款号", "货品名称", "品牌", "类别", "吊牌价", "停用", "无此列"},
                                                    {{"h25-gl1", "h25 长风衣", "h25 新品牌", "h25 新类别", "399", "", "x"},
                                                     {" ", "h25 无款号", "", "", "99", "", ""},
                                                     {"H25-GL2", "h25 毛衣", "h25 新品牌", "", "199", "1", ""}}));
    EXPECT_EQ(std::make_pair(report.Added, report.Changed), std::make_pair(1, 1));
    ASSERT_EQ(report.Refused.size(), 1u);
    EXPECT_EQ(report.Refused[0].Row, 1);
    EXPECT_EQ(report.Refused[0].Reason, "款号为空");
    EXPECT_FALSE(w.Editor()->ImportMode);
    ASSERT_TRUE(w.Goods().Locate("cInvCode", Value("H25-GL1")));
    EXPECT_EQ(w.Goods().FieldByName("cInvName").AsString(), "h25 长风衣");
    const int64_t brand = w.Goods().FieldByName("BrandId").AsInteger();
    EXPECT_GT(brand, 0);
    // The new brand and category read by name in the list, and the editor offers them, so that saving the goods
    // there keeps its brand rather than writing an empty one back.
    const int row = w.Goods().RecNo() - 1;
    // the list's columns as before the import, under their titles
    ExpectListTitles(w);
    EXPECT_EQ(w.grid->Model()->index(row, w.grid->ColumnOfField("BrandId")).data().toString(), "h25 新品牌");
    EXPECT_EQ(w.grid->Model()->index(row, w.grid->ColumnOfField("InventoryCId")).data().toString(), "h25 新类别");
    EXPECT_GE(RowOf(w.lbGroups, "h25 新类别"), 0);   // grouped by category: the new one is a group
    SaveShot(w, "goods-list-imported", QSize(1100, 520));
    w.Editor()->ShowRow();
    EXPECT_EQ(w.Editor()->cmbBrand->currentText(), "h25 新品牌");
    w.Editor()->cmbName->setCurrentText("h25 长风衣二");
    ASSERT_TRUE(w.Editor()->SaveAndReturn());
    TDataSet saved;
    saved.SetData(DalSelectSql("select brandid from inventory where lower(cinvcode) = @p1", {{"@p1", "h25-gl1"}}));
    ASSERT_EQ(saved.RecordCount(), 1);
    EXPECT_EQ(saved.FieldByName("brandid").AsInteger(), brand);
    EXPECT_FALSE(w.Goods().Locate("cInvCode", Value("H25-GL2")));   // stopped: the list shows open goods

    // grouping by brand shows both of that brand's open goods; "停用的货品" the stopped one
    w.cmbGroup->setCurrentIndex(0);
    w.ShowGroup(RowOf(w.lbGroups, "h25 新品牌"));
    EXPECT_EQ(w.Goods().RecordCount(), 1);
    w.cmbGroup->setCurrentIndex(1);
    w.ShowGroup(1);
    EXPECT_TRUE(w.Goods().Locate("cInvCode", Value("H25-GL2")));

    // an illegal cell names its column and nothing is sent
    try {
        w.ImportData(Sheet({"款号", "货品名称", "吊牌价"}, {{"H25-GL3", "h25 衬衫", "abc"}}));
        FAIL();
    } catch (const EDumoError& e) {
        EXPECT_STREQ(e.what(), "在列 吊牌价 中有非法数据！");
    }
    TDataSet found;
    found.SetData(DalSelectSql("select cinvcode from inventory where cinvcode=@p1", {{"@p1", "H25-GL3"}}));
    EXPECT_TRUE(found.IsEmpty());

    // goods that a barcode names are kept, with the refusal saying so
    RegisterGoodsBarcode("H25GLBC1", "H25-GL1");
    w.ShowGroup(0);
    ASSERT_TRUE(w.Goods().Locate("cInvCode", Value("H25-GL1")));
    try {
        w.DeleteRow();
        FAIL();
    } catch (const EDumoError& e) {
        EXPECT_STREQ(e.what(), "该资料已被国际条码使用，不能删除！");
    }
    EXPECT_TRUE(w.Goods().Locate("cInvCode", Value("H25-GL1")));
}

// How many categories or brands the service holds under a name.
int64_t NamedOnService(const char* table, const char* column, const std::string& name)
{
    TDataSet rows;
    rows.SetData(DalSelectSql(std::string("select count(*) from ") + table + " where " + column + " = @p1", {{"@p1", name}}));
    return rows.Fields(0).AsInteger();
}

// A new shop's first goods: a category made from the goods editor's 类别 button (after the list and the login's
// caches were loaded) shows by name in the list, also after a click in the groups; the import that names it, and
// a brand another user added meanwhile, takes them rather than making a second category or brand of the name.
TEST_F(GoodsList, CategoriesMadeSinceTheLoginShowByNameAndAreTheImportsOwn)
{
    TfrmInventory w;
    w.show();
    WhenModal<TfrmInventoryEdit>([](TfrmInventoryEdit& editor) {
        QTimer::singleShot(0, [] {
            auto* categories = qobject_cast<TfrmInventoryC*>(QApplication::activeModalWidget());
            ASSERT_TRUE(categories);
            categories->AddRow();
            categories->adsMain.FieldByName("CInvCName").SetAsString("h59上装");
            categories->Action("保存")->trigger();
            categories->close();
        });
        editor.sbtnAddInvC->click();
        editor.edtCode->setText("H59-A1");
        editor.cmbName->setCurrentText("h59 衬衫");
        editor.cmbCategory->setCurrentText("h59上装");
        editor.btnOk->click();
    });
    w.AddRow();
    EXPECT_TRUE(boxes.boxes.empty()) << boxes.boxes.front().Text;
    ASSERT_TRUE(w.Goods().Locate("cInvCode", Value("H59-A1")));
    const int category = w.grid->ColumnOfField("InventoryCId");
    EXPECT_EQ(w.grid->Model()->index(w.Goods().RecNo() - 1, category).data().toString(), "h59上装");

    // a click on the new category in the groups: the goods under the list's own titles
    const int group = RowOf(w.lbGroups, "h59上装");
    ASSERT_GE(group, 0);
    w.ShowGroup(group);
    ASSERT_EQ(w.Goods().RecordCount(), 1);
    ExpectListTitles(w);
    EXPECT_FALSE(w.grid->ColumnVisible(w.grid->ColumnOfField("InventoryID")));
    EXPECT_EQ(w.grid->Model()->index(0, category).data().toString(), "h59上装");

    // another user adds a brand; the import names both
    TDataSet brand;
    brand.SetData(dalkind::GetAll("Brand", false, nullptr));
    brand.EmptyDataSet();
    brand.Append();
    brand.FieldByName("BrandId").SetAsInteger(0);
    brand.FieldByName("CBraName").SetAsString("h59牌");
    brand.Post();
    dalkind::InsertOrUpdate("Brand", brand.Data());
    const TImportReport report = w.ImportData(Sheet({"款号", "货品名称", "品牌", "类别"},
                                                    {{"H59-A2", "h59 长裤", "h59牌", "h59上装"},
                                                     {"H59-A3", "h59 短裤", "h59牌", "h59上装"}}));
    EXPECT_EQ(report.Added, 2);
    EXPECT_EQ(NamedOnService("inventoryc", "cinvcname", "h59上装"), 1);
    EXPECT_EQ(NamedOnService("brand", "cbraname", "h59牌"), 1);
    ASSERT_TRUE(w.Goods().Locate("cInvCode", Value("H59-A2")));
    EXPECT_EQ(w.grid->Model()->index(w.Goods().RecNo() - 1, category).data().toString(), "h59上装");
    w.close();
}

// The purchase and cost prices show in the list to whoever may see prices (107) and costs (101), as the editor
// shows them only with 101.
TEST_F(GoodsList, PurchaseAndCostPricesShowOnlyWithTheRightToSeeCosts)
{
    const std::string all = CurrentUser.Rights;
    for (const bool costs : {false, true}) {
        CurrentUser.Rights = all;
        if (!costs) CurrentUser.Rights[100] = '0';
        TfrmInventory w;
        for (const char* field : {"iInvIPrice", "iInvCPrice"})
            EXPECT_EQ(w.grid->ColumnVisible(w.grid->ColumnOfField(field)), costs) << field << costs;
        EXPECT_TRUE(w.grid->ColumnVisible(w.grid->ColumnOfField("iInvOPrice")));
    }
    CurrentUser.Rights = all;
}

// The list searched for the goods H25-GL1, made first when this test runs alone.
void ShowPhotoGoods(TfrmInventory& w)
{
    w.edtSearch->setText("H25-GL1");
    w.Search();
    if (!w.Goods().IsEmpty()) return;
    w.Editor()->AppendRow();
    w.Editor()->edtCode->setText("H25-GL1");
    w.Editor()->cmbName->setCurrentText("h25 风衣");
    ASSERT_TRUE(w.Editor()->SaveAndReturn());
}

TEST_F(GoodsList, PhotosAreRefusedUnlessSmallPicturesAndCachedOnlyWhenStored)
{
    TfrmInventory w;
    ShowPhotoGoods(w);
    const std::string code = "H25-GL1";
    std::filesystem::remove(PhotoCacheFile(code));

    struct Refused { std::string bytes; const char* text; };
    const Refused refused[] = {{std::string(100, 'x'), "所选文件不是图片！"},
                               {std::string(kMaxPhotoBytes + 1, 'x'), "图片尺寸太大，系统只允许添加30K以下的图片！"}};
    for (const Refused& r : refused) {
        try {
            UploadPhotoBytes(code, r.bytes);
            FAIL() << r.text;
        } catch (const EDumoError& e) {
            EXPECT_STREQ(e.what(), r.text);
        }
        EXPECT_FALSE(std::filesystem::exists(PhotoCacheFile(code)));
    }
    std::string stored;
    EXPECT_FALSE(FetchPhoto(code, stored));

    const std::string photo = Jpeg(64, Qt::red);
    ASSERT_LE(photo.size(), kMaxPhotoBytes);
    QTemporaryDir dir;
    const std::string file = dir.filePath("p.jpg").toStdString();
    std::ofstream(file, std::ios::binary) << photo;
    w.Photo()->ShowCurrent();
    w.Photo()->AddPicture(file);
    ASSERT_TRUE(FetchPhoto(code, stored));
    EXPECT_EQ(stored, photo);
    EXPECT_TRUE(std::filesystem::exists(PhotoCacheFile(code)));
    EXPECT_FALSE(w.Photo()->imgPhoto->pixmap().isNull());
    EXPECT_TRUE(w.Photo()->ExportPicture(dir.filePath("out").toStdString()));
    EXPECT_TRUE(std::filesystem::exists(dir.filePath("out.jpg").toStdString()));
    EXPECT_EQ(PhotoExportName("a.JPG"), "a.JPG");

    // replaced, then deleted: the service and the cache both lose it
    ASSERT_TRUE(UploadPhotoBytes(code, Jpeg(32, Qt::blue)));
    ASSERT_TRUE(FetchPhoto(code, stored));
    EXPECT_NE(stored, photo);
    w.Photo()->DeleteCurrent();
    EXPECT_FALSE(FetchPhoto(code, stored));
    EXPECT_FALSE(std::filesystem::exists(PhotoCacheFile(code)));
    EXPECT_TRUE(w.Photo()->imgPhoto->text().startsWith("无照片！"));
}

// The refusal of a picture too large opens above the photo window that stays on top, whichever window is active
// when it opens: a box under it would leave the whole program waiting for an answer nobody can see.
TEST_F(GoodsList, ARefusalInThePhotoWindowOpensAboveIt)
{
    const TPopupOffscreen raised;   // windows and the box are raised over each other
    TfrmInventory w;
    ShowPhotoGoods(w);
    w.show();
    TfrmInvPhoto* photo = w.Photo();
    photo->show();
    photo->ShowCurrent();
    QTemporaryDir dir;
    const std::string large = dir.filePath("large.jpg").toStdString();
    std::ofstream(large, std::ios::binary) << std::string(kMaxPhotoBytes + 1, 'x');

    struct Case { const char* name; QWidget* active; };
    const Case cases[] = {{"the list active", &w}, {"none active", nullptr}, {"the photo active", photo}};
    const auto staysOnTop = [](const QWidget* v) { return v && (v->windowFlags() & Qt::WindowStaysOnTopHint); };
    for (const Case& c : cases) {
        QApplication::setActiveWindow(c.active);
        bool shown = false, above = false;
        QString text;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            shown = true;
            text = box->text();
            above = staysOnTop(box) || (box->parentWidget() && staysOnTop(box->parentWidget()->window()));
            if (!box->buttons().isEmpty()) box->buttons().front()->click();
        });
        const TMsgHandler recorder = SetMsgHandler({});   // the real box, as the user meets it
        RunGuarded([&] { photo->AddPicture(large); });
        SetMsgHandler(recorder);
        ASSERT_TRUE(shown) << c.name;
        EXPECT_EQ(text.toStdString(), "图片尺寸太大，系统只允许添加30K以下的图片！") << c.name;
        EXPECT_TRUE(above) << c.name;
    }
}

// The photo window walks the goods list with its navigator and keeps its place apart from the viewer's.
TEST_F(GoodsList, PhotoWindowWalksTheGoodsListAndKeepsItsOwnPlace)
{
    TfrmInventory w;
    w.ShowGroup(0);
    ASSERT_GE(w.Goods().RecordCount(), 2);
    const std::string kept = LayoutStore().FileName();
    QTemporaryDir dir;
    LayoutStore().SetFileName(dir.filePath("layout.ini").toStdString());
    TfrmInvPhoto& photo = *w.Photo();
    w.Goods().First();
    photo.ShowCurrent();
    const auto label = [&] {
        return "[" + w.Goods().FieldByName("cInvCode").AsString() + "] " + w.Goods().FieldByName("cInvName").AsString();
    };
    const struct {
        const char* button;
        int recNo;   // 0: the last
    } moves[] = {{"btnNext", 2}, {"btnLast", 0}, {"btnPrior", -1}, {"btnFirst", 1}};
    for (const auto& m : moves) {
        SCOPED_TRACE(m.button);
        auto* button = photo.findChild<QPushButton*>(m.button);
        ASSERT_TRUE(button);
        button->click();
        const int last = w.Goods().RecordCount();
        EXPECT_EQ(w.Goods().RecNo(), m.recNo > 0 ? m.recNo : m.recNo == 0 ? last : last - 1);
        photo.ShowCurrent();   // as the list does for a visible photo window at every move
        EXPECT_EQ(photo.lblName->text().toStdString(), label());
    }
    photo.reject();
    EXPECT_TRUE(LayoutStore().ReadPlacement("InvPhoto").has_value());
    EXPECT_FALSE(LayoutStore().ReadPlacement("DisplayPhoto").has_value());
    LayoutStore().SetFileName(kept);
}

// "尺码排序": the id, the display order and the name, the id never typed over.
TEST_F(GoodsList, SizeOrderShowsIdOrderAndNameWithTheIdReadOnly)
{
    TfrmSize w;
    QHeaderView* header = w.grid->View()->horizontalHeader();
    std::vector<std::string> shown;
    for (int v = 0; v < header->count(); ++v) {
        const int c = header->logicalIndex(v);
        if (!header->isSectionHidden(c)) shown.push_back(w.grid->ColumnInfo(c).Title.toStdString());
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"Id", "尺码显示顺序", "名称"}));
    const QModelIndex id = w.grid->Model()->index(0, w.grid->ColumnOfField("sizeid"));
    EXPECT_FALSE(w.grid->Model()->flags(id) & Qt::ItemIsEditable);
    const QModelIndex order = w.grid->Model()->index(0, w.grid->ColumnOfField("itemno"));
    EXPECT_TRUE(w.grid->Model()->flags(order) & Qt::ItemIsEditable);
}

TEST_F(GoodsList, SizeSeriesGridSavesNewSizesAndStopsAtABlankColumn)
{
    TfrmSizeSet w;
    const int sizes = DalSize->SizeTableData.RecordCount();
    ASSERT_GT(sizes, 0);
    ASSERT_LT(sizes, 49);
    // one column per size, then the fillers 50 down to the size count
    EXPECT_EQ(w.cds.FieldCount(), sizes + (50 - sizes + 1));
    const int series = w.cds.RecordCount();
    ASSERT_GE(series, 1);
    // a new size in the first filler column, and one after a blank column that must not be saved
    w.cds.First();
    w.cds.Edit();
    w.cds.Fields(sizes).SetAsString("H25XL");
    w.cds.Fields(sizes + 2).SetAsString("H25XXL");
    w.cds.Post();
    EXPECT_TRUE(w.HasUnsavedChanges());
    w.Save();
    EXPECT_EQ(boxes.Texts().back(), "尺码设置保存成功！");
    EXPECT_FALSE(w.HasUnsavedChanges());
    EXPECT_EQ(DalSize->SizeTableData.RecordCount(), sizes + 1);
    DalSize->SizeTableData.Last();
    const std::string name = DalSize->SizeTableData.FieldByName("Name").AsString();
    EXPECT_EQ(name.substr(0, 5), "H25XL");
    EXPECT_EQ(DalSize->GetIdByName("H25XXL"), -1) << "a column after a blank one is not saved";
    // the grid shows the new size as a column of its own
    w.LoadGrid();
    EXPECT_EQ(w.cds.FieldCount(), sizes + 1 + (50 - sizes));
    // closing with an unsaved edit asks; No keeps the window
    w.cds.First();
    w.cds.Edit();
    w.cds.Fields(0).SetAsString("改");
    w.cds.Post();
    boxes.answers.push_back(mbNo);
    w.show();
    EXPECT_FALSE(w.close());
    EXPECT_EQ(boxes.Texts().back(), "尺码设置未保存，您确实要放弃此次修改吗？");
    boxes.answers.push_back(mbYes);
    EXPECT_TRUE(w.close());
}

// Sizes saved in the series grid get no barcode by themselves (their barcodes are set in 尺码条码设置): a new size
// has none and the barcodes the sizes had stay as they were.
TEST_F(GoodsList, ASavedSizeGetsNoBarcodeByItself)
{
    const auto barcodes = [] {
        std::map<int64_t, std::string> rows;
        for (const auto& row : TLoggedInService::Get().database().Acquire()->Query("select SizeID, SizeBarcode from BarcodeSize").rows)
            rows[row[0].AsInteger()] = row[1].AsString();
        return rows;
    };
    const std::map<int64_t, std::string> before = barcodes();
    TfrmSizeSet w;
    const int sizes = DalSize->SizeTableData.RecordCount();
    w.cds.First();
    w.cds.Edit();
    w.cds.Fields(sizes).SetAsString("H26S");
    w.cds.Post();
    w.Save();
    ASSERT_EQ(DalSize->SizeTableData.RecordCount(), sizes + 1);
    DalSize->SizeTableData.Last();
    ASSERT_EQ(DalSize->SizeTableData.FieldByName("Name").AsString().substr(0, 4), "H26S");
    const int added = static_cast<int>(DalSize->SizeTableData.FieldByName("SizeId").AsInteger());
    std::string code;
    DalSize->GetBarcodeById(added, code);
    EXPECT_EQ(code, "");
    EXPECT_EQ(barcodes(), before);
}

// A size typed into the series grid is saved by 保存 clicked on the toolbar while its cell is still being typed.
TEST_F(GoodsList, ASizeStillBeingTypedIsSavedBy保存)
{
    TfrmSizeSet w;
    w.resize(900, 400);
    w.show();
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    const int sizes = DalSize->SizeTableData.RecordCount();
    QTableView* view = w.grid->View();
    view->setFocus();
    view->setCurrentIndex(view->model()->index(0, w.grid->ColumnOfField(w.cds.Fields(sizes).FieldName())));
    for (const char c : std::string("H28L")) QTest::keyClick(QApplication::focusWidget(), c);
    QToolBar* bar = w.findChild<QToolBar*>();
    for (QAction* a : bar->actions())
        if (a->text() == "保存") QTest::mouseClick(bar->widgetForAction(a), Qt::LeftButton);
    ASSERT_EQ(DalSize->SizeTableData.RecordCount(), sizes + 1) << ::testing::PrintToString(boxes.Texts());
    DalSize->SizeTableData.Last();
    EXPECT_EQ(DalSize->SizeTableData.FieldByName("Name").AsString().substr(0, 4), "H28L");
}

// The series grid names no field: no title row (the fields' names N_50, N_49 ... meant nothing) and no
// indicator; a long label such as XXXL reads whole in its column.
TEST_F(GoodsList, SizeSeriesGridShowsLabelsWholeWithoutFieldNames)
{
    TfrmSizeSet w;
    w.resize(1000, 400);
    w.show();
    w.cds.First();
    w.cds.Edit();
    const int sizes = DalSize->SizeTableData.RecordCount();
    w.cds.Fields(sizes).SetAsString("XXXXL");
    w.cds.Post();
    w.Save();
    w.LoadGrid();
    EXPECT_FALSE(w.grid->View()->horizontalHeader()->isVisible());
    EXPECT_FALSE(w.grid->View()->verticalHeader()->isVisible());
    const QFontMetrics metrics(w.grid->View()->font());
    int checked = 0;
    for (int c = 0; c < w.grid->ColumnCount(); ++c)
        for (int r = 0; r < w.grid->Model()->rowCount(); ++r) {
            const QString label = w.grid->Model()->index(r, c).data().toString();
            if (label.isEmpty()) continue;
            ++checked;
            EXPECT_GE(w.grid->ColumnWidth(c), metrics.horizontalAdvance(label)) << label.toStdString();
        }
    EXPECT_GT(checked, sizes);
    SaveShot(w, "size-series", QSize(1000, 400));
    w.close();
}

}  // namespace
