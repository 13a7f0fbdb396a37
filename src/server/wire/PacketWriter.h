#pragma once
// Writes result tables and reply tables as client-dataset XML data packets, straight from the rows (no
// dataset in between: replies are the service's hot path).
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/db/Database.h"
#include "server/db/RowStream.h"
#include "server/http/HttpFront.h"
#include "server/http/Service.h"

namespace wire {

class SpillFile;

// One cell of a row as it is written: a value, or text kept elsewhere (a name read once for many rows, written
// from its own bytes instead of copied into every row); neither is null. Text goes only into text columns.
struct Cell {
    const Value* value = nullptr;
    const std::string* text = nullptr;
};

// A packet written as its rows come, for lists too long to hold as values all at once. String widths
// cover the longest value of every row added.
class PacketRows {
public:
    explicit PacketRows(std::vector<db::Column> columns);
    void Add(const std::vector<std::vector<Value>>& rows);
    // One row at a time, for rows made as they are written; Reserve makes room for that many first.
    void Reserve(size_t rows);
    void Add(const std::vector<Value>& row);
    void Add(const std::vector<Cell>& row);   // one cell per column
    // Room for a list of this many rows in all, sized once from the rows written so far: a packet of tens of
    // megabytes grown by doubling touches about twice its size of fresh memory and copies itself at each step.
    void ExpectRows(size_t total);
    // The final types of columns written as Unknown (their rows told them); before Finish.
    void Retype(const std::vector<db::Column>& columns);
    std::string Finish();   // the packet text; the rows are handed over with it

    // From here on the rows are kept in blocks of about this size instead of one text grown by doubling (a
    // list whose length is not known ahead); what was added so far stays. Base64Size and AppendBase64 give
    // the finished packet's base64 straight from the blocks, as AppendUnbrokenBase64 of Finish's text would.
    void KeepInBlocks(size_t blockBytes = size_t{8} << 20);
    // The same, each full block written to a temporary file and its room used again: the rows then hold about
    // one block of memory however many there are (a block the file cannot take stays in memory).
    void SpillBlocks(size_t blockBytes = size_t{1} << 20);
    size_t Spilled() const;   // bytes of rows in the file
    size_t Base64Size() const;
    void AppendBase64(std::string& out) const;
    // The same in pieces of the base64 of about this many bytes each; the rows stay with the result.
    static svc::TableWriter Writer(std::shared_ptr<const PacketRows> rows, size_t pieceBytes = size_t{1} << 20);

    // From here on the rows leave as base64 as they come (what was added so far too): a list of tens of
    // megabytes is then never held as packet text beside its base64 form. FinishEncoded answers the base64 of
    // a packet that loads as Finish's does; its header is padded with blanks to the room kept for it in front.
    void EncodeAsItGoes();
    bool Encoding() const { return encoding_; }
    std::string FinishEncoded();

private:
    static constexpr size_t kFlushBytes = 64 * 1024;
    std::string Head(bool widest) const;
    void Flush();   // encodes whole groups of three bytes of the rows written so far
    void StartRow();
    void AppendCell(size_t column, const Value& v);
    void AppendText(size_t column, const std::string& text);
    void EndRow();

    std::vector<db::Column> columns_;
    std::vector<std::string> names_;
    std::vector<std::string> attrNames_;   // ' name="'
    std::vector<size_t> widths_;
    std::string rows_;
    std::vector<std::string> blocks_;   // rows written before rows_, in order (KeepInBlocks)
    std::shared_ptr<SpillFile> spill_;  // rows written before blocks_ (SpillBlocks)
    bool spilling_ = false;
    size_t blockBytes_ = 0;             // 0: one text
    size_t rowCount_ = 0;
    bool encoding_ = false;
    std::string encoded_;      // base64 of the header room and of the rows flushed
    size_t headRoom_ = 0;      // bytes of header the room in front of encoded_ holds (a multiple of 3)
    size_t flushed_ = 0;       // bytes of rows encoded
};

// A packet written straight from a query's rows as the storage gives them (db::QueryRows), without the
// rows held as values first. expectedRows, when known, sizes the packet once from its first rows; when not,
// rows past the first block wait for their reply in a temporary file (PacketRows::SpillBlocks).
class PacketStream : public db::RowStream {
public:
    // encode: the rows leave as base64 as they come (PacketRows::EncodeAsItGoes), answered by FinishEncoded.
    explicit PacketStream(size_t expectedRows = 0, bool encode = false) : expected_(expectedRows), encode_(encode) {}
    void Begin(const std::vector<db::Column>& columns) override;
    void Row(std::vector<Value>& row) override;
    void Row(const std::vector<Cell>& row);   // one cell per column
    void End(const std::vector<db::Column>& columns) override;
    std::string Finish();
    std::string FinishEncoded();
    // The packet as a reply's table, its base64 written straight into the reply's text.
    void ToReply(svc::Reply& reply, std::string name);

private:
    static constexpr size_t kSample = 64;
    void Counted();
    std::optional<PacketRows> rows_;
    size_t expected_ = 0, seen_ = 0;
    bool encode_ = false;
};

// A packet of these columns and rows. String widths cover the longest value.
std::string WritePacket(const std::vector<db::Column>& columns, const std::vector<std::vector<Value>>& rows);
inline std::string WritePacket(const db::ResultSet& rs) { return WritePacket(rs.columns, rs.rows); }

// The reply table (name, value, textvalue); a table row's packet travels base64-encoded in textvalue.
// The text begins exactly with "<?xml".
std::string EncodeReply(const svc::Reply& reply);
// The same text; the reply's longest encoded table becomes the text's own buffer instead of being copied.
std::string EncodeReply(svc::Reply&& reply);
// The reply as an answer's body: the same text, from a source that writes a table kept by its writer as the
// answer is sent when the reply has one of at least streamFrom bytes (a short one leaves in one write).
void AnswerReply(svc::Reply&& reply, svc::Answer& answer, size_t streamFrom = size_t{1} << 20);

}  // namespace wire
