/*
 * Keeps the cells of a client dataset by column and converts values into what each field stores.
 * StoreOf picks one of the cell stores for a field definition. A Column holds one field's cells by
 * slot in parallel vectors, with texts in a single pool; a column's cells are shared between
 * copies until one of them writes, and Own gives the writer its own copy. TableData keeps the
 * columns in field order and gives each row record a slot from NewSlot or the free list, with a
 * second slot for the original values of a changed row. Merge clears that change log.
 * ConvertForField brings a Value to the kind Column::Set expects, checking text size, integer
 * range and date range.
 */
#include "core/DataSetImpl.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "core/TextUtil.h"

// The explicit cases come first. Any other type falls through to the integer and date checks
// below, and failing those it is stored as text. For example, a BCD with Decimals 2 is stored as
// Currency, while one with Decimals 6 is stored as Float.
CellStore StoreOf(const TFieldDef& def)
{
    switch (def.DataType) {
        case FieldType::Blob: case FieldType::Graphic: return CellStore::Bytes;
        case FieldType::Boolean: return CellStore::Bool;
        case FieldType::Currency: return CellStore::Currency;
        // A BCD with at most four decimals is exact in the platform's currency type, as the platform keeps it.
        case FieldType::BCD: return def.Decimals <= 4 ? CellStore::Currency : CellStore::Float;
        case FieldType::Float: case FieldType::FMTBcd: return CellStore::Float;
        default: break;
    }
    if (IsIntegerType(def.DataType)) return CellStore::Int;
    if (IsDateTimeType(def.DataType)) return CellStore::DateTime;
    return CellStore::Text;
}

// ---------------------------------------------------------------- Column

void Column::Clone() { s_ = std::make_shared<Cells>(*s_); }

// Adds one null cell at the end. A text cell points at the pool's end with length 0, so Text()
// gives an empty view. Every column of a table must grow together so that a slot addresses the
// same row in all of them.
void Column::AppendNull()
{
    // Must come before any write, because the cells may still be shared with another copy of the
    // column.
    Own();
    s_->nulls_.push_back(1);
    switch (store_) {
        case CellStore::Text: case CellStore::Bytes: s_->off_.push_back(s_->pool_.size()); s_->len_.push_back(0); break;
        case CellStore::Int: case CellStore::Bool: case CellStore::Currency: s_->ints_.push_back(0); break;
        case CellStore::Float: case CellStore::DateTime: s_->dbls_.push_back(0); break;
    }
}

// Cutting the slots back leaves their text bytes in the pool; DropFrom trims those as well.
void Column::ResizeSlots(size_t slots)
{
    Own();
    s_->nulls_.resize(slots, 1);
    switch (store_) {
        case CellStore::Text: case CellStore::Bytes: s_->off_.resize(slots, 0); s_->len_.resize(slots, 0); break;
        case CellStore::Int: case CellStore::Bool: case CellStore::Currency: s_->ints_.resize(slots, 0); break;
        case CellStore::Float: case CellStore::DateTime: s_->dbls_.resize(slots, 0); break;
    }
}

// Only shrinks; a count at or above the current size leaves that part untouched. The pool cut
// assumes the dropped cells' bytes all lie past textBytes.
void Column::DropFrom(size_t slots, size_t textBytes)
{
    Own();
    if (slots < size()) ResizeSlots(slots);
    if (textBytes < s_->pool_.size()) s_->pool_.resize(textBytes);
}

// A null numeric cell keeps its old number; readers check the null flag first.
void Column::SetNull(uint32_t slot)
{
    Own();
    if (store_ == CellStore::Text || store_ == CellStore::Bytes) {
        s_->garbage_ += s_->len_[slot];
        s_->len_[slot] = 0;
    }
    s_->nulls_[slot] = 1;
}

// Text is never overwritten in place. The new bytes are appended and the old length is added to
// the garbage count, which is 0 for a null cell.
void Column::SetText(uint32_t slot, std::string_view s)
{
    Own();
    s_->garbage_ += s_->len_[slot];
    // Lengths are kept as uint32, so a longer text is cut to that many bytes.
    if (s.size() > std::numeric_limits<uint32_t>::max()) s = s.substr(0, std::numeric_limits<uint32_t>::max());
    s_->off_[slot] = s_->pool_.size();
    s_->len_[slot] = static_cast<uint32_t>(s.size());
    s_->pool_.append(s);
    s_->nulls_[slot] = 0;
    // Compaction moves offsets, so any view taken earlier from Text() is no longer valid after
    // this call.
    CompactIfWasteful();
}

void Column::CompactIfWasteful()
{
    Own();
    // Compacts only when the garbage is at least 1 MiB and at least half the pool. With a 3 MiB
    // pool and 1 MiB of garbage, 2 MiB < 3 MiB, so it returns; with a 2 MiB pool it compacts.
    if (s_->garbage_ < (1u << 20) || s_->garbage_ * 2 < s_->pool_.size()) return;
    std::string fresh;
    fresh.reserve(s_->pool_.size() - s_->garbage_);
    // Copies each slot's live bytes in slot order. Null and empty cells have length 0 and just get
    // the current end as their offset.
    for (size_t i = 0; i < s_->off_.size(); ++i) {
        uint64_t o = fresh.size();
        fresh.append(s_->pool_, s_->off_[i], s_->len_[i]);
        s_->off_[i] = o;
    }
    s_->pool_.swap(fresh);
    s_->garbage_ = 0;
}

// Gives an empty Value for null. Bytes cells come back as the Bytes kind, not as text.
Value Column::Get(uint32_t slot) const
{
    if (s_->nulls_[slot]) return {};
    switch (store_) {
        case CellStore::Text: return Value(std::string(Text(slot)));
        case CellStore::Bytes: return Value(Bytes{std::string(Text(slot))});
        case CellStore::Int: return Value(s_->ints_[slot]);
        case CellStore::Bool: return Value(s_->ints_[slot] != 0);
        case CellStore::Currency: return Value(Currency::FromUnits(s_->ints_[slot]));
        case CellStore::Float: return Value(s_->dbls_[slot]);
        case CellStore::DateTime: return Value::FromDateTime(s_->dbls_[slot]);
    }
    return {};
}

void Column::Set(uint32_t slot, const Value& v)
{
    if (v.IsNull()) { SetNull(slot); return; }
    switch (store_) {
        case CellStore::Text: case CellStore::Bytes: SetText(slot, v.AsBytes()); break;
        case CellStore::Int: SetInt(slot, v.AsInteger()); break;
        case CellStore::Bool: SetInt(slot, v.AsBoolean() ? 1 : 0); break;
        case CellStore::Currency: SetInt(slot, v.AsCurrency().Units()); break;
        case CellStore::Float: SetDouble(slot, v.AsFloat()); break;
        case CellStore::DateTime: SetDouble(slot, v.AsDateTime()); break;
    }
}

// Own runs first so that the empty-pool test looks at this column's own cells and not at shared
// ones.
void Column::Set(uint32_t slot, Value&& v)
{
    Own();
    // The first text of an empty pool becomes the pool: a packet moved into a parameter row (base64,
    // megabytes) is not copied again. The other cells are null or empty and start at 0 already.
    if ((store_ == CellStore::Text || store_ == CellStore::Bytes) && s_->pool_.empty() && !v.IsNull() &&
        v.AsBytes().size() <= std::numeric_limits<uint32_t>::max()) {
        s_->garbage_ += s_->len_[slot];
        s_->off_[slot] = 0;
        s_->len_[slot] = static_cast<uint32_t>(v.AsBytes().size());
        // Takes the buffer out of v, which leaves v empty, as the header warns.
        s_->pool_ = v.ReleaseBytes();
        s_->nulls_[slot] = 0;
        return;
    }
    // In every other case it goes through the copying form.
    Set(slot, static_cast<const Value&>(v));
}

// Copies between two slots of the same column, keeping the null flag.
void Column::CopyCell(uint32_t from, uint32_t to)
{
    if (s_->nulls_[from]) { SetNull(to); return; }
    switch (store_) {
        case CellStore::Text: case CellStore::Bytes: {
            // The pool may move while appending: copy the bytes out first.
            std::string tmp(Text(from));
            SetText(to, tmp);
            break;
        }
        case CellStore::Int: case CellStore::Bool: case CellStore::Currency: SetInt(to, s_->ints_[from]); break;
        case CellStore::Float: case CellStore::DateTime: SetDouble(to, s_->dbls_[from]); break;
    }
}

// Currency is turned from its integer units into a double; text and byte stores go through a Value
// conversion.
double Column::AsFloat(uint32_t slot) const
{
    if (s_->nulls_[slot]) return 0.0;
    switch (store_) {
        case CellStore::Int: case CellStore::Bool: return static_cast<double>(s_->ints_[slot]);
        case CellStore::Currency: return Currency::FromUnits(s_->ints_[slot]).ToDouble();
        case CellStore::Float: case CellStore::DateTime: return s_->dbls_[slot];
        default: return Get(slot).AsFloat();
    }
}

// Always returns -1, 0 or 1, and a null sorts before any value. Byte cells compare bytewise even
// when ci is set. Currency compares its integer units and Bool compares 0 against 1.
int Column::Compare(uint32_t a, uint32_t b, bool ci) const
{
    bool na = s_->nulls_[a] != 0, nb = s_->nulls_[b] != 0;
    if (na || nb) return na == nb ? 0 : (na ? -1 : 1);
    switch (store_) {
        case CellStore::Text: {
            int c = ci ? CompareNoCase(Text(a), Text(b)) : Text(a).compare(Text(b));
            return c < 0 ? -1 : (c > 0 ? 1 : 0);
        }
        case CellStore::Bytes: {
            int c = Text(a).compare(Text(b));
            return c < 0 ? -1 : (c > 0 ? 1 : 0);
        }
        case CellStore::Int: case CellStore::Bool: case CellStore::Currency:
            return s_->ints_[a] < s_->ints_[b] ? -1 : (s_->ints_[a] > s_->ints_[b] ? 1 : 0);
        case CellStore::Float: case CellStore::DateTime:
            return CompareValues(Value(s_->dbls_[a]), Value(s_->dbls_[b]));
    }
    return 0;
}

// Reserves only the vectors this store uses; textBytes counts only for Text and Bytes.
void Column::Reserve(size_t slots, size_t textBytes)
{
    Own();
    s_->nulls_.reserve(slots);
    switch (store_) {
        case CellStore::Text: case CellStore::Bytes:
            s_->off_.reserve(slots); s_->len_.reserve(slots); s_->pool_.reserve(textBytes); break;
        case CellStore::Int: case CellStore::Bool: case CellStore::Currency: s_->ints_.reserve(slots); break;
        case CellStore::Float: case CellStore::DateTime: s_->dbls_.reserve(slots); break;
    }
}

namespace {

// Shrinking copies the whole store: worth it only when an eighth of it or more would come back.
template <class Store>
void ShrinkIfMuchUnused(Store& s)
{
    // With capacity 800 and size 700, the 100 unused slots reach 800/8, so it shrinks; at size 701
    // it does not.
    if (s.capacity() - s.size() >= s.capacity() / 8) s.shrink_to_fit();
}

}  // namespace

void Column::ShrinkToFit()
{
    Own();
    // The stores this column does not use are empty, so they come out of the test unchanged.
    ShrinkIfMuchUnused(s_->nulls_); ShrinkIfMuchUnused(s_->ints_); ShrinkIfMuchUnused(s_->dbls_);
    ShrinkIfMuchUnused(s_->off_); ShrinkIfMuchUnused(s_->len_); ShrinkIfMuchUnused(s_->pool_);
}

// An estimate from capacities, at 1 byte per null flag, 8 per int, double or offset and 4 per
// length. Cells shared by copies are counted once in each column that holds them.
size_t Column::MemoryBytes() const
{
    return s_->nulls_.capacity() + s_->ints_.capacity() * 8 + s_->dbls_.capacity() * 8 + s_->pool_.capacity() +
           s_->off_.capacity() * 8 + s_->len_.capacity() * 4;
}

// ---------------------------------------------------------------- TableData

void TableData::Build(std::vector<TFieldDef> fieldDefs)
{
    defs = std::move(fieldDefs);
    cols.clear();
    cols.reserve(defs.size());
    // cols[i] belongs to defs[i]; FieldIndex results index both.
    for (const TFieldDef& d : defs) cols.emplace_back(StoreOf(d));
    // Given back, not kept for rows to come: an emptied dataset of a million rows held their bookkeeping.
    rows = std::vector<RowRec>();
    order = std::vector<uint32_t>();
    freeSlots = std::vector<uint32_t>();
    slotCount = 0;
    seq = 0;
    autoIncNext = 1;
}

// Freed slots are reused last in, first out, and already hold only nulls from FreeSlot. slotCount
// includes slots that are on the free list.
uint32_t TableData::NewSlot()
{
    if (!freeSlots.empty()) {
        uint32_t s = freeSlots.back();
        freeSlots.pop_back();
        return s;
    }
    uint32_t s = slotCount++;
    for (Column& c : cols) c.AppendNull();
    return s;
}

// Sets slotCount directly and leaves freeSlots as it is.
void TableData::ResizeSlots(uint32_t slots)
{
    for (Column& c : cols) c.ResizeSlots(slots);
    slotCount = slots;
}

void TableData::FreeSlot(uint32_t slot)
{
    // Ignoring kNone lets Merge pass the orig of a row that was never modified.
    if (slot == RowRec::kNone) return;
    for (Column& c : cols) c.SetNull(slot);
    freeSlots.push_back(slot);
}

uint32_t TableData::CopySlot(uint32_t from)
{
    uint32_t s = NewSlot();
    // The new slot exists in every column before any cell is copied into it.
    for (Column& c : cols) c.CopyCell(from, s);
    return s;
}

uint32_t TableData::AddRow(uint32_t slot, UpdateStatus status)
{
    RowRec r;
    r.slot = slot;
    r.status = status;
    // Only changed rows get a sequence number; two inserts in a row get 1 and 2. The row is not
    // added to order here.
    if (status != UpdateStatus::Unmodified) r.seq = ++seq;
    rows.push_back(r);
    return static_cast<uint32_t>(rows.size() - 1);
}

int TableData::FieldIndex(std::string_view name) const
{
    // The exact pass runs first, so with fields "Id" and "ID" a lookup of "ID" gives 1 even though
    // "Id" also matches without regard to case.
    for (size_t i = 0; i < defs.size(); ++i)
        if (defs[i].Name == name) return static_cast<int>(i);
    for (size_t i = 0; i < defs.size(); ++i)
        if (EqualsNoCase(defs[i].Name, name)) return static_cast<int>(i);
    return -1;
}

// Walks order only. Each deleted row frees both of its slots and becomes a dead tombstone in rows,
// so its bookmark index stays taken. Each kept row drops its original and its log state. The kept
// rows keep their relative order.
void TableData::Merge()
{
    std::vector<uint32_t> kept;
    kept.reserve(order.size());
    for (uint32_t r : order) {
        RowRec& rec = rows[r];
        if (rec.status == UpdateStatus::Deleted) {
            FreeSlot(rec.slot);
            FreeSlot(rec.orig);
            // RowRec{} also sets slot and orig to kNone, so the freed slots are no longer
            // referenced.
            rec = RowRec{};
            rec.alive = false;
            continue;
        }
        FreeSlot(rec.orig);
        rec.orig = RowRec::kNone;
        rec.status = UpdateStatus::Unmodified;
        rec.seq = 0;
        kept.push_back(r);
    }
    order.swap(kept);
}

size_t TableData::MemoryBytes() const
{
    size_t n = rows.capacity() * sizeof(RowRec) + order.capacity() * 4 + freeSlots.capacity() * 4;
    for (const Column& c : cols) n += c.MemoryBytes();
    return n;
}

// ---------------------------------------------------------------- conversion

namespace {

// Cuts a UTF-8 text to at most n characters.
std::string CutChars(std::string s, size_t n)
{
    // Counts only lead bytes and skips continuation bytes of the form 10xxxxxx, so a cut never
    // splits a character. For "héllo" with n=2, i=3 ('l') is reached with chars=2 and the text
    // becomes "hé".
    size_t chars = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) continue;
        if (chars == n) { s.resize(i); return s; }
        ++chars;
    }
    return s;
}

void IntRange(FieldType t, int64_t& lo, int64_t& hi)
{
    switch (t) {
        case FieldType::ShortInt: lo = -128; hi = 127; break;
        case FieldType::Byte: lo = 0; hi = 255; break;
        case FieldType::SmallInt: lo = -32768; hi = 32767; break;
        case FieldType::Word: lo = 0; hi = 65535; break;
        case FieldType::Integer: case FieldType::AutoInc:
            lo = std::numeric_limits<int32_t>::min(); hi = std::numeric_limits<int32_t>::max(); break;
        // Types not listed here get the full int64 range, so only the listed ones can fail the
        // check.
        default: lo = std::numeric_limits<int64_t>::min(); hi = std::numeric_limits<int64_t>::max(); break;
    }
}

// Dates the text forms can carry: 0001-01-01 .. 9999-12-31.
constexpr double kMinDate = -693593.0;
constexpr double kMaxDate = 2958466.0;

} // namespace

bool IntInRange(FieldType t, int64_t v)
{
    int64_t lo, hi;
    IntRange(t, lo, hi);
    return v >= lo && v <= hi;
}

Value ConvertForField(const TFieldDef& def, Value v)
{
    if (v.IsNull()) return {};
    CellStore store = StoreOf(def);
    // A value of the empty String kind becomes null in a non-text field instead of being
    // converted.
    bool emptyText = v.kind() == Value::Kind::String && v.AsBytes().empty();
    if (emptyText && store != CellStore::Text && store != CellStore::Bytes) return {};
    switch (store) {
        case CellStore::Text: {
            size_t maxChars = 0;   // 0: kept whole
            if (def.Size > 0) {
                // For these types Size counts characters. A WideString's Size is halved with a
                // minimum of 1: Size 20 gives 10 characters, and Size 1 gives 1.
                if (def.DataType == FieldType::String || def.DataType == FieldType::FixedChar ||
                    def.DataType == FieldType::Guid)
                    maxChars = static_cast<size_t>(def.Size);
                else if (def.DataType == FieldType::WideString)
                    maxChars = static_cast<size_t>(std::max(1, def.Size / 2));
            }
            // A text kept whole passes without a copy: memo texts can be packets in base64, megabytes long.
            if (v.kind() == Value::Kind::String && maxChars == 0) return v;
            // Values of kinds other than String are turned into text first.
            std::string s = v.AsString();
            if (maxChars > 0) s = CutChars(std::move(s), maxChars);
            return Value(std::move(s));
        }
        case CellStore::Bytes:
            // The Bytes and String kinds keep their raw bytes; any other kind is stored as its
            // text form.
            return Value(Bytes{v.kind() == Value::Kind::Bytes || v.kind() == Value::Kind::String ? v.AsBytes()
                                                                                                 : v.AsString()});
        case CellStore::Int: {
            int64_t i = v.AsInteger();
            int64_t lo, hi;
            IntRange(def.DataType, lo, hi);
            // For example, 300 for a Byte field throws with the range 0 to 255.
            if (i < lo || i > hi)
                throw EConvertError(std::to_string(i) + " is not a valid value for field '" + def.Name +
                                    "'. The allowed range is " + std::to_string(lo) + " to " + std::to_string(hi));
            return Value(i);
        }
        case CellStore::Bool: return Value(v.AsBoolean());
        case CellStore::Currency: return Value(v.AsCurrency());
        case CellStore::Float: return Value(v.AsFloat());
        case CellStore::DateTime: {
            double d = v.AsDateTime();
            // The negated test also rejects NaN, since every comparison with NaN is false. The
            // upper bound is kMaxDate + 1, exclusive, so any time on the last day passes.
            if (!(d >= kMinDate && d < kMaxDate + 1))
                throw EConvertError("The value is not a valid date and time for field '" + def.Name + "'");
            // A Date field drops the time of day and a Time field drops the date.
            if (def.DataType == FieldType::Date) d = DateOf(d);
            else if (def.DataType == FieldType::Time) d = TimeOf(d);
            return Value::FromDateTime(d);
        }
    }
    return v;
}
