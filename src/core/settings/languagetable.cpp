#include "languagetable.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace Quenara {

namespace {

// Windows-1252 as Windows reads it; the five bytes it leaves unassigned (0x81, 0x8D, 0x8F, 0x90, 0x9D)
// become the control characters of the same number. A Qt built without ICU knows no such decoder: there
// the bytes are read as Latin-1, which differs only from 0x80 to 0x9F.
QString decodeWindows1252(QByteArrayView bytes)
{
    QStringDecoder decoder("windows-1252", QStringConverter::Flag::Stateless);
    if (!decoder.isValid())
        return QString::fromLatin1(bytes);
    return decoder.decode(bytes);
}

QString decodeWith(QStringConverter::Encoding encoding, QByteArrayView bytes)
{
    QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
    return decoder.decode(bytes);
}

bool startsWith(const QByteArray &bytes, std::initializer_list<unsigned char> mark)
{
    if (bytes.size() < qsizetype(mark.size()))
        return false;
    qsizetype i = 0;
    for (const unsigned char byte : mark) {
        if (static_cast<unsigned char>(bytes[i++]) != byte)
            return false;
    }
    return true;
}

QStringView unquoted(QStringView text)
{
    if (text.size() >= 2 && (text.front() == u'"' || text.front() == u'\'') && text.back() == text.front())
        return text.mid(1, text.size() - 2);
    return text;
}

} // namespace

QString LanguageTable::decode(const QByteArray &bytes)
{
    if (startsWith(bytes, {0xFF, 0xFE}))
        return decodeWith(QStringConverter::Utf16LE, QByteArrayView(bytes).sliced(2));
    if (startsWith(bytes, {0xFE, 0xFF}))
        return decodeWith(QStringConverter::Utf16BE, QByteArrayView(bytes).sliced(2));
    if (startsWith(bytes, {0xEF, 0xBB, 0xBF}))
        return decodeWith(QStringConverter::Utf8, QByteArrayView(bytes).sliced(3));

    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    return decodeWindows1252(bytes);
}

LanguageTable LanguageTable::fromText(QStringView text)
{
    LanguageTable table;
    bool inSection = false;
    qsizetype lineStart = 0;
    while (lineStart <= text.size()) {
        qsizetype lineEnd = lineStart;
        while (lineEnd < text.size() && text[lineEnd] != u'\n' && text[lineEnd] != u'\r')
            ++lineEnd;
        const QStringView line = text.mid(lineStart, lineEnd - lineStart).trimmed();
        // A line ends at CR, LF or CR LF.
        lineStart = lineEnd + 1;
        if (lineEnd + 1 < text.size() && text[lineEnd] == u'\r' && text[lineEnd + 1] == u'\n')
            ++lineStart;

        if (line.startsWith(u'[')) {
            const qsizetype close = line.indexOf(u']');
            if (close < 0)
                continue;
            // Only the first section of that name counts.
            if (inSection)
                break;
            inSection = line.mid(1, close - 1).trimmed().compare(u"Language", Qt::CaseInsensitive) == 0;
            continue;
        }
        if (!inSection)
            continue;
        const qsizetype equals = line.indexOf(u'=');
        if (equals <= 0)
            continue;
        // The first entry of a key counts.
        const QString key = line.left(equals).trimmed().toString().toCaseFolded();
        if (!table.m_texts.contains(key))
            table.m_texts.insert(
                key, unquoted(line.mid(equals + 1).trimmed()).left(MaxTextLength).toString());
    }
    return table;
}

LanguageTable LanguageTable::fromBytes(const QByteArray &bytes)
{
    return fromText(decode(bytes));
}

LanguageTable LanguageTable::fromFile(const QString &filePath)
{
    if (filePath.isEmpty() || !QFileInfo(filePath).isFile())
        return {};
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return fromBytes(file.read(MaxFileSize));
}

QString LanguageTable::text(QStringView key, const QString &defaultText) const
{
    return m_texts.value(key.toString().toCaseFolded(), defaultText);
}

} // namespace Quenara
