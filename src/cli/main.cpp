#include "commandline.h"

#include <QCoreApplication>
#include <QTextStream>
#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quenara-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QUENARA_VERSION_TEXT));

    QTextStream out(stdout);
    QTextStream err(stderr);
    // A name that is not valid UTF-8 cannot be passed on unchanged: say so rather than "no such file".
    for (int i = 1; i < argc; ++i) {
        const QByteArray raw(argv[i]);
        if (QString::fromUtf8(raw).toUtf8() != raw) {
            err << "quenara-cli: this name is not valid UTF-8 and cannot be opened: "
                << QString::fromUtf8(raw) << '\n';
            return Quenara::ExitBadInput;
        }
    }
    const int status = Quenara::runCommandLine(QCoreApplication::arguments(), out, err);
    out.flush();
    err.flush();
    return status;
}
