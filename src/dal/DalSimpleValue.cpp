/*
 * Loads the KeyName/KeyValue rows once by SQL and answers GetValue through an index on KeyName.
 */
#include "dal/DalSimpleValue.h"

TDalSimpleValue::TDalSimpleValue() { LoadData(); }

void TDalSimpleValue::LoadData() { SimpleValueData.SetData(DalSelectSql("select KeyName,KeyValue from SimpleValue")); }

void TDalSimpleValue::GetValue(const std::string& keyName, std::string& value) {
    value = dalkind::TextOfRow(SimpleValueData, byKey_.Find(Value(keyName)), "KeyValue");
}
