/*
 * Builds the busy window as a frameless top-level widget holding a running bar, the message label,
 * a fixed warning label and a hidden second bar. ShowBusy centres it on the active window, or else
 * on its screen, and lets pending events run without user input so it paints before the caller
 * blocks the UI thread. HideBusy does the same when hiding it. RunWithBusyMessage keeps the order:
 * set the text, show, run the task, then hide through a guard object.
 */
#include "shell/frmMessage.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QVBoxLayout>
#include <functional>

TfrmMessage::TfrmMessage(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)   // a window of its own above the one it belongs to
{
    setObjectName("frmMessage");
    setCursor(Qt::WaitCursor);
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    Animate1 = new QProgressBar(this);
    Animate1->setObjectName("Animate1");
    Animate1->setRange(0, 0);   // a running bar: no amount, only motion
    Animate1->setTextVisible(false);
    Label1 = new QLabel(this);
    Label1->setObjectName("Label1");
    Label2 = new QLabel(QStringLiteral("数据处理期间，请不要关闭主窗口！"), this);
    Label2->setObjectName("Label2");
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName("ProgressBar1");
    ProgressBar1->hide();
    layout->addWidget(Animate1);
    layout->addWidget(Label1);
    layout->addWidget(Label2);
    layout->addWidget(ProgressBar1);
    setFixedSize(360, 120);
}

TfrmMessage::~TfrmMessage() = default;

void TfrmMessage::SetMessageText(const std::string& text)
{
    MessageText = text;
    Label1->setText(QString::fromStdString(text));
}

void TfrmMessage::ShowBusy()
{
    // Centred on the main window.
    QWidget* main = QApplication::activeWindow();
    // With no active window, the screen's free area is used; if that is missing too, the empty
    // QRect is invalid and the window keeps the position the platform gives it.
    const QRect area = main ? main->frameGeometry() : (screen() ? screen()->availableGeometry() : QRect());
    if (area.isValid())
        move(area.center() - rect().center());
    show();
    // Only non-input events are processed here, so the window paints but clicks and keys wait
    // until the task is done.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TfrmMessage::HideBusy()
{
    hide();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void RunWithBusyMessage(const std::string& text, const std::function<void()>& task)
{
    TfrmMessage busy(QApplication::activeWindow());
    busy.SetMessageText(text);
    busy.ShowBusy();
    // The guard is declared after busy, so it is destroyed first: its destructor hides the window
    // when task returns and also when it throws, before the window itself goes.
    struct Hide {
        TfrmMessage& busy;
        ~Hide() { busy.HideBusy(); }
    } hide{busy};
    task();
}

#include "moc_frmMessage.cpp"
