#include "foreignnames.h"

#include <QFileInfo>
#include <QStorageInfo>

namespace Quenara {

bool refusesWindowsNameCharacters(const QString &folder)
{
    QFileInfo place(folder);
    // The output folder may be created later, below a folder that exists.
    for (int depth = 0; !place.exists() && depth < 64; ++depth) {
        const QString parent = place.absolutePath();
        if (parent == place.absoluteFilePath())
            return false;
        place.setFile(parent);
    }
    const QStorageInfo storage(place.absoluteFilePath());
    if (!storage.isValid())
        return false;
    const QByteArray type = storage.fileSystemType().toLower();
    // fuseblk: ntfs-3g and the FUSE exFAT driver; the FUSE file systems of other kinds name themselves
    // ("fuse.sshfs").
    for (const char *windowsType : {"vfat", "msdos", "fat", "exfat", "ntfs", "ntfs3", "fuseblk"}) {
        if (type == windowsType)
            return true;
    }
    return false;
}

QString nameFitForWindowsFileSystems(const QString &name)
{
    static constexpr QStringView Refused = u":?*\"<>|\\";
    QString fit = name;
    for (QChar &character : fit) {
        if (Refused.contains(character) || character.unicode() < 0x20 || character.unicode() == 0x7f)
            character = u'_';
    }
    return fit;
}

} // namespace Quenara
