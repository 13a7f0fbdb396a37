#pragma once
// The busy message: a borderless window on top of the others that asks the user to wait while a long
// server task runs on the UI thread. The caller creates it, shows it, runs the task and hides it again,
// also when the task fails.
#include <QWidget>
#include <functional>
#include <string>

class QLabel;
class QProgressBar;

class TfrmMessage : public QWidget {
    Q_OBJECT
public:
    explicit TfrmMessage(QWidget* parent = nullptr);
    ~TfrmMessage() override;

    std::string MessageText;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QProgressBar* Animate1 = nullptr;   // runs while the window is shown
    QProgressBar* ProgressBar1 = nullptr;   // stays hidden

    void SetMessageText(const std::string& text);
    // Shown (or hidden) at once: the pending window events run before the call returns.
    void ShowBusy();
    void HideBusy();
};

// Shows the busy message with text while task runs, and hides it whether the task succeeds or raises.
void RunWithBusyMessage(const std::string& text, const std::function<void()>& task);
