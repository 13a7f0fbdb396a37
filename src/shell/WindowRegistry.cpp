/*
 * Keeps two process-wide pieces of state: a map from window class names to openers, and one option
 * reader. Both are function-local statics, so they exist on first use. Registering a name again
 * replaces its opener. Opening a window or asking an option with nothing set yields false.
 */
#include "shell/WindowRegistry.h"

#include <map>

namespace {

std::map<std::string, TWindowOpener>& Openers()
{
    static std::map<std::string, TWindowOpener> openers;
    return openers;
}

TOptionReader& OptionReader()
{
    static TOptionReader reader;
    return reader;
}

}  // namespace

void RegisterWindow(const std::string& className, TWindowOpener opener)
{
    Openers()[className] = std::move(opener);
}

bool IsWindowRegistered(const std::string& className)
{
    return Openers().count(className) > 0;
}

bool OpenWindow(const std::string& className)
{
    auto it = Openers().find(className);
    // A name registered with an empty opener counts as registered but opens nothing.
    if (it == Openers().end() || !it->second)
        return false;
    it->second();
    return true;
}

void SetOptionReader(TOptionReader reader)
{
    OptionReader() = std::move(reader);
}

bool IsOptionOn(int number)
{
    return OptionReader() ? OptionReader()(number) : false;
}
