#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringView>

namespace Quenara {

// The texts of section [Language] of a language file, read once. Language files are INI files read the
// way the Windows profile reader reads them: section and key names match without regard to case, blanks
// around keys and texts are ignored, a text in a matching pair of double or single quotes comes without
// them, a present empty text is empty, and a missing section or key gives the default. Only the first
// [Language] section counts, and within it the first entry of a key. Texts are cut at MaxTextLength
// characters. Malformed lines are skipped.
class LanguageTable final
{
public:
    static constexpr qsizetype MaxTextLength = 2047;
    // Files larger than this are read only up to it; real language files are a few kilobytes.
    static constexpr qint64 MaxFileSize = 4 * 1024 * 1024;

    // No texts: every lookup gives its default.
    LanguageTable() = default;

    // The file's texts; none when it is not a readable file.
    static LanguageTable fromFile(const QString &filePath);
    // The texts of a file's bytes, decoded by decode().
    static LanguageTable fromBytes(const QByteArray &bytes);
    static LanguageTable fromText(QStringView text);

    // UTF-16 with a byte-order mark (either order), UTF-8 with or without one, otherwise Windows-1252.
    static QString decode(const QByteArray &bytes);

    // The text of `key` (any letter case, no blanks around it), or defaultText when the table has none.
    QString text(QStringView key, const QString &defaultText) const;
    qsizetype size() const { return m_texts.size(); }

private:
    // By case-folded key: folding gives two keys the same form exactly when they compare equal
    // without regard to case.
    QHash<QString, QString> m_texts;
};

} // namespace Quenara
