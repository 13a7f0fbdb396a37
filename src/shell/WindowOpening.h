#pragma once
// Opening a window by its class name from a menu, a toolbar or the navigation page: a window that is not
// part of the program yet says so instead of doing nothing.
#include <string>

inline constexpr const char* kNotBuiltText = "此功能尚未完成，暂时不能使用！";

// True when the window opened (or was brought to the front); false after the "not built yet" box.
bool OpenOrSayNotBuilt(const std::string& className);
