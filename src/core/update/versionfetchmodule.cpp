#include "platform/programfolders.h"
#include "versionfetch.h"

#include <QDir>
#include <QLibrary>

namespace Quenara {

namespace {

struct LoadedModule
{
    VersionFetchFunction fetch = nullptr;
    QString problem;
};

LoadedModule loadModule()
{
    // The base name: QLibrary adds the platform's suffix (".so").
    QLibrary module(QDir::cleanPath(
        programFolder() + QStringLiteral(QUENARA_MODULE_FOLDER) + QStringLiteral("/quenara-updatecheck")));
    module.setLoadHints(QLibrary::PreventUnloadHint);
    LoadedModule loaded;
    loaded.fetch = reinterpret_cast<VersionFetchFunction>(module.resolve("quenaraFetchVersionFile"));
    if (!loaded.fetch)
        loaded.problem = module.errorString();
    return loaded;
}

} // namespace

VersionFetchFunction versionFetchFunction(QString *problem)
{
    // Loaded once per process; C++ makes the first call of a static's initialiser thread-safe.
    static const LoadedModule loaded = loadModule();
    if (problem)
        *problem = loaded.problem;
    return loaded.fetch;
}

} // namespace Quenara
