#include "ui/DumoApplication.h"

#include <QApplication>
#include <QCursor>
#include <exception>

#include "ui/Messages.h"

namespace {

void RestoreCursors()
{
    // An action abandoned half-way may have left its hourglass on.
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
}

}  // namespace

TDumoApplication::TDumoApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TDumoApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ShowCurrentException();
        return false;
    }
}

void ShowCurrentException()
{
    std::string text;
    try {
        throw;
    } catch (const std::exception& e) {
        text = e.what();
    } catch (...) {
        text = "未知错误";
    }
    RestoreCursors();
    // An error without text is a silent abort: the user was told already, or nothing needs telling.
    if (!text.empty())
        ShowErrorBox(text);
}

bool RunGuarded(const std::function<void()>& action)
{
    try {
        action();
        return true;
    } catch (...) {
        ShowCurrentException();
        return false;
    }
}
