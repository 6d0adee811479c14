/*
 * Ties language files to locales by the English name of the language and switches Qt's own texts
 * to match. The lookup in localeOf() serves both the choice of the system's language and the
 * loading of Qt's translation, with the C locale as its sign for an unknown name.
 */
#include "languagechoice.h"

#include "settings/languagetable.h"
#include "settings/languagetexts.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QTranslator>
#include <memory>

namespace LanguageChoice {

QString displayName(const QString &filePath)
{
    const QString own
        = Quenara::LanguageTable::fromFile(filePath).text(u"sLanguageName", QString()).trimmed();
    return own.isEmpty() ? QFileInfo(filePath).completeBaseName() : own;
}

QLocale localeOf(const QString &languageName)
{
    // Starting after C keeps that value free to mean that no name matched.
    for (int language = QLocale::C + 1; language <= QLocale::LastLanguage; ++language) {
        const auto candidate = QLocale::Language(language);
        if (QLocale::languageToString(candidate).compare(languageName, Qt::CaseInsensitive) == 0)
            return QLocale(candidate);
    }
    return QLocale::c();
}

QString systemLanguage(const QStringList &available)
{
    // The default locale is the system's unless the program (or a test) chose another.
    const QLocale system;
    // Only the language is compared, not the territory: a Brazilian system still matches
    // "Portuguese". The first match wins.
    for (const QString &name : available) {
        if (localeOf(name).language() == system.language())
            return name;
    }
    return {};
}

void useQtTranslations(const QString &languageName)
{
    // Owned here between calls. The old translator goes first, so English or a failed load leaves
    // none of this function's translators installed.
    static QTranslator *installed = nullptr;
    if (installed) {
        QCoreApplication::removeTranslator(installed);
        delete installed;
        installed = nullptr;
    }
    const QLocale locale = localeOf(languageName);
    if (locale.language() == QLocale::C || locale.language() == QLocale::English)
        return;
    auto translator = std::make_unique<QTranslator>();
    // qtbase_pt_BR for Portuguese, qtbase_de for German: the locale's own fallbacks are tried in turn.
    if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
            QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return;
    installed = translator.release();
    QCoreApplication::installTranslator(installed);
}

} // namespace LanguageChoice
