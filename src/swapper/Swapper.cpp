#include "swapper/Swapper.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "core/Errors.h"
#include "core/IniFile.h"

extern char** environ;

namespace {

// A plain file name: no folder part, so neither the source nor the target can lie outside its folder.
bool IsPlainName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\\') == std::string::npos;
}

bool IsRegularFile(const std::string& path)
{
    struct stat st{};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool CopyOver(const std::string& source, const std::string& target)
{
    try {
        struct stat src{};
        if (stat(source.c_str(), &src) != 0 || !S_ISREG(src.st_mode)) return false;
        const bool hadTarget = IsRegularFile(target);
        // Written beside the target and renamed over it: a running old program keeps its own copy,
        // and a failure never leaves half a program.
        WriteFileAtomic(target, ReadFileBytes(source));
        if (!hadTarget) chmod(target.c_str(), src.st_mode & 07777);
        return true;
    } catch (const EDumoError&) {
        return false;
    }
}

bool Start(const std::string& program)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);   // nothing of ours is handed on
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    pid_t pid = 0;
    int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0;
}

}  // namespace

int RunSwapper(const std::string& folder, const std::vector<std::string>& args, const TSwapOptions& options)
{
    if (args.empty()) return kSwapDone;
    const std::string sourceName = args[0];
    const std::string targetName = args.size() > 1 ? args[1] : std::string();
    if (!IsPlainName(sourceName) || !IsPlainName(targetName)) return kSwapBadArguments;

    std::this_thread::sleep_for(std::chrono::milliseconds(options.WaitMs));
    const std::string source = folder + "update/" + sourceName;
    const std::string target = folder + targetName;

    int result = kSwapDone;
    if (access(source.c_str(), F_OK) == 0) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(options.RetryMs);
        bool copied = CopyOver(source, target);
        while (!copied && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(options.RetryStepMs));
            copied = CopyOver(source, target);
        }
        if (copied) {
            std::remove(source.c_str());
        } else {
            // Put aside, or the restarted program would hand over to us again at once, for ever.
            std::rename(source.c_str(), (source + ".failed").c_str());
            result = kSwapCopyFailed;
        }
    }
    if (IsRegularFile(target) && !Start(target) && result == kSwapDone) result = kSwapStartFailed;
    return result;
}
