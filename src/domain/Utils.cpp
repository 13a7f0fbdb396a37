/*
 * Stateless helpers used across the windows: texts sized in GBK bytes, comma-list splitting and
 * matching, SQL conditions with bound @pN parameters, and the salted MD5 password digest.
 * BuildOrCondition and BuildCodeWhere return the next free parameter number, so a caller can chain
 * conditions. HashPassword with no salt reads the salt from the local settings file through
 * PasswordSalt.
 */
#include "domain/Utils.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cctype>

#include "core/AppPaths.h"
#include "core/Codec.h"
#include "core/Errors.h"
#include "gateway/TextConfig.h"

namespace {

bool EqualNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Only bytes 'a' to 'z' change, so the bytes of multibyte characters pass through untouched.
std::string UpperAscii(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return out;
}

std::string Md5Hex(const std::string& bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    // MD5 yields 16 bytes, which become 32 hex digits, high nibble first.
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &len, EVP_md5(), nullptr) != 1)
        throw EDumoError("MD5 digest failed");
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < len; ++i) {
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 15];
    }
    return out;
}

std::string Param(int n)
{
    return "@p" + std::to_string(n);
}

}  // namespace

std::string GetAppPath()
{
    return ProgramFolder();
}

std::string RepeatChar(int count, char ch)
{
    return count > 0 ? std::string(static_cast<size_t>(count), ch) : std::string();
}

std::string JoinSpread(int width, const std::vector<std::string>& items, char fill)
{
    if (items.empty())
        return {};
    // Width 20 with items "AB", "CD" and "EF" gives a total of 6 over 2 gaps, so (20-6)/2 = 7 fill
    // characters each. A remainder is not spread, and when the total exceeds the width the gap is
    // empty.
    long total = 0;
    for (const std::string& item : items)
        total += static_cast<long>(GbkByteLength(item));
    const long slots = static_cast<long>(items.size()) - 1;
    const std::string gap = slots > 0 ? RepeatChar(static_cast<int>((width - total) / slots), fill) : std::string();
    std::string line;
    for (size_t i = 0; i < items.size(); ++i) {
        line += items[i];
        if (i + 1 < items.size())
            line += gap;
    }
    return line;
}

bool IsNumeric(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
}

std::vector<std::string> SplitCommaText(std::string_view text)
{
    std::vector<std::string> pieces;
    size_t start = 0;
    // "a,,b," gives "a", "", "b"; an empty text gives no pieces.
    for (size_t comma; (comma = text.find(',', start)) != std::string_view::npos; start = comma + 1)
        pieces.emplace_back(text.substr(start, comma - start));
    if (start < text.size())
        pieces.emplace_back(text.substr(start));
    return pieces;
}

bool IsInCommaList(std::string_view item, std::string_view list)
{
    for (const std::string& piece : SplitCommaText(list))
        if (EqualNoCase(piece, item))
            return true;
    return false;
}

void SetStringsFromArray(std::vector<std::string>& strings, const std::vector<std::string>& items)
{
    strings = items;
}

TDateTime FirstDayOfMonth(TDateTime date)
{
    const DateParts d = DecodeDate(date);
    return EncodeDate(d.year, d.month, 1);
}

void SetLocalSetting(const std::string& name, const std::string& value)
{
    TTextConfig::SetStr(name, value);
}

std::string GetLocalSetting(const std::string& name)
{
    return TTextConfig::GetStr(name);
}

void FillPayModeList(std::vector<std::string>& items, std::vector<std::string>& keyItems)
{
    items = {"现金", "挂帐"};
    keyItems = {"0", "1"};
}

TSqlCondition BuildOrCondition(const std::vector<std::string>& values, std::string_view fieldName, int firstParam)
{
    TSqlCondition c;
    c.NextParam = firstParam;
    if (values.empty()) {
        c.Text.append(" ").append(fieldName).append("=''");
        return c;
    }
    for (const std::string& v : values) {
        // Values "x" and "y" from firstParam 3 give " F=@p3 or F=@p4", with NextParam left at 5.
        c.Text.append(c.Params.empty() ? " " : " or ").append(fieldName).append("=").append(Param(c.NextParam++));
        c.Params.push_back(v);
    }
    return c;
}

TSqlCondition BuildCodeWhere(std::string_view codes, int firstParam)
{
    TSqlCondition c;
    c.NextParam = firstParam;
    std::vector<std::string> pieces = SplitCommaText(codes);
    // Unlike a plain comma list, the piece after the last comma counts even when empty.
    if (codes.empty() || codes.back() == ',')
        pieces.emplace_back();
    std::string conditions;
    for (const std::string& piece : pieces) {
        conditions += " or (ccode=" + Param(c.NextParam++) + ")";
        c.Params.push_back(piece);
    }
    // Removing the first three characters drops " or" and leaves the leading blank, so the text
    // reads " where  (ccode=@p1)...".
    c.Text = " where " + conditions.substr(3);
    return c;
}

std::string HashPassword(std::string_view userName, std::string_view password, std::string_view salt)
{
    // The salt is appended as it is, not upper-cased, after the user name and password.
    return Md5Hex(Utf8ToGbk(UpperAscii(userName) + UpperAscii(password) + std::string(salt)));
}

std::string HashPassword(std::string_view userName, std::string_view password)
{
    return HashPassword(userName, password, PasswordSalt());
}

std::string PasswordSalt()
{
    const std::string salt = GetLocalSetting("PasswordSalt");
    // An empty or absent setting falls back to the built-in salt.
    return salt.empty() ? std::string(kDefaultPasswordSalt) : salt;
}
