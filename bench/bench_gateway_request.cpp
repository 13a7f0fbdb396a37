// A request carrying a 10 MB data-set parameter: how fast it is encoded for the wire (the parameter
// table with the packet as base64, then the body) and decoded again, against a bare base64 encode of
// the same packet bytes in the same run.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

#include "bench/BenchTiming.h"
#include "core/Codec.h"
#include "core/DataSet.h"
#include "gateway/NetRequest.h"

namespace {

// Sizes the table from a sample: 1,000 rows are serialised, their XML length gives the bytes per
// row, and the row count is scaled to reach targetBytes; if 1,000 rows gave 200,000 bytes and the
// target were 10,485,760, rows would be 52,428.
TDataPacket MakePacket(size_t targetBytes)
{
    TDataSet t;
    t.AddFieldDef("CInvCode", FieldType::String, 30);
    t.AddFieldDef("CInvName", FieldType::String, 60);
    t.AddFieldDef("iNum", FieldType::Integer);
    t.AddFieldDef("iPrice", FieldType::Float);
    t.AddFieldDef("dDate", FieldType::DateTime);
    t.AddFieldDef("cMemo", FieldType::String, 100);
    t.CreateDataSet();
    auto addRow = [&t](int i) {
        t.AppendRecord({Value(std::string("A").append(std::to_string(100000 + i))),
                        Value(std::string("男士休闲衬衫 款").append(std::to_string(i % 977))),
                        Value(i % 50), Value(99.5 + i % 13), Value::FromDateTime(45000 + i % 300 + 0.25),
                        Value("颜色 " + std::to_string(i % 31) + " 尺码 M/L/XL")});
    };
    for (int i = 0; i < 1000; ++i) addRow(i);
    const size_t rows = targetBytes * 1000 / t.Data(false).Xml().size();
    for (size_t i = 1000; i < rows; ++i) addRow(static_cast<int>(i));
    // The change log is merged before the packet is taken.
    t.MergeChangeLog();
    return t.Data();
}

}  // namespace

int main()
{
    // 10 MiB at the full bench size, 64 KiB at the small one.
    const TDataPacket packet = MakePacket(static_cast<size_t>(BenchSize(10 << 20, 1 << 16)));
    const double mb = static_cast<double>(packet.Xml().size()) / (1 << 20);
    std::printf("packet: %.1f MB of XML\n", mb);

    std::string sink;
    // The baseline: best of 5 bare base64 encodes of the same XML bytes.
    const double bare = BestSeconds(5, [&] { sink = Base64Encode(packet.Xml()); });

    std::string body;
    const double encode = BestSeconds(5, [&] {
        TNetRequest request;
        request.AddPacketParam("ds0", packet);
        // The timed encode includes building the request and its parameter table, not only the
        // body.
        body = EncodeRequestBody(request.GetParamsXml());
    });

    std::string arrived;
    double unwrap = 0, read = 0;
    const double decode = BestSeconds(5, [&] {
        auto t0 = std::chrono::steady_clock::now();
        // Skips the body's first character, then URL-decodes and base64-decodes it to get the
        // parameter table's XML.
        std::string xml = Base64Decode(UrlDecode(std::string_view(body).substr(1)));
        auto t1 = std::chrono::steady_clock::now();
        TDataSet params;
        params.SetData(TDataPacket(std::move(xml)));
        params.First();
        auto t2 = std::chrono::steady_clock::now();
        // The packet travels base64-encoded in the textvalue field of the parameter table's first
        // row.
        arrived = Base64Decode(params.FieldByName("textvalue").AsString());
        // Both parts are overwritten on each run, so the printed split is that of the last run.
        unwrap = std::chrono::duration<double>(t1 - t0).count();
        read = std::chrono::duration<double>(t2 - t1).count();
    });
    // The timings count only if the decoded packet matches the sent XML exactly.
    if (arrived != packet.Xml()) {
        std::printf("decoded packet differs from the one sent\n");
        return 1;
    }

    std::printf("body: %.1f MB\n", static_cast<double>(body.size()) / (1 << 20));
    std::printf("bare base64 encode: %8.1f MB/s  (%.1f ms)\n", mb / bare, bare * 1e3);
    std::printf("request encode:     %8.1f MB/s  (%.1f ms)  ratio to bare base64 %.2fx (target <= 3x)\n",
                mb / encode, encode * 1e3, encode / bare);
    std::printf("request decode:     %8.1f MB/s  (%.1f ms)  ratio to bare base64 %.2fx\n", mb / decode, decode * 1e3,
                decode / bare);
    std::printf("  last run: body to table text %.1f ms, reading the table %.1f ms\n", unwrap * 1e3, read * 1e3);
    return 0;
}
