#pragma once
// Column captions of the master-data imports: per import class the field each sheet caption stands for.
#include <string>
#include <string_view>
#include <vector>

#include "dal/StringList.h"

struct TImportCaption {
    std::string_view FieldName;
    std::string_view Caption;
};

class TDalImportSeting {
public:
    // The pairs of one import class ("101" .. "112"); empty for any other id.
    static const std::vector<TImportCaption>& ImportCaptionMaps(const std::string& classId);
    // list cleared and filled with "Caption=FieldName" lines in the class's order (one change notice).
    static void GetCaptionMap(TStrings& list, const std::string& classId);
};
