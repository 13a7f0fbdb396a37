#pragma once
// What the member windows ask the service, without widgets: member loads with the clerk's store restriction,
// member types, the points ledger, the balances, and the writes of the member routes. Typed values travel as
// bound parameters.
#include <string>
#include <utility>
#include <vector>

#include "core/DataPacket.h"
#include "dal/DalWeb.h"

class TStringList;

namespace vipdata {

// The clerk restriction of every member load: a clerk sees the own store's members unless "allow_edit_all".
void AddStoreFilter(TNameValues& filters);
TDataPacket LoadMembers(TNameValues filters);

// Member types in the service's order.
TDataPacket SelectTypes();
void FillTypeLists(TStringList& keys, TStringList& names);
// The type's id by name without regard to case; a missing type is created (discount 1, points 1 to 5000).
int GetOrAddType(const std::string& typeName);

TDataPacket SelectPileRecords(int vipId);
TDataPacket SelectMember(int vipId);   // vipid, vipcardid, vipname, imoney
// The other member holding the card (any case), without the one with vipId: empty packet when none.
TDataPacket CardHolder(const std::string& card, int vipId);

int SaveMembers(const TDataPacket& rows);
int SavePoints(const TDataPacket& rows);
int SaveType(const TDataPacket& row);
// The card change row; the new card as stored (trimmed).
int SaveCardChange(const TDataPacket& row, std::string& newCard);
int SaveTopUp(const TDataPacket& topUp, const TDataPacket& receipt);
// 0 changed, other: the old password was wrong. Only to an https host unless the settings allow http.
int ChangePassword(int vipId, const std::string& oldPwd, const std::string& newPwd);
bool ResetPassword(int vipId);
// Member passwords travel only to an https data host unless "AllowHttpLogin" is "1" (as the login).
void CheckPasswordTransport();

}  // namespace vipdata
