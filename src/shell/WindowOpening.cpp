/*
 * Opens a registered window or, when none opens, shows the not-built notice.
 */
#include "shell/WindowOpening.h"

#include "ui/Messages.h"
#include "ui/WindowRegistry.h"

bool OpenOrSayNotBuilt(const std::string& className)
{
    if (OpenWindow(className))
        return true;
    MsgInfo(kNotBuiltText);
    return false;
}
