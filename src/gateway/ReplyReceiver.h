#pragma once
// A reply's text taken in as it arrives. The tables of a reply (base64 of a packet in a "textvalue" attribute,
// tens of megabytes for a long list) are decoded as their symbols come, not kept as text to be scanned, copied
// into the reply table and decoded afterwards, and a long list's rows are read into its table as they are
// decoded (TPacketStream): the text keeps a mark in each table's place ("#" and the table's number, which no
// base64 text can be), and the reply table is read from that small text.
// A body that does not begin as XML (a refusal, an error page) is kept as it came.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Codec.h"
#include "core/DataPacket.h"
#include "core/PacketReader.h"

class TReplyReceiver {
public:
    // The body's length when the transport knows it: a table's room is then made once.
    void ExpectBytes(size_t bytes) { expected_ = bytes; }
    void Feed(std::string_view piece);
    // After the last piece: the text with the marks (given up) and the tables in their order.
    std::string TakeText();
    struct Table {
        TDataPacket packet;
        std::string error;   // the base64 could not be decoded: raised when the table is asked for
    };
    std::vector<Table> TakeTables() { return std::move(tables_); }

    // The table a reply cell holds: its mark's number, or nothing for a text that is no mark.
    static std::optional<size_t> MarkOf(std::string_view cell);

private:
    enum class State { Start, Raw, Text, Open, Bang, Comment, Special, Pi, Tag, Quoted, Table, TableEntity };
    void TableBytes(std::string_view bytes);
    void EndTable();
    void Entity(char c);

    State state_ = State::Start;
    std::string text_;
    std::vector<Table> tables_;
    size_t expected_ = 0, fed_ = 0;
    char quote_ = '"';
    std::string name_;        // the attribute name read last in a tag
    bool named_ = false;      // '=' has followed name_
    bool nameEnded_ = false;  // a blank has followed name_
    std::string tail_;        // the last characters of a comment, text section or instruction, for its end
    const char* terminator_ = "--";   // what comes before the '>' that ends a comment or text section
    int depth_ = 0;           // brackets open in a declaration
    std::string entity_;      // an entity reference inside a table being read
    TBase64Decoder decoder_;
    std::unique_ptr<TPacketStream> packet_;   // the table being read
    std::string tableError_;
};
