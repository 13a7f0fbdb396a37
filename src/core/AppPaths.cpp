/*
 * Finds the running program's path through /proc/self/exe, and keeps the program folder behind a
 * mutex, either derived from that path or set explicitly.
 */
#include "core/AppPaths.h"

#include <unistd.h>

#include <mutex>

namespace {

std::mutex gMutex;
std::string gFolder;   // empty: not set, derived from the running program

std::string ExePath()
{
    std::string buf(4096, '\0');
    ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    // A failed read gives an empty path, for which ProgramFolder falls back to "./".
    if (n <= 0) return {};
    buf.resize(static_cast<size_t>(n));
    return buf;
}

}  // namespace

std::string ProgramFile()
{
    return ExePath();
}

std::string ProgramFolder()
{
    std::lock_guard lock(gMutex);
    // The folder is derived on first use; setting an empty folder makes the next call derive it
    // again.
    if (gFolder.empty()) {
        std::string exe = ExePath();
        size_t slash = exe.rfind('/');
        gFolder = slash == std::string::npos ? std::string("./") : exe.substr(0, slash + 1);
    }
    return gFolder;
}

void SetProgramFolder(const std::string& folder)
{
    std::lock_guard lock(gMutex);
    gFolder = folder;
    if (!gFolder.empty() && gFolder.back() != '/') gFolder += '/';
}
