/*
 * Declares the vendor cache over the generic kind base. The constants name the route kind, the
 * table and the id and name fields. The using lines expose the base's server calls publicly.
 */
#pragma once
// The suppliers.
#include "dal/DalKind.h"

class TDalVendor : public TDalKind<TDalVendor> {
public:
    static constexpr const char* Kind = "Vendor";
    static constexpr const char* Table = "vendor";
    static constexpr const char* IdField = "VendorId";
    static constexpr const char* NameField = "CVenName";

    TDalVendor() = default;   // loads nothing

    TDataSet VendorData;

    void LoadData();
    void GetItems(TStrings& strings);
    void GetKeyItems(TStrings& keyItems, TStrings& items);

    using TDalKind::DeleteById;
    using TDalKind::GetAll;
    using TDalKind::GetNewCode;
    using TDalKind::InsertOrUpdate;
    using TDalKind::SelectAll;
};
