// A stand-in for libSheetor.so that records what the bridge hands over and answers a set result.
#include <string>

namespace {
std::string lastTitles;
std::string lastXml;
bool titlesGiven = false;
int calls = 0;
unsigned char result = 1;
}  // namespace

extern "C" {

__attribute__((visibility("default"))) unsigned char ExportToXlsx(const char* titles, const char* xml) {
    ++calls;
    titlesGiven = titles != nullptr;
    lastTitles = titles ? titles : "";
    lastXml = xml ? xml : "";
    return result;
}

__attribute__((visibility("default"))) unsigned char ExportData(const char* xml) {
    return ExportToXlsx(nullptr, xml);
}

// Test side: what the last call got, and the result of the next ones.
__attribute__((visibility("default"))) int FakeSheetorLastCall(const char** titles, const char** xml) {
    *titles = titlesGiven ? lastTitles.c_str() : nullptr;
    *xml = lastXml.c_str();
    return calls;
}

__attribute__((visibility("default"))) void FakeSheetorSetResult(unsigned char value) { result = value; }
}
