/*
 * Answers member-card questions by querying the Vip service by card id, and sums points by SQL. A
 * birthday window is a list of month-day ranges. The Gregorian window splits at the year end, and
 * the lunar one is built day by day from the lunar calendar. BirthdayCondition turns a window into
 * or-joined range tests on BirthMonthDay with numbered parameters, and adds a store test for users
 * of kind 2. Point updates and spending reports go through stored-procedure calls.
 */
#include "dal/DalVip.h"

#include <cstdio>
#include <cstdlib>

#include "dal/DalWeb.h"
#include "core/DataSet.h"
#include "core/LunarCalendar.h"
#include "dal/SpCall.h"
#include "gateway/UserInfo.h"

namespace {

TDataPacket ByCard(const std::string& vipCardId) {
    return DalSelectData("DALURL_Vip_GetAll", {{"vipcardid", vipCardId}});
}

// The month and day ("MM-dd") of the birthday, which the service keeps indexed with every member: comparing it
// needs no formatting of every member's birthday.
const char* const kMonthDay = "BirthMonthDay";

std::string MonthDayText(int month, int day) {
    char text[16];
    // Example: month 3, day 7 gives "03-07", the same zero-padded form as FormatDateTime's MM-dd,
    // so comparing the text orders the dates.
    std::snprintf(text, sizeof text, "%02d-%02d", month, day);
    return text;
}

// Any of the window's ranges; the clerk's own store only.
std::string BirthdayCondition(const TBirthdayWindow& w, const char* storeCondition, TNameValues& params) {
    std::string sql = "(";
    for (size_t i = 0; i < w.Ranges.size(); ++i) {
        // The first range uses @begin and @end, the second @begin2 and @end2, and so on; two
        // ranges give (BirthMonthDay >= @begin and BirthMonthDay <= @end) or (BirthMonthDay >=
        // @begin2 and BirthMonthDay <= @end2).
        const std::string n = i == 0 ? std::string() : std::to_string(i + 1);
        if (i > 0) sql += " or ";
        sql.append("(").append(kMonthDay).append(" >= @begin").append(n);
        sql.append(" and ").append(kMonthDay).append(" <= @end").append(n).append(")");
        params.emplace_back("@begin" + n, w.Ranges[i].Begin);
        params.emplace_back("@end" + n, w.Ranges[i].End);
    }
    sql += ") ";
    // Only users of kind 2 get the store filter; the caller's condition text is appended after the
    // closing parenthesis.
    if (CurrentUser.UserKind == 2) {
        params.emplace_back("@storeid", std::to_string(CurrentUser.StoreId));
        sql += storeCondition;
    }
    return sql;
}

}  // namespace

TBirthdayWindow TDalVip::BirthdayWindow(TDateTime start, int days) {
    const std::string begin = FormatDateTime("MM-dd", start), end = FormatDateTime("MM-dd", start + days);
    // Example: a start 5 days before the year end with days 10 ends in the next year, giving two
    // ranges, start to 12-31 and 01-01 to end; inside one year the window is a single range.
    if (DecodeDate(start + days).year == DecodeDate(start).year) return {{{begin, end}}};
    return {{{begin, "12-31"}, {"01-01", end}}};
}

// Each day turned into its lunar month-day: a month of 29 days has no 30th to list, the next month's first
// days follow its 29th, and a 29th of the 2nd month is one whatever February holds that year.
TBirthdayWindow TDalVip::LunarBirthdayWindow(TDateTime today, int days) {
    TBirthdayWindow w;
    // month starts at 0, so the first day always opens a range and back() is never reached on an
    // empty list.
    int month = 0;
    // k runs from 0 to days inclusive, so days + 1 days are turned into lunar dates.
    for (int k = 0; k <= days; ++k) {
        const TDateTime day = DateOf(today) + k;
        // The sign is dropped and the value is read as month * 100 + day; a zero result stops the
        // reminder with an error.
        const int monthDay = std::abs(GetLunarMonthDay(day));
        if (monthDay == 0)
            throw EDumoError("农历生日提醒没有" + std::to_string(DecodeDate(day).year) +
                             "年的农历日历（农历只有1901年至2050年）");
        const std::string text = MonthDayText(monthDay / 100, monthDay % 100);
        // A new month, or a leap month after the month of its number.
        if (monthDay / 100 != month || monthDay % 100 == 1) {
            w.Ranges.push_back({text, text});
            month = monthDay / 100;
        } else {
            w.Ranges.back().End = text;
        }
    }
    return w;
}

bool TDalVip::Exists(const std::string& vipCardId) { return CardExists(vipCardId); }

bool TDalVip::CardExists(const std::string& vipCardId) {
    TDataSet ds;
    ds.SetData(ByCard(vipCardId));
    // A card exists when the query returns at least one row.
    return ds.Active() && !ds.IsEmpty();
}

bool TDalVip::GetDiscount(const std::string& vipCardId, double& discount, int& vipId) {
    // The outputs are reset first, so an unknown card leaves discount 1.0 and vipId 0 and returns
    // false; when there are several rows, only the first is read.
    discount = 1.0;
    vipId = 0;
    TDataSet ds;
    ds.SetData(ByCard(vipCardId));
    if (!ds.Active() || ds.IsEmpty()) return false;
    ds.First();
    discount = ds.FieldByName("idiscount").AsFloat();
    vipId = static_cast<int>(ds.FieldByName("vipid").AsInteger());
    return true;
}

int TDalVip::GetVipId(const std::string& vipCardId) {
    double discount = 1.0;
    int vipId = 0;
    GetDiscount(vipCardId, discount, vipId);
    // Gives 0 for an unknown card, because GetDiscount resets vipId.
    return vipId;
}

void TDalVip::GetPileText(const std::string& vipCardId, std::string& text) {
    text.assign(1, '0');   // an unknown card has no points
    const int vipId = GetVipId(vipCardId);
    if (vipId == 0) return;
    TDataSet ds;
    ds.SetData(DalSelectSql("select cast(sum(pile) as int) as pile from vippile where vipmainid=@p1",
                            {{"@p1", std::to_string(vipId)}}));
    // A null sum, from a member with no point rows, keeps the "0"; the cast in the SQL makes the
    // total a whole number.
    if (ds.Active() && !ds.IsEmpty() && !ds.Fields(0).IsNull()) text = std::to_string(ds.Fields(0).AsInteger());
}

void TDalVip::SelectBirthdays(int days, bool lunar, TDataPacket& data) {
    // Both windows start from today: the lunar window when lunar is set, the Gregorian one
    // otherwise.
    SelectBirthdaysIn(lunar ? LunarBirthdayWindow(Today(), days) : BirthdayWindow(Today(), days), data);
}

void TDalVip::SelectBirthdaysIn(const TBirthdayWindow& w, TDataPacket& data) {
    TNameValues params;
    const std::string sql = "select a.*, b.cstoname  from vip a     left join Store b on a.StoreId = b.StoreId  where " +
                            BirthdayCondition(w, " and (a.StoreId=@StoreId) ", params);
    data = DalSelectSql(sql, params);
}

bool TDalVip::HasBirthdays(int days) {
    // Always the Gregorian window, whatever the reminder shows.
    TNameValues params;
    const std::string sql =
        "select count(*) as c from vip  where " + BirthdayCondition(BirthdayWindow(Today(), days), " and (StoreId=@StoreId) ", params);
    TDataSet ds;
    ds.SetData(DalSelectSql(sql, params));
    // True only when the count row exists and is above zero.
    return ds.Active() && !ds.IsEmpty() && ds.FieldByName("c").AsInteger() > 0;
}

void TDalVip::SelectCardTypes(TDataPacket& data) { data = DalSelectScript("vip-get-cardtype-type"); }

void TDalVip::SelectGroupTypes(TDataPacket& data) { data = DalSelectScript("vip-get-group-type"); }

void TDalVip::SelectExpend(const std::string& vipCardId, const std::string& groupType, TDateTime beginDate,
                           TDateTime endDate, const std::string& cardType, int customerId, int storeId,
                           TDataPacket& data) {
    // The dates go out in kDateTimeFormat, and Select returns the procedure's result packet; the
    // pile updates below use Execute and return nothing.
    data = TSpCall("usp_Vip_Expend2;1")
               .Date("@BeginDate", beginDate, kDateTimeFormat)
               .Date("@EndDate", endDate, kDateTimeFormat)
               .Str("@VipCardId", vipCardId)
               .Int("@CustomerId", customerId)
               .Int("@StoreId", storeId)
               .Str("@GroupType", groupType)
               .Str("@CardType", cardType)
               .Select();
}

void TDalVip::UpdatePile(const std::string& vipCardId) {
    TSpCall("usp_Vip_UpdatePile;1").Str("@VipCardId", vipCardId).Execute();
}

void TDalVip::UpdatePileAll() { TSpCall("usp_Vip_UpdatePileAll;1").Execute(); }

void TDalVip::UpdatePileBill(int id, const std::string& billType) {
    TSpCall("usp_Vip_UpdatePileBill;1").Int("@Id", id).Str("@BillType", billType).Execute();
}
