// The update file: any bytes, read as the version check reads the body, and the early end of a check
// held against the whole body.
#include "update/versionfile.h"

#include <QByteArray>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray body(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString own = QStringLiteral("1.0.0.0");
    const QString whole = Quenara::publishedVersionResult(body, own);
    // At most the seven characters after the marker, never the own version.
    if (whole.size() > 7 || whole == own)
        std::abort();
    // Only an update file answers; any other body (a login or error page, nothing at all) is "error2".
    const Quenara::VersionCheckResult result = Quenara::VersionCheckResult::fromBody(body, own);
    if (Quenara::isVersionFile(body)) {
        if (result.text() != whole || result.failed())
            std::abort();
    } else if (result.kind != Quenara::VersionCheckResult::Kind::NotVersionFile
        || result.text() != QStringLiteral("error2")) {
        std::abort();
    }
    // A check stops reading at the first point where the bytes so far decide the answer; whatever
    // follows must not change it. Once decided, a body stays decided.
    // Past the limit every body is decided, so the starts up to it are enough.
    bool decided = false;
    const qsizetype longest = qMin(body.size(), Quenara::VersionFileLimit);
    for (qsizetype length = 0; length <= longest; ++length) {
        const QByteArray start = body.left(length);
        if (Quenara::versionFileDecided(start)) {
            if (!decided && Quenara::publishedVersionResult(start, own) != whole)
                std::abort();
            decided = true;
        } else if (decided) {
            std::abort();
        }
    }
    if (body.size() >= Quenara::VersionFileLimit && !decided)
        std::abort();
    return 0;
}
