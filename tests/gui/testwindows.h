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
        updateNotice.setProbe([this](QObject *, std::function<void(const QString &)> done) {
            ++probes;
            m_pending.append(std::move(done));
        });
    }

    // Answers the oldest check still waiting.
    void answer(const QString &result)
    {
        if (!m_pending.isEmpty())
            m_pending.takeFirst()(result);
    }

    int probes = 0;
    QuenaraTest::RecordingActions actions;

private:
    QList<std::function<void(const QString &)>> m_pending;
};
