/*
 * Holds the two hooks in file-level pointers. Each request goes to its hook when one is set, else
 * to a Qt widgets dialog; for errors, stderr is the last resort.
 */
#include "sheetor/SaveDialog.h"

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <cstdio>

#include "core/Errors.h"
#include "ui/FileDialog.h"

namespace {

TSheetorFileNameHook fileNameHook = nullptr;
TSheetorErrorHook errorHook = nullptr;

// qobject_cast gives null when there is no application object or only a QCoreApplication, so
// widget dialogs are shown only in a widgets application.
QApplication* WidgetsApplication() {
    return qobject_cast<QApplication*>(QCoreApplication::instance());
}

}  // namespace

void SetDialogHooks(TSheetorFileNameHook fileName, TSheetorErrorHook error) {
    fileNameHook = fileName;
    errorHook = error;
}

std::optional<std::string> AskXlsxFileName() {
    if (fileNameHook) {
        const char* name = fileNameHook(kXlsxFilter);
        // The hook's answer is copied at once, because it is valid only until the hook returns.
        if (!name) return std::nullopt;
        return std::string(name);
    }
    if (!WidgetsApplication()) throw EDumoError("没有应用程序窗口，不能显示保存对话框！");
    const QString file = AskSaveFileName(QApplication::activeWindow(), QString(), QString::fromUtf8(kXlsxFilter), QString(),
                                         /*askBeforeReplacing=*/false);
    if (file.isEmpty()) return std::nullopt;
    // encodeName turns the chosen name into the local 8-bit encoding used for file names.
    return QFile::encodeName(file).toStdString();
}

void ShowExportError(const char* reason) noexcept {
    try {
        const std::string text = std::string("导出Excel文件失败：") + reason;
        if (errorHook) {
            errorHook(text.c_str());
            return;
        }
        if (WidgetsApplication()) {
            QMessageBox::critical(QApplication::activeWindow(), QString::fromUtf8("提示"), QString::fromUtf8(text));
            return;
        }
        // With neither a hook nor a widgets application, the message goes to stderr.
        std::fprintf(stderr, "Sheetor: %s\n", text.c_str());
    } catch (...) {
        // If building or showing the message throws, the raw reason is printed here, so nothing
        // leaves this noexcept function.
        std::fprintf(stderr, "Sheetor: 导出Excel文件失败：%s\n", reason);
    }
}
