#pragma once
// The program's entry: update folder, hand-over to a waiting new program, formats, title, login,
// main window, message loop.
#include <string>

#include "update/UpdateApply.h"

// Creates the update folder when it is missing.
void EnsureUpdateFolder();
// When a new main program waits in the update folder, starts the swapper (by its full path, no shell)
// with the file's name twice. True only when the swapper was started.
bool StartUpdateSwapper();
// Connects the session's boxes (no-right, unknown account) to the message seam, and the windows' option
// questions to the shop's options.
void InstallSessionHooks();

int RunDumoNet(int argc, char** argv);
