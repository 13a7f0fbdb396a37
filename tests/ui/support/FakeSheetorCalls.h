#pragma once
// What the stand-in spreadsheet library (tests/ui/fake) received in its last call. The test target defines
// DUMO_FAKE_SHEETOR_DIR, the folder the program loads the library from; the library must be loaded already.
#include <dlfcn.h>

#include <string>

struct TFakeSheetorCall {
    int Calls = 0;
    bool TitlesGiven = false;
    std::string Titles, Xml;
};

inline TFakeSheetorCall LastFakeSheetorCall()
{
    TFakeSheetorCall call;
    void* lib = dlopen(DUMO_FAKE_SHEETOR_DIR "libSheetor.so", RTLD_NOW | RTLD_NOLOAD);
    if (!lib) return call;
    auto last = reinterpret_cast<int (*)(const char**, const char**)>(dlsym(lib, "FakeSheetorLastCall"));
    const char* titles = nullptr;
    const char* xml = nullptr;
    call.Calls = last(&titles, &xml);
    call.TitlesGiven = titles != nullptr;
    call.Titles = titles ? titles : "";
    call.Xml = xml ? xml : "";
    dlclose(lib);
    return call;
}
