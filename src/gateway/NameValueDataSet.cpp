/*
 * Builds the two-column name and value table, opens it empty, and hands each new one back as the
 * caller's to own.
 */
#include "gateway/NameValueDataSet.h"

TNameValueDataSet::TNameValueDataSet()
{
    AddFieldDef("name", FieldType::String, 50);
    AddFieldDef("value", FieldType::String, 250);
    CreateDataSet();
}

std::unique_ptr<TNameValueDataSet> CreateNameValueDataSet()
{
    return std::make_unique<TNameValueDataSet>();
}
