#include "languagetexts.h"

#include "platform/programfolders.h"
#include "profilereader.h"

namespace Quenara {

namespace {

QString &CurrentLangFile()
{
    static QString sLangFile;
    return sLangFile;
}

} // namespace

QString LangFile()
{
    return CurrentLangFile();
}

void SetLangFile(const QString &path)
{
    CurrentLangFile() = path;
}

QString LanguagesFolder()
{
    return FindProgramResource(QStringLiteral("Langs"));
}

QString LanguageFilePath(const QString &languageName)
{
    return LanguagesFolder() + u'/' + languageName + QStringLiteral(".ini");
}

QString SetLanguageVar(const QString &sKeyName, const QString &sDefault)
{
    return ReadProfileString(CurrentLangFile(), u"Language", sKeyName, sDefault);
}

} // namespace Quenara
