#pragma once

#include "applicationwindows.h"
#include "batchfixture.h"

#include <QStringList>

// A control of a window by its object name; the test stops when there is none.
template<typename T> T *childOf(QWidget &window, const char *name)
{
    T *child = window.findChild<T *>(QString::fromLatin1(name));
    if (!child)
        qFatal("no child %s", name);
    return child;
}

// The program's three windows as start-up creates them, with the update probe and the end-of-batch
// actions replaced: no test asks the maker's server, plays a sound or switches the machine off. The probe
// records each check and answers only when the test calls answer(); `actions` records what a finished
// batch did.
class TestWindows final : public ApplicationWindows
{
public:
    TestWindows()
    {
        mainWindow.setEndOfBatchActions(&actions);
        updateNotice.setProbe(
            [this](QObject *, std::function<void(const Quenara::VersionCheckResult &)> done) {
                ++probes;
                m_pending.append(std::move(done));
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
        if (!m_pending.isEmpty())
            m_pending.takeFirst()(result);
    }

    int probes = 0;
    QuenaraTest::RecordingActions actions;

private:
    QList<std::function<void(const Quenara::VersionCheckResult &)>> m_pending;
};
