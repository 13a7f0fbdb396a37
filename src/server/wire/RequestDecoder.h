#pragma once
// Request bodies: "=" + URL-encoded base64 of the UTF-8 parameter-table packet (name, datatype, direction,
// size, value, textvalue). Data-set parameters (textvalue) are base64 packets and are decoded here.
#include <string_view>

#include "server/http/Service.h"

namespace wire {

// EConvertError / EPacketError naming what is wrong; never a partly filled request. Text that XML 1.0 does not
// allow (control characters but tab, line feed and carriage return; U+FFFE, U+FFFF; bytes that are not UTF-8),
// raw or as a character reference, in a row or in a data-set parameter, is refused (svc::Refusal 400) naming
// the parameter or field that holds it: no reader of XML would take it back.
void DecodeRequestBody(std::string_view body, svc::Request& out);
// The parameter-table packet itself (already base64-decoded).
void DecodeParamPacket(std::string_view xml, svc::Request& out);

}  // namespace wire
