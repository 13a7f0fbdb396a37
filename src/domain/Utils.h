#pragma once
// Plain routines shared by all windows: texts, comma lists, dates, SQL conditions, the password digest.
// None of them holds state between calls.
#include <string>
#include <string_view>
#include <vector>

#include "core/DateTime.h"

std::string GetAppPath();   // the program's folder with its trailing separator

std::string RepeatChar(int count, char ch);   // empty when count is 0 or less
// The items in order with a gap of fill characters after each but the last: (width - total length)
// div (items - 1), no gap when that is 0 or less. Lengths count GBK bytes, as a receipt printer does.
std::string JoinSpread(int width, const std::vector<std::string>& items, char fill = ' ');
// Not empty, and every character a digit or a point ("1.2.3" passes, "-1" does not).
bool IsNumeric(std::string_view text);

// Comma lists: pieces between commas are kept even when empty; the piece after the last comma only
// when it is not empty.
std::vector<std::string> SplitCommaText(std::string_view text);
bool IsInCommaList(std::string_view item, std::string_view list);   // without regard to case
void SetStringsFromArray(std::vector<std::string>& strings, const std::vector<std::string>& items);

TDateTime FirstDayOfMonth(TDateTime date);

// The local settings file ("dumoconfig.txt"), read and written as the settings class does.
void SetLocalSetting(const std::string& name, const std::string& value);
std::string GetLocalSetting(const std::string& name);

// The payment kinds of the purchase windows: names and their keys.
void FillPayModeList(std::vector<std::string>& items, std::vector<std::string>& keyItems);

// A condition for the service with its values bound: placeholders @pN (N from firstParam on) in
// Text, the values in Params in the same order. Values never become part of the SQL text.
struct TSqlCondition {
    std::string Text;
    std::vector<std::string> Params;
    int NextParam = 1;   // the number the caller's next parameter takes
};
// " F=@p1 or F=@p2 ..."; with no values " F=''" (always false for a non-empty field).
TSqlCondition BuildOrCondition(const std::vector<std::string>& values, std::string_view fieldName,
                               int firstParam = 1);
// " where  (ccode=@p1) or (ccode=@p2) ..." with one condition per piece of the comma list, the
// (possibly empty) piece after the last comma included.
TSqlCondition BuildCodeWhere(std::string_view codes, int firstParam = 1);

// The stored password digest: 32 lower-case hex digits of MD5 over the GBK bytes of
// UpperCase(user) + UpperCase(password) + salt (upper-casing ASCII letters only).
std::string HashPassword(std::string_view userName, std::string_view password, std::string_view salt);
// The same with the installation's salt.
std::string HashPassword(std::string_view userName, std::string_view password);
// The salt: the setting "PasswordSalt" of the local settings file, else the one stored digests use.
std::string PasswordSalt();
inline constexpr std::string_view kDefaultPasswordSalt = "Quintaro.Vex";
