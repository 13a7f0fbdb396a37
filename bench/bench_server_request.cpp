// A request carrying a 10 MB data-set parameter as the service decodes it (the body URL-decoded and base64-decoded
// as it arrives, the parameter table split as it comes, the packet base64-decoded straight from its attribute's
// text, then the table's few rows read and the packet's text checked), against a bare base64 decode of the same
// packet's base64 in the same run (target: within 3x), and against the decode in three passes it replaced
// (URL-decoded text, then base64, then the table copied and read). The bare decode is the service's own base64
// decoder, the one both of the request's decodes run on: what makes it faster speeds the floor alike. The body
// holds about 1.6 times the packet's symbols and the table 1.1 times, so two decodes alone are some 2.7 floors.
#include <cstdio>
#include <string>

#include "BenchTiming.h"
#include "core/Codec.h"
#include "core/DataSet.h"
#include "core/UrlBase64.h"
#include "gateway/NetRequest.h"
#include "server/http/Service.h"
#include "server/wire/RequestDecoder.h"

namespace {

TDataPacket MakePacket(size_t targetBytes) {
    TDataSet t;
    t.AddFieldDef("CInvCode", FieldType::String, 30);
    t.AddFieldDef("CInvName", FieldType::String, 60);
    t.AddFieldDef("iNum", FieldType::Integer);
    t.AddFieldDef("iPrice", FieldType::Float);
    t.AddFieldDef("cMemo", FieldType::String, 100);
    t.CreateDataSet();
    size_t bytes = 0;
    for (int i = 0; bytes < targetBytes; ++i) {
        std::string code = std::string("A").append(std::to_string(100000 + i)), name = "男士休闲衬衫 款" + std::to_string(i % 977),
                    memo = "颜色 " + std::to_string(i % 31) + " 尺码 M/L/XL";
        bytes += code.size() + name.size() + memo.size() + 60;
        t.AppendRecord({Value(std::move(code)), Value(std::move(name)), Value(i % 50), Value(99.5 + i % 13), Value(std::move(memo))});
    }
    t.MergeChangeLog();
    return t.Data();
}

}  // namespace

int main() {
    const TDataPacket packet = MakePacket(static_cast<size_t>(BenchSize(10 << 20, 1 << 16)));
    const double mb = static_cast<double>(packet.Xml().size()) / (1 << 20);
    TNetRequest request;
    request.AddPacketParam("ds0", packet);
    const std::string body = EncodeRequestBody(request.GetParamsXml());
    const std::string base64 = Base64Encode(packet.Xml());
    std::printf("packet: %.1f MB of XML, body %.1f MB; load %s\n", mb, static_cast<double>(body.size()) / (1 << 20),
                LoadAverage().c_str());

    // The bare decode and the request decode take turns, so that both meet the same moments of a busy machine;
    // each keeps its best run.
    std::string sink;
    svc::Request decoded;
    double bare = 1e9, decode = 1e9;
    for (int turn = 0; turn < (BenchSmallest() ? 1 : 15); ++turn) {
        bare = std::min(bare, BestSeconds(1, [&] { sink = Base64Decode(base64); }));
        decode = std::min(decode, BestSeconds(1, [&] { wire::DecodeRequestBody(body, decoded); }));
    }
    const svc::RequestParam* ds0 = decoded.find("ds0");
    if (!ds0 || !ds0->textvalue || *ds0->textvalue != packet.Xml()) {
        std::printf("the decoded packet differs from the one sent\n");
        return 1;
    }
    const double threePasses = BestSeconds(7, [&] {
        svc::Request r;
        const std::string xml = Base64Decode(UrlDecode(std::string_view(body).substr(1)));
        wire::DecodeParamPacket(xml, r);
    });
    const std::string_view form = std::string_view(body).substr(1);
    const double fused = BestSeconds(7, [&] { sink = Base64DecodeUrlEncoded(form); });
    const double twoSteps = BestSeconds(7, [&] { sink = Base64Decode(UrlDecode(form)); });
    std::printf("body to parameter table: one pass %.1f ms, URL-decoded then base64 %.1f ms\n", fused * 1e3, twoSteps * 1e3);
    std::printf("bare base64 decode of the packet: %7.1f ms\n", bare * 1e3);
    std::printf("request decode, one pass:         %7.1f ms  %.2fx the bare decode (target <= 3x)\n", decode * 1e3,
                decode / bare);
    std::printf("request decode, three passes:     %7.1f ms  %.2fx\n", threePasses * 1e3, threePasses / bare);
    std::printf("load after: %s\n", LoadAverage().c_str());
    return 0;
}
