#pragma once
// Qt's own texts (standard buttons, file dialogs, the print preview) in Chinese, from the program folder's
// "translations" when an installation brings them, else from the system's Qt translations.
class QCoreApplication;

// True when Qt's Chinese catalogue was found and installed.
bool InstallQtChineseTranslations(QCoreApplication& app);
