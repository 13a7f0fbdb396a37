#pragma once
// File names of the update: shared by the start-up, the update client, the swapper's caller and the publisher.

// The name of the main program's file; a new one waiting in the update folder under this name is handed to
// the update swapper.
inline constexpr const char* kMainProgramFile = "DumoNet2";
inline constexpr const char* kSwapperProgram = "Movor2";
// The list of files to install, in the update folder.
inline constexpr const char* kUpdateListFile = "updateinfo.xml";
