/*
 * Default handlers, both replaceable: ShowError opens a critical message box, and AskSave asks
 * Yes, No or Cancel with Yes preselected.
 */
#include "printserver/ReportMessage.h"

#include <QMessageBox>

std::function<void(QWidget*, const QString&)> TReportMessage::ShowError = [](QWidget* parent, const QString& text) {
    QMessageBox::critical(parent, QStringLiteral("错误"), text);
};

std::function<QMessageBox::StandardButton(QWidget*, const QString&)> TReportMessage::AskSave =
    [](QWidget* parent, const QString& text) {
        return QMessageBox::question(parent, QStringLiteral("提示"), text,
                                     QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
    };
