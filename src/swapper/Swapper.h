#pragma once
// Movor2's work: replace a program in its folder with the copy waiting in "update/" and start it again.
#include <string>
#include <vector>

struct TSwapOptions {
    int WaitMs = 500;            // the old program needs this long to end after starting us
    int RetryMs = 5000;          // how long a failing copy is tried again
    int RetryStepMs = 250;
};

enum SwapExitCode {
    kSwapDone = 0,               // replaced and started, or nothing to replace (the target started again)
    kSwapBadArguments = 2,       // a file name that leaves its folder, or no target name
    kSwapCopyFailed = 3,         // the source was put aside as "<name>.failed"; the old target was started
    kSwapStartFailed = 4,        // the target exists but could not be started
};

// folder ends with "/"; args are the command-line arguments without the program name.
int RunSwapper(const std::string& folder, const std::vector<std::string>& args, const TSwapOptions& options = {});
