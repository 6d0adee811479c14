#pragma once

#include <QFile>
#include <QString>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace QuenaraTest {

// Opens a FIFO's writing end if the code under test still waits on it after a long while, so that an open
// that blocks makes the test fail instead of hanging it. Until then it does nothing.
class FifoWatchdog final
{
public:
    explicit FifoWatchdog(const QString &fifo)
        : m_thread([this, name = QFile::encodeName(fifo)] {
            std::unique_lock lock(m_mutex);
            if (m_ended.wait_for(lock, std::chrono::seconds(20), [this] { return m_done; }))
                return;
            m_fired = true;
            const int fd = ::open(name.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0)
                ::close(fd);
        })
    { }

    ~FifoWatchdog() { stop(); }

    // Whether it had to let the reader go.
    bool stop()
    {
        {
            std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_ended.notify_all();
        if (m_thread.joinable())
            m_thread.join();
        return m_fired;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_ended;
    bool m_done = false;
    bool m_fired = false;
    std::thread m_thread;
};

} // namespace QuenaraTest
