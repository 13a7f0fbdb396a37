#pragma once
// The program folder: where the program's files live ("dumoconfig.txt", "log", "Report", updates).
#include <string>

std::string ProgramFolder();                     // with a trailing "/"; the folder of the running program
void SetProgramFolder(const std::string& folder); // tests and tools point it elsewhere
std::string ProgramFile();                       // full path of the running program
