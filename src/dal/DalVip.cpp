#include "dal/DalVip.h"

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

// The month-day condition; a window over 31 December is the two ranges on either side of it.
std::string BirthdayCondition(const TBirthdayWindow& w, const std::string& column) {
    if (w.CrossesYearEnd) return "((" + column + " >= @begin) or (" + column + " <= @end))";
    return "(" + column + " >= @begin) and (" + column + " <= @end)";
}

TNameValues BirthdayParams(const TBirthdayWindow& w, std::string& sql, const char* storeCondition) {
    TNameValues params{{"@begin", w.Begin}, {"@end", w.End}};
    if (CurrentUser.UserKind == 2) {
        params.emplace_back("@storeid", std::to_string(CurrentUser.StoreId));
        sql += storeCondition;
    }
    return params;
}

}  // namespace

TBirthdayWindow TDalVip::BirthdayWindow(TDateTime start, int days) {
    TBirthdayWindow w;
    w.Begin = FormatDateTime("MM-dd", start);
    w.End = FormatDateTime("MM-dd", start + days);
    w.CrossesYearEnd = DecodeDate(start + days).year != DecodeDate(start).year;
    return w;
}

bool TDalVip::Exists(const std::string& vipCardId) { return CardExists(vipCardId); }

bool TDalVip::CardExists(const std::string& vipCardId) {
    TDataSet ds;
    ds.SetData(ByCard(vipCardId));
    return ds.Active() && !ds.IsEmpty();
}

bool TDalVip::GetDiscount(const std::string& vipCardId, double& discount, int& vipId) {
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
    return vipId;
}

void TDalVip::GetPileText(const std::string& vipCardId, std::string& text) {
    text.assign(1, '0');   // an unknown card has no points
    const int vipId = GetVipId(vipCardId);
    if (vipId == 0) return;
    TDataSet ds;
    ds.SetData(DalSelectSql("select cast(sum(pile) as int) as pile from vippile where vipmainid=@p1",
                            {{"@p1", std::to_string(vipId)}}));
    if (ds.Active() && !ds.IsEmpty() && !ds.Fields(0).IsNull()) text = std::to_string(ds.Fields(0).AsInteger());
}

void TDalVip::SelectBirthdays(int days, bool lunar, TDataPacket& data) {
    SelectBirthdaysIn(BirthdayWindow(lunar ? GetLunarToday() : Today(), days), data);
}

void TDalVip::SelectBirthdaysIn(const TBirthdayWindow& w, TDataPacket& data) {
    std::string sql = "select a.*, b.cstoname  from vip a     left join Store b on a.StoreId = b.StoreId  where " +
                      BirthdayCondition(w, kMonthDay) + " ";
    const TNameValues params = BirthdayParams(w, sql, " and (a.StoreId=@StoreId) ");
    data = DalSelectSql(sql, params);
}

bool TDalVip::HasBirthdays(int days) {
    // Always the Gregorian window, whatever the reminder shows.
    const TBirthdayWindow w = BirthdayWindow(Today(), days);
    std::string sql = "select count(*) as c from vip  where " + BirthdayCondition(w, kMonthDay) + " ";
    const TNameValues params = BirthdayParams(w, sql, " and (StoreId=@StoreId) ");
    TDataSet ds;
    ds.SetData(DalSelectSql(sql, params));
    return ds.Active() && !ds.IsEmpty() && ds.FieldByName("c").AsInteger() > 0;
}

void TDalVip::SelectCardTypes(TDataPacket& data) { data = DalSelectScript("vip-get-cardtype-type"); }

void TDalVip::SelectGroupTypes(TDataPacket& data) { data = DalSelectScript("vip-get-group-type"); }

void TDalVip::SelectExpend(const std::string& vipCardId, const std::string& groupType, TDateTime beginDate,
                           TDateTime endDate, const std::string& cardType, int customerId, int storeId,
                           TDataPacket& data) {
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
