// A source's header: any bytes, read as the batch reads a source's stated length. The reader must
// never fault, read past its bounds, or state a length that is not a finite positive number.
#include "conversion/declaredlength.h"

#include <QBuffer>
#include <QByteArray>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {

// Counts what is read, to hold the reader to its bounds.
class CountingBuffer final : public QBuffer
{
public:
    qint64 bytesRead = 0;

protected:
    qint64 readData(char *data, qint64 length) override
    {
        const qint64 got = QBuffer::readData(data, length);
        bytesRead += got > 0 ? got : 0;
        return got;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    CountingBuffer buffer;
    buffer.setData(reinterpret_cast<const char *>(data), qsizetype(size));
    if (!buffer.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        std::abort();
    const std::optional<double> length = Quenara::DeclaredLength::read(buffer);
    if (length && (!std::isfinite(*length) || *length <= 0))
        std::abort();
    if (buffer.bytesRead > Quenara::DeclaredLength::MaxBytesRead)
        std::abort();
    return 0;
}
