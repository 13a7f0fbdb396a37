/*
 * Turns a TableData into the text of a client-dataset XML packet: the declaration, METADATA with
 * one FIELD per definition and a PARAMS element, then ROWDATA with one ROW element per written
 * row. WritePacket walks t.order twice, once to number the change-log entries and once to write
 * the rows, and both passes must count rows the same way or CHANGE_LOG names the wrong ROW. Each
 * text value and name goes through AppendEscaped, which looks bytes up in kEscape and, on SSE2
 * builds, tests sixteen at a time.
 */
#include "core/PacketWriter.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/Codec.h"
#include "core/DataSetImpl.h"
#include "core/PacketFormat.h"
#include "core/TextUtil.h"

namespace {

// What a byte becomes inside an attribute value; len 0 for the bytes that stand as they are, and for
// the control characters XML 1.0 does not allow (not even as references), which are dropped. Line
// breaks and tabs are character references, so readers do not fold them to blanks.
struct Escape {
    char text[7];
    uint8_t len;
    bool needed;
};

// Built at compile time: every byte below 0x20 is first marked as dropped, then tab, line feed and
// carriage return get references over that; bytes 0x80 and up stay as they are, so UTF-8 passes
// through.
constexpr std::array<Escape, 256> MakeEscapeTable()
{
    std::array<Escape, 256> t{};
    auto set = [&t](int c, std::string_view text) {
        for (size_t k = 0; k < text.size(); ++k) t[c].text[k] = text[k];
        t[c].len = static_cast<uint8_t>(text.size());
        t[c].needed = true;
    };
    for (int c = 0; c < 0x20; ++c) set(c, "");
    set('\t', "&#9;");
    set('\n', "&#10;");
    set('\r', "&#13;");
    set('&', "&amp;");
    set('<', "&lt;");
    set('>', "&gt;");
    set('"', "&quot;");
    return t;
}
constexpr auto kEscape = MakeEscapeTable();

#if defined(__SSE2__)
// A mask of the bytes among sixteen that need an escape.
int EscapeMask(__m128i x)
{
    const __m128i controlMax = _mm_set1_epi8(0x1F);
    // SSE2 has no unsigned less-or-equal compare: max(x, 0x1F) equals 0x1F exactly when x is at
    // most 0x1F, so bytes 0x80 and up are not counted as controls.
    const __m128i control = _mm_cmpeq_epi8(_mm_max_epu8(x, controlMax), controlMax);   // x <= 0x1F
    const __m128i marks = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8('&')),
                                                    _mm_cmpeq_epi8(x, _mm_set1_epi8('<'))),
                                       _mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8('>')),
                                                    _mm_cmpeq_epi8(x, _mm_set1_epi8('"'))));
    return _mm_movemask_epi8(_mm_or_si128(control, marks));
}
#endif

// Texts can run to megabytes (a packet as base64 in a parameter row, a CR LF every 78 bytes), so
// long ones are copied through a buffer on the stack, sixteen bytes at a time on x86-64: a block is
// stored whole and the output moves on only to its first byte that needs an escape. Short ones (most
// cells) go straight into out.
void AppendEscaped(std::string& out, std::string_view s)
{
    // Bytes that are not UTF-8, U+FFFE and U+FFFF are written as U+FFFD: no XML reader takes them.
    std::string clean;
    // Only a text holding a byte XML refuses is copied; clean owns the copy and s points into it
    // for the rest of the call.
    if (FirstNonXmlChar(s) != std::string_view::npos) {
        clean = XmlCharsOnly(s);
        s = clean;
    }
    // Runs of bytes that need nothing are appended whole; run marks where the current one began.
    // Example: a&b appends a, then &amp;, then b.
    if (s.size() < 64) {
        size_t run = 0;
        for (size_t i = 0; i < s.size(); ++i) {
            const Escape& e = kEscape[static_cast<unsigned char>(s[i])];
            if (!e.needed) continue;
            out.append(s.data() + run, i - run);
            out.append(e.text, e.len);
            run = i + 1;
        }
        out.append(s.data() + run, s.size() - run);
        return;
    }
    char buf[8192];
    // A sixteen-byte block stored whole plus a seven-byte copy of one escape text; the buffer is
    // flushed whenever less is left, so no step writes past its end.
    constexpr size_t kRoom = 16 + sizeof(Escape::text);   // the most one step writes
    char* o = buf;
    const char* p = s.data();
    const char* const end = p + s.size();
    while (p != end) {
        if (static_cast<size_t>(buf + sizeof buf - o) < kRoom) {
            out.append(buf, static_cast<size_t>(o - buf));
            o = buf;
        }
#if defined(__SSE2__)
        if (end - p >= 16) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            // Stored before the mask is known: if the block is not clean, o moves only over the
            // clean prefix and later steps overwrite the rest.
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o), x);
            const int mask = EscapeMask(x);
            if (mask == 0) {
                p += 16;
                o += 16;
                continue;
            }
            // Example: the lowest mask bit 5 means byte 5 needs an escape, so five bytes are kept
            // and the scalar step below handles that byte.
            const int clean = __builtin_ctz(static_cast<unsigned>(mask));
            p += clean;
            o += clean;
        }
#endif
        const Escape& e = kEscape[static_cast<unsigned char>(*p)];
        if (e.needed) {
            // All seven bytes are copied whatever len is, while o moves by len only; a dropped
            // control byte moves it by zero.
            std::memcpy(o, e.text, sizeof e.text);
            o += e.len;
        } else {
            *o++ = *p;
        }
        ++p;
    }
    out.append(buf, static_cast<size_t>(o - buf));
}

// Writes exactly width digits from the right, zero padded: v 7 with width 2 gives 07.
void AppendDigits(std::string& out, int v, int width)
{
    char buf[12];
    for (int i = width - 1; i >= 0; --i) {
        buf[i] = static_cast<char>('0' + v % 10);
        v /= 10;
    }
    out.append(buf, static_cast<size_t>(width));
}

void AppendDate(std::string& out, TDateTime dt)
{
    DateParts d = DecodeDate(dt);
    AppendDigits(out, d.year, 4);
    AppendDigits(out, d.month, 2);
    AppendDigits(out, d.day, 2);
}

void AppendTime(std::string& out, TDateTime dt)
{
    TimeParts t = DecodeTime(dt);
    AppendDigits(out, t.hour, 2);
    out += ':';
    AppendDigits(out, t.minute, 2);
    out += ':';
    AppendDigits(out, t.second, 2);
    // The milliseconds follow the seconds with no separator: 14:05:09.250 is written 14:05:09250.
    AppendDigits(out, t.msec, 3);
}

void AppendInt(std::string& out, int64_t v)
{
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

void AppendCell(std::string& out, const TFieldDef& def, const Column& col, uint32_t slot)
{
    switch (col.store()) {
        case CellStore::Text: AppendEscaped(out, col.Text(slot)); break;
        case CellStore::Bytes: {
            std::string b64 = Base64Encode(col.Text(slot));
            b64.erase(std::remove_if(b64.begin(), b64.end(), [](char c) { return c == '\r' || c == '\n'; }), b64.end());
            out += b64;
            break;
        }
        case CellStore::Int: AppendInt(out, col.Int(slot)); break;
        case CellStore::Bool: out += col.Int(slot) ? "TRUE" : "FALSE"; break;
        case CellStore::Currency: out += Currency::FromUnits(col.Int(slot)).ToString(); break;
        case CellStore::Float: AppendDouble(out, col.Double(slot)); break;
        case CellStore::DateTime: {
            double dt = col.Double(slot);
            // Date fields get four digits of year and two each of month and day; Time fields the
            // time alone; any other field in this store gets date, T, time.
            if (def.DataType == FieldType::Date) {
                AppendDate(out, dt);
            } else if (def.DataType == FieldType::Time) {
                AppendTime(out, dt);
            } else {
                AppendDate(out, dt);
                out += 'T';
                AppendTime(out, dt);
            }
            break;
        }
    }
}

// A null cell gets no attribute at all, and RowState appears only when rowState is nonzero.
void AppendRow(std::string& out, const TableData& t, uint32_t slot, int rowState)
{
    out += "<ROW";
    if (rowState != 0) {
        out += " RowState=\"";
        AppendInt(out, rowState);
        out += '"';
    }
    for (size_t f = 0; f < t.defs.size(); ++f) {
        const Column& col = t.cols[f];
        if (col.IsNull(slot)) continue;
        out += ' ';
        AppendEscaped(out, t.defs[f].Name);
        out += "=\"";
        AppendCell(out, t.defs[f], col, slot);
        out += '"';
    }
    out += "/>\n";
}

void AppendFields(std::string& out, const TableData& t)
{
    out += "<FIELDS>";
    for (const TFieldDef& d : t.defs) {
        PacketTypeName tn = PacketTypeOf(d.DataType);
        out += "<FIELD attrname=\"";
        AppendEscaped(out, d.Name);
        out += "\" fieldtype=\"";
        out += tn.fieldType;
        out += '"';
        if (d.DataType == FieldType::BCD || d.DataType == FieldType::FMTBcd) {
            out += " DECIMALS=\"";
            AppendInt(out, d.Decimals);
            out += "\" WIDTH=\"";
            AppendInt(out, d.Precision > 0 ? d.Precision : d.Size);
            out += '"';
        } else if (IsStringType(d.DataType) && !IsBlobType(d.DataType) && d.Size > 0) {
            out += " WIDTH=\"";
            AppendInt(out, d.Size);
            out += '"';
        }
        if (d.Required) out += " required=\"true\"";
        if (d.ReadOnly) out += " readonly=\"true\"";
        if (tn.subType[0]) {
            out += " SUBTYPE=\"";
            out += tn.subType;
            out += '"';
        }
        out += "/>";
    }
    out += "</FIELDS>";
}

// One CHANGE_LOG triple: entry is the row's 1-based number in ROWDATA, partner its original row's
// number for a modification and 0 otherwise, kind the RowState; seq only orders the log.
struct Entry {
    uint64_t seq;
    int entry, partner, kind;
};

} // namespace

std::string WritePacket(const TableData& t, PacketMode mode)
{
    size_t textBytes = 0;
    for (const Column& c : t.cols) textBytes += c.MemoryBytes();
    // Room for escapes too (base64 text with its CR LF grows by a tenth), so a large text is not
    // copied again when the string would grow.
    std::string out;
    out.reserve(256 + t.defs.size() * 64 + textBytes + textBytes / 8 + t.order.size() * (8 + t.defs.size() * 6));

    out += "<?xml version=\"1.0\" standalone=\"yes\"?>\n<DATAPACKET Version=\"2.0\"><METADATA>";
    AppendFields(out, t);

    // The change log names rows by their entry number in ROWDATA: count them before writing.
    std::vector<Entry> log;
    // Merged writes no RowState and needs no log. Full counts unchanged rows because the row pass
    // writes them; Delta does not.
    if (mode != PacketMode::Merged) {
        int entry = 0;
        for (uint32_t r : t.order) {
            const RowRec& rec = t.rows[r];
            switch (rec.status) {
                case UpdateStatus::Unmodified: if (mode == PacketMode::Full) ++entry; break;
                case UpdateStatus::Inserted: log.push_back({rec.seq, ++entry, 0, kRowInserted}); break;
                case UpdateStatus::Deleted: log.push_back({rec.seq, ++entry, 0, kRowDeleted}); break;
                case UpdateStatus::Modified:
                    // A modification writes its original then its new values, so it takes two
                    // numbers and points at the first. Example in Full: unchanged, modified,
                    // inserted give 1, then 2 and 3 with triple 3 2 kind, then 4.
                    entry += 2;
                    log.push_back({rec.seq, entry, entry - 1, kRowModified});
                    break;
            }
        }
    }

    bool hasAutoInc = std::any_of(t.defs.begin(), t.defs.end(),
                                  [](const TFieldDef& d) { return d.DataType == FieldType::AutoInc; });
    out += "<PARAMS";
    if (!log.empty()) {
        // Ordered by change sequence rather than row order; stable keeps equal seqs in row order.
        std::stable_sort(log.begin(), log.end(), [](const Entry& a, const Entry& b) { return a.seq < b.seq; });
        out += " CHANGE_LOG=\"";
        bool first = true;
        for (const Entry& e : log) {
            if (!first) out += ' ';
            first = false;
            AppendInt(out, e.entry);
            out += ' ';
            AppendInt(out, e.partner);
            out += ' ';
            AppendInt(out, e.kind);
        }
        out += '"';
    }
    if (hasAutoInc) {
        out += " AUTOINCVALUE=\"";
        AppendInt(out, t.autoIncNext);
        out += '"';
    }
    out += "/></METADATA><ROWDATA>\n";
    for (uint32_t r : t.order) {
        const RowRec& rec = t.rows[r];
        if (mode == PacketMode::Merged) {
            if (rec.status != UpdateStatus::Deleted) AppendRow(out, t, rec.slot, 0);
            continue;
        }
        switch (rec.status) {
            case UpdateStatus::Unmodified: if (mode == PacketMode::Full) AppendRow(out, t, rec.slot, 0); break;
            case UpdateStatus::Inserted: AppendRow(out, t, rec.slot, kRowInserted); break;
            case UpdateStatus::Deleted:
                // A deleted row is written from its original values when it has them, else from
                // its own slot.
                AppendRow(out, t, rec.orig != RowRec::kNone ? rec.orig : rec.slot, kRowDeleted);
                break;
            case UpdateStatus::Modified:
                AppendRow(out, t, rec.orig, kRowOriginal);
                AppendRow(out, t, rec.slot, kRowModified);
                break;
        }
    }
    out += "</ROWDATA></DATAPACKET>\n";
    return out;
}
