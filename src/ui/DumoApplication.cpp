#include "ui/DumoApplication.h"

#include <QApplication>
#include <QCursor>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QPointer>
#include <exception>

#include "ui/Messages.h"

namespace {

void RestoreCursors()
{
    // An action abandoned half-way may have left its hourglass on.
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
}

// A click into a date box takes the part clicked (year, month or day) whole, so that what is typed next replaces
// it: with the caret inside the year, the digits typed made no date and the box kept what it showed, so only the
// arrow keys seemed to change a date.
void SelectClickedDatePart(QObject* receiver)
{
    auto* box = qobject_cast<QDateTimeEdit*>(receiver);
    if (!box && receiver->parent()) box = qobject_cast<QDateTimeEdit*>(receiver->parent());
    if (!box || box->isReadOnly()) return;
    const auto* text = box->findChild<QLineEdit*>();
    if (text && !text->hasSelectedText()) box->setSelectedSection(box->currentSection());
}

}  // namespace

TDumoApplication::TDumoApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TDumoApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        const QPointer<QObject> target(receiver);
        const bool done = QApplication::notify(receiver, event);
        if (event->type() == QEvent::MouseButtonRelease && target) SelectClickedDatePart(target);
        return done;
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
