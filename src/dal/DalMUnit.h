#pragma once
// The units of measure (class operations only).
#include "dal/DalKind.h"

class TDalMUnit : public TDalKind<TDalMUnit> {
public:
    static constexpr const char* Kind = "Unit";
    static constexpr const char* Table = "unit";
    TDalMUnit() = delete;

    static void LoadItems(TStrings& strings);   // CUnName values, server order
    using TDalKind::DeleteById;
    using TDalKind::GetAll;
    using TDalKind::InsertOrUpdate;
};
