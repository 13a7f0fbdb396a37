// Installing a pending update from the update folder into the program folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "core/AppPaths.h"
#include "core/DataSet.h"
#include "core/LogFile.h"
#include "update/UpdateApply.h"

namespace fs = std::filesystem;

namespace {

// One row of the update list: the file's name in the update folder, the folder under the program
// folder it goes to, and whether it is opened once installed.
struct ListRow {
    std::string FileName, Path;
    bool IsExec = false;
};

std::string ReadFile(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const fs::path& p, const std::string& text)
{
    // Creates the parent folders first, so a test can write a file into any nested folder.
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

class UpdateApplyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The folder is named by process id and test name, so concurrent runs each get a folder of
        // their own; anything left by an earlier run is removed first.
        root = fs::temp_directory_path() / ("dumo-update-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        program = root / "prog";
        // The update folder sits inside the program folder, and both are handed to
        // ApplyPendingUpdate with a trailing slash.
        update = program / "update";
        fs::create_directories(update);
        SetProgramFolder(program.string() + "/");   // the log goes beside the test's program
    }
    void TearDown() override { fs::remove_all(root); }

    void WriteList(const std::vector<ListRow>& rows)
    {
        TDataSet ds;
        ds.AddFieldDef("FileName", FieldType::String, 100);
        ds.AddFieldDef("Path", FieldType::String, 100);
        ds.AddFieldDef("IsExec", FieldType::Boolean);
        ds.CreateDataSet();
        for (const ListRow& r : rows)
            ds.AppendRecord({Value(r.FileName), Value(r.Path), Value(r.IsExec)});
        // Saved under kUpdateListFile in the update folder, where ApplyPendingUpdate looks for it.
        ds.SaveToFile((update / kUpdateListFile).string());
    }

    TUpdateApplyResult Apply()
    {
        // The callback records each path the update would open, so nothing is started during the
        // test.
        return ApplyPendingUpdate(program.string() + "/", update.string() + "/",
                                  [this](const std::string& p) { opened.push_back(p); });
    }

    fs::path root, program, update;
    std::vector<std::string> opened;
};

// A path is accepted when it is empty or relative and no part of it is "..", so "x..y.txt" passes.
// "a/.." is refused even though it ends inside its folder. Rooted, UNC and drive paths are refused
// too, drive-relative "c:x" included.
TEST(UpdatePaths, OnlyRelativePathsInsideTheirFolderAreAccepted)
{
    struct Case {
        const char* path;
        bool ok;
    } cases[] = {
        {"", true},           {"report\\", true},       {"report/", true},     {"a/b/c.txt", true},
        {"./x.txt", true},    {"x..y.txt", true},       {"..", false},         {"../x", false},
        {"..\\x", false},     {"report\\..\\..\\", false}, {"a/../../b", false}, {"/etc/passwd", false},
        {"\\x", false},       {"\\\\host\\share", false}, {"C:\\x", false},     {"c:x", false},
        {"a/..", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsContainedRelativePath(c.path), c.ok) << c.path;
}

TEST_F(UpdateApplyTest, RowsAreInstalledWhereTheListSaysAndRefusedOnesLeaveNothingOutside)
{
    WriteFile(update / "DumoNet2.cfg", "new cfg");
    WriteFile(update / "sale.fr3", "new report");
    WriteFile(update / "readme.txt", "open me");
    WriteFile(update / "evil.txt", "evil");
    WriteFile(update / "update.mdb", "old db");
    WriteFile(update / "Movor2", "swapper");
    WriteFile(program / "DumoNet2.cfg", "old cfg");
    WriteList({
        {"DumoNet2.cfg", "", false},          // replaces the file in the program folder
        {"sale.fr3", "report\\", false},      // a folder created on the way
        {"readme.txt", "  ", true},           // a blank path is the program folder; opened once copied
        {"gone.txt", "", true},               // not in the update folder: skipped, nothing opened
        {"evil.txt", "..\\", false},          // leaves the program folder
        {"evil.txt", "/tmp/", false},
        {"evil.txt", "C:\\", false},
        {"../evil.txt", "", false},           // leaves the update folder
        {"/etc/hostname", "", false},
        {"", "", false},
    });

    const TUpdateApplyResult r = Apply();

    // Ten rows in all: 3 are copied (DumoNet2.cfg, sale.fr3, readme.txt) and 1 is missing
    // (gone.txt). The other 6 are refused, three for their Path and three for their FileName, the
    // empty name among them.
    EXPECT_EQ(r.Copied, 3);
    EXPECT_EQ(r.Missing, 1);
    EXPECT_EQ(r.Refused, 6);
    EXPECT_FALSE(r.ListBroken);
    EXPECT_EQ(ReadFile(program / "DumoNet2.cfg"), "new cfg");
    EXPECT_EQ(ReadFile(program / "report" / "sale.fr3"), "new report");
    EXPECT_EQ(ReadFile(program / "readme.txt"), "open me");
    // Only readme.txt is opened, by its full path in the program folder; gone.txt is marked to
    // open too but was never copied.
    EXPECT_EQ(opened, std::vector<std::string>{(program / "readme.txt").string()});
    // Copied sources leave the update folder; a refused one stays where it was and lands nowhere else.
    EXPECT_FALSE(fs::exists(update / "DumoNet2.cfg"));
    EXPECT_FALSE(fs::exists(update / "sale.fr3"));
    EXPECT_TRUE(fs::exists(update / "evil.txt"));
    EXPECT_FALSE(fs::exists(root / "evil.txt"));
    EXPECT_FALSE(fs::exists(program / "evil.txt"));
    // The list and the leftovers of the previous update are gone.
    for (const char* f : {kUpdateListFile, "update.mdb", "Movor2"})
        EXPECT_FALSE(fs::exists(update / f)) << f;
    // The log records the refused rows by file name.
    const std::string log = ReadFile(LogFileName());
    EXPECT_NE(log.find("evil.txt"), std::string::npos);
}

TEST_F(UpdateApplyTest, ListWrittenOnWindowsWithoutEncodingIsRead)
{
    WriteFile(update / "a.txt", "A");
    // The list carries no encoding attribute. Its Path "sub\deeper\" uses backslashes and becomes
    // two nested folders under the program folder, and IsExec FALSE means nothing is opened.
    WriteFile(update / kUpdateListFile,
              "<?xml version=\"1.0\" standalone=\"yes\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
              "<FIELD attrname=\"FileName\" fieldtype=\"string\" WIDTH=\"50\"/>"
              "<FIELD attrname=\"Path\" fieldtype=\"string\" WIDTH=\"50\"/>"
              "<FIELD attrname=\"IsExec\" fieldtype=\"boolean\"/></FIELDS><PARAMS/></METADATA>"
              "<ROWDATA><ROW FileName=\"a.txt\" Path=\"sub\\deeper\\\" IsExec=\"FALSE\"/></ROWDATA></DATAPACKET>");
    EXPECT_EQ(Apply().Copied, 1);
    EXPECT_EQ(ReadFile(program / "sub" / "deeper" / "a.txt"), "A");
    EXPECT_TRUE(opened.empty());
}

TEST_F(UpdateApplyTest, UnreadableListIsPutAsideAndLogged)
{
    // Three lists that cannot be used: one that is not XML, one cut off inside the metadata, and
    // one without the FileName column.
    struct Case {
        const char* name;
        const char* text;
    } cases[] = {
        {"not xml", "this is not a packet <"},
        {"cut short", "<?xml version=\"1.0\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"},
        {"no FileName column",
         "<?xml version=\"1.0\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
         "<FIELD attrname=\"Path\" fieldtype=\"string\" WIDTH=\"50\"/></FIELDS><PARAMS/></METADATA>"
         "<ROWDATA><ROW Path=\"x\"/></ROWDATA></DATAPACKET>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The log is removed each time, so the search below finds only this case's entry.
        fs::remove(LogFileName());
        WriteFile(update / "a.txt", "A");
        WriteFile(update / kUpdateListFile, c.text);
        const TUpdateApplyResult r = Apply();
        EXPECT_TRUE(r.ListBroken);
        EXPECT_EQ(r.Copied, 0);
        EXPECT_FALSE(fs::exists(update / kUpdateListFile));
        // The broken list is renamed with kBrokenListSuffix and keeps its text, while the files it
        // would have installed stay in the update folder.
        EXPECT_EQ(ReadFile(update / (std::string(kUpdateListFile) + kBrokenListSuffix)), c.text);
        EXPECT_TRUE(fs::exists(update / "a.txt"));
        EXPECT_NE(ReadFile(LogFileName()).find("updateinfo.xml.bad"), std::string::npos);
        // The next start finds no list and goes on as usual.
        EXPECT_FALSE(Apply().ListBroken);
    }
}

// Without a list the update folder is left alone: every count is zero and leftovers such as
// update.mdb stay. The first test shows they are deleted once a list has been applied.
TEST_F(UpdateApplyTest, NoListChangesNothing)
{
    WriteFile(update / "update.mdb", "kept");
    const TUpdateApplyResult r = Apply();
    EXPECT_EQ(r.Copied + r.Refused + r.Missing + r.Failed, 0);
    EXPECT_TRUE(fs::exists(update / "update.mdb"));
}

TEST_F(UpdateApplyTest, CopyThatFailsKeepsTheSourceAndStillOpensTheOldFile)
{
    WriteFile(update / "tool.sh", "new");
    // A folder standing where tool.sh should go makes the copy fail, so the row counts as Failed
    // and its source is kept. Since the row has IsExec set, the callback still opens the path
    // once.
    fs::create_directories(program / "tool.sh" / "blocker");   // a folder where the file should go
    WriteList({{"tool.sh", "", true}});
    const TUpdateApplyResult r = Apply();
    EXPECT_EQ(r.Failed, 1);
    EXPECT_TRUE(fs::exists(update / "tool.sh"));
    EXPECT_EQ(opened.size(), 1u);
}

}  // namespace
