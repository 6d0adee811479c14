#pragma once

#include "applicationwindows.h"
#include "batchfixture.h"

#include <QStringList>
#include <QTimer>

// A control of a window by its object name; the test stops when there is none.
template<typename T> T *childOf(QWidget &window, const char *name)
{
    T *child = window.findChild<T *>(QString::fromLatin1(name));
    if (!child)
        qFatal("no child %s", name);
    return child;
}

// What the test windows hand the program in place of the real probe and end-of-batch actions. A base of
// its own, so that it is built before the windows and outlives them: a window that reaches its probe or
// actions while it closes finds them still there.
struct TestDoubles
{
    int probes = 0;
    QuenaraTest::RecordingActions actions;
    QList<std::function<void(const Quenara::VersionCheckResult &)>> pending;
};

// The program's three windows as start-up creates them, with the update probe and the end-of-batch
// actions replaced: no test asks the maker's server, plays a sound or switches the machine off. The probe
// records each check and answers only when the test calls answer(); `actions` records what a finished
// batch did. The automatic check's six-second timer is stopped unless a test keeps it: on a busy machine a
// test runs past six seconds, and a check it did not ask for would take the answer meant for its own.
class TestWindows final : private TestDoubles, public ApplicationWindows
{
public:
    using TestDoubles::actions;
    using TestDoubles::probes;

    enum class AutomaticCheck { OnlyWhenCalled, AfterSixSeconds };

    explicit TestWindows(AutomaticCheck automaticCheck = AutomaticCheck::OnlyWhenCalled)
    {
        if (automaticCheck == AutomaticCheck::OnlyWhenCalled)
            childOf<QTimer>(updateNotice, "automaticCheckTimer")->stop();
        mainWindow.setEndOfBatchActions(&actions);
        updateNotice.setProbe(
            [this](QObject *, std::function<void(const Quenara::VersionCheckResult &)> done) {
                ++probes;
                pending.append(std::move(done));
            });
    }

    // Answers the oldest check still waiting, with the result quenara-cli would print as `text` ("timed out":
    // no whole answer in time; "no update file": a 200 answer that is no update file).
    void answer(const QString &text)
    {
        using Kind = Quenara::VersionCheckResult::Kind;
        Quenara::VersionCheckResult result;
        if (text == u"error1")
            result.kind = Kind::NoResponse;
        else if (text == u"error2")
            result.kind = Kind::ServerRefused;
        else if (text == u"timed out")
            result.kind = Kind::TimedOut;
        else if (text == u"no update file")
            result.kind = Kind::NotVersionFile;
        else if (!text.isEmpty())
            result = {Kind::OtherVersion, text};
        if (!pending.isEmpty())
            pending.takeFirst()(result);
    }
};
