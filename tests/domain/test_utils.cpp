/*
 * Checks the domain helpers: pinyin initials of GBK text, amounts in capital Chinese numerals and
 * their printed figures, receipt line padding, comma lists, parameterised SQL conditions, salted
 * password digests and the pay-mode list. The amount test reads the words back with a parser of
 * its own, FenOfWords, and rounds the raw ten-thousandths itself with FenOfUnits, so the writing
 * and the rounding are each compared against an independent result. Tests that read or write
 * settings use the SettingsFolder fixture, which points the program folder at a fresh temp
 * directory and puts the old folder back afterwards.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "domain/AmountWords.h"
#include "core/AppPaths.h"
#include "core/Codec.h"
#include "core/Errors.h"
#include "domain/Pinyin.h"
#include "domain/Utils.h"

// GetPinyinInitial takes GBK bytes, so each case is converted from UTF-8 first. ASCII letters and
// digits come back unchanged, while a hyphen, full-width punctuation and the level-2 character
// give an empty string.
TEST(Pinyin, InitialOfTheFirstCharacterOfEveryRange)
{
    const struct { const char* ch; const char* initial; } cases[] = {
        {"啊", "A"}, {"芭", "B"}, {"擦", "C"}, {"搭", "D"}, {"蛾", "E"}, {"发", "F"}, {"噶", "G"}, {"哈", "H"},
        {"击", "J"}, {"喀", "K"}, {"垃", "L"}, {"妈", "M"}, {"拿", "N"}, {"哦", "O"}, {"啪", "P"}, {"期", "Q"},
        {"然", "R"}, {"撒", "S"}, {"塌", "T"}, {"挖", "W"}, {"昔", "X"}, {"压", "Y"}, {"匝", "Z"},
        {"座", "Z"},   // the last level-1 code
        {"毂", "G"},   // the one code outside level 1
        {"亍", ""},    // level 2
        {"、", ""},    // punctuation
        {"a", "a"}, {"Q", "Q"}, {"7", "7"}, {"-", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetPinyinInitial(Utf8ToGbk(c.ch)), c.initial) << c.ch;
}

// GetPinyinCode takes UTF-8 text as it is. It lower-cases the initials, keeps ASCII digits and
// drops the full-width comma.
TEST(Pinyin, CodeOfATextIsItsInitialsInLowerCase)
{
    const struct { const char* text; const char* code; } cases[] = {
        {"张三", "zs"}, {"A座", "az"}, {"李四，王五", "lsww"}, {"T恤2024", "tx2024"}, {"", ""}, {"毂", "g"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetPinyinCode(c.text), c.code) << c.text;
}

// Empty or blank input gives empty words, and zero and negative zero give the same text.
TEST(AmountWords, Examples)
{
    const struct { const char* amount; const char* words; } cases[] = {
        {"12", "壹拾贰圆整"},
        {"101.00", "壹佰零壹圆整"},
        {"12.05", "壹拾贰圆零伍分"},
        {"0.50", "伍角"},
        {"100000000", "壹亿圆整"},
        {"-3.20", "负叁圆贰角"},
        {"10000", "壹万圆整"},
        {"1000000001", "壹拾亿零壹圆整"},
        {"0", "人民币零圆整"},
        {"-0.00", "人民币零圆整"},
        {"0.05", "伍分"},
        {"1.5", "壹圆伍角"},
        {"1005.30", "壹仟零伍圆叁角"},
        {"120000", "壹拾贰万圆整"},
        {"1234567890123456", "壹仟贰佰叁拾肆万伍仟陆佰柒拾捌亿玖仟零壹拾贰万叁仟肆佰伍拾陆圆整"},
        {"", ""},
        {"  ", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MoneyToChineseWords(c.amount), c.words) << c.amount;
}

namespace {

// Words in capital numerals read back into fen, digit by digit: a reading of the words of its own, not the
// writing turned round.
int64_t FenOfWords(const std::string& words)
{
    static const std::vector<std::pair<std::string, int>> digits = {
        {"零", 0}, {"壹", 1}, {"贰", 2}, {"叁", 3}, {"肆", 4}, {"伍", 5}, {"陆", 6}, {"柒", 7}, {"捌", 8}, {"玖", 9}};
    std::string_view w = words;
    if (w == "人民币零圆整") return 0;
    int sign = 1;
    if (w.rfind("负", 0) == 0) {
        sign = -1;
        w.remove_prefix(std::string_view("负").size());
    }
    // digit holds the last numeral read until a unit word scales it. section gathers the part
    // below 万, total gathers the rest, and fen gathers 角 and 分.
    int64_t total = 0, section = 0, digit = 0, fen = 0;
    auto take = [&w](std::string_view s) {
        if (w.rfind(s, 0) != 0) return false;
        w.remove_prefix(s.size());
        return true;
    };
    while (!w.empty()) {
        bool matched = false;
        for (const auto& [text, d] : digits)
            if (take(text)) {
                digit = d;
                matched = true;
                break;
            }
        if (matched) continue;
        // Worked case 壹拾亿零壹圆整: 拾 makes section 10, and 亿 makes total (0 + 10) × 100000000. 零 then
        // 壹 leave digit 1, 圆 adds it to give 1000000001, and 整 is skipped, so the result is
        // 100000000100 fen.
        if (take("拾")) section += digit * 10, digit = 0;
        else if (take("佰")) section += digit * 100, digit = 0;
        else if (take("仟")) section += digit * 1000, digit = 0;
        else if (take("万")) total += (section + digit) * 10000, section = digit = 0;
        else if (take("亿")) total = (total + section + digit) * 100000000, section = digit = 0;
        else if (take("圆")) total += section + digit, section = digit = 0;
        else if (take("角")) fen += digit * 10, digit = 0;
        else if (take("分")) fen += digit, digit = 0;
        else if (take("整")) continue;
        else throw std::runtime_error("unreadable words: " + words);
    }
    return sign * (total * 100 + fen);
}

// Ten-thousandths of a unit (as money is kept) to fen, half a fen and more away from zero, by whole numbers.
int64_t FenOfUnits(int64_t k)
{
    // Worked case 101250 units (10.125): q = 1012 with remainder 50, which rounds up to 1013 fen.
    // For -125 units, q = 1 with remainder 25, giving -1 fen.
    const int64_t sign = k < 0 ? -1 : 1, a = k < 0 ? -k : k;
    int64_t q = a / 100;
    if (a % 100 >= 50) ++q;
    return sign * q;
}

}  // namespace

// Every amount to the ten-thousandth from -20 to 200, and amounts of every length up to 13 integer digits: the
// figure and the words of a printed amount are the same fen, and that fen is the amount rounded half a fen up, as
// the templates' "0.00" figures round (10.125 prints 10.13 in figures and in words).
TEST(AmountWords, ThePrintedFigureAndWordsAreTheSameRoundedFen)
{
    // The figure is parsed back to ten-thousandths and divided by 100. Words that contain a
    // doubled 零 also count as a failure.
    auto check = [](int64_t units) {
        const TPrintedAmount printed = PrintedAmount(Currency::FromUnits(units));
        const int64_t want = FenOfUnits(units);
        const int64_t words = FenOfWords(printed.Words);
        const int64_t figure = Currency::Parse(printed.Figure).Units() / 100;
        if (words == want && figure == want && printed.Words.find("零零") == std::string::npos) return true;
        ADD_FAILURE() << units << "/10000: figure " << printed.Figure << ", words " << printed.Words << ", want "
                      << want << " fen";
        return false;
    };
    int failures = 0;
    // Both loops stop after ten failures so a broken routine does not flood the output.
    for (int64_t k = -200000; k <= 2000000 && failures < 10; ++k) failures += !check(k);
    // A fixed seed makes the random amounts the same on every run.
    uint64_t seed = 0x9e3779b97f4a7c15ULL;
    for (int i = 0; i < 200000 && failures < 10; ++i) {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        // The top five bits of the seed pick 1 to 18 digits. 10^18 still fits in int64_t, the next
        // bits give the amount below that bound, and the lowest bit picks the sign.
        const int digits = 1 + static_cast<int>((seed >> 59) % 18);   // 1 to 18 digits of ten-thousandths
        int64_t bound = 1;
        for (int d = 0; d < digits; ++d) bound *= 10;
        const int64_t units = static_cast<int64_t>((seed >> 3) % static_cast<uint64_t>(bound));
        failures += !check((seed & 1) ? -units : units);
    }
    // the till's case, 99.99 x 0.5, and a purchase of 3 x 3.375
    EXPECT_EQ(PrintedAmount(49.995).Figure, "50");
    EXPECT_EQ(PrintedAmount(49.995).Words, "伍拾圆整");
    // 3.375 × 3 is 10.125, which rounds up to 10.13 in both the figure and the words.
    EXPECT_EQ(PrintedAmount(Currency::Parse("3.375").Times(3)).Figure, "10.13");
    EXPECT_EQ(PrintedAmount(Currency::Parse("3.375").Times(3)).Words, "壹拾圆壹角叁分");
    EXPECT_EQ(PrintedAmount(2.675).Words, "贰圆陆角捌分");
}

TEST(AmountWords, NonDigitsRaise)
{
    // A letter anywhere in the amount throws EConvertError; it is never ignored.
    EXPECT_THROW(MoneyToChineseWords("12a"), EConvertError);
    EXPECT_THROW(MoneyToChineseWords("1.x"), EConvertError);
}

TEST(TextRoutines, JoinSpread)
{
    // 32 columns less 4 of text leaves 28 of fill. When the width is narrower than the text, the
    // items are joined with no fill and nothing is cut.
    EXPECT_EQ(JoinSpread(32, {"ab", "cd"}), "ab" + std::string(28, ' ') + "cd");
    EXPECT_EQ(JoinSpread(3, {"ab", "cd"}), "abcd");
    // Three items: 32 - 6 = 26, div 2 = 13, the remainder is dropped.
    EXPECT_EQ(JoinSpread(33, {"ab", "cd", "ef"}, '.'), "ab" + std::string(13, '.') + "cd" + std::string(13, '.') + "ef");
    // Chinese characters take two columns, as on the receipt printer.
    EXPECT_EQ(JoinSpread(10, {"合计", "12"}), "合计" + std::string(4, ' ') + "12");
}

TEST(TextRoutines, RepeatCharAndIsNumeric)
{
    // A count of zero or less gives an empty string.
    EXPECT_EQ(RepeatChar(3, '-'), "---");
    EXPECT_EQ(RepeatChar(0, '-'), "");
    EXPECT_EQ(RepeatChar(-2, '-'), "");
    // Only digits and dots pass, with any number of dots. An empty string, a sign, an exponent or
    // a leading space fails.
    const struct { const char* text; bool numeric; } cases[] = {
        {"1.2.3", true}, {"", false}, {"-1", false}, {"120", true}, {".", true}, {"1e5", false}, {" 1", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsNumeric(c.text), c.numeric) << c.text;
}

TEST(CommaLists, SplitAndMembership)
{
    using V = std::vector<std::string>;
    // A trailing empty piece is dropped, but leading and inner empty pieces are kept, and empty
    // text gives no pieces.
    EXPECT_EQ(SplitCommaText("a,b,c"), (V{"a", "b", "c"}));
    EXPECT_EQ(SplitCommaText("a,,b"), (V{"a", "", "b"}));
    EXPECT_EQ(SplitCommaText("a,b,"), (V{"a", "b"}));
    EXPECT_EQ(SplitCommaText(",a"), (V{"", "a"}));
    EXPECT_EQ(SplitCommaText(""), V{});
    // Membership ignores case. "" is found only where the split keeps an empty piece.
    EXPECT_TRUE(IsInCommaList("B", "a,b,c"));
    EXPECT_TRUE(IsInCommaList("", "a,,b"));
    EXPECT_FALSE(IsInCommaList("", "a,b,"));
    EXPECT_FALSE(IsInCommaList("d", "a,b,c"));
    V strings{"old"};
    // The old contents are replaced, not appended to.
    SetStringsFromArray(strings, {"x", "y"});
    EXPECT_EQ(strings, (V{"x", "y"}));
}

TEST(Dates, FirstDayOfMonth)
{
    // The 0.5 time of day is dropped along with the day.
    EXPECT_EQ(FirstDayOfMonth(EncodeDate(2024, 2, 29) + 0.5), EncodeDate(2024, 2, 1));
    EXPECT_EQ(FirstDayOfMonth(EncodeDate(1899, 12, 30)), EncodeDate(1899, 12, 1));
}

TEST(SqlConditions, OrConditionBindsEveryValue)
{
    // Each value is bound as a numbered parameter and only @pN appears in the text, so the quote
    // in it's never reaches the SQL. NextParam is one past the last number used.
    TSqlCondition c = BuildOrCondition({"A01", "it's", "B"}, "t1.cinvcode");
    EXPECT_EQ(c.Text, " t1.cinvcode=@p1 or t1.cinvcode=@p2 or t1.cinvcode=@p3");
    EXPECT_EQ(c.Params, (std::vector<std::string>{"A01", "it's", "B"}));
    EXPECT_EQ(c.NextParam, 4);

    // A start number of 3 makes the first parameter @p3.
    TSqlCondition later = BuildOrCondition({"x"}, "f", 3);
    EXPECT_EQ(later.Text, " f=@p3");
    EXPECT_EQ(later.NextParam, 4);

    // An empty list gives a comparison with an empty literal and binds nothing.
    TSqlCondition none = BuildOrCondition({}, "t1.cinvcode");
    EXPECT_EQ(none.Text, " t1.cinvcode=''");
    EXPECT_TRUE(none.Params.empty());
}

TEST(SqlConditions, CodeWhereKeepsTheLastPieceEvenWhenEmpty)
{
    const struct { const char* codes; const char* text; std::vector<std::string> params; } cases[] = {
        {"A,B", " where  (ccode=@p1) or (ccode=@p2)", {"A", "B"}},
        {"A,", " where  (ccode=@p1) or (ccode=@p2)", {"A", ""}},
        {"", " where  (ccode=@p1)", {""}},
        {"x' or '1'='1", " where  (ccode=@p1)", {"x' or '1'='1"}},
    };
    for (const auto& c : cases) {
        // Unlike SplitCommaText, the trailing empty piece is kept, and empty text still binds one
        // empty parameter. Quoted text is bound as a value.
        TSqlCondition w = BuildCodeWhere(c.codes);
        EXPECT_EQ(w.Text, c.text) << c.codes;
        EXPECT_EQ(w.Params, c.params) << c.codes;
    }
}

TEST(Password, DigestOfUpperCasedNamesAndSalt)
{
    // Reference digests computed independently (MD5 over the GBK bytes).
    EXPECT_EQ(HashPassword("管理员", "abc", "Quintaro.Vex"), "6dbbace2c2ba486dc59ae19c0580eb98");
    EXPECT_EQ(HashPassword("admin", "Pass1", "Quintaro.Vex"), "a5381b64f45d0ad544443d31da16a00d");
    // Name and password are upper-cased before hashing, so case variants give one digest, while a
    // different salt gives a different one.
    EXPECT_EQ(HashPassword("ADMIN", "pass1", "Quintaro.Vex"), HashPassword("admin", "PASS1", "Quintaro.Vex"));
    EXPECT_EQ(HashPassword("admin", "pass1", "other"), "d9bf26123ef541c88a1c9fa72ba101a9");
}

class SettingsFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The random seed and test name keep each test's directory apart. The program folder is
        // set with a trailing slash.
        dir = std::filesystem::temp_directory_path() /
              ("dumo_utils_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        saved = ProgramFolder();
        SetProgramFolder(dir.string() + "/");
    }
    void TearDown() override
    {
        SetProgramFolder(saved);
        std::filesystem::remove_all(dir);
    }
    std::filesystem::path dir;
    std::string saved;
};

TEST_F(SettingsFolder, SaltComesFromTheSettingWithTheStoredDefault)
{
    // With no setting stored, the salt falls back to its default, so the two-argument HashPassword
    // matches the three-argument call with that default.
    EXPECT_EQ(PasswordSalt(), "Quintaro.Vex");
    EXPECT_EQ(HashPassword("admin", "Pass1"), "a5381b64f45d0ad544443d31da16a00d");
    SetLocalSetting("PasswordSalt", "other");
    // Setting names are read without regard to case.
    EXPECT_EQ(GetLocalSetting("PASSWORDSALT"), "other");
    EXPECT_EQ(HashPassword("admin", "pass1"), "d9bf26123ef541c88a1c9fa72ba101a9");
    EXPECT_EQ(GetAppPath(), dir.string() + "/");
}

TEST(Lists, PayModes)
{
    std::vector<std::string> items{"old"}, keys;
    // The old items are replaced, and each key is the item's index as text.
    FillPayModeList(items, keys);
    EXPECT_EQ(items, (std::vector<std::string>{"现金", "挂帐"}));
    EXPECT_EQ(keys, (std::vector<std::string>{"0", "1"}));
}
