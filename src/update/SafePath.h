#pragma once
// Names that come from a downloaded update (list rows, archive entries) must stay inside the folder they are
// meant for.
#include <string>

// True for a relative path that stays inside its base folder: not absolute, no drive, no ".." part.
// Both "/" and "\" count as separators, as lists and archives are written on either kind of system.
bool IsContainedRelativePath(const std::string& path);
