// Request bodies from the network: decoding never crashes and never leaves half a request.
#include <cstdint>
#include <string_view>

#include "core/Errors.h"
#include "server/http/Service.h"
#include "server/wire/RequestDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    svc::Request body, packet;
    try {
        wire::DecodeRequestBody(text, body);
    } catch (const EDumoError&) {
        if (!body.params.empty()) __builtin_trap();
    } catch (const svc::Refusal&) {  // text XML cannot carry: refused whole
        if (!body.params.empty()) __builtin_trap();
    }
    try {
        wire::DecodeParamPacket(text, packet);
        for (const auto& p : packet.params) (void)packet.value(p.name);
    } catch (const EDumoError&) {
        if (!packet.params.empty()) __builtin_trap();
    } catch (const svc::Refusal&) {
        if (!packet.params.empty()) __builtin_trap();
    }
    return 0;
}
