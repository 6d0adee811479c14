#pragma once

#include <QString>

namespace Quenara {

// The current language file (sLangFile). Empty until the settings dialog applies a language; while it is
// empty, or names no file, every lookup gives its default.
QString LangFile();
void SetLangFile(const QString &path);

// The folder holding the language files, found beside the program.
QString LanguagesFolder();
// The file of a language, by its name as the language box shows it (no trimming, no check).
QString LanguageFilePath(const QString &languageName);

// The text for sKeyName in section [Language] of the current language file, or sDefault. The file is read
// afresh at every lookup.
QString SetLanguageVar(const QString &sKeyName, const QString &sDefault);

} // namespace Quenara
