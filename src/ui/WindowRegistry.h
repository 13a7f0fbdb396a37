#pragma once
// Business windows are opened by their class name ("TfrmPurchase"): each window's module registers how it
// opens (MDI or modal), so the main window and the navigation page need not know the classes. A name
// without a registration opens nothing.
#include <functional>
#include <string>

#include "core/ShopOptions.h"

using TWindowOpener = std::function<void()>;

void RegisterWindow(const std::string& className, TWindowOpener opener);
bool IsWindowRegistered(const std::string& className);
// Runs the opener; false when the class has none.
bool OpenWindow(const std::string& className);

// Windows that show one document: how to open one by its id (reports open the bills their rows name).
// browse: the window is put in its browsing state after loading.
using TBillOpener = std::function<void(int id, bool browse)>;
void RegisterBillWindow(const std::string& className, TBillOpener opener);
// Runs the opener; false when the class shows no bills.
bool OpenBill(const std::string& className, int id, bool browse);

// Pickers of a document number that one window folder lends to the windows of others (a report picks a
// purchase order in the order windows' own picker), by the picker's class name. On OK the chosen number and
// true; the number is left as it was otherwise.
using TCodePicker = std::function<bool(std::string& code)>;
void RegisterCodePicker(const std::string& className, TCodePicker picker);
bool HasCodePicker(const std::string& className);
// Runs the picker; false when it was cancelled or the class has none.
bool PickCode(const std::string& className, std::string& code);

// The shop's on/off options as the windows consult them; an unknown one reads as off.
using TOptionReader = std::function<bool(TShopOption)>;
void SetOptionReader(TOptionReader reader);
bool IsOptionOn(TShopOption option);

// What the main window runs at its first activation after a login, after refreshing the session (the birthday
// reminder).
using TActivationHook = std::function<void()>;
void SetActivationReminder(TActivationHook hook);
void RunActivationReminder();
