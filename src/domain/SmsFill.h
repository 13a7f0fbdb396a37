#pragma once
// What the member and customer lists hand to the SMS library: one recipient row per person and the
// groupings to filter by. The lists call these from their OnFillData with their own rows.
#include <string>
#include <utility>
#include <vector>

#include "core/DataSet.h"

using TIdNameList = std::vector<std::pair<std::string, std::string>>;   // id, name in the cache's order

// Members (fields VipCardId, VipName, NickName, Mobile, VipTelphone, DBirthday, GroupType, CCardType,
// DBeginDate, StoreId) with the stores' names; groups by member group, card type, birthday month and store.
// The members' current row and their controls are restored, also on failure.
void FillSmsFromMembers(TDataSet& members, const TIdNameList& stores, TDataSet& contacts, TDataSet& groups);

// Customers (fields CCusCode, CCusShortName, CCusPerson, CCusBP, CCusPhone, IPricePolicy, AreaId) with the
// customer types' names; groups by price policy and customer type.
void FillSmsFromCustomers(TDataSet& customers, const TIdNameList& areas, TDataSet& contacts, TDataSet& groups);

// The price policies by key, in key order.
const TIdNameList& SmsPricePolicies();
