#pragma once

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

} // namespace Quenara
