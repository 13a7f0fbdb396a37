#pragma once
// What the SMS exports and windows share: the recipient and group tables (the data module), the host's
// history callbacks, the groupings offered as filters, the number-field setting, and the number rules.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/DataSet.h"
#include "sms/DumoSms.h"

class TDM {
public:
    TDM();
    TDataSet cdsMain;    // the recipients, one row per customer or member
    TDataSet cdsGroup;   // the group definitions: SClass, SName, SField
    static void DefineMain(TDataSet& ds);
    static void DefineGroup(TDataSet& ds);
};

// The library's one data module: made when the library loads, freed when it unloads.
TDM* DM();
void CreateDM();
void FreeDM();
inline constexpr const char* kNoDataModule = "动态链接库未初始化！";

// The host's history callbacks (either may be null).
void SetHistoryCallbacks(TSmsReadHistory read, TSmsAppendHistory append);
bool HasReadHistory();
bool HasAppendHistory();
// The history's packet text through the read callback ("" without one).
std::string ReadHistoryXml();
void AppendHistory(const std::string& msg, const std::string& mobiles, const std::string& date, int num);

// The groupings of the group table: one per distinct SClass=SField (without regard to case), each with
// the SName of every row of its SClass, in order.
class TGroupMgr {
public:
    explicit TGroupMgr(const TDataPacket& groups);
    std::vector<std::string> GetGroupNames() const;
    std::string GetFilterField(int index) const;
    std::vector<std::string> GetGroupValues(int index) const;

private:
    struct TGrouping {
        std::string SClass, SField;
        std::vector<std::string> Values;
    };
    std::vector<TGrouping> groupings_;
};

// The choosable number fields and the stored choice ("MobileFrom" in "[RClient]").
class TConfig {
public:
    TConfig();
    explicit TConfig(std::string path);
    static const std::vector<std::string>& Choices();   // Mobile, CCode, Telphone
    std::string ReadMobileFrom() const;
    std::string GetFieldIndexes() const;
    // EConvertError when the text is not a comma-separated list of indexes 0..2.
    void SetFieldIndexes(const std::string& indexes);

private:
    std::string path_;
};

// The recipient list's filters. A grouping value or a search text is compared directly with the field
// values, so a quote or a wildcard in it is just a character.
void FilterAll(TDataSet& main);
void FilterSelected(TDataSet& main);
void FilterGroupValue(TDataSet& main, const std::string& field, const std::string& value);
// Empty (after trimming): all rows; otherwise rows whose code, name, nickname, mobile or telephone
// holds the text.
void FilterSearch(TDataSet& main, const std::string& text);

// Ticks (or inverts the ticks of) every row the current filter shows; hidden rows keep their marks.
void SetSelection(TDataSet& main, bool invert);

// The ticked recipients' numbers: for each ticked row and each number field (mobileFrom, blank: Mobile),
// the texts of 11 GBK bytes beginning with '1', once each (without regard to case), comma-joined.
std::string CollectNumbers(const TDataSet& main, const std::string& mobileFrom);

// One line of the send window's list counts as a number when, trimmed, it is 11 GBK bytes long.
bool IsSendableNumber(const std::string& line);
// Items of comma-delimited text (double quotes may hold commas and blanks) and back.
std::vector<std::string> SplitNumbers(const std::string& text);
std::string JoinNumbers(const std::vector<std::string>& items);
