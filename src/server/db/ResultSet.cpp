/*
 * Turns a result's columns into field names a packet accepts and copies the whole result into a
 * TDataSet. ToDataSet counts on PacketFieldNames giving one name per column, in column order.
 * ColumnIndex finds a column by its own name, ignoring case.
 */
#include <cctype>
#include <unordered_set>
#include <strings.h>

#include "server/db/Database.h"
#include "core/DataSet.h"
#include "core/PacketFormat.h"

namespace db {

namespace {
const std::string kUnnamedColumn = "Column";
}

std::vector<std::string> PacketFieldNames(const std::vector<Column>& columns) {
    std::vector<std::string> names;
    names.reserve(columns.size());
    // Names compared case-blind: each name is lowered once, and kept in a hash set (a goods row has ~80 columns).
    std::unordered_set<std::string> used;
    used.reserve(columns.size() * 2);
    auto lower = [](std::string s) {
        for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    for (const auto& c : columns) {
        const std::string& base = IsPacketFieldName(c.name) ? c.name : kUnnamedColumn;
        std::string name = base;
        // On a clash, base_1, base_2 … are tried until the lowered name is new: columns Id, ID, id
        // become Id, ID_1, id_2.
        for (int n = 1; !used.insert(lower(name)).second; ++n) name = base + "_" + std::to_string(n);
        names.push_back(std::move(name));
    }
    return names;
}

void ResultSet::ToDataSet(TDataSet& ds) const {
    ds.Close();
    ds.FieldDefs().clear();
    const std::vector<std::string> names = PacketFieldNames(columns);
    for (size_t i = 0; i < columns.size(); ++i) {
        const Column& c = columns[i];
        const std::string& name = names[i];
        int size = c.size;
        // Strings with no known size get 255.
        if (size <= 0 && (c.type == FieldType::String || c.type == FieldType::WideString)) size = 255;
        ds.AddFieldDef(name, c.type, size);
    }
    ds.CreateDataSet();
    // Rows are appended with change logging off, then the log is merged; the data set's own
    // setting is restored.
    const bool log = ds.LogChanges;
    ds.LogChanges = false;
    for (const auto& row : rows) ds.AppendRecord(row);
    ds.LogChanges = log;
    ds.MergeChangeLog();
    ds.First();
}

int ResultSet::ColumnIndex(const std::string& name) const {
    for (size_t i = 0; i < columns.size(); ++i)
        if (strcasecmp(columns[i].name.c_str(), name.c_str()) == 0) return static_cast<int>(i);
    // -1 when no column has the name; with duplicates, the first match wins.
    return -1;
}

}  // namespace db
