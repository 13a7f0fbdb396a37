// XML data packet speed and memory: 100,000 rows x 12 mixed fields written and loaded, against a bare
// pugixml DOM parse of the same bytes in the same run. Prints figures; asserts nothing.
#include <pugixml.hpp>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "bench/BenchTiming.h"
#include "core/DataSet.h"
#include "core/DataSetImpl.h"
#include "core/PacketReader.h"

namespace {

using Clock = std::chrono::steady_clock;

// Reads one line of the kernel's status for this process, whose figures are in kB. It returns -1
// when the key is absent.
long StatusKb(const char* key)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::strlen(key));
    return -1;
}

// Twelve fields of every type the packet writes: strings, integer, 64-bit integer, floats,
// currency, date, date-time and boolean.
void Build(TDataSet& ds, int rows)
{
    ds.AddFieldDef("CInvCode", FieldType::String, 20);
    ds.AddFieldDef("CInvName", FieldType::String, 60);
    ds.AddFieldDef("cColor", FieldType::String, 20);
    ds.AddFieldDef("cMemo", FieldType::String, 100);
    ds.AddFieldDef("iNum", FieldType::Integer);
    ds.AddFieldDef("lId", FieldType::LargeInt);
    ds.AddFieldDef("fPrice", FieldType::Float);
    ds.AddFieldDef("fRate", FieldType::Float);
    ds.AddFieldDef("mAmount", FieldType::Currency);
    ds.AddFieldDef("dDate", FieldType::Date);
    ds.AddFieldDef("dMaked", FieldType::DateTime);
    ds.AddFieldDef("bOk", FieldType::Boolean);
    ds.CreateDataSet();
    ds.LogChanges = false;
    ds.DisableControls();
    // Strings cycle through five values with i % 5, and names get an i % 977 suffix. Only every
    // third row (i = 0, 3, 6, …) has a memo; the others hold an empty Value, so the packet carries
    // empty fields too.
    const char* colors[] = {"红色", "蓝色", "黑色", "米白", "藏青"};
    const char* names[] = {"男款修身衬衫", "女式牛仔裤", "儿童连帽卫衣", "羊毛针织开衫", "运动短裤"};
    TDateTime base = EncodeDate(2026, 1, 1);
    for (int i = 0; i < rows; ++i) {
        // The LargeInt column starts at 3,000,000,000, above the 32-bit range. Dates step one day
        // per row, wrapping every 365 rows, and date-times step 0.001234 of a day, so their time
        // parts differ.
        ds.AppendRecord({std::string("A").append(std::to_string(100000 + i)),
                         std::string(names[i % 5]).append(std::to_string(i % 977)), colors[i % 5],
                         i % 3 == 0 ? Value("备注：" + std::to_string(i)) : Value(), i % 500,
                         int64_t{1000000000LL} * 3 + i, 19.9 + (i % 100) * 0.37, 0.85,
                         Currency::FromUnits(int64_t{1234500} + i * 25), Value::FromDateTime(base + i % 365),
                         Value::FromDateTime(base + i * 0.001234), i % 2 == 0});
    }
    ds.EnableControls();
}

} // namespace

// Loads the packet file and reports the memory it took: what the dataset holds, what stayed resident,
// and the high-water mark while loading, each against the packet's size.
int MeasureMemory(const char* mode, const char* path)
{
    // Opened at the end, so tellg gives the file's size for sizing the buffer.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    std::string text(static_cast<size_t>(in.tellg()), '\0');
    in.seekg(0);
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    // Computed before the move below, which leaves `text` empty.
    const double mb = static_cast<double>(text.size()) / 1e6;
    TDataPacket packet(std::move(text));
    // The baseline is taken after the file's bytes are already held, so the growth measured below
    // is only what parsing adds.
    long before = StatusKb("VmRSS:");
    if (std::strcmp(mode, "--memory-bare") == 0) {
        pugi::xml_document doc;
        doc.load_buffer(packet.Xml().data(), packet.Xml().size());
        // VmHWM is this process's resident peak since it started. Less the baseline, it is the
        // rise while parsing, which holds because this measurement runs in a fresh child.
        long peak = StatusKb("VmHWM:") - before;
        std::printf("memory: bare pugixml DOM peak growth %.1f MB (%.2fx the packet)\n", peak / 1e3, peak / 1e3 / mb);
        return 0;
    }
    TDataSet ds;
    ds.SetData(packet);
    long after = StatusKb("VmRSS:");
    long peak = StatusKb("VmHWM:") - before;
    // What the loaded table reports it holds, set against what the kernel saw the process grow by.
    double held = static_cast<double>(ds.impl().t.MemoryBytes()) / 1e6;
    std::printf("memory: loaded dataset holds %.1f MB (%.2fx the packet), resident growth %.1f MB (%.2fx), "
                "peak growth while loading %.1f MB (%.2fx)\n",
                held, held / mb, (after - before) / 1e3, (after - before) / 1e3 / mb, peak / 1e3, peak / 1e3 / mb);
    return 0;
}

int main(int argc, char** argv)
{
    // The child mode main starts below, with a mode and the packet file's path. Any mode other
    // than --memory-bare loads the packet into a dataset.
    if (argc == 3 && std::strncmp(argv[1], "--memory", 8) == 0) return MeasureMemory(argv[1], argv[2]);
    const int rows = argc > 1 ? std::atoi(argv[1]) : BenchSize(100000, 1000);
    TDataSet source;
    Build(source, rows);

    std::string xml;
    // Each repetition overwrites `xml`, and the last packet written is the one the loads below
    // use.
    double write = BestSeconds(5, [&] { xml = source.Data(false).Xml(); });
    const double mb = static_cast<double>(xml.size()) / 1e6;
    // Built once outside the timed loops, so the load figure is only the load.
    const TDataPacket packet(xml);

    double bare = BestSeconds(5, [&] {
        pugi::xml_document doc;
        // Aborting on a failed parse keeps a broken packet from being reported as a speed; the
        // load loops below check the row count for the same reason.
        if (!doc.load_buffer(xml.data(), xml.size())) std::abort();
    });
    double load = BestSeconds(5, [&] {
        TDataSet ds;
        ds.SetData(packet);
        if (ds.RecordCount() != rows) std::abort();
    });

    // The same rows through the general XML reader (the reader of packets of other forms).
    double xmlReader = BestSeconds(5, [&] {
        TableData t;
        ReadPacket(xml, t, TRowReading::XmlReader);
        if (t.rows.size() != static_cast<size_t>(rows)) std::abort();
    });

    std::printf("packet: %d rows x 12 fields, %.1f MB\n", rows, mb);
    std::printf("write : %8.1f MB/s  (%.3f s)\n", mb / write, write);
    std::printf("load  : %8.1f MB/s  (%.3f s)\n", mb / load, load);
    std::printf("load with the XML reader alone: %8.1f MB/s  (%.3f s)\n", mb / xmlReader, xmlReader);
    std::printf("bare pugixml DOM parse: %8.1f MB/s  (%.3f s)\n", mb / bare, bare);
    std::printf("load / bare parse = %.2f   write / load time = %.2f\n", load / bare, write / load);

    // Memory in a fresh process of this program, so nothing freed earlier is reused unseen.
    const std::string path = "/tmp/bench_core_packet_" + std::to_string(getpid()) + ".xml";
    std::ofstream(path, std::ios::binary).write(xml.data(), static_cast<std::streamsize>(xml.size()));
    // Flushed so this process's figures are printed before the children's lines, which they print
    // after exec.
    std::fflush(stdout);
    for (const char* mode : {"--memory-load", "--memory-bare"}) {
        pid_t pid = fork();
        if (pid == 0) {
            // /proc/self/exe runs this same program again in the memory mode. If exec fails,
            // _exit(127) leaves without running the parent's cleanup in the child.
            execl("/proc/self/exe", argv[0], mode, path.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        // Each child is awaited before the next starts, so the two memory measurements never run
        // at once. Their exit status is not examined.
        waitpid(pid, &status, 0);
    }
    std::remove(path.c_str());
    return 0;
}
