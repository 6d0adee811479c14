// Language files: any bytes, decoded as the reader does and searched for the keys the windows ask for.
#include "settings/profilereader.h"
#include "settings/uitexts.h"

#include <QByteArray>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // A copy, so the text the reader sees is terminated whatever the fuzzer hands over.
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString text = Quenara::decodeProfileText(bytes);
    const QString missing = QStringLiteral("\x01");
    for (const auto &table : {Quenara::windowTexts(), Quenara::messageTexts()}) {
        for (const Quenara::UiText &entry : table) {
            const QString value = Quenara::lookupProfileString(text, u"Language", entry.key, missing);
            if (value != missing && value.size() > Quenara::MaxProfileTextLength)
                std::abort();
        }
    }
    return 0;
}
