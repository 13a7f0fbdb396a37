/*
 * Answers a route's questions about its request parameters, matching names without regard to case,
 * and decides whether an operator holds a right.
 */
#include "server/http/Service.h"

#include <memory>
#include <stdexcept>

#include "core/DataSet.h"
#include "core/DataSetImpl.h"
#include "core/PacketReader.h"
#include "server/schema/Schema.h"
#include "server/wire/AsciiCase.h"

namespace svc {

const RequestParam* Request::find(const std::string& name) const {
    for (const RequestParam& p : params)
        if (wire::EqualsNoCase(p.name, name)) return &p;
    return nullptr;
}

std::string Request::value(const std::string& name, const std::string& def) const {
    const RequestParam* p = find(name);
    // A missing parameter gives def, but one sent without a value attribute gives empty text, not
    // def.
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

TDataPacket Request::packet(const std::string& name, const std::string& table) const {
    const RequestParam* p = find(name);
    // With nothing to read, no check runs and the route sees a null packet.
    if (!p || !p->textvalue || p->textvalue->empty()) return TDataPacket();
    const schema::TableDef* t = schema::FindTable(table);
    if (!t) throw std::logic_error("posted rows checked against no table: " + table);
    // read once: the route's data set takes the rows read here without reading the text again
    auto rows = std::make_shared<TableData>();
    ReadPacket(*p->textvalue, *rows);
    const TDataPacket packet = TDataPacket::OfTable(std::move(rows));
    TDataSet ds;
    ds.SetData(packet);
    // The check runs on a data set over the same rows that are returned, so the route reads
    // exactly what passed the check.
    schema::CheckPostedRows(*t, ds);
    return packet;
}

std::string Request::valueFor(const std::string& name, const std::string& table, const std::string& column) const {
    const RequestParam* p = find(name);
    // A missing or null parameter gives empty text and is not checked.
    if (!p || !p->value) return {};
    schema::CheckPostedValue(table, column, Value(*p->value));
    return *p->value;
}

bool Operator::HasRight(int n) const {
    // An operator with this name holds every right, whatever its rights string says.
    if (name == "管理员") return true;
    // Rights are numbered from 1, so right 3 reads rights[2]; 0, negative numbers and numbers past
    // the string's end read as not held.
    return n >= 1 && n <= static_cast<int>(rights.size()) && rights[static_cast<size_t>(n - 1)] == '1';
}

}  // namespace svc
