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
    const int status = Quenara::RunCommandLine(QCoreApplication::arguments(), out, err);
    out.flush();
    err.flush();
    return status;
}
