/*
 * Starts a private CUPS server through scripts/cups-queue.sh in a folder named after the process
 * id, and points the CUPS library at it through CUPS_SERVER. The start script's standard output is
 * taken as the server's socket. A failing status or an empty output leaves the socket empty, so
 * Running is false and Reason holds the script's error text. Printed polls the output folder for
 * PDFs and asks lpstat whether jobs remain, so a test calls Clear before it prints and Printed
 * afterwards. When the shared instance is destroyed at program exit, it stops the server and
 * deletes the folder.
 */
#include "CupsPdfQueue.h"

#include <unistd.h>

#include <QString>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "PrintTestSupport.h"
#include "core/IniFile.h"

namespace {

// Standard output of a shell command and its exit status.
std::pair<std::string, int> Run(const std::string& command) {
    // The whole pipe is read before pclose, so the returned status belongs to a finished command.
    // A popen that fails gives an empty output and -1.
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return {out, -1};
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    const int status = pclose(p);
    return {out, status};
}

// Only trailing newlines, carriage returns and blanks are dropped; leading whitespace stays.
std::string Trim(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
    return s;
}

}  // namespace

TCupsPdfQueue& TCupsPdfQueue::Shared() {
    // A function-local static is built on the first call and destroyed at program exit, which runs
    // the destructor's stop.
    static TCupsPdfQueue queue;
    return queue;
}

TCupsPdfQueue::TCupsPdfQueue() {
    // The process id keeps two test programs running at once from sharing a folder. cups holds the
    // server's files and printed receives the PDFs.
    const auto base = std::filesystem::temp_directory_path() / ("dumo-cups-" + std::to_string(getpid()));
    dir_ = (base / "cups").string();
    out_ = (base / "printed").string();
    const std::string script = std::string(DUMO_SOURCE_DIR) + "/scripts/cups-queue.sh";
    const std::string err = (base / "start.err").string();
    std::filesystem::create_directories(base);
    // Standard error goes to start.err so that a failed start can report it; standard output alone
    // is read as the socket.
    const auto [out, status] = Run("bash '" + script + "' start '" + dir_ + "' '" + out_ + "' 2>'" + err + "'");
    if (status != 0 || Trim(out).empty()) {
        try {
            // Reading the file may throw when start.err is missing; that case and an empty file
            // both end in the fallback message.
            reason_ = Trim(ReadFileBytes(err));
        } catch (const std::exception&) {
        }
        if (reason_.empty()) reason_ = "cups-queue.sh start failed";
        return;
    }
    socket_ = Trim(out);
    // Overwrite is on, so this replaces any server already named in the environment.
    setenv("CUPS_SERVER", socket_.c_str(), 1);
}

TCupsPdfQueue::~TCupsPdfQueue() {
    if (!Running()) return;
    Run("bash '" + std::string(DUMO_SOURCE_DIR) + "/scripts/cups-queue.sh' stop '" + dir_ + "'");
    std::error_code ec;
    // The parent of dir_ is the per-process folder, so the server files, the printed PDFs and
    // start.err all go. Errors are kept in ec and ignored.
    std::filesystem::remove_all(std::filesystem::path(dir_).parent_path(), ec);
}

void TCupsPdfQueue::Clear() {
    std::error_code ec;
    // A missing folder or an entry that cannot be removed is left as it is, with the error kept in
    // ec.
    for (const auto& e : std::filesystem::directory_iterator(out_, ec)) std::filesystem::remove(e.path(), ec);
}

std::vector<std::string> TCupsPdfQueue::Printed(size_t count, std::chrono::seconds timeout) const {
    const auto end = std::chrono::steady_clock::now() + timeout;
    std::vector<std::string> pdfs;
    for (;;) {
        pdfs.clear();
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(out_, ec))
            if (e.path().extension() == ".pdf") pdfs.push_back(e.path().string());
        std::sort(pdfs.begin(), pdfs.end());
        // lpstat -o lists the jobs still queued, so empty output means idle. An lpstat that fails
        // also prints nothing to standard output and counts as idle.
        const bool idle = Trim(Run("lpstat -h '" + socket_ + "' -o 2>/dev/null").first).empty();
        // On timeout the current list is returned even if it holds fewer than count. Paths are
        // sorted, so the order follows file names.
        if ((pdfs.size() >= count && idle) || std::chrono::steady_clock::now() > end) return pdfs;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

// Blanks, tabs, newlines, carriage returns and form feeds are removed, so "单 号" compares equal to
// "单号".
std::string PdfTextWithoutSpaces(const std::string& pdf) {
    std::string text = PdfText(pdf);
    text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f'; }),
               text.end());
    return text;
}
