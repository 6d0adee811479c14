/*
 * Counts down in a small dialog and then runs the function it was given, unless the user cancels
 * first. The constructor builds everything but leaves the clock still; start() shows the dialog
 * and sets the clock going. Each tick goes through step(), and both the last tick and the button
 * end in powerOffNow(). The remaining count is shared by the ticks and the label text.
 */
#include "poweroffcountdown.h"

#include "settings/languagetexts.h"
#include "windowparts.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <utility>

using namespace Quenara;

PowerOffCountdown::PowerOffCountdown(std::function<void()> powerOff, int seconds, int stepMs, QWidget *parent)
    : QDialog(parent)
    , m_powerOff(std::move(powerOff))
    , m_secondsLeft(qMax(0, seconds))
{
    setObjectName(QStringLiteral("powerOffCountdown"));
    setWindowTitle(uiText(QStringLiteral("sPowerOffTitle"), QStringLiteral("Power off")));
    // Seen over whatever the user does meanwhile: the machine is about to go off.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint
        | Qt::WindowStaysOnTopHint);
    setFont(windowFont());

    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("powerOffLabel"));
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    m_text->setMinimumWidth(320);

    m_nowButton
        = new QPushButton(uiText(QStringLiteral("sPowerOffNow"), QStringLiteral("Power off now")), this);
    m_nowButton->setObjectName(QStringLiteral("powerOffNowButton"));
    // Buttons in a dialog otherwise become the default when focused, and Enter would then press
    // this one.
    m_nowButton->setAutoDefault(false);
    m_cancelButton
        = new QPushButton(uiText(QStringLiteral("sPowerOffCancel"), QStringLiteral("Cancel")), this);
    m_cancelButton->setObjectName(QStringLiteral("cancelPowerOffButton"));
    // Enter, like Escape, keeps the machine on.
    m_cancelButton->setDefault(true);
    // The designed width, or room around a longer translation.
    for (QPushButton *button : {m_nowButton, m_cancelButton}) {
        button->setMinimumWidth(qMax(105, button->sizeHint().width() + 16));
        button->setFixedHeight(25);
    }
    connect(m_nowButton, &QPushButton::clicked, this, &PowerOffCountdown::powerOffNow);
    connect(m_cancelButton, &QPushButton::clicked, this, &QDialog::reject);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_nowButton);
    buttons->addWidget(m_cancelButton);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(16);
    column->addWidget(m_text);
    column->addLayout(buttons);
    // The dialog keeps to its layout's size hint, so it follows the text and cannot be resized by
    // hand.
    column->setSizeConstraint(QLayout::SetFixedSize);

    m_clock = new QTimer(this);
    // An interval of 0 would fire on every pass of the event loop, so the step is at least 1 ms.
    m_clock->setInterval(qMax(1, stepMs));
    connect(m_clock, &QTimer::timeout, this, &PowerOffCountdown::step);
    // Cancel, Escape and the window's close button all end here: the count stops and nothing is asked.
    connect(this, &QDialog::finished, m_clock, &QTimer::stop);
    showSecondsLeft();
}

void PowerOffCountdown::start()
{
    show();
    raise();
    activateWindow();
    m_cancelButton->setFocus();
    // The constructor raised negative counts to 0, so this test covers them too: there is nothing
    // to count and the function runs at once.
    if (m_secondsLeft == 0)
        powerOffNow();
    else
        m_clock->start();
}

void PowerOffCountdown::step()
{
    // Starting from 3, the ticks show 2, 1 and 0, and the third one powers off. Listeners hear of
    // the 0 before that happens.
    --m_secondsLeft;
    showSecondsLeft();
    emit secondsLeftChanged(m_secondsLeft);
    if (m_secondsLeft <= 0)
        powerOffNow();
}

void PowerOffCountdown::powerOffNow()
{
    m_clock->stop();
    // Taking the function out of the member lets it run once at most; a second call finds it
    // empty. The dialog is closed before the function runs.
    const std::function<void()> powerOff = std::exchange(m_powerOff, nullptr);
    accept();
    if (powerOff)
        powerOff();
}

void PowerOffCountdown::showSecondsLeft()
{
    // The number replaces "%S" or "%s", so a translation may use either and put it anywhere in the
    // sentence.
    m_text->setText(
        uiText(QStringLiteral("sPowerOffText"), QStringLiteral("The computer will power off in %S seconds"))
            .replace(QStringLiteral("%S"), QString::number(m_secondsLeft), Qt::CaseInsensitive));
}
