#pragma once

#include <QString>

namespace Quenara {

// The current language file. Empty until the settings dialog applies a language; while it is
// empty, or names no file, every lookup gives its default. The file is read when it is chosen: a change
// on disk shows only when it is chosen again.
QString currentLanguageFile();
void setCurrentLanguageFile(const QString &path);

// The folder holding the language files, found beside the program.
QString languagesFolder();
// The file of a language, by its name as the language box shows it (no trimming, no check).
QString languageFilePath(const QString &languageName);

// The text for key in section [Language] of the current language file (see languagetable.h), or
// defaultText.
QString uiText(const QString &key, const QString &defaultText);

} // namespace Quenara
