#pragma once
// A field of a bill's row read as a number: 0 when the field is missing or empty.
#include "core/Currency.h"
#include "core/DataSet.h"

namespace salerows {

inline double Num(TDataSet& ds, const char* field) {
    const TField* f = ds.FindField(field);
    return !f || f->IsNull() ? 0 : f->AsFloat();
}

// Money of a field, exact: 0 when the field is missing or empty.
inline Currency Money(TDataSet& ds, const char* field) {
    const TField* f = ds.FindField(field);
    return !f || f->IsNull() ? Currency() : f->AsCurrency();
}

inline void SetMoney(TDataSet& ds, const char* field, Currency v) { ds.FieldByName(field).SetAsFloat(v.ToDouble()); }

inline int IntOf(TDataSet& ds, const char* field) {
    const TField* f = ds.FindField(field);
    return !f || f->IsNull() ? 0 : static_cast<int>(f->AsInteger());
}

}  // namespace salerows
