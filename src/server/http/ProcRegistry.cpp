#include "http/Service.h"

#include "wire/AsciiCase.h"

namespace svc {
namespace {

// "usp_Stock_CalcBill;1" and "USP_STOCK_CALCBILL" are the same procedure.
std::string ProcKey(const std::string& name) {
    std::string n = name;
    while (!n.empty() && (n.back() == ' ' || n.back() == '\t')) n.pop_back();
    size_t b = 0;
    while (b < n.size() && (n[b] == ' ' || n[b] == '\t')) ++b;
    n.erase(0, b);
    const size_t semi = n.find(';');
    if (semi != std::string::npos) n.erase(semi);
    return wire::ToLowerAscii(n);
}

}  // namespace

void ProcRegistry::Add(ProcDef def) {
    const std::string key = ProcKey(def.name);
    if (index_.count(key)) throw std::logic_error("procedure registered twice: " + def.name);
    procs_.push_back(std::move(def));
    index_[key] = procs_.size() - 1;
}

const ProcDef* ProcRegistry::Find(const std::string& name) const {
    auto it = index_.find(ProcKey(name));
    return it == index_.end() ? nullptr : &procs_[it->second];
}

}  // namespace svc
