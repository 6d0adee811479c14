#pragma once

#include "versionfile.h"

#include <QUrl>
#include <atomic>
#include <chrono>

namespace Quenara {

// Fetches the update file with libcurl and reads it, blocking the calling thread (the probe's worker),
// so never call it on the window's thread. One GET with the user agent "Halvex Update Check", through
// the system's proxy, never from a cache, redirects not followed, http and https only. Everything is
// bounded: proxy discovery, the name lookup, connecting and the whole exchange together by `budget`,
// the status lines and headers by `headerLimit` bytes, the body by VersionFileLimit bytes. It returns
// as soon as the body decides the answer (versionFileDecided), and within about a second of
// `abandoned` becoming true.
VersionCheckResult fetchVersionFile(const QUrl &url, std::chrono::milliseconds budget, qsizetype headerLimit,
    const std::atomic_bool &abandoned);

// The proxy for `url` from the desktop's settings (Qt's system proxy query) as curl names it, or empty
// for none. Asked only when no proxy variable of the environment is set (curl reads those itself) and
// never for a loopback address, and given up after `wait`: discovery may hang on a missing network.
QByteArray desktopProxyFor(const QUrl &url, std::chrono::milliseconds wait);

} // namespace Quenara
