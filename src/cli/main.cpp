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
    // A name that is not valid UTF-8 cannot be passed on unchanged; the file gets its own error line.
    QStringList unreadableNames;
    for (int i = 1; i < argc; ++i) {
        const QByteArray raw(argv[i]);
        if (QString::fromUtf8(raw).toUtf8() != raw)
            unreadableNames.append(QString::fromUtf8(raw));
    }
    const int status = Quenara::runCommandLine(QCoreApplication::arguments(), out, err, unreadableNames);
    out.flush();
    err.flush();
    return status;
}
