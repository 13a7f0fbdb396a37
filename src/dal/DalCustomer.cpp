/*
 * Keeps the customer cache and answers the customer lookups and pickers. LoadData fills
 * CustomerData with every customer through the kind's GetAll. GetItems and GetKeyItems first
 * compare the cached row count with a count(*) from the server, reload on any difference, and then
 * fill sorted lists. GetFieldValues reads the cache through the id index without that check, while
 * the Select methods and LoadItems go straight to the service.
 */
#include "dal/DalCustomer.h"

#include "dal/CDSHelper.h"

void TDalCustomer::LoadData(const std::string&) {
    TDataPacket data;
    GetAll(false, nullptr, data);
    CustomerData.SetData(data);
}

int TDalCustomer::GetServerCount() {
    TDataSet ds;
    ds.SetData(DalSelectSql("select count(*) as c1 from Customer"));
    // An inactive or empty answer counts as 0, so an unloaded cache (also 0) facing an empty
    // server is not reloaded.
    return ds.Active() && !ds.IsEmpty() ? static_cast<int>(ds.CellAt(0, 0).AsInteger()) : 0;
}

void TDalCustomer::CheckFresh() {
    // Only the counts are compared: an edit that leaves the number of customers unchanged, such as
    // a renamed customer, does not cause a reload.
    const int cached = CustomerData.Active() ? CustomerData.RecordCount() : 0;
    if (cached != GetServerCount()) LoadData();
}

void TDalCustomer::GetItems(TStrings& strings) {
    CheckFresh();
    dalkind::FillSortedItems(CustomerData, IdField, NameField, strings);
}

void TDalCustomer::GetKeyItems(TStrings& keyItems, TStrings& items) {
    CheckFresh();
    dalkind::FillSortedKeyItems(CustomerData, IdField, NameField, keyItems, items);
}

TVariantArray TDalCustomer::GetFieldValues(int customerId, const std::vector<std::string>& fieldNames) {
    // A negative row means the id is not in the cache, and the caller then gets std::nullopt.
    const int row = byId_.Find(Value(customerId));
    if (row < 0) return std::nullopt;
    return dalkind::RowFieldValues(CustomerData, row, fieldNames);
}

void TDalCustomer::SelectActive(TDataPacket& data) {
    data = DalSelectSql("select CustomerId, CCusCode, cCusName,cCusShortName  from Customer where isnull(IsClosed, 0) <> 1");
}

void TDalCustomer::SelectByGroup(int groupValue, int groupKind, TDataPacket& data) {
    std::string sql =
        "select a.*  from customer a left join Area b on a.AreaId = b.AreaId  where  isnull(IsClosed, 0) <> 1 ";
    TNameValues params;
    if (groupValue != 0 && groupKind == 0) {
        // The picker passes the type's id; its customers are those whose type code begins with that type's code.
        TDataSet area;
        area.SetData(DalSelectSql("select cArCode from Area where AreaId=@p1", {{"@p1", std::to_string(groupValue)}}));
        // A missing area or a blank code falls back to matching the id exactly. Otherwise code 01,
        // for example, becomes like '01%', which also takes 0101 and 0102.
        const std::string code = area.Active() && !area.IsEmpty() ? TrimText(area.CellAt(0, 0).AsString()) : "";
        if (code.empty()) {
            sql += " and b.AreaId = @p1 ";
            params.emplace_back("@p1", std::to_string(groupValue));
        } else {
            sql += " and b.CArCode like @p1 ";
            params.emplace_back("@p1", code + "%");
        }
    } else if (groupValue != 0 && groupKind == 1) {
        // The policy number is written into the SQL text as an integer rather than passed as a
        // parameter.
        sql += " and a.IPricePolicy=" + std::to_string(groupValue) + " ";
    }
    data = DalSelectSql(sql, params);
}

void TDalCustomer::LoadItems(TStrings& strings) {
    // Reads the service's GetAll route directly rather than CustomerData, with ids from customerid
    // and names from ccusshortname.
    dalkind::ItemsFromPacket(DalSelectData(DalRoute(Kind, "GetAll")), "customerid", "ccusshortname", strings);
}
