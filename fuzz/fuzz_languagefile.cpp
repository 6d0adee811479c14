// Language files: any bytes, read into a table as a chosen language file is, and searched for the keys the
// windows ask for.
#include "settings/languagetable.h"
#include "settings/uitexts.h"

#include <QByteArray>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // A copy, so the text the reader sees is terminated whatever the fuzzer hands over.
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const Quenara::LanguageTable table = Quenara::LanguageTable::fromBytes(bytes);
    // Every entry takes at least two characters of the file ("k=").
    if (table.size() > qsizetype(size))
        std::abort();
    const QString missing = QStringLiteral("\x01");
    for (const auto &texts : {Quenara::windowTexts(), Quenara::messageTexts()}) {
        for (const Quenara::UiText &entry : texts) {
            const QString value = table.text(entry.key, missing);
            if (value != missing && value.size() > Quenara::LanguageTable::MaxTextLength)
                std::abort();
            // Keys match without regard to case.
            if (table.text(entry.key.toString().toUpper(), missing)
                != table.text(entry.key.toString().toLower(), missing))
                std::abort();
        }
    }
    return 0;
}
