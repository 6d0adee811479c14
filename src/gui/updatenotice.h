#pragma once

#include <QDialog>

class QLabel;
class QTimer;

// The update notice: tells the user that another version has been published and offers the download
// page. Its timer starts the automatic update check once, six seconds after start-up.
class TFrmUpdate2 final : public QDialog
{
    Q_OBJECT

public:
    explicit TFrmUpdate2(QWidget *mainWindow);

    void Timer1Timer();
    void Checkforupdates1Click();
    void btnYesClick();
    void btnNoClick();

private:
    QLabel *Label2 = nullptr;
    QTimer *Timer1 = nullptr;
};
