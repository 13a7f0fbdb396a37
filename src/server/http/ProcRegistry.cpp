/*
 * Indexes registered procedures by a normalized key and reads one call's typed arguments by
 * declared parameter name. ProcKey is the one key both Add and Find use, so a name registered in
 * one spelling is found under another that differs only in case, in surrounding blanks or in a
 * ";1" suffix. ProcArgs pairs the parameter list, which it refers to rather than copies, with the
 * values by position. Its typed readers turn a null into a neutral value, except Date, which
 * refuses the call.
 */
#include "server/http/Service.h"

#include "core/Errors.h"
#include "server/schema/Schema.h"
#include "server/wire/AsciiCase.h"

namespace svc {
namespace {

// "usp_Stock_CalcBill;1" and "USP_STOCK_CALCBILL" are the same procedure.
std::string ProcKey(const std::string& name) {
    std::string n = name;
    while (!n.empty() && (n.back() == ' ' || n.back() == '\t')) n.pop_back();
    size_t b = 0;
    while (b < n.size() && (n[b] == ' ' || n[b] == '\t')) ++b;
    // Example: " usp_Stock_CalcBill;1" is trimmed to "usp_Stock_CalcBill;1", then loses ";1" and
    // is lower-cased to "usp_stock_calcbill".
    n.erase(0, b);
    const size_t semi = n.find(';');
    if (semi != std::string::npos) n.erase(semi);
    return wire::ToLowerAscii(n);
}

}  // namespace

ProcArgs::ProcArgs(const std::vector<ProcParam>& params, std::vector<Value> values)
    : params_(params), values_(std::move(values)) {
    // Values past the declared parameters are dropped, and missing trailing ones are padded with
    // default values, so every index Get returns is in range.
    values_.resize(params_.size());
}

const Value& ProcArgs::Get(std::string_view name) const {
    for (size_t i = 0; i < params_.size(); ++i)
        if (wire::EqualsNoCase(params_[i].name, name)) return values_[i];
    // Parameters are scanned in declaration order and the first match wins; a name that is not
    // declared is a programming error, not a client refusal.
    throw std::logic_error("procedure argument not declared: " + std::string(name));
}

bool ProcArgs::Declares(std::string_view name) const {
    for (const ProcParam& p : params_)
        if (wire::EqualsNoCase(p.name, name)) return true;
    return false;
}

int64_t ProcArgs::Int(std::string_view name) const {
    const Value& v = Get(name);
    return v.IsNull() ? 0 : v.AsInteger();
}

double ProcArgs::Float(std::string_view name) const {
    const Value& v = Get(name);
    return v.IsNull() ? 0 : v.AsFloat();
}

std::string ProcArgs::Text(std::string_view name) const {
    const Value& v = Get(name);
    return v.IsNull() ? std::string() : v.AsString();
}

bool ProcArgs::Flag(std::string_view name) const {
    const Value& v = Get(name);
    try {
        return !v.IsNull() && v.AsBoolean();
    } catch (const EConvertError&) {
        throw Refusal("参数值不正确：" + std::string(name), 400);
    }
}

TDateTime ProcArgs::Date(std::string_view name) const {
    const Value& v = Get(name);
    if (v.IsNull()) throw Refusal("缺少参数 " + std::string(name), 400);
    return v.AsDateTime();
}

std::pair<std::string, std::string> ProcParam::StoredIn() const {
    const size_t dot = column.find('.');
    // "stock.qty" gives {"stock", "qty"}; without a dot the whole text is the table and the column
    // is empty.
    return {column.substr(0, dot), dot == std::string::npos ? std::string() : column.substr(dot + 1)};
}

void ProcRegistry::Add(ProcDef def) {
    const std::string key = ProcKey(def.name);
    if (index_.count(key)) throw std::logic_error("procedure registered twice: " + def.name);
    for (const ProcParam& p : def.params)
        if (!p.column.empty()) schema::ColumnOf(p.StoredIn().first, p.StoredIn().second);   // a name that exists
    procs_.push_back(std::move(def));
    index_[key] = procs_.size() - 1;
}

const ProcDef* ProcRegistry::Find(const std::string& name) const {
    auto it = index_.find(ProcKey(name));
    return it == index_.end() ? nullptr : &procs_[it->second];
}

}  // namespace svc
