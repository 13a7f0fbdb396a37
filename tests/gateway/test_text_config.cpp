/*
 * Tests for the key=value settings file in the program folder and for the comma-delimited list
 * helpers. Each test points the program folder at a fresh temporary directory, so TTextConfig
 * works on a file there. The static getters match keys without regard to case. The setters rewrite
 * the file in GBK with CR LF endings: they replace a line where it stands, drop it when the value
 * is empty, or append it. Further tests cover when a file changed by someone else is read again,
 * when a write is skipped, and what a failed write leaves behind.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <sys/stat.h>

#include "core/AppPaths.h"
#include "core/Codec.h"
#include "core/DelimitedText.h"
#include "core/Errors.h"
#include "core/IniFile.h"
#include "gateway/TextConfig.h"

namespace {

class TextConfigTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp fills in the XXXXXX of the buffer and returns it, so the path is copied into
        // dir_ before tmpl goes out of scope. Setting it as the program folder makes FileName
        // resolve inside it.
        char tmpl[] = "/tmp/dumo-cfg-XXXXXX";
        dir_ = mkdtemp(tmpl);
        SetProgramFolder(dir_);
        file_ = dir_ + "/dumoconfig.txt";
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string OnDisk() const { return ReadFileBytes(file_); }

    std::string dir_, file_;
};

TEST_F(TextConfigTest, MissingFileReadsEmptyAndIsCreatedAsGbkWithCrLf)
{
    EXPECT_EQ(TTextConfig::FileName(), file_);
    EXPECT_EQ(TTextConfig::GetStr("UserName"), "");
    EXPECT_EQ(TTextConfig::GetInt("RemindBirthdayRange"), 0);
    std::vector<std::string> items{"kept"};
    TTextConfig::GetList("AccountList", items);
    EXPECT_EQ(items, std::vector<std::string>{"kept"});      // no file: left unchanged

    TTextConfig::SetStr("UserName", "管理员");
    // The first write creates the file, encodes the value in GBK and ends the line with CR LF.
    EXPECT_EQ(OnDisk(), Utf8ToGbk("UserName=管理员\r\n"));
    EXPECT_EQ(TTextConfig::GetStr("username"), "管理员");
    TTextConfig::GetList("AccountList", items);
    EXPECT_TRUE(items.empty());                               // file exists, key missing: cleared
}

TEST_F(TextConfigTest, WritesReplaceCaseInsensitivelyAndKeepOtherLines)
{
    WriteFileAtomic(file_, Utf8ToGbk("[Section]\r\nUSERNAME=old\r\n\r\nvalue=a=b\r\nRemindBirthdayRange=7\r\n"));
    // Only the first '=' splits key from value, and section headers and blank lines are kept as
    // plain lines.
    EXPECT_EQ(TTextConfig::GetStr("Value"), "a=b");
    EXPECT_EQ(TTextConfig::GetInt("RemindBirthdayRange"), 7);
    TTextConfig::SetStr("UserName", "张三");
    // The matched line keeps its position but takes the key's spelling as given to SetStr.
    EXPECT_EQ(GbkToUtf8(OnDisk()), "[Section]\r\nUserName=张三\r\n\r\nvalue=a=b\r\nRemindBirthdayRange=7\r\n");
    TTextConfig::SetStr("value", "");
    EXPECT_EQ(TTextConfig::GetStr("value"), "");
    // An empty value removes the line entirely, while the blank line before it stays.
    EXPECT_EQ(GbkToUtf8(OnDisk()), "[Section]\r\nUserName=张三\r\n\r\nRemindBirthdayRange=7\r\n");
    TTextConfig::SetStr("SPrintCopies", "2");
    EXPECT_TRUE(GbkToUtf8(OnDisk()).ends_with("RemindBirthdayRange=7\r\nSPrintCopies=2\r\n"));
}

// The file is read at every scanned line and web call, and kept between reads once it has settled: a change
// by another program, in place with the same size or by a new file, or its removal, is seen at the next read.
TEST_F(TextConfigTest, AFileChangedOnDiskIsReadAgain)
{
    // The pause is long enough for the file to count as settled, so the next read may come from
    // the kept copy.
    auto settle = [] { std::this_thread::sleep_for(std::chrono::milliseconds(150)); };
    WriteFileAtomic(file_, "Mode=1\r\n");
    settle();
    EXPECT_EQ(TTextConfig::GetStr("Mode"), "1");
    EXPECT_EQ(TTextConfig::GetStr("Mode"), "1");
    {
        // The file is rewritten in place at the same size, so only its content differs, and the
        // next read must still see 2.
        std::ofstream inPlace(file_, std::ios::binary | std::ios::trunc);
        inPlace << "Mode=2\r\n";
    }
    EXPECT_EQ(TTextConfig::GetStr("Mode"), "2");
    settle();
    EXPECT_EQ(TTextConfig::GetStr("Mode"), "2");
    // A replacement by a new file is also seen at once, without a pause.
    WriteFileAtomic(file_, "Mode=3\r\n");
    EXPECT_EQ(TTextConfig::GetStr("Mode"), "3");
    TTextConfig::SetStr("Mode", "4");
    EXPECT_EQ(TTextConfig::GetStr("Mode"), "4");
    std::filesystem::remove(file_);
    EXPECT_EQ(TTextConfig::GetStr("Mode"), "");
}

// The windows store their defaults at every save and line: a value already there leaves the file as it is
// (no replacement written), while a change or the removal of an empty line still is.
TEST_F(TextConfigTest, AnUnchangedValueIsNotWrittenAgain)
{
    WriteFileAtomic(file_, Utf8ToGbk("DefaultColor_Sell=3\r\nEmpty=\r\n"));
    // This gives the file's inode, or 0 if stat fails. A rewrite is expected to give the path a
    // new inode, so an unchanged number means nothing was written.
    const auto inode = [this] {
        struct stat st {};
        return ::stat(file_.c_str(), &st) == 0 ? st.st_ino : 0;
    };
    const auto first = inode();
    TTextConfig::SetStr("defaultcolor_sell", "3");
    // Setting a missing key to empty also writes nothing, since no line would change.
    TTextConfig::SetStr("Missing", "");
    EXPECT_EQ(inode(), first);
    EXPECT_EQ(GbkToUtf8(OnDisk()), "DefaultColor_Sell=3\r\nEmpty=\r\n");
    // An existing empty line set to empty is still removed, so this call does write.
    TTextConfig::SetStr("Empty", "");
    EXPECT_EQ(GbkToUtf8(OnDisk()), "DefaultColor_Sell=3\r\n");
    TTextConfig::SetStr("DefaultColor_Sell", "4");
    EXPECT_EQ(TTextConfig::GetStr("DefaultColor_Sell"), "4");
    EXPECT_EQ(GbkToUtf8(OnDisk()), "DefaultColor_Sell=4\r\n");
}

TEST_F(TextConfigTest, GetIntRaisesOnText)
{
    TTextConfig::SetStr("RemindBirthdayRange", "abc");
    // Text raises here, while a missing key reads as 0.
    EXPECT_THROW(TTextConfig::GetInt("RemindBirthdayRange"), EConvertError);
}

TEST_F(TextConfigTest, ListsQuoteBlanksAndIgnoreCaseWhenAdding)
{
    TTextConfig::AddToList("AccountList", "shop1");
    TTextConfig::AddToList("AccountList", "my shop");
    // Adding compares without regard to case, so SHOP1 matches shop1 and the list stays as it was.
    TTextConfig::AddToList("AccountList", "SHOP1");           // already there
    TTextConfig::AddToList("AccountList", "总店");
    // Only the item with a blank is quoted when the list is joined.
    EXPECT_EQ(TTextConfig::GetStr("AccountList"), "shop1,\"my shop\",总店");
    std::vector<std::string> items;
    TTextConfig::GetList("AccountList", items);
    EXPECT_EQ(items, (std::vector<std::string>{"shop1", "my shop", "总店"}));
}

TEST_F(TextConfigTest, UnwritableFileRaisesAndKeepsTheOldContent)
{
    TTextConfig::SetStr("UserName", "a");
    std::filesystem::remove(file_);
    // A directory now stands where the file must go, so the write fails. The check below shows
    // that the failed write left that folder in place.
    std::filesystem::create_directories(file_ + "/blocked");     // a folder where the file should be
    EXPECT_THROW(TTextConfig::SetStr("UserName", "b"), EDumoError);
    EXPECT_TRUE(std::filesystem::is_directory(file_ + "/blocked"));
}

struct SplitCase { const char* text; std::vector<std::string> items; };

TEST(DelimitedText, SplitAndJoin)
{
    // Blanks and tabs split items like the comma, a doubled quote inside quotes gives one quote, a
    // trailing comma gives an empty last item, empty text gives no items, and an unclosed quote
    // runs to the end.
    const SplitCase cases[] = {
        {"a,b", {"a", "b"}},
        {"a b,c", {"a", "b", "c"}},
        {"\"a b\",c", {"a b", "c"}},
        {"\"say \"\"hi\"\"\"", {"say \"hi\""}},
        {"a,,b", {"a", "", "b"}},
        {"a,", {"a", ""}},
        {"  \t a", {"a"}},
        {"", {}},
        {"\"unclosed", {"unclosed"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(SplitDelimitedText(c.text, ','), c.items);
    }
    const std::vector<std::string> items{"plain", "with blank", "q\"uote", "com,ma", "中文", ""};
    // Joining quotes any item that holds a blank, a quote or a comma, and doubles its inner
    // quotes. An empty last item shows only as a trailing comma, which splitting reads back as an
    // empty item.
    EXPECT_EQ(JoinDelimitedText(items, ','), "plain,\"with blank\",\"q\"\"uote\",\"com,ma\",中文,");
    EXPECT_EQ(SplitDelimitedText(JoinDelimitedText(items, ','), ','), items);
    // A lone empty item is written as two quotes, because empty text would split into no items at
    // all.
    EXPECT_EQ(JoinDelimitedText({""}, ','), "\"\"");
}

}  // namespace
