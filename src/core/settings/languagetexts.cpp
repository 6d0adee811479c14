#include "languagetexts.h"

#include "languagetable.h"
#include "platform/programfolders.h"

namespace Quenara {

namespace {

// The chosen file and its texts, read when it was chosen.
struct CurrentLanguage
{
    QString path;
    LanguageTable texts;
};

CurrentLanguage &currentLanguage()
{
    static CurrentLanguage language;
    return language;
}

} // namespace

QString currentLanguageFile()
{
    return currentLanguage().path;
}

void setCurrentLanguageFile(const QString &path)
{
    currentLanguage() = {path, LanguageTable::fromFile(path)};
}

QString languagesFolder()
{
    return findProgramResource(QStringLiteral("Langs"));
}

QString languageFilePath(const QString &languageName)
{
    return languagesFolder() + u'/' + languageName + QStringLiteral(".ini");
}

QString uiText(const QString &key, const QString &defaultText)
{
    return currentLanguage().texts.text(key, defaultText);
}

} // namespace Quenara
