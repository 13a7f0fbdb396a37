#pragma once
// With DUMO_SCREENSHOT_DIR set, a window is saved as a picture there (to look at it by eye).
#include <QCoreApplication>
#include <QString>
#include <QWidget>
#include <cstdlib>

inline void SaveShot(QWidget& w, const char* name, QSize size = QSize(900, 480))
{
    const char* dir = std::getenv("DUMO_SCREENSHOT_DIR");
    if (!dir) return;
    w.resize(size);
    w.show();
    QCoreApplication::processEvents();
    w.grab().save(QString(dir) + "/" + name + ".png");
}
