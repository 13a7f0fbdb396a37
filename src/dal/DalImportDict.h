#pragma once
// The import dictionary (table importdict): name codes written inside goods codes, per import format, and the
// goods names they stand for.
#include <string>

class TDalImportDict {
public:
    // The caption of the first entry of that class and code; empty when there is none.
    static void GetCaption(const std::string& classId, const std::string& code, std::string& caption);
};
