#pragma once
// The dataset's filter texts: comparisons of fields, quoted texts and numbers (= <> < > <= >=), like with
// % and _, is [not] null, joined by and / or / not with parentheses.
#include <functional>
#include <memory>
#include <string_view>

#include "core/Value.h"

class FilterExpr {
public:
    using Resolver = std::function<int(std::string_view)>;   // field index of a name, -1 when unknown
    using Getter = std::function<Value(int)>;                // value of a field of the row at hand

    virtual ~FilterExpr() = default;
    // EDatabaseError naming the problem when the text cannot be read or names an unknown field.
    static std::unique_ptr<FilterExpr> Parse(std::string_view text, const Resolver& resolve);
    // A comparison with a null side is false; texts compare without regard to ASCII case when ci.
    virtual bool Matches(const Getter& get, bool ci) const = 0;
};

// "like" with % (any run) and _ (one character, UTF-8 aware).
bool LikeMatch(std::string_view text, std::string_view pattern, bool caseInsensitive);
