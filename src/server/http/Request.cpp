#include "server/http/Service.h"

#include "server/wire/AsciiCase.h"

namespace svc {

const RequestParam* Request::find(const std::string& name) const {
    for (const RequestParam& p : params)
        if (wire::EqualsNoCase(p.name, name)) return &p;
    return nullptr;
}

std::string Request::value(const std::string& name, const std::string& def) const {
    const RequestParam* p = find(name);
    if (!p) return def;
    return p->value.value_or(std::string());
}

std::vector<std::string> Request::values(const std::string& name) const {
    std::vector<std::string> out;
    for (const RequestParam& p : params)
        if (wire::EqualsNoCase(p.name, name)) out.push_back(p.value.value_or(std::string()));
    return out;
}

bool Request::has(const std::string& name) const { return find(name) != nullptr; }

TDataPacket Request::packet(const std::string& name) const {
    const RequestParam* p = find(name);
    if (!p || !p->textvalue || p->textvalue->empty()) return TDataPacket();
    return TDataPacket(*p->textvalue);
}

bool Operator::HasRight(int n) const {
    if (name == "管理员") return true;
    return n >= 1 && n <= static_cast<int>(rights.size()) && rights[static_cast<size_t>(n - 1)] == '1';
}

}  // namespace svc
