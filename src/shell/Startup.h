#pragma once
// The program's entry: update folder, hand-over to a waiting new program, formats, title, login,
// main window, message loop.
#include <string>

// The name of the main program's file; a new one waiting in the update folder under this name is
// handed to the update swapper.
inline constexpr const char* kMainProgramFile = "DumoNet2";
inline constexpr const char* kSwapperProgram = "Movor2";

std::string UpdateFolder();              // the program folder followed by "update/"
// Creates the update folder when it is missing.
void EnsureUpdateFolder();
// When a new main program waits in the update folder, starts the swapper (by its full path, no shell)
// with the file's name twice. True only when the swapper was started.
bool StartUpdateSwapper();
// Connects the session's boxes (no-right, unknown account) to the message seam, and the windows' option
// questions to the shop's options.
void InstallSessionHooks();

int RunDumoNet(int argc, char** argv);
