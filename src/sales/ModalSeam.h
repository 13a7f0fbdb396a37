#pragma once
// The till's modal dialogs run through here, so that tests can drive a dialog and close it without a
// screen, as they answer message boxes through the message seam.
#include <QDialog>
#include <functional>

// Gets the dialog (built, not shown) and returns its result. An empty handler runs exec().
using TModalHandler = std::function<int(QDialog&)>;
TModalHandler SetModalHandler(TModalHandler handler);   // returns the one it replaces
int ExecDialog(QDialog& dialog);
