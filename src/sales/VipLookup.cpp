/*
 * Answers member questions with SQL through DalSelectSql, with the card bound as a parameter, and
 * checks the password with one DalExecute call. FirstValue reads the first column of the first
 * row. Points and balance first turn the card into a member id, then sum that member's rows.
 */
#include "sales/VipLookup.h"

#include "dal/DalWeb.h"
#include "core/DataSet.h"
#include "ui/Messages.h"
#include "dal/MySet.h"
#include "gateway/UserInfo.h"

namespace {

// An inactive or empty result, or one with no columns, gives a null Value, which the callers turn
// into 0.
Value FirstValue(const TDataPacket& packet) {
    TDataSet ds;
    ds.SetData(packet);
    if (!ds.Active() || ds.IsEmpty() || ds.FieldCount() == 0) return {};
    ds.First();
    return ds.Fields(0).AsValue();
}

}  // namespace

int TVipLookup::GetVipIdByCard(const std::string& vipCardId) {
    const Value v = FirstValue(DalSelectSql("select vipid from vip where vipcardid=@p1", {{"@p1", vipCardId}}));
    return v.IsNull() ? 0 : static_cast<int>(v.AsInteger());
}

int TVipLookup::GetVipPile(const std::string& vipCardId) {
    const int id = GetVipIdByCard(vipCardId);
    // An unknown card sends id 0. A sum over no rows is null in SQL and comes back here as 0.
    const Value v = FirstValue(DalSelectSql("select cast(sum(pile) as int) as pile from vippile where vipmainid=@p1",
                                            {{"@p1", std::to_string(id)}}));
    return v.IsNull() ? 0 : static_cast<int>(v.AsInteger());
}

double TVipLookup::GetVipMoney(const std::string& vipCardId) {
    const int id = GetVipIdByCard(vipCardId);
    // The server sums and rounds to two decimals; a null sum gives 0.
    const Value v = FirstValue(DalSelectSql(
        "select cast(sum(imoney) as decimal(18,2)) as imoney from vipmoney where vipmainid=@p1", {{"@p1", std::to_string(id)}}));
    return v.IsNull() ? 0 : v.AsFloat();
}

void TVipLookup::SelectByCard(const std::string& vipCardId, TDataPacket& data) {
    data = DalSelectSql("select * from vip where vipcardid=@p1", {{"@p1", vipCardId}});
}

bool TVipLookup::ValidatePwd(const std::string& vipCardId, const std::string& pwd) {
    // The service answers "0" for a valid password; any other reply is false.
    return DalExecute("DALURL_Vip_ValidatePwd", {{"vipcardid", vipCardId}, {"vippwd", pwd}}) == "0";
}

bool TVipLookup::CheckCrossStore(const std::string& vipCardId) {
    TDataPacket data;
    SelectByCard(vipCardId, data);
    // The member row is fetched before the setting is read. With no settings object, or with
    // only_local not "1", every card passes.
    if (!MySettings || MySettings->ItemValue("101", "only_local") != "1") return true;
    TDataSet ds;
    ds.SetData(data);
    int storeId = 0;
    if (ds.Active() && !ds.IsEmpty()) {
        ds.First();
        if (TField* f = ds.FindField("storeid"); f && !f->IsNull()) storeId = static_cast<int>(f->AsInteger());
    }
    // A card not found, or a member without storeid, leaves storeId at 0, so it passes only for a
    // user whose StoreId is 0.
    if (storeId == CurrentUser.StoreId) return true;
    ShowMsgBox({"提示", kCrossStoreMessage, TMsgIcon::Warning, mbOK, mbOK});
    return false;
}
