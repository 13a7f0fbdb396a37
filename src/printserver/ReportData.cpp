/*
 * Holds the report's tables by position. AddDataSet appends one, LinkMaster ties a detail table to
 * a master by field lists, and the lookups answer with table, field and row indices that Cell then
 * reads. Rows applies the master link by comparing key fields against the master's current row,
 * which the caller passes in as a vector indexed by table.
 */
#include "printserver/ReportData.h"

#include "core/DataSet.h"
#include "core/DelimitedText.h"
#include "core/TextUtil.h"

void TReportData::AddDataSet(const std::string& name, TDataSet* dataSet, const std::string& aliasText) {
    TReportDataSet t;
    // Only the table name is trimmed; the alias parts are stored as split.
    t.Name = std::string(TrimBlanks(name));
    t.DataSet = dataSet;
    for (const std::string& item : SplitDelimitedText(aliasText, ',')) {
        size_t eq = item.find('=');
        // An item without '=' is a field with an empty caption. For example, "Code,Qty=Amount"
        // gives (Code, "") and (Qty, Amount).
        if (eq == std::string::npos) t.Aliases.emplace_back(item, std::string());
        else t.Aliases.emplace_back(item.substr(0, eq), item.substr(eq + 1));
    }
    tables_.push_back(std::move(t));
}

// detail must be a valid table index, since at() throws otherwise. master is stored unchecked, and
// Rows tests it.
void TReportData::LinkMaster(int detail, int master, const std::string& masterFields,
                             const std::string& indexFields) {
    // Splits on ';' and drops empty or blank parts. For example, "A; ;B;" gives {A, B}, and an
    // empty string gives no fields.
    auto split = [](const std::string& s) {
        std::vector<std::string> out;
        size_t p = 0;
        while (p <= s.size()) {
            size_t q = s.find(';', p);
            if (q == std::string::npos) q = s.size();
            std::string f = std::string(TrimBlanks(std::string_view(s).substr(p, q - p)));
            if (!f.empty()) out.push_back(f);
            p = q + 1;
        }
        return out;
    };
    TReportDataSet& t = tables_.at(detail);
    t.Master = master;
    t.MasterFields = split(masterFields);
    t.IndexFields = split(indexFields);
}

int TReportData::FindTable(const std::string& name) const {
    for (size_t i = 0; i < tables_.size(); ++i)
        if (EqualsNoCase(tables_[i].Name, name)) return int(i);
    return -1;
}

// Captions are tried first with an exact, case-sensitive match, then the reference as a field
// name. A missing or inactive data set has no fields.
int TReportData::FindField(int t, const std::string& ref) const {
    const TReportDataSet& table = tables_.at(t);
    if (!table.DataSet || !table.DataSet->Active()) return -1;
    for (const auto& [field, caption] : table.Aliases)
        if (caption == ref)
            if (TField* f = table.DataSet->FindField(field)) return f->Index();
    if (TField* f = table.DataSet->FindField(ref)) return f->Index();
    return -1;
}

std::vector<int> TReportData::Rows(int t, const std::vector<int>& currentRows) const {
    const TReportDataSet& table = tables_.at(t);
    std::vector<int> rows;
    if (!table.DataSet || !table.DataSet->Active()) return rows;
    const int count = table.DataSet->RecordCount();
    // Without master fields the link only names the master: every row belongs to it.
    const bool linked = table.Master >= 0 && table.Master != t && !table.MasterFields.empty();
    std::vector<std::pair<int, int>> keyFields;   // master field, detail field
    int masterRow = -1;
    if (linked) {
        const TReportDataSet& m = tables_.at(table.Master);
        // A master with no entry in currentRows counts as having no current row, which leads to an
        // empty result below.
        masterRow = table.Master < int(currentRows.size()) ? currentRows[table.Master] : -1;
        for (size_t i = 0; i < table.MasterFields.size(); ++i) {
            // A detail field falls back to the master field's name when IndexFields is shorter.
            // For example, master field "ID" with no index fields is matched against the detail's
            // "ID".
            const std::string& detailName = i < table.IndexFields.size() ? table.IndexFields[i] : table.MasterFields[i];
            TField* mf = m.DataSet ? m.DataSet->FindField(table.MasterFields[i]) : nullptr;
            TField* df = table.DataSet->FindField(detailName);
            // Pairs where either field is missing are dropped; if none remain, every detail row
            // matches.
            if (mf && df) keyFields.emplace_back(mf->Index(), df->Index());
        }
        // A linked table whose master has no valid current row, or no active data set, gives no
        // rows.
        if (masterRow < 0 || !m.DataSet || !m.DataSet->Active() || masterRow >= m.DataSet->RecordCount())
            return rows;
    }
    rows.reserve(count);
    // Rows keep their order and are taken only when every key pair compares equal.
    for (int r = 0; r < count; ++r) {
        bool match = true;
        for (const auto& [mf, df] : keyFields)
            if (CompareValues(tables_[table.Master].DataSet->CellAt(masterRow, mf), table.DataSet->CellAt(r, df)) != 0) {
                match = false;
                break;
            }
        if (match) rows.push_back(r);
    }
    return rows;
}

// A missing data set or an out-of-range row gives an empty Value; field is passed on without a
// check.
Value TReportData::Cell(int t, int row, int field) const {
    const TReportDataSet& table = tables_.at(t);
    if (!table.DataSet || row < 0 || row >= table.DataSet->RecordCount()) return Value();
    return table.DataSet->CellAt(row, field);
}
