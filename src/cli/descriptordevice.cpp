/*
 * Writes bytes straight to a file descriptor and keeps the errno of the first write that fails, by
 * which later writes, readerGone() and describeFailureAgain() then go.
 */
#include "descriptordevice.h"

#include <cerrno>
#include <cstring>

#ifdef Q_OS_UNIX
#include <unistd.h>
#else
#include <io.h>
#endif

namespace Quenara {

DescriptorDevice::DescriptorDevice(int descriptor, QObject *parent)
    : QIODevice(parent)
    , m_descriptor(descriptor)
{
    open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

bool DescriptorDevice::readerGone() const
{
    return m_failure == EPIPE;
}

void DescriptorDevice::describeFailureAgain()
{
    if (m_failure != 0)
        setErrorString(QString::fromLocal8Bit(std::strerror(m_failure)));
}

qint64 DescriptorDevice::readData(char *, qint64)
{
    return -1;
}

qint64 DescriptorDevice::writeData(const char *data, qint64 size)
{
    // Once a write has failed the stream is broken: what follows would arrive with a hole in it.
    if (m_failure != 0)
        return -1;
    qint64 written = 0;
    // The system may take only part of the data: if it accepts 60 of 100 bytes, the next turn
    // offers the other 40.
    while (written < size) {
        const auto result = ::write(m_descriptor, data + written, size_t(size - written));
        if (result < 0) {
            // A signal interrupted the call before any byte went out, so the same piece is offered
            // again.
            if (errno == EINTR)
                continue;
            m_failure = errno;
            setErrorString(QString::fromLocal8Bit(std::strerror(m_failure)));
            return -1;
        }
        written += result;
    }
    return written;
}

} // namespace Quenara
