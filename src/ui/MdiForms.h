#pragma once
// Opening business windows: each window class has one window at most, held in its own window
// variable (a QPointer, so it clears itself when the window is destroyed).
#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QWidget>
#include <functional>

// The main window's MDI area; ShowMdiChild opens windows in it (top-level when there is none).
void SetMdiArea(QMdiArea* area);
QMdiArea* MdiArea();

namespace detail {
// Hourglass for the life of a scope, also when it is left by an error.
class WaitCursor {
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};
// Brings an open window to the front in its normal size.
void BringToFront(QWidget* form);
// Places a new window in the MDI area (or shows it on its own) and makes it free itself on close.
void ShowAsMdiChild(QWidget* form);
// Shows a window modally until it is closed; the result of a dialog, else QDialog::Rejected.
int ExecModal(QWidget* form);
}  // namespace detail

// The window of class TForm: brought to the front when it exists, else created with make() and
// shown in the MDI area. An error of the constructor goes on to the caller with the variable still empty.
template <class TForm>
TForm* ShowMdiChild(QPointer<TForm>& form, const std::function<TForm*()>& make = [] { return new TForm(); })
{
    detail::WaitCursor wait;
    if (form) {
        detail::BringToFront(form);
        return form;
    }
    TForm* created = make();
    form = created;
    detail::ShowAsMdiChild(created);
    return created;
}

// The window of class TForm shown as a modal dialog (created first when needed). Returns the modal
// result of a dialog.
template <class TForm>
int ShowFormModal(QPointer<TForm>& form, const std::function<TForm*()>& make = [] { return new TForm(); })
{
    if (!form)
        form = make();
    return detail::ExecModal(form);
}
