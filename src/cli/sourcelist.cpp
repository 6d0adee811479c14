/*
 * Turns what the user named into absolute paths to convert and a list of names turned away.
 * readNameList() splits a list into raw names, still undecoded bytes; gatherSources() sorts
 * decoded names into files, folders and rejections; rejectedResult() words a rejection as a failed
 * result. A bad name costs only itself, while a bad list is refused whole.
 */
#include "sourcelist.h"

#include "conversion/mediafiles.h"
#include "conversion/rowstate.h"
#include "settings/languagetexts.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <utility>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace Quenara {

namespace {

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

FileResult rejectedResult(const RejectedName &rejected)
{
    QString code;
    QString words;
    switch (rejected.reason) {
    case RejectionReason::NameNotUtf8:
        code = QStringLiteral("name-not-utf8");
        words = QStringLiteral("This name is not valid UTF-8 and cannot be opened");
        break;
    case RejectionReason::NoSuchFile:
        code = QStringLiteral("no-such-file");
        words = systemReason(rejected.systemError);
        break;
    case RejectionReason::CannotRead:
        code = QStringLiteral("cannot-read");
        words = systemReason(rejected.systemError);
        break;
    }
    FileResult result;
    result.source = rejected.name;
    result.status = rowStatusCode(RowState(RowState::Kind::Failed));
    result.reason = code;
    result.text = failedStatusText(words);
    return result;
}

SourceList gatherSources(const QStringList &names, const QStringList &undecodable)
{
    SourceList list;
    for (const QString &name : names) {
        // Asked first, because the decoded text no longer matches the bytes on disk and looking it
        // up would give a misleading reason.
        if (undecodable.contains(name)) {
            list.rejected.append({name, RejectionReason::NameNotUtf8});
            continue;
        }
        const QFileInfo entry(name);
        const QByteArray path = QFile::encodeName(entry.absoluteFilePath());
#ifdef Q_OS_UNIX
        // The system's own reason: "No such file or directory", "Permission denied", ...
        if (::access(path.constData(), R_OK) != 0) {
            // Saved at once, since any later call may overwrite errno.
            const int error = errno;
            // ENOTDIR counts as missing too: in "a.txt/b", where a.txt is a plain file, nothing
            // called b can exist.
            const bool missing = error == ENOENT || error == ENOTDIR;
            list.rejected.append(
                {name, missing ? RejectionReason::NoSuchFile : RejectionReason::CannotRead, error});
            continue;
        }
#else
        if (!entry.exists()) {
            list.rejected.append({name, RejectionReason::NoSuchFile, ENOENT});
            continue;
        }
#endif
        if (entry.isDir()) {
            const QStringList found = MediaFiles::filesInFolder(entry.absoluteFilePath());
            if (found.isEmpty())
                list.emptyFolders.append(name);
            // Adds nothing for an empty folder, which is noted by its given name and is not a
            // rejection.
            list.sources.append(found);
            continue;
        }
        list.sources.append(entry.absoluteFilePath());
    }
    return list;
}

std::optional<QList<QByteArray>> readNameList(const QString &file, bool nulSeparated, QString *error)
{
    QFile list(file);
    // Only the exact name "-" means standard input; a file called that can be given as "./-".
    const bool opened = file == u"-" ? list.open(stdin, QIODevice::ReadOnly) : list.open(QIODevice::ReadOnly);
    if (!opened) {
        *error = list.errorString();
        return std::nullopt;
    }
    // Read in pieces: a list without an end (a device, a pipe that never closes) must not fill the memory.
    const char separator = nulSeparated ? '\0' : '\n';
    const QString entryWord = nulSeparated ? QStringLiteral("name") : QStringLiteral("line");
    QList<QByteArray> names;
    QByteArray name;
    // Counts the empty entries too, so that a number in an error message matches the line in the
    // file.
    qsizetype entries = 0;
    const auto refuse = [&](const QString &why) {
        *error = why;
        return std::nullopt;
    };
    // Ends the current entry and leaves `name` empty for the next one.
    const auto endName = [&] {
        ++entries;
        if (!name.isEmpty())
            names.append(std::exchange(name, {}));
    };
    QByteArray piece(64 * 1024, Qt::Uninitialized);
    for (;;) {
        const qint64 got = list.read(piece.data(), piece.size());
        if (got < 0)
            return refuse(list.errorString());
        if (got == 0)
            break;
        for (QByteArrayView rest(piece.constData(), got); !rest.isEmpty();) {
            const qsizetype end = rest.indexOf(separator);
            // Without a separator the rest of the piece is kept in `name`, and the next piece
            // continues it: "mov" at the end of one and "ie.avi" at the start of the next give
            // "movie.avi".
            name.append(end < 0 ? rest : rest.first(end));
            if (name.size() > MaxListedNameBytes)
                return refuse(QStringLiteral("%1 %2 is longer than %3 bytes")
                                  .arg(entryWord)
                                  .arg(entries + 1)
                                  .arg(MaxListedNameBytes));
            if (end < 0)
                break;
            endName();
            if (entries > MaxListedEntries)
                return refuse(QStringLiteral("more than %1 %2s").arg(MaxListedEntries).arg(entryWord));
            rest = rest.sliced(end + 1);
        }
    }
    // The last name may lack a separator: "a\nb" gets its b here, while "a\nb\n" leaves an empty
    // name, which is skipped.
    endName();
    return names;
}

} // namespace Quenara
