// Sheetor's export of a large table: 12 columns of every cell kind, 10,000 and 100,000 rows. Each size
// runs in its own process so that its peak memory (VmHWM) is its own. Prints wall time, peak memory,
// and the growth of memory during the export beside the packet's own size.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "bench/BenchTiming.h"
#include "sheetor/Sheetor.h"

namespace {

// The path each export writes to; RunOnce sets it before the export, and ChooseTarget hands it
// back in place of a chosen file.
std::string target;
// Ignores its argument and always returns the path set in RunOnce, so the export gets its target
// with no one choosing it.
const char* ChooseTarget(const char*) { return target.c_str(); }
void PrintError(const char* message) { std::fprintf(stderr, "error: %s\n", message); }

// Adds this process's user and system time. For example, 1 s 200000 µs of user time and 0 s 300000
// µs of system time give 1.5 s.
double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Returns the number after "key:" in /proc/self/status (kB for VmRSS and VmHWM), or -1 if no line
// starts with that key; rfind at 0 is a starts-with test.
long StatusKb(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(key) + ":";
    while (std::getline(in, line))
        if (line.rfind(prefix, 0) == 0) return std::strtol(line.c_str() + prefix.size(), nullptr, 10);
    return -1;
}

// Builds the data packet's XML with one field of each kind the export must handle, then one ROW
// per row.
std::string Packet(int rows) {
    std::string xml =
        "<?xml version=\"1.0\" standalone=\"yes\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
        "<FIELD attrname=\"cinvcode\" fieldtype=\"string\" WIDTH=\"30\"/>"
        "<FIELD attrname=\"cinvname\" fieldtype=\"string.uni\" WIDTH=\"100\"/>"
        "<FIELD attrname=\"colorid\" fieldtype=\"i4\"/>"
        "<FIELD attrname=\"sizeid\" fieldtype=\"i2\"/>"
        "<FIELD attrname=\"iqty\" fieldtype=\"i4\"/>"
        "<FIELD attrname=\"iprice\" fieldtype=\"r8\"/>"
        "<FIELD attrname=\"imoney\" fieldtype=\"r8\" SUBTYPE=\"Money\"/>"
        "<FIELD attrname=\"idiscount\" fieldtype=\"fixed\" DECIMALS=\"2\" WIDTH=\"10\"/>"
        "<FIELD attrname=\"ddate\" fieldtype=\"date\"/>"
        "<FIELD attrname=\"dmaketime\" fieldtype=\"datetime\"/>"
        "<FIELD attrname=\"bcheck\" fieldtype=\"boolean\"/>"
        "<FIELD attrname=\"ibillid\" fieldtype=\"i8\"/>"
        "</FIELDS><PARAMS/></METADATA><ROWDATA>";
    std::string row;
    for (int i = 0; i < rows; ++i) {
        // Values cycle on i modulo small numbers, so the text repeats while each code stays
        // unique. ibillid starts at 9000000000, above the 32-bit range, which exercises the i8
        // field.
        row = "<ROW cinvcode=\"K" + std::to_string(100000 + i) + "\" cinvname=\"春季新款连衣裙 " + std::to_string(i % 97) +
              "\" colorid=\"" + std::to_string(i % 13) + "\" sizeid=\"" + std::to_string(i % 7) + "\" iqty=\"" +
              std::to_string(i % 50) + "\" iprice=\"" + std::to_string(i % 300) + ".5\" imoney=\"" +
              std::to_string(i % 5000) + ".25\" idiscount=\"0.85\" ddate=\"2026" + (i % 2 ? "0615" : "1213") +
              "\" dmaketime=\"20261213T10:" + std::to_string(10 + i % 50) + ":30000\" bcheck=\"" +
              (i % 3 ? "TRUE" : "FALSE") + "\" ibillid=\"" + std::to_string(9000000000LL + i) + "\"/>";
        xml += row;
    }
    return xml + "</ROWDATA></DATAPACKET>";
}

void RunOnce(int rows) {
    const std::string xml = Packet(rows);
    // The pid in the name keeps each forked child's file apart.
    target = "/tmp/bench_sheetor_" + std::to_string(getpid()) + ".xlsx";
    SheetorSetDialogHooks(ChooseTarget, PrintError);
    // The peak of making the packet (its text grown by doubling) is not the export's: the high-water mark
    // starts again here.
    std::ofstream("/proc/self/clear_refs") << "5";
    const long before = StatusKb("VmRSS");
    const double cpuStart = CpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    const unsigned char ok = ExportData(xml.c_str());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpu = CpuSeconds() - cpuStart;
    // VmHWM now holds the export's own peak, since the write above reset it to the resident size.
    const long peak = StatusKb("VmHWM");
    std::ifstream file(target, std::ios::binary | std::ios::ate);
    // Opened at its end, so tellg gives the file's size; -1 if no file was written.
    const long long fileBytes = file ? static_cast<long long>(file.tellg()) : -1;
    std::remove(target.c_str());
    // Growth over packet is the number of kB times 1024 over the XML's bytes. For example, 50 MB
    // of growth on a 25 MB packet prints 2.00x.
    std::printf("%7d rows x 12: %s %.3f s (cpu %.3f s)  packet %.1f MB  RSS before %.1f MB  peak %.1f MB  "
                "growth %.1f MB (%.2fx packet)  file %.1f MB\n",
                rows, ok ? "ok" : "FAILED", seconds, cpu, xml.size() / 1048576.0, before / 1024.0, peak / 1024.0,
                (peak - before) / 1024.0, (peak - before) * 1024.0 / xml.size(), fileBytes / 1048576.0);
}

}  // namespace

int main(int argc, char** argv) {
    int sizes[] = {BenchSize(10000, 500), BenchSize(100000, 1000)};
    for (int rows : sizes) {
        // A positive argument replaces both sizes, and the break below stops after that one run.
        if (argc > 1 && std::atoi(argv[1]) > 0) rows = std::atoi(argv[1]);
        // Flushed before fork, so text still buffered is not printed again by the child.
        std::fflush(stdout);
        const pid_t child = fork();
        if (child == 0) {
            RunOnce(rows);
            std::fflush(stdout);
            // _exit skips the exit-time cleanup of the copied process, which is why stdout was
            // flushed first.
            _exit(0);
        }
        int status = 0;
        // Waiting here runs the children one at a time, so no two exports share the machine; the
        // child's status is not checked.
        waitpid(child, &status, 0);
        if (argc > 1) break;
    }
    return 0;
}
