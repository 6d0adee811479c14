/*
 * Decides which paths count as media by extension alone, without opening a file. Two pattern lists
 * feed both the dialog filters and the folder scan, so an extension added to either list reaches
 * both. Expanding a mixed list of paths hands each folder to that scan.
 */
#include "mediafiles.h"

#include "settings/languagetexts.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

namespace MediaFiles {

QStringList videoPatterns()
{
    return {QStringLiteral("*.mov"), QStringLiteral("*.avi"), QStringLiteral("*.mpeg"),
        QStringLiteral("*.mpg"), QStringLiteral("*.mp4"), QStringLiteral("*.mkv"), QStringLiteral("*.asf"),
        QStringLiteral("*.3gp"), QStringLiteral("*.flv"), QStringLiteral("*.rm"), QStringLiteral("*.rmvb"),
        QStringLiteral("*.webm"), QStringLiteral("*.vob"), QStringLiteral("*.wmv"), QStringLiteral("*.divx"),
        QStringLiteral("*.3gp2"), QStringLiteral("*.amv"), QStringLiteral("*.ogv"),
        // What camcorders and broadcast recordings write.
        QStringLiteral("*.ts"), QStringLiteral("*.m2ts"), QStringLiteral("*.mts"), QStringLiteral("*.m4v")};
}

QStringList audioPatterns()
{
    return {QStringLiteral("*.mp3"), QStringLiteral("*.wav"), QStringLiteral("*.wma"),
        QStringLiteral("*.ogg"), QStringLiteral("*.oga"), QStringLiteral("*.opus"), QStringLiteral("*.flac"),
        QStringLiteral("*.aac"), QStringLiteral("*.m4a"), QStringLiteral("*.ac3"), QStringLiteral("*.aif"),
        QStringLiteral("*.aiff"), QStringLiteral("*.amr"), QStringLiteral("*.mka")};
}

QStringList chooserFilters()
{
    const QString media = Quenara::uiText(QStringLiteral("sMediaFiles"), QStringLiteral("Media files"));
    // Qt's file dialog reads the patterns from the parentheses, separated by spaces, as in "Video
    // Files (*.mov *.avi)".
    return {media + QStringLiteral(" (") + (videoPatterns() + audioPatterns()).join(u' ') + u')',
        QStringLiteral("Video Files (") + videoPatterns().join(u' ') + u')',
        QStringLiteral("Audio Files (") + audioPatterns().join(u' ') + u')', QStringLiteral("All Files (*)")};
}

QStringList filesInFolder(const QString &folder)
{
    QStringList extensions;
    // Drops the leading "*." so that "*.mp4" becomes "mp4", the form suffix() returns; every
    // pattern must therefore start with those two characters.
    for (const QString &pattern : videoPatterns() + audioPatterns())
        extensions.append(pattern.mid(2));
    QStringList found;
    // Without the Hidden and FollowSymlinks flags, hidden files are left out and linked folders
    // are not entered.
    QDirIterator entries(folder, QDir::Files | QDir::Readable, QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const QFileInfo entry(entries.next());
        if (extensions.contains(entry.suffix(), Qt::CaseInsensitive))
            found.append(entry.absoluteFilePath());
    }
    // The iterator promises no order; this compares whole absolute paths, so files group by
    // folder.
    found.sort(Qt::CaseInsensitive);
    return found;
}

QStringList collect(const QStringList &paths)
{
    QStringList files;
    for (const QString &path : paths) {
        const QFileInfo info(path);
        // A file named directly is taken whatever its extension; input order and duplicates are
        // kept.
        if (info.isFile())
            files.append(info.absoluteFilePath());
        else if (info.isDir())
            files.append(filesInFolder(info.absoluteFilePath()));
    }
    return files;
}

} // namespace MediaFiles
