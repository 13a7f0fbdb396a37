/*
 * Keeps three name-keyed tables (window openers, bill openers, document-number pickers) plus the
 * one option reader and the activation hook, each inside a function-local static so that
 * registrations made from other files' static initialisers find it already constructed.
 * Registering a name again replaces its entry; an unknown name or an empty function makes a lookup
 * return false and run nothing.
 */
#include "ui/WindowRegistry.h"

#include <map>

namespace {

std::map<std::string, TWindowOpener>& Openers()
{
    static std::map<std::string, TWindowOpener> openers;
    return openers;
}

std::map<std::string, TBillOpener>& BillOpeners()
{
    static std::map<std::string, TBillOpener> openers;
    return openers;
}

std::map<std::string, TCodePicker>& CodePickers()
{
    static std::map<std::string, TCodePicker> pickers;
    return pickers;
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

// A name registered with an empty opener counts here too, although OpenWindow returns false for
// it.
bool IsWindowRegistered(const std::string& className)
{
    return Openers().count(className) > 0;
}

bool OpenWindow(const std::string& className)
{
    auto it = Openers().find(className);
    if (it == Openers().end() || !it->second)
        return false;
    it->second();
    return true;
}

void RegisterBillWindow(const std::string& className, TBillOpener opener)
{
    BillOpeners()[className] = std::move(opener);
}

bool OpenBill(const std::string& className, int id, bool browse)
{
    auto it = BillOpeners().find(className);
    if (it == BillOpeners().end() || !it->second)
        return false;
    it->second(id, browse);
    return true;
}

void RegisterCodePicker(const std::string& className, TCodePicker picker)
{
    CodePickers()[className] = std::move(picker);
}

bool HasCodePicker(const std::string& className)
{
    auto it = CodePickers().find(className);
    return it != CodePickers().end() && it->second;
}

bool PickCode(const std::string& className, std::string& code)
{
    auto it = CodePickers().find(className);
    return it != CodePickers().end() && it->second && it->second(code);
}

void SetOptionReader(TOptionReader reader)
{
    OptionReader() = std::move(reader);
}

// The reader is called again on each query; nothing is cached here.
bool IsOptionOn(TShopOption option)
{
    return OptionReader() ? OptionReader()(option) : false;
}

namespace {
TActivationHook& ActivationReminder() {
    static TActivationHook hook;
    return hook;
}
}  // namespace

void SetActivationReminder(TActivationHook hook) { ActivationReminder() = std::move(hook); }

// Does nothing until SetActivationReminder has stored a non-empty hook; nothing clears the hook,
// so it runs on every call.
void RunActivationReminder() {
    if (ActivationReminder()) ActivationReminder()();
}
