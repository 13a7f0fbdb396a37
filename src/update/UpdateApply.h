#pragma once
// Installs the files of a downloaded update: the list "updateinfo.xml" in the update folder names each file,
// the sub-folder of the program folder it goes to, and whether it is opened once in place.
#include <functional>
#include <string>

#include "update/SafePath.h"
#include "update/UpdateNames.h"

inline constexpr const char* kBrokenListSuffix = ".bad";

std::string UpdateFolder();   // the program folder followed by "update/"

// Opens an installed file with the desktop's association for its kind.
using UpdateOpener = std::function<void(const std::string& path)>;

struct TUpdateApplyResult {
    int Copied = 0;
    int Refused = 0;        // rows naming a place outside the program or update folder
    int Missing = 0;        // rows whose file is not in the update folder
    int Failed = 0;         // copies that did not succeed (the file stays in the update folder)
    bool ListBroken = false; // the list could not be read and was put aside
};


// Folders end with "/". Without a list nothing happens. A list that cannot be read is renamed to
// "updateinfo.xml.bad" and logged; otherwise each row's file is copied over its target and removed from the
// update folder, and the list, "update.mdb" and a waiting swapper are deleted.
TUpdateApplyResult ApplyPendingUpdate(const std::string& programFolder, const std::string& updateFolder,
                                      const UpdateOpener& opener);
// The program's own folders, opening files through "xdg-open".
TUpdateApplyResult ApplyPendingUpdate();
