#pragma once
// The salespersons, of one store (a clerk's) or of all.
#include "dal/DalKind.h"

class TDalEmploy : public TDalKind<TDalEmploy> {
public:
    static constexpr const char* Kind = "Employ";
    static constexpr const char* Table = "employ";
    static constexpr const char* IdField = "EmployId";
    static constexpr const char* NameField = "Name";

    TDalEmploy() = default;   // loads nothing

    TDataSet EmployData;

    void LoadData(int storeId);   // 0: every store
    void GetItems(TStrings& strings);   // sorted by name

    static void SelectByStore(int storeId, TDataPacket& data);
    using TDalKind::DeleteById;
    using TDalKind::GetNewCode;
    using TDalKind::InsertOrUpdate;
};
