#pragma once
// Publishing an update: a folder laid out as the program folder becomes a signed package in the service's
// folder of published packages, and "update.ini" there names it.
#include <string>
#include <vector>

// The update list of an archive's files: one row per file, installed at the same relative place in the
// program folder; the main program is left out, the swapper installs it.
std::string MakeUpdateList(const std::vector<std::string>& files);

struct TPublishRequest {
    std::string Folder;        // the new files, laid out as in the program folder
    std::string UpdatesDir;    // the service's folder of published packages
    std::string SecretHex;     // the publisher's key
    int Build = 0;
    bool Mandatory = false;
};
// Writes "dumonet-<build>.pkg", then "update.ini"; returns the package's file name. EDumoError on a file
// that would land outside the program folder, an empty folder or a write failure.
std::string PublishUpdate(const TPublishRequest& request);
