#include "server/wire/PacketWriter.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <limits>
#include <memory>

#include "core/Codec.h"
#include "core/Currency.h"
#include "core/DateTime.h"
#include "core/PacketFormat.h"
#include "server/wire/SpillFile.h"

namespace wire {
namespace {

constexpr std::string_view kHeader = "<?xml version=\"1.0\" standalone=\"yes\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>";

void AppendEscaped(std::string& out, std::string_view s) {
    const size_t mark = out.size();
    bool beyondAscii = false;
    size_t start = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= 0x80) {
            beyondAscii = true;
            continue;
        }
        const char* rep = nullptr;
        switch (c) {
            case '&': rep = "&amp;"; break;
            case '<': rep = "&lt;"; break;
            case '>': rep = "&gt;"; break;
            case '"': rep = "&quot;"; break;
            case '\r': rep = "&#13;"; break;
            case '\n': rep = "&#10;"; break;
            case '\t': rep = "&#9;"; break;
            default:
                if (c >= 0x20) continue;
                rep = "";   // other control characters cannot appear in XML 1.0 at all
        }
        out.append(s.data() + start, i - start);
        out.append(rep);
        start = i + 1;
    }
    out.append(s.data() + start, s.size() - start);
    // Stored text that XML cannot carry as it is (bytes that are not UTF-8, U+FFFE, U+FFFF) is written again,
    // those as U+FFFD.
    if (beyondAscii && FirstNonXmlChar(s) != std::string_view::npos) {
        out.resize(mark);
        AppendEscaped(out, XmlCharsOnly(s));
    }
}

void AppendInt(std::string& out, int64_t v) {
    char buf[24];
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, p);
}

void AppendFloat(std::string& out, double v) {
    char buf[32];
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, p);
}

// As Currency::ToString writes it, without a string of its own per cell.
void AppendCurrency(std::string& out, const Currency& c) {
    const int64_t units = c.Units();
    const uint64_t mag = units < 0 ? 0 - static_cast<uint64_t>(units) : static_cast<uint64_t>(units);
    if (units < 0) out.push_back('-');
    char buf[24];
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, mag / Currency::Scale);
    out.append(buf, p);
    unsigned frac = static_cast<unsigned>(mag % Currency::Scale);
    if (frac == 0) return;
    char digits[4];
    for (int i = 3; i >= 0; --i, frac /= 10) digits[i] = static_cast<char>('0' + frac % 10);
    int n = 4;
    while (digits[n - 1] == '0') --n;
    out.push_back('.');
    out.append(digits, static_cast<size_t>(n));
}

void Append2(std::string& out, int v) {
    out.push_back(static_cast<char>('0' + v / 10 % 10));
    out.push_back(static_cast<char>('0' + v % 10));
}

void AppendDate(std::string& out, TDateTime dt) {
    const DateParts d = DecodeDate(dt);
    if (d.year >= 0 && d.year <= 9999) {
        Append2(out, d.year / 100);
        Append2(out, d.year % 100);
    } else {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%04d", d.year);
        out.append(buf);
    }
    Append2(out, d.month);
    Append2(out, d.day);
}

void AppendTime(std::string& out, TDateTime dt) {
    const TimeParts t = DecodeTime(dt);
    Append2(out, t.hour);
    out.push_back(':');
    Append2(out, t.minute);
    out.push_back(':');
    Append2(out, t.second);
    out.push_back(static_cast<char>('0' + t.msec / 100 % 10));
    Append2(out, t.msec % 100);
}

// fieldtype and SUBTYPE as the dataset's own writer names them.
std::string TypeAttrs(FieldType t) {
    const PacketTypeName n = PacketTypeOf(t);
    std::string attrs = "fieldtype=\"";
    attrs.append(n.fieldType).push_back('"');
    if (n.subType[0]) attrs.append(" SUBTYPE=\"").append(n.subType).push_back('"');
    return attrs;
}

bool HasWidth(FieldType t) {
    return t == FieldType::String || t == FieldType::Unknown || t == FieldType::FixedChar ||
           t == FieldType::Guid || t == FieldType::WideString;
}

void AppendValue(std::string& out, FieldType type, const Value& v) {
    switch (type) {
        case FieldType::ShortInt: case FieldType::Byte: case FieldType::SmallInt: case FieldType::Word:
        case FieldType::Integer: case FieldType::AutoInc: case FieldType::LargeInt:
            AppendInt(out, v.AsInteger());
            return;
        case FieldType::Boolean:
            out.append(v.AsBoolean() ? "TRUE" : "FALSE");
            return;
        case FieldType::Float:
            AppendFloat(out, v.AsFloat());
            return;
        case FieldType::Currency: case FieldType::BCD: case FieldType::FMTBcd:
            if (v.kind() == Value::Kind::Float) AppendFloat(out, v.AsFloat());
            else AppendCurrency(out, v.AsCurrency());
            return;
        case FieldType::Date:
            AppendDate(out, v.AsDateTime());
            return;
        case FieldType::Time:
            AppendTime(out, v.AsDateTime());
            return;
        case FieldType::DateTime: case FieldType::SQLTimeStamp: {
            const TDateTime dt = v.AsDateTime();
            AppendDate(out, dt);
            out.push_back('T');
            AppendTime(out, dt);
            return;
        }
        case FieldType::Blob: case FieldType::Graphic:
            AppendXmlBase64(out, v.AsBytes());
            return;
        default:
            if (v.kind() == Value::Kind::String || v.kind() == Value::Kind::Bytes) AppendEscaped(out, v.AsBytes());
            else AppendEscaped(out, v.AsString());
            return;
    }
}

bool IsText(const Value& v) { return v.kind() == Value::Kind::String || v.kind() == Value::Kind::Bytes; }

// A column whose type only its rows tell is written by what each value is.
FieldType TypeOfValue(const Value& v) {
    switch (v.kind()) {
        case Value::Kind::Int: return FieldType::LargeInt;
        case Value::Kind::Float: return FieldType::Float;
        case Value::Kind::Bool: return FieldType::Boolean;
        case Value::Kind::Currency: return FieldType::Currency;
        case Value::Kind::DateTime: return FieldType::DateTime;
        case Value::Kind::Bytes: return FieldType::Blob;
        default: return FieldType::String;
    }
}

// Room for the packet's header; reserved with the rows too, so that putting it in front at the end moves the
// rows within their buffer.
size_t HeadRoom(size_t columns) { return 256 + columns * 96; }

constexpr std::string_view kTail = "</ROWDATA></DATAPACKET>";

}  // namespace

PacketRows::PacketRows(std::vector<db::Column> columns) : columns_(std::move(columns)), widths_(columns_.size()) {
    names_ = db::PacketFieldNames(columns_);
    for (size_t c = 0; c < columns_.size(); ++c) {
        attrNames_.push_back(" " + names_[c] + "=\"");
        widths_[c] = static_cast<size_t>(std::max(columns_[c].size, 1));
    }
}

void PacketRows::Reserve(size_t rows) {
    if (blockBytes_ > 0) return;   // blocks are of their own size
    // Rows to come are taken to be as long as the rows so far. Grown by doubling: a list added page by page
    // is not copied once per page.
    const size_t perRow = rowCount_ ? (flushed_ + rows_.size()) / rowCount_ + 1 : columns_.size() * 16;
    const size_t need = rows_.size() + rows * perRow;
    if (need > rows_.capacity()) rows_.reserve(std::max(need, rows_.capacity() * 2));
}

void PacketRows::ExpectRows(size_t total) {
    if (rowCount_ == 0 || total <= rowCount_ || blockBytes_ > 0) return;
    const size_t perRow = (flushed_ + rows_.size()) / rowCount_ + 1;
    const size_t rest = (total - rowCount_) * perRow * 105 / 100;
    if (!encoding_) {
        const size_t need = rows_.size() + rest + HeadRoom(columns_.size());
        if (need > rows_.capacity()) rows_.reserve(need);
        return;
    }
    // Room for the base64 of every row to come and for the reply around it (its text is put in front in place).
    const size_t need = encoded_.size() + (rows_.size() + rest + 64) / 3 * 4 + 1024;
    if (need > encoded_.capacity()) encoded_.reserve(need);
}

void PacketRows::Add(const std::vector<std::vector<Value>>& rows) {
    // The first few rows tell the size of the rest, so that a reply of a hundred megabytes is not grown by
    // doubling.
    constexpr size_t kSample = 64;
    const size_t sample = std::min(rows.size(), kSample);
    Reserve(sample);
    for (size_t r = 0; r < sample; ++r) Add(rows[r]);
    ExpectRows(rowCount_ + rows.size() - sample);
    if (encoding_) Reserve(rows.size() - sample);
    for (size_t r = sample; r < rows.size(); ++r) Add(rows[r]);
    if (encoding_) Flush();
}

void PacketRows::StartRow() {
    // A full block is put aside whole and the rows go on in a fresh one: nothing written is copied again. A
    // block for the file is full at its size (its room, used again, may have grown past it).
    if (blockBytes_ > 0 && rows_.size() + blockBytes_ / 8 > (spilling_ ? blockBytes_ : rows_.capacity())) {
        // Kept in the file, the block's room takes the next rows. A block the file did not take stays in
        // memory, and so do those after it (the file holds only the rows before every block kept here).
        if (spilling_ && !spill_) spill_ = std::make_shared<SpillFile>();
        if (spilling_ && spill_->Append(rows_)) {
            rows_.clear();
        } else {
            spilling_ = false;
            blocks_.push_back(std::move(rows_));
            rows_ = std::string();
            rows_.reserve(blockBytes_);
        }
    }
    rows_.append("<ROW");
}

void PacketRows::AppendCell(size_t c, const Value& v) {
    if (v.IsNull()) return;
    rows_.append(attrNames_[c]);
    const FieldType type = columns_[c].type;
    const size_t at = rows_.size();
    AppendValue(rows_, type == FieldType::Unknown ? TypeOfValue(v) : type, v);
    if (HasWidth(type)) widths_[c] = std::max(widths_[c], IsText(v) ? v.AsBytes().size() : rows_.size() - at);
    rows_.push_back('"');
}

// As a text value of the column is written.
void PacketRows::AppendText(size_t c, const std::string& text) {
    rows_.append(attrNames_[c]);
    AppendEscaped(rows_, text);
    if (HasWidth(columns_[c].type)) widths_[c] = std::max(widths_[c], text.size());
    rows_.push_back('"');
}

void PacketRows::EndRow() {
    rows_.append("/>");
    ++rowCount_;
    // Rows added one at a time leave as base64 in pieces that stay in the processor's cache.
    if (encoding_ && rows_.size() >= kFlushBytes) Flush();
}

void PacketRows::Add(const std::vector<Value>& row) {
    StartRow();
    const size_t n = std::min(row.size(), columns_.size());
    for (size_t c = 0; c < n; ++c) AppendCell(c, row[c]);
    EndRow();
}

void PacketRows::Add(const std::vector<Cell>& row) {
    StartRow();
    const size_t n = std::min(row.size(), columns_.size());
    for (size_t c = 0; c < n; ++c) {
        if (row[c].text) AppendText(c, *row[c].text);
        else if (row[c].value) AppendCell(c, *row[c].value);
    }
    EndRow();
}

void PacketRows::Retype(const std::vector<db::Column>& columns) {
    for (size_t c = 0; c < columns_.size() && c < columns.size(); ++c)
        if (columns_[c].type == FieldType::Unknown) columns_[c].type = columns[c].type;
}

void PacketStream::Begin(const std::vector<db::Column>& columns) {
    rows_.emplace(columns);
    if (encode_) rows_->EncodeAsItGoes();
    else if (expected_ == 0) rows_->SpillBlocks();
}

// Sized from the first rows, as a list added at once is.
void PacketStream::Counted() {
    if (++seen_ == kSample && expected_ > 0) rows_->ExpectRows(expected_);
}

void PacketStream::Row(std::vector<Value>& row) {
    Counted();
    rows_->Add(row);
}

void PacketStream::Row(const std::vector<Cell>& row) {
    Counted();
    rows_->Add(row);
}

void PacketStream::End(const std::vector<db::Column>& columns) { rows_->Retype(columns); }

std::string PacketStream::Finish() { return rows_ ? rows_->Finish() : std::string(); }

std::string PacketStream::FinishEncoded() { return rows_ ? rows_->FinishEncoded() : std::string(); }

void PacketStream::ToReply(svc::Reply& reply, std::string name) {
    if (!rows_) {
        reply.Table(std::move(name), TDataPacket());
        return;
    }
    auto rows = std::make_shared<const PacketRows>(std::move(*rows_));
    rows_.reset();
    reply.WrittenTable(std::move(name), PacketRows::Writer(std::move(rows)));
}

// The packet's header up to and with "<ROWDATA>"; widest: every width at its most digits, the longest the
// header can become.
std::string PacketRows::Head(bool widest) const {
    std::string head;
    head.reserve(HeadRoom(columns_.size()));
    head.append(kHeader);
    for (size_t c = 0; c < columns_.size(); ++c) {
        const db::Column& col = columns_[c];
        head.append("<FIELD attrname=\"").append(names_[c]).append("\" ").append(TypeAttrs(col.type));
        if (HasWidth(col.type)) {
            head.append(" WIDTH=\"");
            AppendInt(head, widest ? std::numeric_limits<int64_t>::max() : static_cast<int64_t>(widths_[c]));
            head.push_back('"');
        } else if (col.type == FieldType::BCD || col.type == FieldType::FMTBcd) {
            head.append(" DECIMALS=\"4\" WIDTH=\"");
            AppendInt(head, col.size > 0 ? col.size : 19);
            head.push_back('"');
        }
        head.append("/>");
    }
    head.append("</FIELDS><PARAMS/></METADATA><ROWDATA>");
    return head;
}

// The header goes in front of the rows in place: the widths are known only once every row is written.
std::string PacketRows::Finish() {
    const std::string head = Head(false);
    if (!blocks_.empty() || Spilled() > 0) {
        std::string out;
        size_t size = head.size() + rows_.size() + kTail.size() + Spilled();
        for (const std::string& b : blocks_) size += b.size();
        out.reserve(size);
        out.append(head);
        if (Spilled() > 0) spill_->Read(0, Spilled(), out);
        for (const std::string& b : blocks_) out.append(b);
        out.append(rows_).append(kTail);
        blocks_.clear();
        rows_.clear();
        spill_.reset();
        return out;
    }
    std::string out = std::move(rows_);
    rows_.clear();
    out.reserve(out.size() + head.size() + 32);
    out.insert(0, head);
    out.append(kTail);
    return out;
}

void PacketRows::KeepInBlocks(size_t blockBytes) {
    blockBytes_ = blockBytes;
    if (rows_.capacity() < blockBytes_) rows_.reserve(blockBytes_);
}

void PacketRows::SpillBlocks(size_t blockBytes) {
    KeepInBlocks(blockBytes);
    spilling_ = true;
}

size_t PacketRows::Spilled() const { return spill_ ? spill_->size() : 0; }

size_t PacketRows::Base64Size() const {
    size_t size = Head(false).size() + rows_.size() + kTail.size() + Spilled();
    for (const std::string& b : blocks_) size += b.size();
    return (size + 2) / 3 * 4;
}

namespace {

// A piece of a packet's text: in memory, or a stretch of the file its rows were kept in.
struct Segment {
    std::string_view text;
    const SpillFile* file = nullptr;
    size_t size = 0;   // of the stretch in the file, from its start
};

// Texts encoded as one, a piece at a time: each text in whole groups of three bytes, the bytes left over
// joined to the start of the next text. A stretch of a file is read a piece at a time as it is encoded.
class Base64Cursor {
public:
    explicit Base64Cursor(std::vector<Segment> texts) : texts_(std::move(texts)) {}

    // Appends the symbols of the next `bytes` bytes or so; false once everything was written before.
    bool Next(std::string& out, size_t bytes) {
        if (done_) return false;
        while (bytes > 0 && text_ < texts_.size()) {
            std::string_view t = Rest(bytes);
            if (!carry_.empty() || t.size() < 3) {
                const size_t take = std::min(3 - carry_.size(), t.size());
                carry_.append(t.substr(0, take));
                at_ += take;
                if (carry_.size() == 3) {
                    AppendUnbrokenBase64(out, carry_);
                    carry_.clear();
                    bytes -= std::min<size_t>(bytes, 3);
                }
            } else {
                const size_t n = std::min(t.size(), std::max<size_t>(bytes, 3)) / 3 * 3;
                AppendUnbrokenBase64(out, t.substr(0, n));
                at_ += n;
                bytes -= std::min(bytes, n);
            }
            if (at_ == Size(texts_[text_])) {
                ++text_;
                at_ = 0;
                read_.clear();
            }
        }
        if (text_ == texts_.size()) {
            AppendUnbrokenBase64(out, carry_);
            done_ = true;
        }
        return true;
    }

private:
    static constexpr size_t kReadBytes = size_t{1} << 20;
    static size_t Size(const Segment& s) { return s.file ? s.size : s.text.size(); }
    // The current text from at_ on; of a file, what was read of it, the next piece read when that is used up
    // (about as much as is wanted, so that one call's piece is one read).
    std::string_view Rest(size_t wanted) {
        const Segment& s = texts_[text_];
        if (!s.file) return s.text.substr(at_);
        if (at_ >= readAt_ + read_.size()) {
            read_.clear();
            readAt_ = at_;
            s.file->Read(at_, std::min(s.size - at_, std::clamp<size_t>(wanted, 3, kReadBytes)), read_);
        }
        return std::string_view(read_).substr(at_ - readAt_);
    }

    std::vector<Segment> texts_;
    size_t text_ = 0, at_ = 0;
    std::string carry_;
    std::string read_;   // of a file: the bytes from readAt_ on
    size_t readAt_ = 0;
    bool done_ = false;
};

std::vector<Segment> Texts(const std::string& head, const SpillFile* spilled, const std::vector<std::string>& blocks,
                           const std::string& rows) {
    std::vector<Segment> texts{{head}};
    if (spilled && spilled->size() > 0) texts.push_back({{}, spilled, spilled->size()});
    for (const std::string& b : blocks) texts.push_back({b});
    texts.push_back({rows});
    texts.push_back({kTail});
    return texts;
}

}  // namespace

void PacketRows::AppendBase64(std::string& out) const {
    const std::string head = Head(false);
    Base64Cursor cursor(Texts(head, spill_.get(), blocks_, rows_));
    while (cursor.Next(out, std::numeric_limits<size_t>::max())) {
    }
}

svc::TableWriter PacketRows::Writer(std::shared_ptr<const PacketRows> rows, size_t pieceBytes) {
    auto head = std::make_shared<const std::string>(rows->Head(false));
    auto cursor = std::make_shared<Base64Cursor>(Texts(*head, rows->spill_.get(), rows->blocks_, rows->rows_));
    const size_t size = rows->Base64Size();
    return {size, size - std::min(size, rows->Spilled() / 3 * 4),
            [rows, head, cursor, pieceBytes](std::string& out) { return cursor->Next(out, pieceBytes); }};
}

// Base64 turns each three bytes into four symbols on their own, so a header of a length divisible by three
// can be encoded last into room kept for it in front of the rows' symbols.
void PacketRows::EncodeAsItGoes() {
    if (encoding_) return;
    encoding_ = true;
    // A column typed only by its rows may still become one with a width and a subtype.
    size_t untyped = 0;
    for (const db::Column& c : columns_) untyped += c.type == FieldType::Unknown;
    headRoom_ = (Head(true).size() + untyped * 64 + 2) / 3 * 3;
    encoded_.reserve((headRoom_ + rows_.size() + 2) / 3 * 4 + 1024);
    encoded_.assign(headRoom_ / 3 * 4, '=');
    Flush();
}

void PacketRows::Flush() {
    const size_t whole = rows_.size() / 3 * 3;
    AppendUnbrokenBase64(encoded_, std::string_view(rows_).substr(0, whole));
    rows_.erase(0, whole);
    flushed_ += whole;
}

std::string PacketRows::FinishEncoded() {
    EncodeAsItGoes();
    rows_.append("</ROWDATA></DATAPACKET>");
    AppendUnbrokenBase64(encoded_, rows_);
    rows_.clear();
    std::string head = Head(false);
    // Blanks between the metadata and the rows fill the header to its room; a packet reader skips them.
    head.insert(head.size() - std::string_view("<ROWDATA>").size(), headRoom_ - head.size(), ' ');
    std::string symbols;
    AppendUnbrokenBase64(symbols, head);
    encoded_.replace(0, symbols.size(), symbols);
    return std::move(encoded_);
}

std::string WritePacket(const std::vector<db::Column>& columns, const std::vector<std::vector<Value>>& rows) {
    PacketRows packet(columns);
    packet.Add(rows);
    return packet.Finish();
}

namespace {

// The reply's text; the row at `own` (if any) carries encoded text that is not written here: what comes
// after it goes to `after` instead, so that the caller can put the two around that text.
std::string WriteReply(const svc::Reply& reply, size_t own, std::string* after) {
    size_t nameWidth = 1, valueWidth = 1;
    for (const svc::ReplyRow& r : reply.rows) {
        nameWidth = std::max(nameWidth, r.name.size());
        if (r.value) valueWidth = std::max(valueWidth, r.value->size());
    }
    // Room for every table's base64 text (4 symbols per 3 bytes): a reply of several megabytes is then
    // written once instead of being copied as it grows.
    size_t room = 256;
    for (size_t i = 0; i < reply.rows.size(); ++i) {
        const svc::ReplyRow& r = reply.rows[i];
        room += 32 + r.name.size() + (r.value ? r.value->size() : 0);
        if (!r.table.IsNull()) room += (r.table.Xml().size() + 2) / 3 * 4 + 16;
        if (i != own) room += r.encoded.size() + r.writer.base64Size;
    }
    std::string text;
    text.reserve(room);
    std::string* out = &text;
    out->append(kHeader);
    out->append("<FIELD attrname=\"name\" fieldtype=\"string\" WIDTH=\"");
    AppendInt(*out, static_cast<int64_t>(nameWidth));
    out->append("\"/><FIELD attrname=\"value\" fieldtype=\"string\" WIDTH=\"");
    AppendInt(*out, static_cast<int64_t>(valueWidth));
    out->append("\"/><FIELD attrname=\"textvalue\" fieldtype=\"bin.hex\" SUBTYPE=\"Text\"/>");
    out->append("</FIELDS><PARAMS/></METADATA><ROWDATA>");
    for (size_t i = 0; i < reply.rows.size(); ++i) {
        const svc::ReplyRow& r = reply.rows[i];
        out->append("<ROW name=\"");
        AppendEscaped(*out, r.name);
        out->push_back('"');
        if (r.value) {
            out->append(" value=\"");
            AppendEscaped(*out, *r.value);
            out->push_back('"');
        }
        if (!r.table.IsNull() || !r.encoded.empty() || r.writer.next) {
            // One line: the client's decoder skips line breaks but needs none, and a reply has no line
            // length to keep, so the text is written straight in, with nothing in it to escape.
            out->append(" textvalue=\"");
            if (i == own) out = after;
            else if (!r.encoded.empty()) out->append(r.encoded);
            else if (r.writer.next) {
                while (r.writer.next(*out)) {
                }
            }
            else AppendUnbrokenBase64(*out, r.table.Xml());
            out->push_back('"');
        }
        out->append("/>");
    }
    out->append("</ROWDATA></DATAPACKET>");
    return text;
}

}  // namespace

std::string EncodeReply(const svc::Reply& reply) { return WriteReply(reply, reply.rows.size(), nullptr); }

namespace {

// The reply's text before its table, the table's pieces as its writer gives them, the text after it.
class ReplySource : public svc::AnswerSource {
public:
    ReplySource(std::string before, svc::TableWriter table, std::string after)
        : before_(std::move(before)), table_(std::move(table)), after_(std::move(after)) {}
    size_t Size() const override { return before_.size() + table_.base64Size + after_.size(); }
    size_t InMemory() const override { return before_.size() + table_.inMemory + after_.size(); }
    bool Next(std::string& out) override {
        switch (step_) {
            case 0:
                out.append(before_);
                step_ = 1;
                return true;
            case 1:
                if (table_.next(out)) return true;
                step_ = 2;
                [[fallthrough]];
            case 2:
                out.append(after_);
                step_ = 3;
                return true;
            default:
                return false;
        }
    }

private:
    std::string before_;
    svc::TableWriter table_;
    std::string after_;
    int step_ = 0;
};

}  // namespace

void AnswerReply(svc::Reply&& reply, svc::Answer& answer, size_t streamFrom) {
    size_t own = reply.rows.size();
    for (size_t i = 0; i < reply.rows.size() && own == reply.rows.size(); ++i)
        if (reply.rows[i].writer.next && reply.rows[i].writer.base64Size >= streamFrom) own = i;
    if (own == reply.rows.size()) {
        answer.body = EncodeReply(std::move(reply));
        return;
    }
    std::string after;
    std::string before = WriteReply(reply, own, &after);
    answer.source = std::make_shared<ReplySource>(std::move(before), std::move(reply.rows[own].writer), std::move(after));
}

std::string EncodeReply(svc::Reply&& reply) {
    size_t own = reply.rows.size();
    for (size_t i = 0; i < reply.rows.size(); ++i)
        if (!reply.rows[i].encoded.empty() && (own == reply.rows.size() || reply.rows[i].encoded.size() > reply.rows[own].encoded.size()))
            own = i;
    if (own == reply.rows.size()) return WriteReply(reply, own, nullptr);
    std::string after;
    const std::string before = WriteReply(reply, own, &after);
    // The table's text stays where it is; the reply around it is moved in (within its room, when it was kept).
    std::string text = std::move(reply.rows[own].encoded);
    text.reserve(before.size() + text.size() + after.size());
    text.insert(0, before);
    text.append(after);
    return text;
}

}  // namespace wire
