// Caller side of creation by class id: the registry file names the library, which is loaded by its full
// path (never through the library search path) and asked for a new object.
#include <dlfcn.h>

#include "printserver/ILocalPrint.h"
#include "printserver/PrintRegistry.h"

TPrintResult CreateLocalPrintObject(const std::string& registryFile, ILocalPrint** object, std::string& errorText) {
    errorText.clear();
    if (!object) return PRINT_E_POINTER;
    *object = nullptr;
    TPrintClassEntry entry;
    try {
        if (!TPrintRegistry(registryFile).Find(CLSID_LocalPrint, entry)) {
            errorText = "没有注册类（" + std::string(PROGID_LocalPrint) + "）";
            return PRINT_E_CLASSNOTREG;
        }
    } catch (const std::exception& e) {
        errorText = e.what();
        return PRINT_E_UNEXPECTED;
    }
    if (entry.Path.empty() || entry.Path.front() != '/') {
        errorText = "没有注册类（" + std::string(PROGID_LocalPrint) + "）：注册的路径不完整";
        return PRINT_E_CLASSNOTREG;
    }
    // The library stays loaded for the life of the program, as an in-process server does.
    void* lib = dlopen(entry.Path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        const char* why = dlerror();
        errorText = "无法加载 " + entry.Path + "：" + (why ? why : "");
        return PRINT_E_CLASSNOTREG;
    }
    using Factory = TPrintResult (*)(const char*, const char*, void**);
    auto factory = reinterpret_cast<Factory>(dlsym(lib, "DumoPrint_GetClassObject"));
    if (!factory) {
        errorText = entry.Path + " 不是 DumoPrint 库";
        return PRINT_E_CLASSNOTREG;
    }
    void* p = nullptr;
    const TPrintResult r = factory(CLSID_LocalPrint, IID_ILocalPrint, &p);
    if (!PrintSucceeded(r) || !p) {
        errorText = "无法创建 " + std::string(PROGID_LocalPrint);
        return PrintSucceeded(r) ? PRINT_E_UNEXPECTED : r;
    }
    *object = static_cast<ILocalPrint*>(p);
    return PRINT_S_OK;
}
