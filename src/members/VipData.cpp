/*
 * Wraps the service calls the member windows make. Member loads are narrowed to the clerk's store;
 * other calls cover member type lookups and creation, single-member and card-holder queries, and
 * posts to the member, points, type, card-change and top-up routes. SQL queries pass their typed
 * values as bound parameters. The password-change call first refuses a plain http host unless the
 * text config allows it, and turns the service's text reply into a number.
 */
#include "members/VipData.h"

#include "core/DataSet.h"
#include "core/Errors.h"
#include "core/TextUtil.h"
#include "dal/MySet.h"
#include "dal/StringList.h"
#include "gateway/BaseUrl.h"
#include "gateway/TextConfig.h"
#include "gateway/UserInfo.h"
#include "gateway/WebHelper.h"

namespace vipdata {

void AddStoreFilter(TNameValues& filters) {
    // A null MySettings counts as the setting being off, so a clerk of kind 2 is then limited to
    // CurrentUser.StoreId; other user kinds are never filtered.
    const bool all = MySettings && MySettings->ItemValue("101", "allow_edit_all") == "1";
    if (!all && CurrentUser.UserKind == 2) filters.emplace_back("storeid", std::to_string(CurrentUser.StoreId));
}

// filters is taken by value, so the added store filter does not leak into the caller's list.
TDataPacket LoadMembers(TNameValues filters) {
    AddStoreFilter(filters);
    return DalSelectData("DALURL_Vip_GetAll", filters);
}

TDataPacket SelectTypes() { return DalSelectSql("select * from viptype"); }

void FillTypeLists(TStringList& keys, TStringList& names) {
    keys.Clear();
    names.Clear();
    TDataSet ds;
    ds.SetData(SelectTypes());
    // keys and names stay parallel: entry i in both comes from the same type row, and names
    // carries the numeric id as its object. An inactive set leaves both lists empty.
    for (ds.First(); ds.Active() && !ds.Eof(); ds.Next()) {
        keys.Add(ds.FieldByName("viptypeid").AsString());
        names.AddObject(ds.FieldByName("typename").AsString(), static_cast<int>(ds.FieldByName("viptypeid").AsInteger()));
    }
}

int GetOrAddType(const std::string& typeName) {
    TDataSet ds;
    ds.SetData(SelectTypes());
    // Case is ignored, so the first row whose name matches in any case returns its id and nothing
    // is created.
    for (ds.First(); ds.Active() && !ds.Eof(); ds.Next())
        if (EqualsNoCase(ds.FieldByName("typename").AsString(), typeName))
            return static_cast<int>(ds.FieldByName("viptypeid").AsInteger());
    // The loaded rows are emptied and one new row appended, so the posted packet holds only the
    // new type with id 0; SaveType's return value is returned as the type id.
    ds.EmptyDataSet();
    ds.Append();
    ds.FieldByName("viptypeid").SetAsInteger(0);
    ds.FieldByName("typename").SetAsString(typeName);
    ds.FieldByName("idiscount").SetAsFloat(1);
    ds.FieldByName("pile").SetAsInteger(1);
    ds.FieldByName("pile2").SetAsInteger(5000);
    ds.FieldByName("memotext").SetAsString("导入时添加");
    ds.Post();
    return SaveType(ds.Data(false));
}

TDataPacket SelectPileRecords(int vipId) {
    return DalSelectSql("select * from vippile where vipmainid=@p1", {{"@p1", std::to_string(vipId)}});
}

TDataPacket SelectMember(int vipId) {
    return DalSelectSql("select vipid, vipcardid, vipname, imoney from vip where vipid=@vipid",
                        {{"@vipid", std::to_string(vipId)}});
}

TDataPacket CardHolder(const std::string& card, int vipId) {
    return DalSelectSql("select vipcardid, vipname, storeid from vip where vipcardid=@p1 and vipid<>@p2",
                        {{"@p1", std::string(TrimBlanks(card))}, {"@p2", std::to_string(vipId)}});
}

int SaveMembers(const TDataPacket& rows) { return DalPostData("DALURL_Vip_InsertOrUpdate", rows); }
int SavePoints(const TDataPacket& rows) { return DalPostData("DALURL_VipPile_InsertOrUpdate", rows); }
int SaveType(const TDataPacket& row) { return DalPostData("DALURL_VipType_InsertOrUpdate", row); }

int SaveCardChange(const TDataPacket& row, std::string& newCard) {
    const int id = DalPostData("DALURL_VipRenewal_InsertOrUpdate", row);
    TDataSet ds;
    ds.SetData(row);
    ds.First();
    // The card handed back is read from the posted packet and trimmed, not taken from the
    // service's reply.
    newCard = std::string(TrimBlanks(ds.FieldByName("newcardid").AsString()));
    return id;
}

int SaveTopUp(const TDataPacket& topUp, const TDataPacket& receipt) {
    // Both packets go in one array post, the top-up first and the receipt second.
    const std::vector<TDataPacket> packets = {topUp, receipt};
    return TWebHelper::PostDataArray("DALURL_VipImprest_InsertOrUpdate", &packets);
}

void CheckPasswordTransport() {
    if (!StartsWithNoCase(GetBaseUrl(), "https://") && TTextConfig::GetStr("AllowHttpLogin") != "1")
        throw EDumoError("数据主机不是https地址，密码不能以明文发送！（本机测试服务可在dumoconfig.txt中设置AllowHttpLogin=1）");
}

int ChangePassword(int vipId, const std::string& oldPwd, const std::string& newPwd) {
    CheckPasswordTransport();
    const std::string reply =
        DalExecute("DALURL_Vip_ChangePwd", {{"vipid", std::to_string(vipId)}, {"oldpwd", oldPwd}, {"newpwd", newPwd}});
    // A reply std::stoi cannot read at all becomes an EConvertError quoting the reply; stoi reads
    // only the leading digits, so a reply like "0x" gives 0.
    try {
        return std::stoi(reply);
    } catch (const std::exception&) {
        throw EConvertError("'" + reply + "' is not a valid integer value");
    }
}

// Only a reply of exactly "0" counts as success; this call does not run CheckPasswordTransport.
bool ResetPassword(int vipId) { return DalExecute("DALURL_Vip_ResetPwd", {{"vipid", std::to_string(vipId)}}) == "0"; }

}  // namespace vipdata
