#pragma once
// Registration of the print library: the library is loaded by its full path and its registration
// function, looked up by name, is called. Every failure raises with the text the user sees.
#include <string>

// The registration function that the print library exports.
inline constexpr const char* kRegisterServerFunction = "DumoPrint_RegisterServer";

bool RegisterComServer(const std::string& fileName, const std::string& function = kRegisterServerFunction);
