#include "programfolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace Quenara {

QString ProgramFolder()
{
    QString folder = QCoreApplication::applicationDirPath();
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return folder;
}

QString FindProgramResource(const QString &relativePath)
{
    const QString besideProgram = ProgramFolder() + relativePath;
    if (QFileInfo::exists(besideProgram))
        return besideProgram;
    QString installed = QDir::cleanPath(ProgramFolder() + QStringLiteral("../share/quenara/") + relativePath);
    if (relativePath.endsWith(u'/'))
        installed += u'/';
    if (QFileInfo::exists(installed))
        return installed;
    return besideProgram;
}

} // namespace Quenara
