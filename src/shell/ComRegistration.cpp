/*
 * Loads the print library from its path, looks up the registration function by name and calls it
 * with a null argument; a missing file, a failed load, a missing function or a negative status
 * each raise with a message for the user, and true is returned otherwise.
 */
#include "shell/ComRegistration.h"

#include <dlfcn.h>

#include <cstdint>
#include <memory>

#include "core/Errors.h"
#include "core/IniFile.h"

namespace {

std::string Quoted(const std::string& s)
{
    return "\"" + s + "\"";
}

struct LibraryCloser {
    void operator()(void* handle) const { dlclose(handle); }
};

}  // namespace

bool RegisterComServer(const std::string& fileName, const std::string& function)
{
    if (!FileExists(fileName))
        throw EDumoError("文件 " + fileName + " 不存在！");
    // LibraryCloser closes the handle on every way out, throws included; RTLD_NOW resolves every
    // symbol at load, so unmet ones fail here rather than at the call.
    std::unique_ptr<void, LibraryCloser> library(dlopen(fileName.c_str(), RTLD_NOW | RTLD_LOCAL));
    if (!library)
        throw EDumoError("失败地装载 " + Quoted(fileName));
    using RegisterFn = int32_t (*)(const char*);
    auto fn = reinterpret_cast<RegisterFn>(dlsym(library.get(), function.c_str()));
    if (!fn)
        throw EDumoError(function + " 过程没有找到在 " + Quoted(fileName));
    // A negative status is a failure, as the platform's result codes count.
    if (fn(nullptr) < 0)
        throw EDumoError("注册打印控件失败！如果您使用的是Win7以上操作系统，失败的原因是权限不够，请在程序图标上点鼠标右键，"
                         "选择“以管理员身份运行”本程序！");
    return true;
}
