/*
 * Checks a data-set row against a table of required fields, and supplies the purchase bill's
 * header and detail tables.
 */
#include "RequiredFields.h"

#include "DataSet.h"

std::string MissingRequiredField(TDataSet& row, const std::vector<TRequiredField>& table)
{
    // The first field whose text equals its EmptyValue wins, so table order decides which message
    // shows; an empty string means nothing is missing.
    for (const TRequiredField& r : table)
        if (row.FieldByName(r.Field).AsString() == r.EmptyValue) return r.Message;
    return {};
}

const std::vector<TRequiredField>& PurchaseHeaderRequired()
{
    static const std::vector<TRequiredField> table = {{"VendorID", "", "供应商不能为空！"},
                                                      {"StoreID", "", "仓库不能为空！"}};
    return table;
}

const std::vector<TRequiredField>& PurchaseDetailRequired()
{
    static const std::vector<TRequiredField> table = {{"cInvCode", "", "款号不能为空"}, {"ColorID", "", "颜色不为能空"}};
    return table;
}
