#include "core/LogFile.h"

#include <sys/stat.h>

#include <cstdio>
#include <mutex>

#include "core/AppPaths.h"
#include "core/DateTime.h"

namespace {
std::mutex gLogMutex;
}

std::string LogFileName()
{
    return ProgramFolder() + "log/" + FormatDateTime("yyyy-MM-dd", Now()) + "-log.txt";
}

void WriteLog(const std::string& text)
{
    // Callers log just before raising their own error; a log that cannot be written must not
    // replace that error with a file error, so every failure here is dropped.
    try {
        std::lock_guard lock(gLogMutex);
        TDateTime now = Now();
        std::string folder = ProgramFolder() + "log";
        mkdir(folder.c_str(), 0755);
        std::string path = folder + "/" + FormatDateTime("yyyy-MM-dd", now) + "-log.txt";
        std::FILE* f = std::fopen(path.c_str(), "ab");
        if (!f) return;
        std::string entry = FormatDateTime("yyyy-MM-dd hh:nn:ss", now) + "\n" + text + "\n";
        std::fwrite(entry.data(), 1, entry.size(), f);
        std::fclose(f);
    } catch (...) {
    }
}
