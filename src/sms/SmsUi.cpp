#include "sms/SmsUi.h"

#include <QApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QIcon>
#include <QPointer>
#include <QStringList>
#include <thread>

#include "sms/SmsService.h"

void RunOffUiThread(QWidget* owner, const std::function<void()>& work)
{
    std::exception_ptr error;
    QEventLoop loop;
    QPointer<QWidget> guard(owner);
    const bool wasEnabled = owner && owner->isEnabled();
    if (owner) owner->setEnabled(false);
    QApplication::setOverrideCursor(Qt::BusyCursor);
    std::thread worker([&] {
        try {
            work();
        } catch (...) {
            error = std::current_exception();
        }
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    worker.join();
    QApplication::restoreOverrideCursor();
    if (guard && wasEnabled) guard->setEnabled(true);
    if (error) std::rethrow_exception(error);
}

std::vector<std::string> MemoLines(const QString& text)
{
    std::vector<std::string> out;
    if (text.isEmpty()) return out;
    QStringList parts = text.split('\n');
    if (parts.last().isEmpty()) parts.removeLast();
    for (QString& p : parts) {
        if (p.endsWith('\r')) p.chop(1);
        out.push_back(p.toStdString());
    }
    return out;
}

QString LinesText(const std::vector<std::string>& lines)
{
    QStringList parts;
    for (const std::string& l : lines) parts << QString::fromStdString(l);
    return parts.join('\n');
}

void ApplyLibraryIcon(QWidget& window)
{
    const QString path = QString::fromStdString(SmsConfigFolder()) + "main.ico";
    if (QFileInfo::exists(path)) window.setWindowIcon(QIcon(path));
}
