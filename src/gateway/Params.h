#pragma once
// The parameter list of a stored-procedure call as report windows build it: name, type, direction,
// declared size and value.
#include <string>
#include <vector>

#include "core/Value.h"

enum class TParamType { Unknown, Input, Output, InputOutput, Result };

struct TParam {
    std::string Name;
    FieldType DataType = FieldType::Unknown;
    TParamType ParamType = TParamType::Input;
    int Size = 0;
    ::Value Value;
};

class TParams {
public:
    TParam& Add(const std::string& name, FieldType type, TParamType direction, const ::Value& value = {}, int size = 0);
    TParam* FindParam(const std::string& name);          // without regard to case
    TParam& ParamByName(const std::string& name);        // EDatabaseError when missing
    int Count() const { return static_cast<int>(items_.size()); }
    TParam& operator[](int index) { return items_.at(static_cast<size_t>(index)); }
    const TParam& operator[](int index) const { return items_.at(static_cast<size_t>(index)); }
    std::vector<TParam>::const_iterator begin() const { return items_.begin(); }
    std::vector<TParam>::const_iterator end() const { return items_.end(); }

private:
    std::vector<TParam> items_;
};

// The platform's ordinal of a field type (string 1, smallint 2, integer 3, ... date-time 11), as the
// datatype column of a parameter table carries it.
int FieldTypeOrdinal(FieldType type);
