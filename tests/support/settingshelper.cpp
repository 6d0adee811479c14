// Runs one settings-store operation in a process of its own, so tests can show what a fresh run of the
// program reads, what a write interrupted by a full disk leaves behind, and that a write waiting for another
// program's lock is stored when the program ends (it prints "waiting" before it ends then).
//
//   settingshelper read-int|read-bool|read-string|exists NAME
//   settingshelper write-int|write-bool|write-string NAME VALUE [COUNT]
//   settingshelper --file-size-limit BYTES write-string NAME VALUE
#include "settings/settingsstore.h"

#include <QCoreApplication>
#include <QTextStream>
#include <csignal>
#include <sys/resource.h>

using namespace Quenara;

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList arguments = QCoreApplication::arguments().mid(1);
    QTextStream out(stdout);

    if (arguments.size() >= 2 && arguments.first() == QStringLiteral("--file-size-limit")) {
        // A file that may not grow past the limit behaves like a full disk: writes fail.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit {arguments.at(1).toULongLong(), arguments.at(1).toULongLong()};
        setrlimit(RLIMIT_FSIZE, &limit);
        arguments = arguments.mid(2);
    }
    if (arguments.size() < 2)
        return 2;
    const QString operation = arguments.at(0);
    const QString name = arguments.at(1);
    const QString value = arguments.value(2);
    const int count = arguments.value(3, QStringLiteral("1")).toInt();

    try {
        for (int i = 0; i < count; ++i) {
            if (operation == QStringLiteral("read-int"))
                out << SettingsStore::readInteger(name) << '\n';
            else if (operation == QStringLiteral("read-bool"))
                out << (SettingsStore::readFlag(name) ? "true" : "false") << '\n';
            else if (operation == QStringLiteral("read-string"))
                out << SettingsStore::readText(name) << '\n';
            else if (operation == QStringLiteral("exists"))
                out << (SettingsStore::contains(name) ? "true" : "false") << '\n';
            else if (operation == QStringLiteral("write-int"))
                SettingsStore::writeInteger(name, value.toInt());
            else if (operation == QStringLiteral("write-bool"))
                SettingsStore::writeFlag(name, value == QStringLiteral("true"));
            else if (operation == QStringLiteral("write-string"))
                SettingsStore::writeText(name, count > 1 ? value + QString::number(i) : value);
            else
                return 2;
        }
    } catch (const SettingsError &error) {
        out << "error: " << error.message() << '\n';
        return 1;
    }
    // Writes that found the file locked by another program are stored as the application ends.
    if (SettingsStore::pendingWrites() > 0)
        out << "waiting\n";
    return 0;
}
