#include "mainwindow.h"

TForm1::TForm1(QWidget *parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Quenara v1.0"));
    setFixedSize(716, 493);
}
