#pragma once

#include <QString>
#include <optional>

class QIODevice;

namespace Quenara {

// The total length, in seconds, that a source's container states in its header: a WAV's (or RF64's)
// data size over its sample rate, an AVI's stream lengths, an ASF file's play duration, a FLAC's sample
// count. A source cut short keeps its header, so this is what a whole conversion must reach, whatever
// the converter makes of the bytes that are left.
//
// Only the header is read, in a few bounded reads; nothing is decoded. Containers that state no total
// (MP3, Ogg, MPEG streams), lengths that only estimate (compressed sound in a WAV), and headers that are
// damaged, marked as open-ended or contradict themselves give nothing: nothing is then judged.
namespace DeclaredLength {

// At most this many bytes of a source are read, in at most MaxReads reads.
inline constexpr qint64 MaxBytesRead = 512 * 1024;
inline constexpr int MaxReads = 256;

// `device` must be open and random-access; its position is left anywhere.
std::optional<double> read(QIODevice &device);
// Opens only a regular file (never waits on a FIFO or a device); nothing when it cannot.
std::optional<double> ofFile(const QString &path);

// Whether a conversion that reached `reachedSeconds` of media time fell clearly short of the
// `declaredSeconds` its source states: by more than a second and more than 2 % of it, so that a
// converter's rounding, a last frame's length or an encoder's padding never counts.
bool fellShort(double reachedSeconds, double declaredSeconds);

// The declared length of `source` when a conversion that reached `reachedSeconds` fell clearly short
// of it; nothing otherwise (or when the reach is unknown). A source whose clock starts at
// `startSeconds` (an ASF file's time stamps may) declares its end, not its length: the start is taken
// off.
std::optional<double> unreached(const QString &source, double reachedSeconds, double startSeconds = 0);

} // namespace DeclaredLength

} // namespace Quenara
