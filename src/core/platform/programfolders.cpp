/*
 * Finds shipped resources relative to the executable, not the working directory, checking the disk
 * anew on each call.
 */
#include "programfolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace Quenara {

QString programFolder()
{
    QString folder = QCoreApplication::applicationDirPath();
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return folder;
}

QString findProgramResource(const QString &relativePath)
{
    QString besideProgram = programFolder() + relativePath;
    if (QFileInfo::exists(besideProgram))
        return besideProgram;
    QString installed = QDir::cleanPath(programFolder() + QStringLiteral("../share/quenara/") + relativePath);
    // cleanPath() turns "/usr/bin/../share/quenara/Langs/" into "/usr/share/quenara/Langs"; the
    // slash is put back so that both candidates end as the request did.
    if (relativePath.endsWith(u'/'))
        installed += u'/';
    if (QFileInfo::exists(installed))
        return installed;
    return besideProgram;
}

} // namespace Quenara
