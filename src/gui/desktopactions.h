#pragma once

#include "platform/endofbatchactions.h"

#include <memory>

class QSoundEffect;

// The machine's own power-off (logind over the system bus; ExitWindowsEx on Windows) and a sound played
// through Qt Multimedia without holding up the window.
class DesktopEndOfBatchActions final : public Quenara::EndOfBatchActions
{
public:
    DesktopEndOfBatchActions();
    ~DesktopEndOfBatchActions() override;

    void powerOff() override;
    void playSound(const QString &wavePath) override;
    void whenSoundEnds(std::function<void()> done) override;

private:
    // The completion sound is a short chime; a longer replacement is not waited for beyond this.
    static constexpr int MaxSoundMs = 10000;
    std::unique_ptr<QSoundEffect> m_sound;
};
