#pragma once
// A table in transferable form: the text of a client-dataset XML data packet (UTF-8).
// An empty packet is the null packet: it loads as a closed, empty dataset.
// A long list received from the service is read into its table as it arrives rather than kept as text (see
// TPacketStream): such a packet holds the table, which a dataset loads without a copy, and writes its text
// only when the text is asked for. One whose text turned out not to be a data packet holds what was wrong,
// raised as EPacketError when it is loaded or its text is asked for.
#include <memory>
#include <mutex>
#include <string>

struct TableData;

class TDataPacket {
public:
    TDataPacket() = default;
    explicit TDataPacket(std::string xml) : body_(std::make_shared<const Body>(std::move(xml))) {}
    static TDataPacket OfTable(std::shared_ptr<const TableData> table);
    static TDataPacket OfError(std::string error);

    bool IsNull() const { return !body_ || (body_->xml.empty() && !body_->table && body_->error.empty()); }
    const std::string& Xml() const
    {
        static const std::string empty;
        if (!body_) return empty;
        return body_->table || !body_->error.empty() ? WrittenXml() : body_->xml;
    }
    // The table already read, or nullptr for a packet that is text.
    const TableData* Table() const { return body_ ? body_->table.get() : nullptr; }
    // Why the packet could not be read; empty for a sound one.
    const std::string& Error() const
    {
        static const std::string none;
        return body_ ? body_->error : none;
    }

private:
    struct Body {
        explicit Body(std::string text) : xml(std::move(text)) {}
        std::string xml;
        std::shared_ptr<const TableData> table;
        std::string error;
        mutable std::once_flag once;
        mutable std::string written;      // a table's text, written at the first asking
    };
    const std::string& WrittenXml() const;
    std::shared_ptr<const Body> body_;   // shared: packets are passed around by value
};
