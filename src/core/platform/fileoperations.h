#pragma once

#include <QByteArray>
#include <QString>

namespace Quenara {

// Makes a read-only file deletable, deletes it, and tells whether it is gone. A missing file is no error.
bool removeFileForce(const QString &path);

// The size recorded for the file; -1 when there is no such file.
qint64 fileSizeOf(const QString &path);

// Moves `from` over `to` in one step, replacing an existing file only now. False, with the reason in
// `error`, when it cannot be done.
bool replaceFile(const QString &from, const QString &to, QString *error = nullptr);

// A key that two paths share exactly when they name the same existing file (through links, hard links or
// relative paths); empty when there is no such file.
QString fileIdentity(const QString &path);

// Moves `from` to `to` only if nothing is there; false, with the reason in `error`, when it cannot be done
// or `to` exists.
bool moveWithoutReplacing(const QString &from, const QString &to, QString *error = nullptr);

// Asks the system to put the file's bytes (or the folder's entries) on the disk now, so that a power cut
// after this leaves them whole. False when it could not.
bool syncFileToDisk(const QString &path);
bool syncFolderToDisk(const QString &folder);

// Gives `to` the modification time of `from` (to the nanosecond where the system keeps it); its access
// time is left alone. False when it cannot be done.
bool copyModificationTime(const QString &from, const QString &to);

// Writes `content` as a new file at `path` that only its owner can read (mode 0600 from its creation),
// replacing whatever is there; a symbolic link at `path` is replaced, never followed. False when it
// cannot be done completely (then `path` is left as it was), with the system's reason in `error`.
// Whole or absent to every reader, also after the program is killed; it is not forced onto the disk
// (what protects data from a power cut is syncFileToDisk(), and it costs milliseconds a call).
bool writePrivateFile(const QString &path, const QByteArray &content, QString *error = nullptr);

} // namespace Quenara
