#pragma once
// The tables a report sees: each registered under a name (blanks trimmed) with its field aliases, and
// optionally linked to a master table. Templates address fields as "name.alias" or "name.FieldName".
#include <string>
#include <utility>
#include <vector>

#include "core/Value.h"

class TDataSet;

struct TReportDataSet {
    std::string Name;
    TDataSet* DataSet = nullptr;                               // not owned
    std::vector<std::pair<std::string, std::string>> Aliases;  // field name, caption
    int Master = -1;                                           // index of the master table, -1 when none
    std::vector<std::string> MasterFields, IndexFields;        // matched pairwise
};

class TReportData {
public:
    void Clear() { tables_.clear(); }
    // Aliases: the comma-delimited FieldName=Caption text.
    void AddDataSet(const std::string& name, TDataSet* dataSet, const std::string& aliasText);
    void LinkMaster(int detail, int master, const std::string& masterFields, const std::string& indexFields);
    const std::vector<TReportDataSet>& Tables() const { return tables_; }

    // First table of that name without regard to case; -1 when none.
    int FindTable(const std::string& name) const;
    // The field index for an alias or a field name of table t; -1 when none.
    int FindField(int t, const std::string& ref) const;
    // The rows (0-based, visible order) of table t, restricted to the master's current row when linked.
    std::vector<int> Rows(int t, const std::vector<int>& currentRows) const;
    Value Cell(int t, int row, int field) const;

private:
    std::vector<TReportDataSet> tables_;
};
