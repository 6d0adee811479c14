// The settings file: whatever is read from any bytes is written back and read again unchanged.
#include "settings/settingsfileformat.h"

#include <QByteArray>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const Quenara::ParsedSettings parsed = Quenara::parseSettingsText(bytes);
    const Quenara::ParsedSettings again
        = Quenara::parseSettingsText(Quenara::formatSettingsText(parsed.values));
    if (again.damagedLines != 0 || again.values != parsed.values)
        std::abort();
    return 0;
}
