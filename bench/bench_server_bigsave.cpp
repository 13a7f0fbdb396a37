// A save of a bill of 20,000 lines (a purchase bill, one size row per line) posted whole to the in-process
// service: the service's peak resident memory above what it held before, beside the floor of the rows decoded
// once (the lines' and size rows' tables as read from their packets) and the text they were posted as; and the
// save's time. The client's own body is made before the measure starts. Three saves, the last peak shown.
// SQLite, and PostgreSQL when DUMO_TEST_PG names a server.
//   bench_server_bigsave [LINES]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <string>
#include <thread>

#include "BenchTiming.h"
#include "BillPackets.h"
#include "RawConnection.h"
#include "ResidentMemory.h"
#include "TestServer.h"
#include "core/DataSetImpl.h"
#include "core/PacketReader.h"
#include "server/auth/Operators.h"
#include "server/auth/Passwords.h"
#include "server/http/RouteList.h"

namespace {

double Mb(size_t bytes) { return static_cast<double>(bytes) / (1 << 20); }

void Run(testkit::TestDb::Kind kind, const char* name, int lineCount) {
    testkit::TestServer server(kind);
    const std::string token = server.Login(auth::kAdminName, testkit::kAdminPassword);
    int64_t store = 0;
    {
        auto c = server.db().Connect();
        db::Transaction tx(*c);
        store = testkit::AddStoreWithGoods(*c);
        tx.Commit();
    }
    const testkit::HttpReply empty = server.Post("DALURL_Purchase_GetById", {{"id", "-1"}}, token);
    if (empty.status != 200) throw std::runtime_error("the empty bill: " + empty.body);
    const testkit::BillTemplate bill{empty.Packet("ds0"), empty.Packet("ds1"), empty.Packet("ds2")};
    std::vector<testkit::BillLine> lines;
    for (int i = 0; i < lineCount; ++i) lines.push_back({"G1", 7, 1, 10.0 + i % 100});

    std::printf("%s: a bill of %d lines saved whole, load %s\n", name, lineCount, LoadAverage().c_str());
    double peakAbove = 0, seconds = 0, before = 0;
    for (int round = 0; round < 3; ++round) {
        const auto packets = testkit::NewBillPackets(bill, "BIG-" + std::to_string(round), store, lines);
        if (round == 0) {
            // The floor: the rows decoded once, as the tables read from the posted packets.
            size_t text = 0, rows = 0;
            for (const auto& [_, packet] : packets) {
                text += packet.Xml().size();
                TableData t;
                ReadPacket(packet.Xml(), t);
                rows += t.MemoryBytes();
            }
            std::printf("  posted packets' text %.1f MB; their rows decoded once (the floor) %.1f MB\n", Mb(text), Mb(rows));
        }
        const std::string body = testkit::EncodeBody({}, packets);
        const std::string call = "POST " + svc::RoutePath("DALURL_Purchase_InsertOrUpdate") +
                                 " HTTP/1.1\r\nHost: x\r\nConnection: close\r\nAuthorization: Bearer " + token +
                                 "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
        // What the client and the calls before freed goes back, so that the save's growth shows.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        malloc_trim(0);
        before = RssMb();
        PeakRss peak;
        const auto t0 = std::chrono::steady_clock::now();
        const std::string answer = testkit::RawConnection(server.port(), false).Exchange(call, std::chrono::seconds(300));
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        peakAbove = peak.Stop() - before;
        if (answer.rfind("HTTP/1.1 200", 0) != 0) throw std::runtime_error("the save: " + answer.substr(0, 300));
        if (BenchSmallest()) break;
    }
    std::printf("  the save took %.2f s; resident %.0f MB before, peak +%.1f MB during the save; load %s\n", seconds,
                before, peakAbove, LoadAverage().c_str());
}

}  // namespace

int main(int argc, char** argv) {
    auth::SetMinimalPasswordHashCost();
    const int lines = argc > 1 ? std::atoi(argv[1]) : BenchSize(20000, 50);
    return RunOnBothBackends("bench_server_bigsave", [&](bool pg) {
        Run(pg ? testkit::TestDb::Kind::PostgreSQL : testkit::TestDb::Kind::SQLite, pg ? "PostgreSQL" : "SQLite", lines);
    });
}
