// Built into every test executable. CTest ends a suite that outruns its TIMEOUT with SIGKILL, which
// prints nothing: a function that hangs and a machine so busy that the whole suite ran long then look
// alike. Shortly before that limit (QUENARA_SUITE_LIMIT_S, set from the same TIMEOUT) the suite ends
// itself with SIGABRT instead. Qt Test's crash handler then prints the running function's time beside
// the suite's total ("Function time: …ms Total time: …ms") and, where gdb is installed, the stack of
// every thread, which names what the test was waiting for. scripts/why-tests-ended.sh reads that.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace {

class SuiteTimeLimit final
{
public:
    SuiteTimeLimit()
    {
        const char *limitText = std::getenv("QUENARA_SUITE_LIMIT_S");
        const int limitSeconds = limitText ? std::atoi(limitText) : 0;
        if (limitSeconds <= 0)
            return;
        // Room for the report: gdb attaches and prints every thread's stack in a few seconds, slower on
        // the busy machine this is for.
        const int marginSeconds = std::clamp(limitSeconds / 10, 5, 30);
        const auto deadline
            = std::chrono::steady_clock::now() + std::chrono::seconds(limitSeconds - marginSeconds);
        m_watcher = std::thread([this, deadline, limitSeconds, marginSeconds] {
            std::unique_lock lock(m_mutex);
            if (m_wake.wait_until(lock, deadline, [this] { return m_ending; }))
                return;
            std::fprintf(stderr,
                "QUENARA SUITE TIME LIMIT: %d s of the suite's %d s have passed; it ends itself now, %d s before "
                "CTest would kill it, so that Qt Test reports where it stands\n",
                limitSeconds - marginSeconds, limitSeconds, marginSeconds);
            std::fflush(stderr);
            std::raise(SIGABRT);
        });
    }

    ~SuiteTimeLimit()
    {
        if (!m_watcher.joinable())
            return;
        {
            const std::lock_guard lock(m_mutex);
            m_ending = true;
        }
        m_wake.notify_all();
        m_watcher.join();
    }

    SuiteTimeLimit(const SuiteTimeLimit &) = delete;
    SuiteTimeLimit &operator=(const SuiteTimeLimit &) = delete;

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_ending = false;
    std::thread m_watcher;
};

const SuiteTimeLimit suiteTimeLimit;

} // namespace
