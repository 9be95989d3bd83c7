#include "shell/TranslationLoader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>

namespace {

// Tries the locale's languages in the user's order (LANGUAGE, then LC_ALL, LC_MESSAGES, LANG).
bool install(QTranslator& translator, const QLocale& locale, const QString& name, const QString& folder)
{
    return translator.load(locale, name, QStringLiteral("_"), folder) && QCoreApplication::installTranslator(&translator);
}

}

TranslationLoader::TranslationLoader(const QLocale& locale)
{
    m_qtInstalled = install(m_qt, locale, QStringLiteral("qtbase"), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    m_kestrelInstalled = install(m_kestrel, locale, QStringLiteral("kestrel"), directory());
}

TranslationLoader::~TranslationLoader()
{
    if (m_kestrelInstalled)
        QCoreApplication::removeTranslator(&m_kestrel);
    if (m_qtInstalled)
        QCoreApplication::removeTranslator(&m_qt);
}

QString TranslationLoader::directory()
{
    // The kernel's own link, right however the program was started (relative path, symlink, PATH).
    const QFileInfo executable(QFile::symLinkTarget(QStringLiteral("/proc/self/exe")));
    return QDir::cleanPath(executable.absolutePath() + QLatin1Char('/')
                           + QStringLiteral(KESTREL_TRANSLATION_RELATIVE_DIR));
}
