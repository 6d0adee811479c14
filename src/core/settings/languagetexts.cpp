#include "languagetexts.h"

#include "platform/programfolders.h"
#include "profilereader.h"

namespace Quenara {

namespace {

QString &languageFileSlot()
{
    static QString path;
    return path;
}

} // namespace

QString currentLanguageFile()
{
    return languageFileSlot();
}

void setCurrentLanguageFile(const QString &path)
{
    languageFileSlot() = path;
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
    return readProfileString(languageFileSlot(), u"Language", key, defaultText);
}

} // namespace Quenara
