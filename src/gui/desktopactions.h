#pragma once

#include "platform/endofbatchactions.h"
#include "poweroffcountdown.h"

#include <QPointer>
#include <functional>
#include <memory>

class QSoundEffect;

// The machine's own power-off (logind over the system bus; ExitWindowsEx on Windows), announced by a
// countdown the user can cancel, and a sound played through Qt Multimedia without holding up the window.
class DesktopEndOfBatchActions final : public Quenara::EndOfBatchActions
{
public:
    // Where these actions reach outside the program. Tests give their own: nothing else reaches the
    // system's power-off or asks for the machine's audio output.
    struct Seams
    {
        // The system's word on whether this user may power off ("yes", "no", "challenge", "na"), or why it
        // could not be asked. Not asked when empty.
        struct PowerOffAnswer
        {
            QString verdict;
            QString error;
        };
        std::function<PowerOffAnswer()> canPowerOff;
        // Sends the power-off request; returns why it was refused, empty when it was taken. Nothing is
        // sent when empty.
        std::function<QString()> requestPowerOff;
        // Whether the machine has an audio output to play on; no sound is started when empty.
        std::function<bool()> hasAudioOutput;
        int countdownSeconds = 60;
        int countdownStepMs = 1000;
        // The completion sound is a short chime; a longer replacement is not waited for beyond this.
        int maxSoundMs = 10000;
    };

    // The machine's own power-off and audio output.
    DesktopEndOfBatchActions();
    explicit DesktopEndOfBatchActions(Seams seams);
    ~DesktopEndOfBatchActions() override;

    // Shows the countdown; the request goes once it ends or the user says "Power off now". When the system
    // refuses, beforehand or at the request, the user is told why instead.
    void powerOff() override;
    void playSound(const QString &wavePath) override;
    // Waits only for a sound that really plays: at once when none was started, none could load or the
    // machine has no audio output; at most maxSoundMs otherwise.
    void whenSoundEnds(std::function<void()> done) override;

    // The countdown on screen, if any.
    PowerOffCountdown *countdown() const { return m_countdown; }

private:
    bool soundPlays() const;
    void requestPowerOff();
    static void tellRefusal(const QString &reason);

    Seams m_seams;
    QPointer<PowerOffCountdown> m_countdown;
    std::unique_ptr<QSoundEffect> m_sound;
};
