#pragma once
// Request bodies: "=" + URL-encoded base64 of the UTF-8 parameter-table packet (name, datatype, direction,
// size, value, textvalue). Data-set parameters (textvalue) are base64 packets and are decoded here.
#include <memory>
#include <string_view>

#include "server/http/Service.h"

namespace wire {

// A request body decoded as it arrives: URL-decoded and base64-decoded into the parameter table, whose
// data-set parameters are base64-decoded straight into their packets as they come, so that neither the body's
// text nor the table's is ever held whole. Feed takes the pieces in order (a fault is kept for Finish, and
// nothing more is taken after it); Finish fills the request as DecodeRequestBody does, and throws as it does.
class RequestBodyDecoder {
public:
    // bodyBytes: the body's length when known, to keep room for its packets once.
    explicit RequestBodyDecoder(size_t bodyBytes = 0);
    ~RequestBodyDecoder();
    RequestBodyDecoder(const RequestBodyDecoder&) = delete;
    RequestBodyDecoder& operator=(const RequestBodyDecoder&) = delete;
    void Feed(std::string_view piece) noexcept;
    void Finish(svc::Request& out);
    size_t Held() const;   // bytes of memory it holds

private:
    class Table;
    std::unique_ptr<Table> table_;
};

// EConvertError / EPacketError naming what is wrong; never a partly filled request. Text that XML 1.0 does not
// allow (control characters but tab, line feed and carriage return; U+FFFE, U+FFFF; bytes that are not UTF-8),
// raw or as a character reference, in a row or in a data-set parameter, is refused (svc::Refusal 400) naming
// the parameter or field that holds it: no reader of XML would take it back.
void DecodeRequestBody(std::string_view body, svc::Request& out);
// The parameter-table packet itself (already base64-decoded).
void DecodeParamPacket(std::string_view xml, svc::Request& out);

}  // namespace wire
