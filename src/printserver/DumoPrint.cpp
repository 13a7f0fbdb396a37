// The library's C entry points: class factory, unload check and registration.
#include <dlfcn.h>

#include <cstring>

#include "core/AppPaths.h"
#include "printserver/ILocalPrint.h"
#include "printserver/LocalPrint.h"
#include "printserver/PrintRegistry.h"

#define DUMOPRINT_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
// Null or "" falls back to the registry file in the program folder.
std::string RegistryFileOr(const char* registryFile) {
    if (registryFile && *registryFile) return registryFile;
    return ProgramFolder() + kPrintRegistryFile;
}

// Asks dladdr which loaded file holds the factory function. The result is empty when that fails,
// and RegisterServer then returns PRINT_E_FAIL.
std::string OwnPath() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&DumoPrint_GetClassObject), &info) && info.dli_fname) return info.dli_fname;
    return {};
}
}  // namespace

// *object is nulled before the class check, so every failure after the pointer test leaves it
// null.
DUMOPRINT_EXPORT TPrintResult DumoPrint_GetClassObject(const char* classId, const char* iid, void** object) {
    if (!object) return PRINT_E_POINTER;
    *object = nullptr;
    if (!classId || std::strcmp(classId, CLSID_LocalPrint) != 0) return PRINT_E_CLASSNOTREG;
    try {
        auto* print = new TLocalPrint();   // one reference, handed to QueryInterface's result below
        const TPrintResult r = print->QueryInterface(iid, object);
        // On success QueryInterface's AddRef leaves exactly one reference, the caller's. On an
        // unknown iid the count reaches zero and the object deletes itself.
        print->Release();
        return r;
    } catch (...) {
        // Any exception, such as a failed allocation, becomes a code so it does not cross the C
        // boundary.
        return PRINT_E_UNEXPECTED;
    }
}

// 1 passes PrintSucceeded as a non-negative value, so callers must compare with PRINT_S_OK to know
// whether unloading is allowed.
DUMOPRINT_EXPORT TPrintResult DumoPrint_CanUnloadNow() { return TLocalPrint::LiveObjects() == 0 ? PRINT_S_OK : 1; }

DUMOPRINT_EXPORT TPrintResult DumoPrint_RegisterServer(const char* registryFile) {
    try {
        TPrintClassEntry entry;
        entry.Path = OwnPath();
        if (entry.Path.empty()) return PRINT_E_FAIL;
        entry.ProgID = PROGID_LocalPrint;
        entry.Description = "LocalPrint Object";
        TPrintRegistry(RegistryFileOr(registryFile)).Register(CLSID_LocalPrint, entry);
        return PRINT_S_OK;
    } catch (...) {
        return PRINT_E_FAIL;
    }
}

DUMOPRINT_EXPORT TPrintResult DumoPrint_UnregisterServer(const char* registryFile) {
    try {
        TPrintRegistry(RegistryFileOr(registryFile)).Unregister(CLSID_LocalPrint);
        return PRINT_S_OK;
    } catch (...) {
        return PRINT_E_FAIL;
    }
}
