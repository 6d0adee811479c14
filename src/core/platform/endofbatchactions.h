#pragma once

#include <QString>
#include <functional>

namespace Quenara {

// What a finished batch may do to the machine: switch it off and play the completion sound. Behind an
// interface so that tests never power off or play sound on the machine they run on.
class EndOfBatchActions
{
public:
    virtual ~EndOfBatchActions() = default;

    // Asks the system to power off; best effort, failures are silent.
    virtual void powerOff() = 0;
    // Starts the sound and returns at once; best effort, failures are silent.
    virtual void playSound(const QString &wavePath) = 0;
    // Calls `done` once the sound started last has played to its end (at once when none plays), so that
    // a program ending after its batch does not cut it off.
    // By value, so that overrides can keep it.
    // NOLINTNEXTLINE(performance-unnecessary-value-param)
    virtual void whenSoundEnds(std::function<void()> done) { done(); }
};

// Does nothing: for front ends that must not touch the machine.
class NoEndOfBatchActions final : public EndOfBatchActions
{
public:
    void powerOff() override { }
    void playSound(const QString &) override { }
};

} // namespace Quenara
