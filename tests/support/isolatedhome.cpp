/*
 * Rewrites the process environment from one temporary path, so it has to be constructed before the
 * code that looks up these folders; just the runtime folder is created.
 */
#include "isolatedhome.h"

#include <QDir>

namespace QuenaraTest {

IsolatedHome::IsolatedHome()
{
    const QByteArray home = m_dir.path().toUtf8();
    qputenv("HOME", home);
    qputenv("XDG_CONFIG_HOME", home + "/.config");
    qputenv("XDG_DATA_HOME", home + "/.local/share");
    qputenv("XDG_CACHE_HOME", home + "/.cache");
    qputenv("XDG_STATE_HOME", home + "/.local/state");
    QDir(m_dir.path()).mkpath(QStringLiteral("runtime"));
    qputenv("XDG_RUNTIME_DIR", home + "/runtime");
}

} // namespace QuenaraTest
