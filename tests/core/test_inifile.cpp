/*
 * Checks the INI reader and writer together with the whole-file helpers. Each test gets a fresh
 * folder from mkdtemp and writes its input as raw bytes, so line endings are exactly as given.
 * Section and key lookups ignore case, while writes edit the stored lines in place and keep
 * comments, blank lines and CRLF endings. Changes reach disk by UpdateFile, or by the time the
 * object goes out of scope. WriteFileAtomic replaces a file whole or leaves it as it was, and
 * failures raise EDumoError naming the path.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "core/Errors.h"
#include "core/IniFile.h"

namespace fs = std::filesystem;

namespace {

class IniFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp fills in the X's in place, so the template must be a writable array.
        char tmpl[] = "/tmp/dumo-ini-XXXXXX";
        dir_ = mkdtemp(tmpl);
        path_ = dir_ + "/layout.ini";
    }
    void TearDown() override { fs::remove_all(dir_); }
    // Binary mode keeps "\r\n" unconverted.
    void Put(const std::string& text) { std::ofstream(path_, std::ios::binary) << text; }

    std::string dir_, path_;
};

TEST_F(IniFileTest, ReadsCaseInsensitiveSectionsAndNames)
{
    // Values split at the first '=' only ("a=b"), and blanks around '=' are dropped.
    Put("; comment\r\n[Grid]\r\nWidth = 120\r\nName=a=b\r\n\r\n[Other]\r\nflag=1\r\n");
    TIniFile ini(path_);
    EXPECT_EQ(ini.ReadInteger("grid", "WIDTH"), 120);
    EXPECT_EQ(ini.ReadString("GRID", "name"), "a=b");
    EXPECT_TRUE(ini.ReadBool("other", "Flag"));
    EXPECT_EQ(ini.ReadString("Grid", "missing", "def"), "def");
    EXPECT_EQ(ini.ReadInteger("Grid", "Name", -1), -1);      // not a number: the default
    EXPECT_TRUE(ini.SectionExists("OTHER"));
    EXPECT_FALSE(ini.ValueExists("Other", "Width"));
    // Names come back as spelled in the file, in file order.
    EXPECT_EQ(ini.ReadSection("grid"), (std::vector<std::string>{"Width", "Name"}));
    EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"Grid", "Other"}));
}

TEST_F(IniFileTest, WritesKeepOtherLinesAndLineEndings)
{
    Put("; keep me\r\n[Grid]\r\nWidth=120\r\n# and me\r\n\r\n[Other]\r\nflag=1\r\n");
    {
        TIniFile ini(path_);
        ini.WriteInteger("GRID", "width", 80);        // replaces the line, keeps its spelling
        ini.WriteString("Grid", "Height", "30");      // goes after the section's last entry
        ini.WriteBool("New", "On", true);             // new section at the end
    }
    // Added lines use the file's own CRLF endings, and the new section is preceded by a blank
    // line.
    EXPECT_EQ(ReadFileBytes(path_),
              "; keep me\r\n[Grid]\r\nWidth=80\r\nHeight=30\r\n# and me\r\n\r\n[Other]\r\nflag=1\r\n\r\n[New]\r\nOn=1\r\n");
    TIniFile again(path_);
    EXPECT_EQ(again.ReadInteger("grid", "width"), 80);
    EXPECT_TRUE(again.ReadBool("new", "on"));
}

TEST_F(IniFileTest, EraseAndDelete)
{
    Put("[A]\nx=1\ny=2\n[B]\nz=3\n");
    TIniFile ini(path_);
    ini.DeleteKey("a", "X");
    ini.EraseSection("b");
    ini.UpdateFile();
    EXPECT_EQ(ReadFileBytes(path_), "[A]\ny=2\n");
}

TEST_F(IniFileTest, MissingFileIsEmptyAndCreatedOnWrite)
{
    TIniFile ini(path_);
    EXPECT_EQ(ini.ReadSections().size(), 0u);
    // Reading a missing file creates nothing. Only a write followed by UpdateFile does, and it
    // uses LF endings.
    EXPECT_FALSE(FileExists(path_));
    ini.WriteString("S", "k", "中文");
    ini.UpdateFile();
    EXPECT_EQ(ReadFileBytes(path_), "[S]\nk=中文\n");
}

TEST_F(IniFileTest, AtomicWriteReplacesWholeAndLeavesNoTemporaryFiles)
{
    Put("old content that is longer than the new one");
    WriteFileAtomic(path_, "new");
    EXPECT_EQ(ReadFileBytes(path_), "new");
    size_t files = 0;
    // Exactly one regular file remains, so no temporary copy is left beside the target.
    for (auto& e : fs::directory_iterator(dir_)) files += e.is_regular_file();
    EXPECT_EQ(files, 1u);
}

TEST_F(IniFileTest, FailedWriteKeepsTheOldFileAndNamesIt)
{
    // The parent folder does not exist, so the write fails, and the message must name the target.
    std::string nowhere = dir_ + "/missing/x.ini";
    try {
        WriteFileAtomic(nowhere, "new");
        ADD_FAILURE() << "no error";
    } catch (const EDumoError& e) {
        EXPECT_NE(std::string(e.what()).find(nowhere), std::string::npos);
    }
    // A target that cannot be replaced (a folder in its place) stays as it was, with no leftovers.
    std::string blocked = dir_ + "/blocked";
    fs::create_directories(blocked + "/inside");
    EXPECT_THROW(WriteFileAtomic(blocked, "new"), EDumoError);
    EXPECT_TRUE(fs::is_directory(blocked + "/inside"));
    // The folder holds only "blocked", because this test never wrote layout.ini.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
    EXPECT_THROW(ReadFileBytes(dir_ + "/none"), EDumoError);
}

}  // namespace
