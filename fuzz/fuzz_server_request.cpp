// Request bodies from the network: decoding never crashes and never leaves half a request, and a body that arrives
// in pieces (cut where the network cuts it) decodes as the whole body does, or is refused as it is; the input is
// taken as a body and as the parameter table a body carries.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/Codec.h"
#include "core/Errors.h"
#include "server/http/Service.h"
#include "server/wire/RequestDecoder.h"

namespace {

// What a decode gave: the parameters, or the refusal's kind and text.
std::string Outcome(const std::function<void(svc::Request&)>& decode) {
    svc::Request r;
    try {
        decode(r);
    } catch (const EDumoError& e) {
        if (!r.params.empty()) __builtin_trap();
        return std::string("error ") + e.what();
    } catch (const svc::Refusal& e) {  // text XML cannot carry: refused whole
        if (!r.params.empty()) __builtin_trap();
        return std::string("refused ") + e.what();
    }
    std::string out = "ok";
    for (const auto& p : r.params) {
        out += '\n' + p.name + '|' + p.datatype + '|' + p.direction + '|' + std::to_string(p.size);
        out += p.value ? "|=" + *p.value : std::string("|null");
        out += p.textvalue ? "|" + *p.textvalue : std::string("|none");
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    svc::Request packet;
    // The input as a body, and as the parameter table a client encodes into one; each decoded whole and in pieces
    // of lengths taken from the input's bytes, each piece in a buffer of its own size.
    std::string encoded = "=";
    AppendUrlEncodedBase64(encoded, text);
    for (const std::string_view body : {text, std::string_view(encoded)}) {
        const std::string whole = Outcome([&](svc::Request& r) { wire::DecodeRequestBody(body, r); });
        const std::string pieces = Outcome([&](svc::Request& r) {
            wire::RequestBodyDecoder decoder(body.size());
            for (size_t at = 0, k = 0; at < body.size(); ++k) {
                const size_t n = std::min<size_t>(body.size() - at, 1 + (size ? data[k % size] : 0) % 23);
                const auto piece = std::make_unique<char[]>(n);
                std::copy_n(body.data() + at, n, piece.get());
                decoder.Feed(std::string_view(piece.get(), n));
                at += n;
            }
            decoder.Finish(r);
        });
        if (pieces != whole) __builtin_trap();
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
