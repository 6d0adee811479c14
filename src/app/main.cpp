#include "mainwindow.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quenara"));
    QApplication::setApplicationDisplayName(QStringLiteral("Quenara"));
    QApplication::setApplicationVersion(QStringLiteral(QUENARA_VERSION_TEXT));

    TForm1 form1;
    form1.show();
    return QApplication::exec();
}
