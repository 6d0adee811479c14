#pragma once

#include <QString>

namespace Quenara {

// The current language file. Empty until the settings dialog applies a language; while it is
// empty, or names no file, every lookup gives its default. The file is read when it is chosen: a change
// on disk shows only when it is chosen again.
QString currentLanguageFile();
void setCurrentLanguageFile(const QString &path);

// The folder holding the shipped language files, found beside the program.
QString languagesFolder();
// The user's own language files (~/.local/share/quenara/Langs), so adding a language needs no write
// into the program's folder. Empty when the system names no data folder for the user.
QString userLanguagesFolder();
// The file of a language, by its name as the language box shows it (no trimming, no check): the user's
// file of that name when there is one, otherwise the shipped one.
QString languageFilePath(const QString &languageName);

// The text for key in section [Language] of the current language file (see languagetable.h), or
// defaultText.
QString uiText(const QString &key, const QString &defaultText);

} // namespace Quenara
