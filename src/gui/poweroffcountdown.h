#pragma once

#include <QDialog>
#include <functional>

class QLabel;
class QPushButton;
class QTimer;

// The last word before a finished batch powers the machine off: counts the seconds down, then asks for the
// power-off, unless the user cancels first. "Power off now" asks at once; Cancel, Escape and closing the
// window ask nothing.
class PowerOffCountdown final : public QDialog
{
    Q_OBJECT

public:
    static constexpr int DefaultSeconds = 60;

    // `powerOff` is called at most once. A step of the count is a second; tests make it shorter.
    explicit PowerOffCountdown(std::function<void()> powerOff, int seconds = DefaultSeconds,
        int stepMs = 1000, QWidget *parent = nullptr);

    // Shows the window and starts counting.
    void start();
    int secondsLeft() const { return m_secondsLeft; }

signals:
    // Each step of the count, once the window shows the new number.
    void secondsLeftChanged(int seconds);

private:
    void step();
    void powerOffNow();
    void showSecondsLeft();

    std::function<void()> m_powerOff;
    int m_secondsLeft;
    QLabel *m_text = nullptr;
    QPushButton *m_cancelButton = nullptr;
    QPushButton *m_nowButton = nullptr;
    QTimer *m_clock = nullptr;
};
