#include <set>
#include <strings.h>

#include "Database.h"
#include "DataSet.h"

namespace db {

void ResultSet::ToDataSet(TDataSet& ds) const {
    ds.Close();
    ds.FieldDefs().clear();
    // Joined tables may repeat a name; the packet needs unique field names.
    std::set<std::string> used;
    auto lower = [](std::string s) {
        for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    for (const auto& c : columns) {
        std::string name = c.name.empty() ? "Column" : c.name;
        std::string key = lower(name);
        for (int n = 1; used.count(key); ++n) {
            name = (c.name.empty() ? "Column" : c.name) + "_" + std::to_string(n);
            key = lower(name);
        }
        used.insert(key);
        int size = c.size;
        if (size <= 0 && (c.type == FieldType::String || c.type == FieldType::WideString)) size = 255;
        ds.AddFieldDef(name, c.type, size);
    }
    ds.CreateDataSet();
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
    return -1;
}

}  // namespace db
