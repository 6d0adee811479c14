#pragma once

#include <QSet>
#include <QString>
#include <optional>

namespace Quenara {

// FFmpeg's encoder listing kept on disk between runs, one small file per FFmpeg executable in the user's
// cache folder, so that a run with an FFmpeg it has met before starts converting at once instead of
// asking it first (about a tenth of a second per run, which a shell loop over single files pays each
// time).
//
// A kept listing counts only for the very file it came from: its absolute path, size, modification time
// (to the nanosecond), inode and device must all still match, so an upgraded or replaced FFmpeg is asked
// again. The files are written whole or not at all (QSaveFile) and read with suspicion: one that is not a
// regular file, is larger than MaxFileBytes, or holds anything but the expected lines is ignored, and the
// next answer from FFmpeg replaces it.
class EncoderListingCache final
{
public:
    // $XDG_CACHE_HOME/quenara (~/.cache/quenara), the same for the window and quenara-cli.
    static QString defaultFolder();

    explicit EncoderListingCache(const QString &folder = defaultFolder());

    // The encoders kept for `program`, when a listing of that very file is kept.
    std::optional<QSet<QString>> read(const QString &program) const;
    // Keeps the encoders for `program`; false when the file could not be written (nothing else changes).
    bool write(const QString &program, const QSet<QString> &encoders) const;

    // The file that holds `program`'s listing.
    QString filePathFor(const QString &program) const;

    // Real listings are about 5 KiB; anything much larger is not one of ours.
    static constexpr qint64 MaxFileBytes = 256 * 1024;
    static constexpr qsizetype MaxEncoders = 4096;

private:
    QString m_folder;
};

} // namespace Quenara
