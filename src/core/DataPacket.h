#pragma once
// A table in transferable form: the text of a client-dataset XML data packet (UTF-8).
// An empty packet is the null packet: it loads as a closed, empty dataset.
#include <memory>
#include <string>

class TDataPacket {
public:
    TDataPacket() = default;
    explicit TDataPacket(std::string xml) : xml_(std::make_shared<const std::string>(std::move(xml))) {}
    bool IsNull() const { return !xml_ || xml_->empty(); }
    const std::string& Xml() const { static const std::string empty; return xml_ ? *xml_ : empty; }

private:
    std::shared_ptr<const std::string> xml_;   // shared: packets are passed around by value
};
