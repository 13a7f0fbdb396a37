/*
 * Loads Qt's qtbase_zh_CN catalogue from the program folder's translations, else from the
 * system's, and installs it on the application.
 */
#include "ui/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include "core/AppPaths.h"

bool InstallQtChineseTranslations(QCoreApplication& app)
{
    auto* translator = new QTranslator(&app);
    const QString own = QString::fromStdString(ProgramFolder()) + "translations";
    for (const QString& folder : {own, QLibraryInfo::path(QLibraryInfo::TranslationsPath)})
        if (translator->load(QStringLiteral("qtbase_zh_CN"), folder)) return QCoreApplication::installTranslator(translator);
    // Found in neither folder: freed now rather than kept until the application ends.
    delete translator;
    return false;
}
