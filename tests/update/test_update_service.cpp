// The update end to end: a build published with the publishing tool on a real dumoserver's directory port is
// found by the update check, downloaded, verified, unpacked and installed through Movor2 into a program folder
// in a temporary directory; a mandatory update that cannot be taken ends without the swapper.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "core/AppPaths.h"
#include "core/IniFile.h"
#include "server/db/Database.h"
#include "server/http/HttpService.h"
#include "update/UpdateApply.h"
#include "update/UpdateClient.h"
#include "update/UpdatePublish.h"

namespace fs = std::filesystem;

namespace {

// Each test gets its own program folder, holding a copied Movor2 and an old main program, and a
// dumoserver on free ports whose updates folder is where Publish writes packages. The hooks leave
// their results in background, swapperStarts and errors.
class UpdateServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id and the test name keep concurrent runs, and the tests of one run, apart.
        // remove_all then drops anything an earlier run left behind.
        root = fs::temp_directory_path() / ("dumo-update-e2e-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        program = root / "program";
        updates = root / "published";
        fs::create_directories(program / "update");
        fs::create_directories(root / "data");
        SetProgramFolder(program.string() + "/");   // the log goes beside the test's program
        // Movor2 is the real built swapper from the build's binary folder, so the optional-update
        // test really swaps the new program in.
        fs::copy_file(fs::path(DUMO_BIN_DIR) / "Movor2", program / "Movor2");
        // The old main program writes "old" into a started file beside itself. Published builds
        // write "build<number>", so the file's content tells which program ran.
        WriteFileAtomic((program / "DumoNet2").string(), "#!/bin/sh\necho old > \"$(dirname \"$0\")/started\"\n");
        // owner_all gives the script the execute bit it needs to be started.
        fs::permissions(program / "DumoNet2", fs::perms::owner_all);

        database = db::OpenDatabase((root / "data").string(), {}, 4);
        database->Migrate();
        svc::ServiceSettings settings;
        // With both ports 0, the real directory port is read back after Start, as serviceUrl does
        // below.
        settings.port = 0;
        settings.directoryPort = 0;
        settings.threads = 2;
        settings.updatesDir = updates.string();
        service = std::make_unique<svc::HttpService>(*database, settings);
        svc::RegisterAllRoutes(*service);
        service->Start();
        serviceUrl = "http://127.0.0.1:" + std::to_string(service->directoryPort());
    }
    void TearDown() override
    {
        // The service is stopped first, then the whole tree is removed, including the database
        // folder.
        service->Stop();
        fs::remove_all(root);
    }

    // A new build: a main program that says so when started, and a report template in a sub-folder.
    void Publish(int build, bool mandatory, const TUpdateKeyPair& keys)
    {
        // Each build number gets its own source folder, so publishing 87 once per case in one test
        // rewrites the same folder.
        const fs::path folder = root / ("build-" + std::to_string(build));
        fs::create_directories(folder / "report");
        WriteFileAtomic((folder / "DumoNet2").string(),
                        "#!/bin/sh\necho build" + std::to_string(build) + " > \"$(dirname \"$0\")/started\"\n");
        fs::permissions(folder / "DumoNet2", fs::perms::owner_all);
        WriteFileAtomic((folder / "report/sale.fr3").string(), "template of " + std::to_string(build));
        // The package lands in updates as dumonet-<build>.pkg, signed with the given secret key.
        // The client always checks against publisher's public key, so passing another pair yields
        // a package it must refuse.
        PublishUpdate({folder.string(), updates.string(), keys.SecretHex, build, mandatory});
    }

    // The check asks the live service for both answers and always answers the mandatory question
    // with yes. It downloads a mandatory package synchronously and keeps the optional download's
    // future in background. Swapper starts are only counted and error texts recorded.
    TUpdateCheckHooks Hooks()
    {
        TUpdateCheckHooks h;
        h.GetUpdateUrl = [this] { return AcceptUpdateUrl(AskUpdateService(serviceUrl, kAskUpdatePath)); };
        h.GetMustUpdate = [this] { return AcceptMustUpdate(AskUpdateService(serviceUrl, kAskMustUpdatePath)); };
        h.AskMandatory = [] { return true; };
        h.RunMandatory = [this](const std::string& url) {
            TAupDownFile downloader;
            return DownloadAndUnzipUpdate(url, UpdateDir(), clientKey, downloader).Ok();
        };
        h.StartBackground = [this](const std::string& url) {
            TAupThread thread;
            thread.DownloadUrl = url;
            thread.UpdateFolder = UpdateDir();
            thread.PublicKey = clientKey;
            thread.DelayMs = 0;
            // background stays invalid until this hook runs, which the tests use to tell whether
            // an optional download began. DelayMs 0 starts it at once.
            background = thread.Start();
        };
        h.StartSwapper = [this] { ++swapperStarts; };
        h.ShowError = [this](const std::string& text) { errors.push_back(text); };
        return h;
    }

    std::string UpdateDir() const { return (program / "update").string() + "/"; }
    // The paths are relative, use forward slashes and are sorted, so they compare with fixed lists
    // whatever order the directory yields.
    std::vector<std::string> UpdateFiles() const
    {
        std::vector<std::string> out;
        for (const auto& e : fs::recursive_directory_iterator(program / "update"))
            if (e.is_regular_file())
                out.push_back(fs::relative(e.path(), program / "update").generic_string());
        std::sort(out.begin(), out.end());
        return out;
    }
    // Polls for the started file for up to 15 seconds and returns its content, or empty on
    // timeout. The extra 100 ms after it appears lets the script finish writing before the file is
    // read.
    std::string WaitForStart()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (std::chrono::steady_clock::now() < deadline) {
            if (fs::exists(program / "started")) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                return ReadFileBytes((program / "started").string());
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return {};
    }

    fs::path root, program, updates;
    std::unique_ptr<db::Database> database;
    std::unique_ptr<svc::HttpService> service;
    std::string serviceUrl;
    // publisher is declared before clientKey, so clientKey is initialized from an existing pair;
    // every test makes a fresh pair.
    const TUpdateKeyPair publisher = MakeUpdateKeyPair();
    std::string clientKey = publisher.PublicHex;
    std::shared_future<TUpdateDownload> background;
    int swapperStarts = 0;
    std::vector<std::string> errors;
};

}  // namespace

// Only http and https addresses with a host are taken, in any letter case; anything else comes
// back empty. A must-update answer of ten characters is kept, and one of eleven becomes empty.
TEST(UpdateAnswers, AddressAndMandatoryFlagAreTakenByTheirRules)
{
    const struct {
        const char* answer;
        bool accepted;
    } urls[] = {{"http://h:9001/update/packages/p.pkg", true}, {"HTTP://H/P.PKG", true},
                {"https://h/p.pkg", true}, {"noupdate", false}, {"", false}, {"ftp://h/p", false},
                {"file:///etc/passwd", false}, {"http:/h", false}};
    for (const auto& c : urls)
        EXPECT_EQ(AcceptUpdateUrl(c.answer).empty(), !c.accepted) << c.answer;
    EXPECT_EQ(AcceptMustUpdate("1234567890"), "1234567890");
    EXPECT_EQ(AcceptMustUpdate("12345678901"), "");
}

TEST_F(UpdateServiceTest, NoPublishedBuildMeansNoUpdate)
{
    // A false result means the login goes on. With nothing published, no background download
    // starts.
    EXPECT_FALSE(CheckForUpdate(Hooks()));
    EXPECT_FALSE(background.valid());
    Publish(85, false, publisher);   // the running build itself is no update
    EXPECT_FALSE(CheckForUpdate(Hooks()));
    EXPECT_FALSE(background.valid());
    EXPECT_TRUE(UpdateFiles().empty());
}

TEST_F(UpdateServiceTest, OptionalUpdateIsDownloadedInTheBackgroundAndInstalledThroughMovor2)
{
    Publish(86, false, publisher);
    // An optional build gives an empty must-update answer.
    EXPECT_EQ(AskUpdateService(serviceUrl, kAskMustUpdatePath), "");
    EXPECT_FALSE(CheckForUpdate(Hooks()));   // the login goes on
    ASSERT_TRUE(background.valid());
    const TUpdateDownload done = background.get();
    ASSERT_TRUE(done.Ok()) << PackageCheckText(done.Package);
    // updateinfo.xml is written beside the unpacked build files.
    EXPECT_EQ(UpdateFiles(), (std::vector<std::string>{"DumoNet2", "report/sale.fr3", "updateinfo.xml"}));

    // The next start: the list is installed, then the new program is handed to the swapper.
    const TUpdateApplyResult applied = ApplyPendingUpdate(program.string() + "/", UpdateDir(), {});
    EXPECT_EQ(applied.Copied, 1);
    EXPECT_EQ(applied.Refused, 0);
    EXPECT_EQ(ReadFileBytes((program / "report/sale.fr3").string()), "template of 86");
    ASSERT_TRUE(StartSwapperProcess(program.string() + "/", kMainProgramFile, kMainProgramFile));
    EXPECT_EQ(WaitForStart(), "build86\n");
    EXPECT_TRUE(UpdateFiles().empty());
}

TEST_F(UpdateServiceTest, OptionalPackageSignedWithAnotherKeyIsDeletedAndNothingIsInstalled)
{
    Publish(86, false, MakeUpdateKeyPair());
    EXPECT_FALSE(CheckForUpdate(Hooks()));
    ASSERT_TRUE(background.valid());
    const TUpdateDownload done = background.get();
    // The package was fetched but failed the signature check, and none of its files stay in the
    // update folder.
    EXPECT_TRUE(done.Downloaded);
    EXPECT_EQ(done.Package.Check, TPackageCheck::BadSignature);
    EXPECT_TRUE(UpdateFiles().empty());
}

// A mandatory update that cannot be taken shows an error and ends the program (or the re-login), and the
// swapper is not started: the old program would only come back as if it were the new one.
TEST_F(UpdateServiceTest, MandatoryUpdateThatCannotBeTakenEndsWithAnErrorAndWithoutTheSwapper)
{
    // One case removes the package so the download fails; the other signs with a foreign key. The
    // loop resets errors and swapperStarts because the cases share one fixture.
    const struct {
        const char* what;
        bool otherKey;
        bool removePackage;
    } cases[] = {{"the download fails", false, true}, {"the package is not the publisher's", true, false}};
    for (const auto& c : cases) {
        errors.clear();
        swapperStarts = 0;
        Publish(87, true, c.otherKey ? MakeUpdateKeyPair() : publisher);
        if (c.removePackage)
            fs::remove(updates / "dumonet-87.pkg");
        EXPECT_EQ(AskUpdateService(serviceUrl, kAskMustUpdatePath), "1") << c.what;
        // True means the program ends. The only text shown is kMandatoryUpdateFailed.
        EXPECT_TRUE(CheckForUpdate(Hooks())) << c.what;
        EXPECT_EQ(errors, std::vector<std::string>{kMandatoryUpdateFailed}) << c.what;
        EXPECT_EQ(swapperStarts, 0) << c.what;
        EXPECT_TRUE(UpdateFiles().empty()) << c.what;
    }
}

TEST_F(UpdateServiceTest, MandatoryUpdateTakenStartsTheSwapperAndRefusedEndsQuietly)
{
    Publish(88, true, publisher);
    TUpdateCheckHooks refuse = Hooks();
    // Refusing also returns true, ends without the swapper and downloads nothing. The second check
    // on the same published build then takes it.
    refuse.AskMandatory = [] { return false; };
    EXPECT_TRUE(CheckForUpdate(refuse));
    EXPECT_EQ(swapperStarts, 0);
    EXPECT_TRUE(UpdateFiles().empty());

    EXPECT_TRUE(CheckForUpdate(Hooks()));
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(swapperStarts, 1);
    EXPECT_EQ(UpdateFiles(), (std::vector<std::string>{"DumoNet2", "report/sale.fr3", "updateinfo.xml"}));
}

TEST_F(UpdateServiceTest, PackagesOutsideThePublishedFolderAreNotHandedOut)
{
    Publish(86, false, publisher);
    // Names in the folder that are no regular files of it: links to a file outside and to the package itself,
    // a folder, a pipe (which would hold the reading thread).
    WriteFileAtomic((root / "secret.txt").string(), "outside the updates folder");
    // Links to a file outside and to the real package, a folder and a pipe all carry the .pkg
    // ending, yet none may be served.
    fs::create_symlink(root / "secret.txt", updates / "secret.pkg");
    fs::create_symlink(updates / "dumonet-86.pkg", updates / "again.pkg");
    fs::create_directories(updates / "folder.pkg");
    ASSERT_EQ(mkfifo((updates / "pipe.pkg").c_str(), 0600), 0);
    TAupDownFile downloader;
    // The paths cover a non-package file, escaped parent and absolute paths, a missing name and
    // the four names made above. Each must fail and leave no file at got, which is reused for
    // every try.
    for (const char* path : {"/update/packages/update.ini", "/update/packages/..%2Fdata%2Fdumo.db",
                             "/update/packages/%2Fetc%2Fpasswd", "/update/packages/missing.pkg",
                             "/update/packages/secret.pkg", "/update/packages/again.pkg", "/update/packages/folder.pkg",
                             "/update/packages/pipe.pkg"}) {
        const std::string file = (root / "got").string();
        EXPECT_FALSE(downloader.Download(serviceUrl + path, file)) << path;
        EXPECT_FALSE(fs::exists(file)) << path;
    }
    // The real package still downloads, so the refusals above come from the names, not from a dead
    // service.
    EXPECT_TRUE(downloader.Download(serviceUrl + "/update/packages/dumonet-86.pkg", (root / "got").string()));
}
