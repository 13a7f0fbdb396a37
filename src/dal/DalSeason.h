#pragma once
// The seasons (class operations only). Goods carry their season as text.
#include "dal/DalKind.h"

class TDalSeason : public TDalKind<TDalSeason> {
public:
    static constexpr const char* Kind = "Season";
    static constexpr const char* Table = "season";
    TDalSeason() = delete;

    static void LoadItems(TStrings& strings);   // names only, sorted
    static void SyncFromInventory();            // adds the seasons that goods name but the table lacks
    using TDalKind::DeleteById;
    using TDalKind::GetAll;
    using TDalKind::InsertOrUpdate;
};
