/*
 * Checks where the program folder comes from and how the daily log is written. ProgramFolder is
 * global state: it defaults to the executable's folder with a trailing slash, SetProgramFolder
 * overrides it, and an empty string restores the default. WriteLog appends a time-stamp line and
 * then the text to log/<date>-log.txt under that folder. It must not throw when the folder cannot
 * be written.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <vector>

#include "core/AppPaths.h"
#include "core/DateTime.h"
#include "core/IniFile.h"
#include "core/LogFile.h"

namespace fs = std::filesystem;

namespace {

TEST(AppPaths, FolderOfTheRunningProgramUnlessSet)
{
    // Saved so the global setting can be restored for the tests that follow.
    const std::string own = ProgramFolder();   // the test program's own
    std::string exe = ProgramFile();
    ASSERT_FALSE(exe.empty());
    SetProgramFolder("");
    EXPECT_EQ(ProgramFolder(), fs::path(exe).parent_path().string() + "/");
    SetProgramFolder("/tmp/elsewhere");
    EXPECT_EQ(ProgramFolder(), "/tmp/elsewhere/");
    SetProgramFolder(own);
}

TEST(LogFile, TwoEntriesAppendFourLinesToTodaysFile)
{
    char tmpl[] = "/tmp/dumo-log-XXXXXX";
    std::string dir = mkdtemp(tmpl);
    SetProgramFolder(dir);
    std::string expectedName = dir + "/log/" + FormatDateTime("yyyy-MM-dd", Now()) + "-log.txt";
    EXPECT_EQ(LogFileName(), expectedName);

    WriteLog("<html>bad reply</html>");
    WriteLog("line1\nline2");
    std::vector<std::string> lines;
    std::string text = ReadFileBytes(expectedName);
    for (size_t pos = 0, nl; (nl = text.find('\n', pos)) != std::string::npos; pos = nl + 1)
        lines.push_back(text.substr(pos, nl - pos));
    // Two entries give five lines, because a line break inside an entry's text is kept: a stamp
    // and one line, then a stamp and two lines.
    ASSERT_EQ(lines.size(), 5u);
    for (int stampLine : {0, 2}) {
        // Here "mm" follows the hour, so it reads as minutes; each stamp must lie within an hour
        // of now.
        TDateTime stamp = ParseDateTime(lines[stampLine], "yyyy-MM-dd hh:mm:ss");
        EXPECT_LT(std::abs(stamp - Now()), 1.0 / 24);
    }
    EXPECT_EQ(lines[1], "<html>bad reply</html>");
    EXPECT_EQ(lines[3], "line1");
    EXPECT_EQ(lines[4], "line2");
    fs::remove_all(dir);
}

TEST(LogFile, NeverRaisesWhenTheFolderCannotBeWritten)
{
    // No folder can be created under /proc, so the write fails and has to be swallowed.
    SetProgramFolder("/proc/no-such-place");
    EXPECT_NO_THROW(WriteLog("lost"));
}

}  // namespace
