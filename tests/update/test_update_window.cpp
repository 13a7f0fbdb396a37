// The update window and the login's first step against a real dumoserver publishing updates on its
// directory port: the mandatory download with its progress bar, and the login ending when a mandatory update
// is refused or cannot be taken.
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>

#include <filesystem>
#include <random>

#include "core/AppPaths.h"
#include "core/IniFile.h"
#include "gateway/TextConfig.h"
#include "server/db/Database.h"
#include "server/http/HttpService.h"
#include "shell/frmLogin.h"
#include "tests/ui/support/UiTestSupport.h"
#include "update/UpdateApply.h"
#include "update/UpdateClient.h"
#include "update/UpdatePublish.h"
#include "update/frmAupMain.h"

namespace fs = std::filesystem;

namespace {

class UpdateWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_ = ProgramFolder();
        program = folder.path().toStdString() + "/program/";
        fs::create_directories(program + "update");
        SetProgramFolder(program);
        database = db::OpenDatabase(folder.path().toStdString() + "/data", {}, 4);
        database->Migrate();
        svc::ServiceSettings s;
        s.port = 0;
        s.directoryPort = 0;
        s.threads = 2;
        s.updatesDir = folder.path().toStdString() + "/published";
        service = std::make_unique<svc::HttpService>(*database, s);
        svc::RegisterAllRoutes(*service);
        service->Start();
        TTextConfig::SetStr("DirectoryUrl", "http://127.0.0.1:" + std::to_string(service->directoryPort()) + "/dress");
        TTextConfig::SetStr("UpdatePublicKey", keys.PublicHex);
    }
    void TearDown() override
    {
        service->Stop();
        SetProgramFolder(saved_);
    }
    // A build with a large enough file for the bar to move, published by the tool's code.
    void Publish(int build, bool mandatory, const TUpdateKeyPair& signer)
    {
        const fs::path from = folder.path().toStdString() + "/build";
        fs::create_directories(from / "report");
        // Bytes that do not compress, so that the package itself is large.
        std::mt19937 random(7);
        std::string big(300 * 1024, '\0');
        for (char& c : big)
            c = static_cast<char>(random());
        WriteFileAtomic((from / "report/photos.dat").string(), big);
        PublishUpdate({from.string(), folder.path().toStdString() + "/published", signer.SecretHex, build, mandatory});
    }
    std::string PackageUrl(int build) const
    {
        return "http://127.0.0.1:" + std::to_string(service->directoryPort()) + "/update/packages/dumonet-" +
               std::to_string(build) + ".pkg";
    }

    QTemporaryDir folder;
    std::string program;
    const TUpdateKeyPair keys = MakeUpdateKeyPair();
    std::unique_ptr<db::Database> database;
    std::unique_ptr<svc::HttpService> service;
    TBoxRecorder boxes;

private:
    std::string saved_;
};

}  // namespace

TEST_F(UpdateWindowTest, MandatoryDownloadShowsProgressAndInstallsThePackage)
{
    Publish(90, true, keys);
    TfrmAupMain w;
    EXPECT_EQ(w.windowTitle(), "系统升级");
    EXPECT_EQ(w.Label1->text(), "正在下载新版程序，请稍后...");
    w.DownloadUrl = PackageUrl(90);
    int highest = 0;
    bool shot = false;
    QObject::connect(w.ProgressBar1, &QProgressBar::valueChanged, [&](int v) {
        highest = std::max(highest, v);
        const char* dir = std::getenv("DUMO_SCREENSHOT_DIR");
        if (dir && !shot && v * 2 >= w.ProgressBar1->maximum()) {
            shot = true;
            w.grab().save(QString(dir) + "/frmAupMain.png");
        }
    });
    EXPECT_EQ(w.exec(), QDialog::Accepted);
    EXPECT_TRUE(w.Succeeded);
    const int packageKb = static_cast<int>(fs::file_size(folder.path().toStdString() + "/published/dumonet-90.pkg") / 1024);
    EXPECT_GE(packageKb, 300);
    EXPECT_EQ(w.ProgressBar1->maximum(), packageKb);
    EXPECT_EQ(highest, packageKb);
    EXPECT_EQ(ReadFileBytes(program + "report/photos.dat").size(), 300u * 1024);
    EXPECT_FALSE(fs::exists(program + "update/" + kUpdatePackageFile));
    EXPECT_TRUE(boxes.Texts().empty());
}

TEST_F(UpdateWindowTest, WindowWithoutAddressSaysSoAndTakesNothing)
{
    TfrmAupMain w;
    EXPECT_EQ(w.exec(), QDialog::Accepted);
    EXPECT_FALSE(w.Succeeded);
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"未初始化下载地址：DownloadUrl"});
}

// The login's first step: a mandatory update refused, or one that cannot be taken, ends the login window
// with Cancel before any login call.
TEST_F(UpdateWindowTest, LoginEndsOnAMandatoryUpdateRefusedOrNotTaken)
{
    const struct {
        const char* what;
        TMsgButton answer;
        bool signedByAnother;
        std::vector<std::string> texts;
    } cases[] = {
        {"refused with No", mbNo, false, {kMandatoryUpdateQuestion}},
        {"taken, but not the publisher's", mbYes, true, {kMandatoryUpdateQuestion, kMandatoryUpdateFailed}},
    };
    for (const auto& c : cases) {
        boxes.boxes.clear();
        Publish(91, true, c.signedByAnother ? MakeUpdateKeyPair() : keys);
        boxes.answers = {c.answer};
        TfrmLogin login;
        login.show();
        login.edtPassword->setText("whatever");
        login.btnOK->click();
        EXPECT_FALSE(login.isVisible()) << c.what;   // closed with Cancel
        EXPECT_EQ(login.result(), QDialog::Rejected) << c.what;
        EXPECT_EQ(boxes.Texts(), c.texts) << c.what;
        EXPECT_FALSE(fs::exists(program + "report/photos.dat")) << c.what;
    }
}

TEST_F(UpdateWindowTest, LoginGoesOnWithoutAnUpdateService)
{
    TTextConfig::SetStr("DirectoryUrl", "http://127.0.0.1:1/dress");
    TfrmLogin login;
    login.show();
    login.edtPassword->setText("whatever");
    login.btnOK->click();
    // The update check failed quietly; the login itself then failed on the unreachable directory and the
    // window stays for another try.
    EXPECT_TRUE(login.isVisible());
    ASSERT_FALSE(boxes.Texts().empty());
    for (const std::string& t : boxes.Texts())
        EXPECT_EQ(t.find("升级"), std::string::npos) << t;
}
