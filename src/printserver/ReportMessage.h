#pragma once
// The one place where DumoPrint's windows show an error; tests replace it to answer without a screen.
#include <QMessageBox>
#include <QString>
#include <functional>

class QWidget;

struct TReportMessage {
    static std::function<void(QWidget* parent, const QString& text)> ShowError;
    // Yes, No or Cancel.
    static std::function<QMessageBox::StandardButton(QWidget* parent, const QString& text)> AskSave;
};
