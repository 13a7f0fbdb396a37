#include "WindowOpening.h"

#include "Messages.h"
#include "WindowRegistry.h"

bool OpenOrSayNotBuilt(const std::string& className)
{
    if (OpenWindow(className))
        return true;
    MsgInfo(kNotBuiltText);
    return false;
}
