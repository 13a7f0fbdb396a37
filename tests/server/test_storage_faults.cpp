// The storage failing under the service: a full disk is answered as a full disk, so the till tells its user
// what happened, and a data folder that cannot be written stops the start with its cause alone.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "TestServer.h"
#include "core/DataSet.h"
#include "tests/support/TestProgramFolder.h"

namespace {

constexpr const char* kDiskFull = "服务器磁盘已满，数据未能保存，请与系统管理员联系！";

// A full disk as SQLite meets it (SQLITE_FULL): every pooled connection may grow the file no further, and the
// file keeps no free pages of its own (the migrations' rebuilt tables leave some) that a save could fill instead.
void FillTheDisk(testkit::TestServer& server, bool full) {
    db::Database& database = server.db().database();
    std::vector<std::shared_ptr<db::Connection>> all;
    for (int i = 0; i < 16; ++i) all.push_back(database.Acquire());
    if (full) all[0]->Execute("VACUUM");
    const int64_t pages = all[0]->Query("PRAGMA page_count").rows[0][0].AsInteger();
    for (auto& c : all) c->Query("PRAGMA max_page_count = " + std::to_string(full ? pages : 1073741823));
}

TEST(StorageFaults, AFullDiskIsAnsweredAsAFullDisk) {
    testkit::TestServer server;
    const std::string token = server.Login("管理员", testkit::kAdminPassword);
    ASSERT_FALSE(token.empty());
    const testkit::HttpReply empty = server.Post("DALURL_Color_GetById", {{"id", "-1"}}, token);
    TDataSet colours;
    colours.SetData(empty.Packet("ds0"));
    for (int i = 0; i < 400; ++i) {
        colours.Append();
        colours.FieldByName("ColorId").SetValue(Value(int64_t{0}));
        colours.FieldByName("Name").SetAsString("颜色" + std::to_string(i) + std::string(30, 'x'));
        colours.Post();
    }
    colours.MergeChangeLog();
    FillTheDisk(server, true);
    const testkit::HttpReply r = server.Post("DALURL_Color_InsertOrUpdate", {}, token, {{"ds0", colours.Data(false)}});
    EXPECT_EQ(r.status, 507) << r.body;
    EXPECT_EQ(r.body, kDiskFull);
    EXPECT_TRUE(r.refusalHeader);
    // Reading goes on, and once there is room again the same save is taken.
    EXPECT_TRUE(server.Post("DALURL_Color_GetAll", {}, token).IsPacket());
    FillTheDisk(server, false);
    EXPECT_EQ(server.Post("DALURL_Color_InsertOrUpdate", {}, token, {{"ds0", colours.Data(false)}}).status, 200);
}

// What dumoserver prints on stderr (and stdout) when started so, within 20 seconds.
std::string StartOutput(const std::string& command) {
    std::string out;
    if (FILE* p = popen(("timeout 20 " + command + " 2>&1").c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        pclose(p);
    }
    return out;
}

TEST(Start, ADataFolderThatCannotBeWrittenIsToldAloneAndABadCommandLineWithTheUsage) {
    const std::string program = BuiltFileInTestFolder("dumoserver");
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("dumo-readonly-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string args = " --data " + dir.string() + " --port 0 --directory-port -1 --admin-password Pw-1";
    std::string out;
    if (geteuid() == 0) {
        // root writes into any folder whatever its mode: the folder is mounted read-only in a namespace of its own
        if (std::system("unshare -rm true 2>/dev/null") != 0) GTEST_SKIP() << "no mount namespace to make a folder read-only";
        out = StartOutput("unshare -rm sh -c 'mount --bind " + dir.string() + " " + dir.string() + " && mount -o remount,bind,ro " +
                          dir.string() + " && exec " + program + args + "'");
    } else {
        chmod(dir.c_str(), 0555);
        out = StartOutput(program + args);
        chmod(dir.c_str(), 0755);
    }
    std::filesystem::remove_all(dir);
    EXPECT_NE(out.find("数据目录 " + dir.string() + " 不能写入："), std::string::npos) << out;
    EXPECT_EQ(out.find("usage:"), std::string::npos) << out;
    const std::string wrong = StartOutput(program + " --data " + dir.string() + " --port eighty");
    EXPECT_NE(wrong.find("--port needs a number"), std::string::npos) << wrong;
    EXPECT_NE(wrong.find("usage:"), std::string::npos) << wrong;
}

}  // namespace
