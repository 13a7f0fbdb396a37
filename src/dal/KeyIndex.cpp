/*
 * Builds and queries a hash index from key-field values to visible row positions of a dataset.
 * Keys are encoded as text, each value ended by a unit separator, so building and finding compare
 * the same bytes. The table maps each hash to the first row bearing it, and later rows of that
 * hash are chained through next_. The constructor registers the index as an observer; any change
 * marks it dirty, and the next Find rebuilds it, as it also does when the row count moved.
 */
#include "dal/KeyIndex.h"

#include <charconv>
#include <functional>

#include "dal/StringList.h"
#include "core/TextUtil.h"

TKeyIndex::TKeyIndex(TDataSet& dataSet, std::string_view fields, bool caseInsensitive)
    : ds_(&dataSet), caseInsensitive_(caseInsensitive) {
    // Splits on ';', trims each piece and drops empty ones. The loop runs while p <= size so the
    // last piece is read: "a; b;" gives a and b.
    size_t p = 0;
    while (p <= fields.size()) {
        size_t e = fields.find(';', p);
        if (e == std::string_view::npos) e = fields.size();
        std::string f = TrimText(fields.substr(p, e - p));
        if (!f.empty()) names_.push_back(f);
        p = e + 1;
    }
    // Registration pairs with the removal in the destructor. DataSetDestroyed nulls ds_, so the
    // destructor skips a dataset already gone.
    ds_->AddObserver(this);
}

TKeyIndex::~TKeyIndex() {
    if (ds_) ds_->RemoveObserver(this);
}

void TKeyIndex::AppendKey(std::string& out, const Value& v) const {
    // Numbers by value whatever their field type, so an id typed i4 in one packet and r8 in another still matches.
    char buf[32];
    switch (v.kind()) {
    // Null gets its own byte, so it never equals an empty string, whose key is just the separator.
    case Value::Kind::Null: out += '\x01'; break;
    case Value::Kind::Int: {
        auto r = std::to_chars(buf, buf + sizeof buf, v.AsInteger());
        out.append(buf, r.ptr);
        break;
    }
    case Value::Kind::Bool: out += v.AsBoolean() ? '1' : '0'; break;
    case Value::Kind::Float:
    case Value::Kind::Currency: {
        const double d = v.AsFloat();
        const auto i = static_cast<int64_t>(d);
        // Whole floats are written as integers, so 3.0 and the integer 3 both encode as "3".
        if (static_cast<double>(i) == d) {
            auto r = std::to_chars(buf, buf + sizeof buf, i);
            out.append(buf, r.ptr);
        } else {
            out += v.AsString();
        }
        break;
    }
    case Value::Kind::String: {
        const std::string& s = v.AsBytes();
        if (!caseInsensitive_) {
            out += s;
        } else {
            const size_t at = out.size();
            out.resize(at + s.size());
            // Text is lowered one byte at a time through LowerAscii, written straight into the
            // reserved room.
            for (size_t i = 0; i < s.size(); ++i) out[at + i] = LowerAscii(s[i]);
        }
        break;
    }
    default: out += caseInsensitive_ ? LowerAscii(v.AsString()) : v.AsString(); break;
    }
    out += '\x1f';
}

void TKeyIndex::KeyOf(std::span<const Value> keys, std::string& out) const {
    out.clear();
    for (const auto& v : keys) AppendKey(out, v);
}

void TKeyIndex::RowKey(int row, std::string& out) const {
    out.clear();
    for (int f : fields_) AppendKey(out, ds_->CellAt(row, f));
}

namespace {
uint64_t HashOf(const std::string& key) { return std::hash<std::string_view>{}(key); }
}  // namespace

// Stops at the first empty slot or the first equal hash. A hash match does not prove the key;
// callers check the row.
int TKeyIndex::Head(uint64_t hash) const {
    if (slots_.empty()) return -1;
    const size_t mask = slots_.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot& s = slots_[i];
        if (s.row < 0) return -1;
        if (s.hash == hash) return s.row;
    }
}

bool TKeyIndex::RowHasKey(int row, const std::string& key) {
    // Rows at or beyond the count taken at build time are refused.
    if (row >= rows_) return false;
    RowKey(row, rowKey_);
    return rowKey_ == key;
}

void TKeyIndex::Build() {
    slots_.clear();
    next_.clear();
    fields_.clear();
    // Reset first, so a closed dataset leaves an empty index with rows_ at -1, which the next Find
    // sees as a changed count.
    rows_ = -1;
    dirty_ = false;
    if (!ds_ || !ds_->Active()) return;
    for (const auto& n : names_) fields_.push_back(ds_->FieldByName(n).Index());
    rows_ = ds_->RecordCount();
    size_t capacity = 16;
    while (capacity < static_cast<size_t>(rows_) * 2) capacity <<= 1;
    slots_.assign(capacity, Slot{});
    next_.assign(static_cast<size_t>(rows_), -1);
    const size_t mask = capacity - 1;
    // Backwards, so that each chain starts at the first row of its hash with the later rows behind it.
    for (int r = rows_ - 1; r >= 0; --r) {
        RowKey(r, rowKey_);
        const uint64_t h = HashOf(rowKey_);
        size_t i = h & mask;
        while (slots_[i].row >= 0 && slots_[i].hash != h) i = (i + 1) & mask;
        // The earlier head becomes this row's successor. Walking from the end leaves each chain
        // ascending: rows 2, 5 and 9 of one hash give head 2, then 5, then 9.
        if (slots_[i].row >= 0) next_[static_cast<size_t>(r)] = slots_[i].row;
        slots_[i] = Slot{h, r};
    }
}

int TKeyIndex::Find(std::span<const Value> keys) {
    if (!ds_ || !ds_->Active()) return -1;
    // Rebuilds when an observer call marked the index dirty, or when the row count changed without
    // one.
    if (dirty_ || rows_ != ds_->RecordCount()) Build();
    // A key count that differs from the field count gives -1 rather than a partial match.
    if (keys.size() != names_.size()) return -1;
    KeyOf(keys, key_);
    const uint64_t h = HashOf(key_);
    bool mismatch = false;
    for (int r = Head(h); r >= 0; r = next_[static_cast<size_t>(r)]) {
        if (RowHasKey(r, key_)) return r;
        mismatch = true;
    }
    // No chain at all means the key is absent, so no rebuild is needed.
    if (!mismatch) return -1;
    // A row of this hash holds another key: a collision, or rows that changed without the dataset telling us
    // yet (controls disabled). Rebuild once and look again.
    Build();
    for (int r = Head(h); r >= 0; r = next_[static_cast<size_t>(r)])
        if (RowHasKey(r, key_)) return r;
    return -1;
}

std::vector<int> TKeyIndex::FindAll(std::span<const Value> keys) {
    std::vector<int> rows;
    // Find leaves the encoded key in key_, so the hash is taken from it again without re-encoding.
    if (Find(keys) < 0) return rows;   // builds the index when needed and leaves the key in key_
    for (int r = Head(HashOf(key_)); r >= 0; r = next_[static_cast<size_t>(r)])
        if (RowHasKey(r, key_)) rows.push_back(r);
    return rows;
}
