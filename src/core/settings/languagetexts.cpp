/*
 * Keeps one language choice for the whole process, a path together with the texts read from it,
 * and answers lookups from memory. Choosing a file replaces both at once, so path and texts belong
 * to the same choice. The folder functions only build paths and leave that choice alone.
 */
#include "languagetexts.h"

#include "languagetable.h"
#include "platform/programfolders.h"

#include <QFileInfo>
#include <QStandardPaths>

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

QString userLanguagesFolder()
{
    // The same name as the installed data folder, <prefix>/share/quenara.
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return data.isEmpty() ? QString() : data + QStringLiteral("/quenara/Langs");
}

QString languageFilePath(const QString &languageName)
{
    const QString fileName = u'/' + languageName + QStringLiteral(".ini");
    const QString userFolder = userLanguagesFolder();
    // The user's file goes first, so it can replace a shipped one; a folder of that name does not
    // count. The shipped path is returned unchecked.
    if (!userFolder.isEmpty() && QFileInfo(userFolder + fileName).isFile())
        return userFolder + fileName;
    return languagesFolder() + fileName;
}

QString uiText(const QString &key, const QString &defaultText)
{
    return currentLanguage().texts.text(key, defaultText);
}

} // namespace Quenara
