#pragma once

#include <QMainWindow>

// The main window.
class TForm1 final : public QMainWindow
{
    Q_OBJECT

public:
    explicit TForm1(QWidget *parent = nullptr);
};
