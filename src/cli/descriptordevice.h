#pragma once

#include <QIODevice>

namespace Quenara {

// Standard output or standard error as a write-only device that keeps the system's reason when a write
// fails, so that a closed pipe (EPIPE) can be told from a full disk or a lost terminal. SIGPIPE is
// ignored (TerminationSignals), so a closed pipe shows here as a failed write, not as the program's death.
class DescriptorDevice final : public QIODevice
{
    Q_OBJECT

public:
    explicit DescriptorDevice(int descriptor, QObject *parent = nullptr);

    int descriptor() const { return m_descriptor; }
    // The errno of the first failed write; 0 while every write succeeded.
    int failure() const { return m_failure; }
    bool readerGone() const;
    // Words the failure again in the system's current language (errorString()), for a program that sets
    // its locale only after the write failed.
    void describeFailureAgain();
    // Whether the failure has been told to the user already.
    bool failureReported() const { return m_failureReported; }
    void setFailureReported() { m_failureReported = true; }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 size) override;

private:
    int m_descriptor;
    int m_failure = 0;
    bool m_failureReported = false;
};

} // namespace Quenara
