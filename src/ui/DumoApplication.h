#pragma once
// The application object: an error that no code catches inside an event (a click, a key, a timer)
// is shown in the error box and abandons that action; the program goes on.
#include <QApplication>
#include <functional>

class TDumoApplication : public QApplication {
public:
    TDumoApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// Runs an action; an error it raises is shown in the error box and swallowed. True when it ran through.
// Slots are wrapped in it so an error never has to travel through the toolkit's own frames.
bool RunGuarded(const std::function<void()>& action);

// The error box of the message loop for an exception in flight (call inside a catch block); an exception
// without text is a silent abort and shows nothing.
void ShowCurrentException();
