/*
 * Tests RunSwapper against small shell scripts that stand in for programs. As these tests expect
 * it, RunSwapper moves a file from the folder's "update" folder over the program of the same name,
 * removes the source and starts the target without arguments. It starts the old program again when
 * the source is missing, puts the source aside as ".failed" when the copy fails, and refuses names
 * that reach outside their folders. Each test gets a fresh fixture folder whose path contains a
 * blank, and reads the marker file a started script leaves behind. The last test spawns the built
 * Movor2 program itself and checks its exit status and how long it took.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <thread>

#include "core/IniFile.h"
#include "swapper/Swapper.h"

namespace fs = std::filesystem;
// posix_spawn takes the environment explicitly; the test passes its own so that the spawned Movor2
// inherits it.
extern char** environ;

namespace {

// A program folder (with a blank in its path) holding an "update" folder; target scripts record that
// they ran, with their arguments, in a marker file beside them.
class SwapperTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/dumo-swap-XXXXXX";
        // mkdtemp replaces the X's in tmpl in place, so every fixture gets its own base folder.
        base_ = mkdtemp(tmpl);
        folder_ = base_ + "/my app/";
        fs::create_directories(folder_ + "update");
        // What a command line split at the blank would start instead of the target.
        WriteScript(base_ + "/my", "decoy");
    }
    void TearDown() override { fs::remove_all(base_); }

    static void WriteScript(const std::string& path, const std::string& tag)
    {
        // The script appends its tag and its argument count ($#) to ran.txt in its own folder. A
        // run of the target therefore marks folder_, and a run of the decoy marks base_.
        std::ofstream(path) << "#!/bin/sh\necho \"" << tag << " $#\" >> \"$(dirname \"$0\")/ran.txt\"\n";
        chmod(path.c_str(), 0755);
    }
    // The marker text once it appears (the started program runs on its own).
    std::string WaitForRun(const std::string& folder) const
    {
        // The loop polls for up to 200 rounds of 10 ms, about two seconds, and then returns an
        // empty string.
        for (int i = 0; i < 200; ++i) {
            if (FileExists(folder + "ran.txt")) {
                // This short pause before reading lets a marker write that is still under way
                // finish.
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                return ReadFileBytes(folder + "ran.txt");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return {};
    }
    static TSwapOptions Quick() { return {0, 200, 50}; }

    std::string base_, folder_;
};

TEST_F(SwapperTest, ReplacesTheTargetRemovesTheSourceAndStartsTheNewProgram)
{
    WriteScript(folder_ + "DumoNet2", "old");
    WriteScript(folder_ + "update/DumoNet2", "new");
    EXPECT_EQ(RunSwapper(folder_, {"DumoNet2", "DumoNet2"}, Quick()), kSwapDone);
    EXPECT_EQ(WaitForRun(folder_), "new 0\n");         // the target alone, without arguments
    EXPECT_FALSE(fs::exists(folder_ + "update/DumoNet2"));
    // Had the path been split at the blank, "/tmp/.../my" would have run and written
    // base_/ran.txt.
    EXPECT_FALSE(fs::exists(base_ + "/ran.txt"));     // the decoy never ran
    EXPECT_NE(ReadFileBytes(folder_ + "DumoNet2").find("new"), std::string::npos);
    EXPECT_TRUE((fs::status(folder_ + "DumoNet2").permissions() & fs::perms::owner_exec) != fs::perms::none);
}

TEST_F(SwapperTest, MissingSourceStartsTheOldProgramAgain)
{
    WriteScript(folder_ + "DumoNet2", "old");
    EXPECT_EQ(RunSwapper(folder_, {"DumoNet2", "DumoNet2"}, Quick()), kSwapDone);
    EXPECT_EQ(WaitForRun(folder_), "old 0\n");
}

TEST_F(SwapperTest, FailedCopyPutsTheSourceAsideKeepsTheOldProgramAndSaysSo)
{
    WriteScript(folder_ + "DumoNet2", "old");
    // A directory in the source's place cannot be copied as a file, which forces the copy-failure
    // path.
    fs::create_directories(folder_ + "update/DumoNet2");   // cannot be copied
    EXPECT_EQ(RunSwapper(folder_, {"DumoNet2", "DumoNet2"}, Quick()), kSwapCopyFailed);
    EXPECT_EQ(WaitForRun(folder_), "old 0\n");
    EXPECT_FALSE(fs::exists(folder_ + "update/DumoNet2"));
    EXPECT_TRUE(fs::exists(folder_ + "update/DumoNet2.failed"));
}

TEST_F(SwapperTest, RefusesNamesOutsideTheirFoldersAndTouchesNothing)
{
    WriteScript(folder_ + "DumoNet2", "old");
    WriteScript(folder_ + "update/DumoNet2", "new");
    // Every case must be refused with kSwapBadArguments. The empty second name and the single name
    // both count as having no target.
    const std::vector<std::vector<std::string>> cases = {
        {"../../my", "DumoNet2"},          // source outside "update"
        {"DumoNet2", "../my"},             // target outside the folder
        {"DumoNet2", "/bin/true"},
        {"DumoNet2", ".."},
        {"sub/DumoNet2", "DumoNet2"},
        {"DumoNet2"},                      // no target: the folder itself
        {"DumoNet2", ""},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args[0] + " " + (args.size() > 1 ? args[1] : "-"));
        EXPECT_EQ(RunSwapper(folder_, args, Quick()), kSwapBadArguments);
    }
    // This pause gives any wrongly started script time to write its marker before the test checks
    // that none exists.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(fs::exists(folder_ + "ran.txt"));
    EXPECT_FALSE(fs::exists(base_ + "/ran.txt"));
    EXPECT_TRUE(fs::exists(folder_ + "update/DumoNet2"));
    // The target must still hold the old script, so a refused call replaced nothing.
    EXPECT_NE(ReadFileBytes(folder_ + "DumoNet2").find("old"), std::string::npos);
}

TEST_F(SwapperTest, NoArgumentDoesNothing)
{
    WriteScript(folder_ + "DumoNet2", "old");
    WriteScript(folder_ + "update/DumoNet2", "new");
    EXPECT_EQ(RunSwapper(folder_, {}, Quick()), kSwapDone);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(fs::exists(folder_ + "ran.txt"));
    EXPECT_TRUE(fs::exists(folder_ + "update/DumoNet2"));
}

TEST_F(SwapperTest, TheProgramWorksFromItsOwnFolderAfterHalfASecond)
{
    // The real Movor2, copied into the folder with the blank, finds its folder by itself.
    fs::copy_file(std::string(DUMO_BIN_DIR) + "/Movor2", folder_ + "Movor2");
    WriteScript(folder_ + "DumoNet2", "old");
    WriteScript(folder_ + "update/DumoNet2", "new");
    std::string program = folder_ + "Movor2";
    // The source and target names follow the program path, as in the RunSwapper calls above.
    char* argv[] = {program.data(), const_cast<char*>("DumoNet2"), const_cast<char*>("DumoNet2"), nullptr};
    auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ), 0);
    int status = 0;
    waitpid(pid, &status, 0);
    // The whole run, from spawn until waitpid returns, must take at least 500 ms.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), kSwapDone);
    EXPECT_EQ(WaitForRun(folder_), "new 0\n");
    EXPECT_FALSE(fs::exists(base_ + "/ran.txt"));
}

}  // namespace
