#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>

// What the language box needs beyond the language files' texts: each language's own name, the locale a
// language file stands for, and Qt's translations of its own dialogs and buttons.
namespace LanguageChoice {

// The name the language file at `filePath` gives its language in its own words (sLanguageName); else
// the file's name.
QString displayName(const QString &filePath);
// The locale of a language file named after a language in English ("German"); C when none is.
QLocale localeOf(const QString &languageName);
// Of `available` language names, the one of the system's locale; empty when none is.
QString systemLanguage(const QStringList &available);
// Puts Qt's own texts (file chooser, standard buttons) in the language, where Qt ships them; English
// otherwise.
void useQtTranslations(const QString &languageName);

} // namespace LanguageChoice
