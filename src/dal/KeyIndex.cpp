#include "KeyIndex.h"

#include "StringList.h"
#include "TextUtil.h"

TKeyIndex::TKeyIndex(TDataSet& dataSet, std::string_view fields, bool caseInsensitive)
    : ds_(dataSet), caseInsensitive_(caseInsensitive) {
    size_t p = 0;
    while (p <= fields.size()) {
        size_t e = fields.find(';', p);
        if (e == std::string_view::npos) e = fields.size();
        std::string f = TrimText(fields.substr(p, e - p));
        if (!f.empty()) names_.push_back(f);
        p = e + 1;
    }
    ds_.AddObserver(this);
}

TKeyIndex::~TKeyIndex() { ds_.RemoveObserver(this); }

void TKeyIndex::AppendKey(std::string& out, const Value& v) const {
    // Numbers by value whatever their field type, so an id typed i4 in one packet and r8 in another still matches.
    switch (v.kind()) {
    case Value::Kind::Null: out += '\x01'; break;
    case Value::Kind::Int: out += std::to_string(v.AsInteger()); break;
    case Value::Kind::Bool: out += v.AsBoolean() ? "1" : "0"; break;
    case Value::Kind::Float:
    case Value::Kind::Currency: {
        const double d = v.AsFloat();
        const auto i = static_cast<int64_t>(d);
        out += static_cast<double>(i) == d ? std::to_string(i) : v.AsString();
        break;
    }
    default: out += caseInsensitive_ ? LowerAscii(v.AsString()) : v.AsString(); break;
    }
    out += '\x1f';
}

std::string TKeyIndex::KeyOf(const std::vector<Value>& keys) const {
    std::string k;
    for (const auto& v : keys) AppendKey(k, v);
    return k;
}

std::string TKeyIndex::RowKey(int row) const {
    std::string k;
    for (int f : fields_) AppendKey(k, ds_.CellAt(row, f));
    return k;
}

void TKeyIndex::Build() {
    map_.clear();
    next_.clear();
    fields_.clear();
    rows_ = -1;
    dirty_ = false;
    if (!ds_.Active()) return;
    for (const auto& n : names_) fields_.push_back(ds_.FieldByName(n).Index());
    rows_ = ds_.RecordCount();
    map_.reserve(static_cast<size_t>(rows_));
    next_.assign(static_cast<size_t>(rows_), -1);
    // Backwards, so that each key ends up at its first row with the later rows chained behind it.
    for (int r = rows_ - 1; r >= 0; --r) {
        auto [it, added] = map_.try_emplace(RowKey(r), r);
        if (!added) {
            next_[static_cast<size_t>(r)] = it->second;
            it->second = r;
        }
    }
}

int TKeyIndex::Find(const std::vector<Value>& keys) {
    if (!ds_.Active()) return -1;
    if (dirty_ || rows_ != ds_.RecordCount()) Build();
    if (keys.size() != names_.size()) return -1;
    const std::string k = KeyOf(keys);
    auto it = map_.find(k);
    if (it == map_.end()) return -1;
    if (it->second < rows_ && RowKey(it->second) == k) return it->second;
    // The rows moved under us (an edit the dataset did not announce yet): rebuild once.
    Build();
    it = map_.find(k);
    return it == map_.end() ? -1 : it->second;
}

std::vector<int> TKeyIndex::FindAll(const std::vector<Value>& keys) {
    std::vector<int> rows;
    const int first = Find(keys);   // validates the index
    if (first < 0) return rows;
    const std::string k = KeyOf(keys);
    for (int r = first; r >= 0; r = next_[static_cast<size_t>(r)]) {
        if (RowKey(r) != k) {
            Build();
            return FindAll(keys);
        }
        rows.push_back(r);
    }
    return rows;
}
