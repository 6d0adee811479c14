#pragma once

#include "platform/boundedprocess.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

namespace Quenara {

// FFmpeg's encoder listing kept on disk between runs, one small file per FFmpeg executable in the user's
// cache folder, so that a run with an FFmpeg it has met before starts converting at once instead of
// asking it first (about a tenth of a second per run, which a shell loop over single files pays each
// time).
//
// A kept listing counts only while what decides it is unchanged: the executable (its absolute path, size,
// modification and change times to the nanosecond, inode and device), and FFmpeg's own shared libraries
// that the dynamic loader maps for it, libavcodec and its kin, which hold the encoders (the same details,
// found once when the listing is kept by asking the loader to trace the executable instead of running it,
// without waiting on the caller's thread), with the loader's search environment (LD_LIBRARY_PATH,
// LD_PRELOAD) and its cache (/etc/ld.so.cache, rewritten whenever libraries are installed). An FFmpeg
// whose libraries were swapped under an unchanged executable is thus asked again; checking costs a stat()
// per library, far less than the listing. The files are written whole or not at all and read with
// suspicion: one that is not a regular file, is larger than MaxFileBytes, or holds anything but the
// expected lines is ignored, and the next answer from FFmpeg replaces it.
class EncoderListingCache final
{
public:
    // $XDG_CACHE_HOME/quenara (~/.cache/quenara), the same for the window and quenara-cli.
    static QString defaultFolder();

    explicit EncoderListingCache(const QString &folder = defaultFolder());

    // The encoders kept for `program`, when a listing of that very file is kept.
    std::optional<QSet<QString>> read(const QString &program) const;
    // Keeps the encoders for `program`, which loads `libraries` (see sharedLibrariesOf); false when the
    // file could not be written (nothing else changes).
    bool write(
        const QString &program, const QSet<QString> &encoders, const QStringList &libraries = {}) const;
    // Forgets what is kept for `program` (its converter refused an encoder the listing named).
    void remove(const QString &program) const;

    // Asks the dynamic loader which shared libraries it maps for `program`, without waiting for the
    // answer: a started BoundedProcess, a child of `parent`, given TraceTimeoutMs; librariesInTrace()
    // reads its result. Null when the loader cannot be asked (no such file, a system without glibc's
    // trace).
    static BoundedProcess *traceSharedLibraries(const QString &program, QObject *parent);
    // FFmpeg's own libraries among those a finished trace names, as absolute paths (none for an FFmpeg
    // built without shared libraries of its own); nothing when the loader could not tell (a library it
    // cannot find, a static executable, no answer in time).
    static std::optional<QStringList> librariesInTrace(const std::optional<BoundedProcess::Result> &trace);

    // The file that holds `program`'s listing.
    QString filePathFor(const QString &program) const;

    // Real listings are about 5 KiB; anything much larger is not one of ours.
    static constexpr qint64 MaxFileBytes = 256 * 1024;
    static constexpr qsizetype MaxEncoders = 4096;
    static constexpr qsizetype MaxLibraries = 1024;
    static constexpr int TraceTimeoutMs = 5000;

private:
    QString m_folder;
};

} // namespace Quenara
