// The goods photo viewer against the in-process service: cache file names that stay in the photo folder, the
// look-up (cache first, then the server, whose bytes are cached), the viewer's texts, and ShowPhoto as the
// master data installs it.
#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>

#include "core/AppPaths.h"
#include "ui/LayoutStore.h"
#include "tests/masterdata/LoggedInService.h"
#include "masterdata/MasterDataWindows.h"
#include "masterdata/PhotoStore.h"
#include "billgrid/ShowPhoto.h"
#include "tests/ui/support/UiTestSupport.h"
#include "dal/DalWeb.h"
#include "gateway/WebHelper.h"
#include "masterdata/frmPhoto.h"

namespace {

// Paints a solid image of the given size and encodes it as JPEG bytes, so a test can compare the
// decoded pixmap's size with the width and height it asked for.
std::string JpegBytes(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, "JPEG"));
    return bytes.toStdString();
}

// The photo as the photo window uploads it: one row of code and bytes.
void StorePhoto(const std::string& code, const std::string& bytes)
{
    // The row has a 50-character name field and a blob; the post's result must be above zero or
    // the test fails here.
    TDataSet row;
    row.AddFieldDef("name", FieldType::String, 50);
    row.AddFieldDef("bmpimage", FieldType::Blob);
    row.CreateDataSet();
    row.AppendRecord({Value(code), Value(Bytes{bytes})});
    ASSERT_GT(TWebHelper::PostData("DALURL_Winbg_Insert", row.Data()), 0);
}

// Removes the server's row for the code; the result is not checked, so the cache can be tested on
// its own afterwards.
void DeleteStoredPhoto(const std::string& code)
{
    DalExecute("DALURL_Winbg_Delete", {{"cinvcode", code}});
}

// Reads the whole file in binary mode so it compares byte for byte; a file that cannot be opened
// yields an empty string.
std::string FileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Each test gets a fresh program folder in a temporary directory, so the photo cache starts absent
// and is removed with the directory; TearDown puts the earlier folder back for the tests that
// follow.
class GoodsPhoto : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The shared logged-in service must be up before any viewer or look-up asks the server.
        TLoggedInService::Get();
        // Kept before the switch so that TearDown can restore it; the trailing slash is part of
        // the folder as the program uses it.
        previousFolder_ = ProgramFolder();
        SetProgramFolder(folder_.path().toStdString() + "/");
    }
    void TearDown() override { SetProgramFolder(previousFolder_); }
    std::string Folder() const { return folder_.path().toStdString() + "/photo/"; }

    TBoxRecorder boxes;

private:
    QTemporaryDir folder_;
    std::string previousFolder_;
};

}  // namespace

// The cases show the encoding: '/', '\', ':', '%' and control bytes become %XX in upper-case hex,
// a leading '.' becomes %2E, and spaces, non-ASCII text and inner dots stay, so ".." turns into
// "%2E..jpg" and cannot name the parent folder.
TEST(PhotoFileName, CodesStayInsideThePhotoFolder)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"D000001", "D000001.jpg"},
        {"款式 01 ", "款式 01 .jpg"},
        {"a/b", "a%2Fb.jpg"},
        {"..", "%2E..jpg"},
        {"../../etc/x", "%2E.%2F..%2Fetc%2Fx.jpg"},
        {"c:\\d", "c%3A%5Cd.jpg"},
        {"50%", "50%25.jpg"},
        {std::string("t\n\x7f", 3), "t%0A%7F.jpg"},
        {"v1.2", "v1.2.jpg"},
    };
    for (const auto& [code, name] : cases) {
        EXPECT_EQ(PhotoFileName(code), name) << code;
        // Joining the name under /p/photo and normalising must leave /p/photo as the parent, so no
        // code can climb out of the folder or nest into a subfolder.
        const std::filesystem::path file = std::filesystem::path("/p/photo") / PhotoFileName(code);
        EXPECT_EQ(file.lexically_normal().parent_path(), std::filesystem::path("/p/photo")) << code;
    }
    // Distinct codes keep distinct files.
    EXPECT_NE(PhotoFileName("a/b"), PhotoFileName("a%2Fb"));
}

TEST_F(GoodsPhoto, ServerPhotoIsCachedAndTheCacheIsUsedFirst)
{
    const std::string bytes = JpegBytes(40, 30);
    StorePhoto("H22-P1", bytes);
    // Nothing is cached yet; the photo folder does not even exist.
    EXPECT_FALSE(std::filesystem::exists(Folder()));

    TfrmDisplayPhoto viewer;
    viewer.ShowGoods("H22-P1", "h22 风衣");
    EXPECT_EQ(viewer.lblName->text(), "[H22-P1] h22 风衣");
    EXPECT_EQ(viewer.imgPhoto->pixmap().size(), QSize(40, 30));
    EXPECT_TRUE(viewer.imgPhoto->text().isEmpty());
    // The cached file holds exactly the server's bytes.
    EXPECT_EQ(FileText(Folder() + "H22-P1.jpg"), bytes) << "the first look-up creates the folder and the cache";

    // Gone from the server, the cached file still shows.
    DeleteStoredPhoto("H22-P1");
    QPixmap picture;
    // Found in the cache without asking the server, which no longer has the row.
    EXPECT_TRUE(LoadPhoto("H22-P1", picture));
    EXPECT_EQ(picture.size(), QSize(40, 30));

    // Without the cache file the server is asked again and has nothing.
    std::filesystem::remove(Folder() + "H22-P1.jpg");
    EXPECT_FALSE(LoadPhoto("H22-P1", picture));
    EXPECT_FALSE(std::filesystem::exists(Folder() + "H22-P1.jpg"));
}

// A code of blanks only is treated as no code: the label keeps "[名称]" and no photo is looked up or
// shown.
TEST_F(GoodsPhoto, NoPhotoAndBlankCode)
{
    TfrmDisplayPhoto viewer;
    viewer.ShowGoods("   ", "无款号");
    EXPECT_EQ(viewer.lblName->text(), "[名称]");
    EXPECT_TRUE(viewer.imgPhoto->pixmap().isNull());

    viewer.ShowGoods("H22-NONE", "h22 无图");
    EXPECT_EQ(viewer.lblName->text(), "[H22-NONE] h22 无图");
    EXPECT_TRUE(viewer.imgPhoto->pixmap().isNull());
    // With no photo on the server, the picture area shows the missing-photo text followed by the
    // label's text, at 15 points.
    EXPECT_EQ(viewer.imgPhoto->text(), "无照片！[H22-NONE] h22 无图");
    EXPECT_EQ(viewer.imgPhoto->font().pointSize(), 15);
}

// Ten stored bytes are taken as no photo at all and give false, while eleven bytes are decoded and
// fail with EDumoError; neither case writes a cache file.
TEST_F(GoodsPhoto, StoredBytesThatAreNoPhoto)
{
    struct Case {
        const char* what;
        std::string bytes;
        bool raises;
    };
    const std::vector<Case> cases = {
        {"ten bytes count as none", std::string(10, 'x'), false},
        {"eleven bytes that are no picture", std::string(11, 'x'), true},
    };
    for (const Case& c : cases) {
        // The same code is stored again for each case; the row is deleted only once, after the
        // loop.
        StorePhoto("H22-BAD", c.bytes);
        QPixmap picture;
        if (c.raises)
            EXPECT_THROW(LoadPhoto("H22-BAD", picture), EDumoError) << c.what;
        else
            EXPECT_FALSE(LoadPhoto("H22-BAD", picture)) << c.what;
        EXPECT_FALSE(std::filesystem::exists(Folder() + "H22-BAD.jpg")) << c.what << ": nothing cached";
    }
    DeleteStoredPhoto("H22-BAD");
}

// ShowPhoto opens the viewer only after RegisterMasterDataWindows has installed it; the layout
// file is moved into the temporary folder so the viewer's saved placement can be checked without
// touching the usual one.
TEST_F(GoodsPhoto, ShowPhotoOpensTheViewerOnceTheMasterDataIsRegistered)
{
    StorePhoto("H22-P2", JpegBytes(12, 9));
    RegisterMasterDataWindows();
    const std::string layoutFile = LayoutStore().FileName();
    LayoutStore().SetFileName(Folder() + "layout.ini");
    QString label;
    QSize size;
    QString title;
    // Queued before ShowPhoto, which blocks in the modal viewer, so it fires inside the viewer's
    // event loop; the values are copied out because the viewer is gone once ShowPhoto returns.
    QTimer::singleShot(0, [&] {
        if (auto* viewer = qobject_cast<TfrmDisplayPhoto*>(QApplication::activeModalWidget())) {
            label = viewer->lblName->text();
            size = viewer->imgPhoto->pixmap().size();
            title = viewer->windowTitle();
            QTest::keyClick(viewer, Qt::Key_Escape);
            // Esc must close the viewer; if it does not, reject ends the modal loop so that
            // ShowPhoto still returns.
            if (viewer->isVisible()) {
                ADD_FAILURE() << "Esc leaves the viewer open";
                viewer->reject();
            }
        }
    });
    ShowPhoto("H22-P2", "h22 衬衫");
    EXPECT_EQ(title, "照片");
    EXPECT_EQ(label, "[H22-P2] h22 衬衫");
    EXPECT_EQ(size, QSize(12, 9));
    EXPECT_TRUE(LayoutStore().ReadPlacement("DisplayPhoto").has_value());
    LayoutStore().SetFileName(layoutFile);
    // Clears the handler installed by the registration, so later tests start without it.
    SetShowPhoto({});
}
