#pragma once

#include "convertertool.h"

#include <QObject>
#include <QProcess>
#include <QSet>
#include <QStringList>
#include <functional>
#include <optional>

namespace Quenara {

// The profiles' argument lines were written for an FFmpeg of their time. Just before a conversion starts,
// its argument list is adapted to the FFmpeg that will run it: an encoder that this FFmpeg lacks is
// replaced by its equivalent from a fixed table, and known faults of single profiles are mended.
//
// Equivalents (an encoder missing from the build -> what takes its place):
//   libvo_aacenc, libfaac, libfdk_aac -> aac (FFmpeg's own AAC encoder)
//   libxvid                           -> mpeg4 with the xvid tag
//   no audio encoder named, 3GP container, libopencore_amrnb missing -> aac
// Mended for every FFmpeg:
//   "Windows Media Audio (WMA)" gets -vn, like every other audio profile, so it carries no video.
struct AdaptedArguments
{
    QStringList arguments;
    // An encoder the FFmpeg lacks and the table cannot replace; the conversion cannot run.
    QString missingEncoder;
};

// With no known encoders (an FFmpeg that could not tell), only the profile fixes apply.
AdaptedArguments adaptConverterArguments(
    const QStringList &arguments, int profileIndex, const QSet<QString> &availableEncoders);

// The encoders an FFmpeg offers, from its "-encoders" listing.
QSet<QString> parseEncoderList(const QByteArray &listing);

class PartialOutputJournal;

// Asks each FFmpeg once which encoders it offers, and remembers the answer for that executable as long as
// neither the file nor its libraries change (see EncoderListingCache), or until it refuses an encoder
// the answer named. The listing runs like a conversion's converter: in a process group of its own
// that the system ends when the program dies (even by SIGKILL), its group noted in the journal while it
// runs, and ended with everything it started once it has answered or its caller stops.
class EncoderCatalogue final
{
public:
    static std::optional<QSet<QString>> cached(const ConverterTool &tool);
    // Drops what is known of the FFmpeg's encoders, here and on disk: it refused one the listing named.
    static void forget(const ConverterTool &tool);
    // Asks without waiting; `done` is called on the caller's thread once the answer is known (an empty set
    // when the FFmpeg cannot tell). The listing belongs to `context`: deleted with it, unanswered.
    // `journal`, when given (it must outlive `context`'s listings), notes the listing's group and marks
    // its environment, so that the next start ends what a killed copy's listing left running.
    static void query(const ConverterTool &tool, QObject *context,
        std::function<void(const QSet<QString> &)> done, PartialOutputJournal *journal = nullptr);
    // Ends at once, with their whole groups, the listings asked for with `context` (a batch that stops);
    // their `done` is called with the empty set before this returns.
    static void endQueries(QObject *context);
    // Asks and waits; for the command line's dry run.
    static QSet<QString> querySync(const ConverterTool &tool);

    static constexpr int QueryTimeoutMs = 10000;
    // More than this is not an encoder listing; real ones are about 10 KiB.
    static constexpr qsizetype ListingLimit = 1024 * 1024;
};

} // namespace Quenara
