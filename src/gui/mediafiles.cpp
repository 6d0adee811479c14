/*
 * Keeps the file name patterns for video and audio and puts them to two uses: the filters of a
 * file chooser, and turning dropped or chosen paths into a flat list of files. Both uses read the
 * same two lists, so a type added there reaches the chooser and the folder search together.
 * Nothing is remembered between calls.
 */
#include "mediafiles.h"

#include "settings/languagetexts.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

namespace MediaFiles {

// Each pattern must keep the form "*." plus the extension, because collect() cuts off exactly two
// characters.
QStringList videoPatterns()
{
    return {QStringLiteral("*.mov"), QStringLiteral("*.avi"), QStringLiteral("*.mpeg"),
        QStringLiteral("*.mpg"), QStringLiteral("*.mp4"), QStringLiteral("*.mkv"), QStringLiteral("*.asf"),
        QStringLiteral("*.3gp"), QStringLiteral("*.flv"), QStringLiteral("*.rm"), QStringLiteral("*.rmvb"),
        QStringLiteral("*.webm"), QStringLiteral("*.vob"), QStringLiteral("*.wmv"), QStringLiteral("*.divx"),
        QStringLiteral("*.3gp2"), QStringLiteral("*.amv"), QStringLiteral("*.ogv")};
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
    return {media + QStringLiteral(" (") + (videoPatterns() + audioPatterns()).join(u' ') + u')',
        QStringLiteral("Video Files (") + videoPatterns().join(u' ') + u')',
        QStringLiteral("Audio Files (") + audioPatterns().join(u' ') + u')', QStringLiteral("All Files (*)")};
}

QStringList collect(const QStringList &paths)
{
    QStringList extensions;
    // "*.mp4" becomes "mp4", the form QFileInfo::suffix() returns, without a dot.
    for (const QString &pattern : videoPatterns() + audioPatterns())
        extensions.append(pattern.mid(2));
    QStringList files;
    for (const QString &path : paths) {
        const QFileInfo info(path);
        // A file named directly is taken whatever its extension; the extension list applies only
        // to what is found inside folders.
        if (info.isFile()) {
            files.append(info.absoluteFilePath());
            continue;
        }
        // A path that is neither file nor folder, such as one deleted meanwhile, is skipped
        // without a word.
        if (!info.isDir())
            continue;
        QStringList found;
        QDirIterator entries(
            info.absoluteFilePath(), QDir::Files | QDir::Readable, QDirIterator::Subdirectories);
        while (entries.hasNext()) {
            const QFileInfo entry(entries.next());
            if (extensions.contains(entry.suffix(), Qt::CaseInsensitive))
                found.append(entry.absoluteFilePath());
        }
        // The iterator promises no order, so each folder's finds are sorted by themselves, which
        // leaves the given paths in their own order. Duplicates stay: a file given beside its
        // folder is listed twice.
        found.sort(Qt::CaseInsensitive);
        files.append(found);
    }
    return files;
}

} // namespace MediaFiles
