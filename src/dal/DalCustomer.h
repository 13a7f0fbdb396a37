#pragma once
// The wholesale customers. The fills check first that the cache still counts as many customers as the server.
#include <string>
#include <vector>

#include "dal/DalKind.h"
#include "dal/KeyIndex.h"

class TDalCustomer : public TDalKind<TDalCustomer> {
public:
    static constexpr const char* Kind = "Customer";
    static constexpr const char* Table = "customer";
    static constexpr const char* IdField = "CustomerId";
    static constexpr const char* NameField = "cCusShortName";

    TDalCustomer() = default;   // loads nothing

    TDataSet CustomerData;

    void LoadData(const std::string& storeCode = {});   // all customers; the code does not narrow the list
    int GetServerCount();
    void GetItems(TStrings& strings);
    void GetKeyItems(TStrings& keyItems, TStrings& items);
    TVariantArray GetFieldValues(int customerId, const std::vector<std::string>& fieldNames);
    void SelectActive(TDataPacket& data);
    // The customer picker: open customers, of one customer type and its sub-types (groupKind 0) or of one
    // price policy (groupKind 1); groupValue 0 lists them all.
    void SelectByGroup(int groupValue, int groupKind, TDataPacket& data);

    static void LoadItems(TStrings& strings);
    using TDalKind::DeleteById;
    using TDalKind::GetAll;
    using TDalKind::GetNewCode;
    using TDalKind::InsertOrUpdate;
    using TDalKind::SelectAll;

private:
    void CheckFresh();
    TKeyIndex byId_{CustomerData, IdField, false};
};
