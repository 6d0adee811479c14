#pragma once

#include "versionfile.h"

#include <QString>
#include <QUrl>
#include <atomic>
#include <chrono>

namespace Quenara {

// One check, as a probe's worker hands it to the update-check module.
struct VersionFetchRequest
{
    QUrl url;
    // Proxy discovery, the name lookup, connecting and the whole exchange together.
    std::chrono::milliseconds budget {0};
    // The status lines and headers together; the body is bounded by VersionFileLimit.
    qsizetype headerLimit = 0;
    // What the published version is compared with.
    QString ownVersion;
    // Becomes true when the answer is no longer wanted.
    const std::atomic_bool *abandoned = nullptr;
    // Set when the desktop's proxy query still hung after the check and was let go (see
    // VersionProbe::exitStatusAfterChecks).
    std::atomic_bool *proxyQueryLeftRunning = nullptr;
};

// The update-check module's entry point. It fetches the update file with libcurl and reads it, blocking
// the calling thread (the probe's worker), so it is never called on the window's thread. One GET with
// the user agent "Halvex Update Check", through the system's proxy, never from a cache, redirects not
// followed, http and https only. It returns as soon as the body decides the answer (versionFileDecided),
// and within about a second of `abandoned` becoming true.
//
// The network code (libcurl, Qt Network and the dozens of libraries they bring) lives in that module
// alone, so a program maps it only once it checks: a conversion, --version or --list-profiles never
// pays for loading it.
using VersionFetchFunction = void (*)(const VersionFetchRequest *request, VersionCheckResult *result);

// The module's entry point, the module loaded on the first call (and never unloaded, so a worker or a
// proxy query still running at exit never runs in unmapped code). Null when the module is missing or
// broken; `problem` then says why. The module is looked up where the build tree and an installed copy
// both put it: QUENARA_MODULE_FOLDER relative to the executable's folder.
VersionFetchFunction versionFetchFunction(QString *problem);

} // namespace Quenara
