/*
 * Turns the text of a settings file into a map of values and back. Reading goes line by line: a
 * section line sets the group for the lines after it, and the others are taken apart as name,
 * equals sign and value by small parsers that move a shared position forward. Writing collects the
 * keys by group and quotes what those parsers could not read bare. Quotes around a value carry its
 * type, so reading yields only QString and int.
 */
#include "settingsfileformat.h"

#include <QMap>
#include <algorithm>

namespace Quenara {

namespace {

// Characters a name may hold without quotes. Blanks and '=' are left out because parseName ends a
// bare name at the first '=' and trims it.
bool isPlainNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c == u'.' || c == u'-' || c == u'[' || c == u']' || c == u'('
        || c == u')';
}

QString quote(const QString &text)
{
    QString quoted;
    quoted.reserve(text.size() + 2);
    quoted += u'"';
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'\\':
            quoted += QStringLiteral("\\\\");
            break;
        case u'"':
            quoted += QStringLiteral("\\\"");
            break;
        case u'\n':
            quoted += QStringLiteral("\\n");
            break;
        case u'\r':
            quoted += QStringLiteral("\\r");
            break;
        case u'\t':
            quoted += QStringLiteral("\\t");
            break;
        default:
            // The remaining control characters become two hex digits, 0x1f as \x1f. Both ranges
            // lie below 0x80, so two digits are enough, and unquote reads exactly two.
            if (c.unicode() < 0x20 || c.unicode() == 0x7f)
                quoted += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
            else
                quoted += c;
        }
    }
    quoted += u'"';
    return quoted;
}

int hexValue(QChar c)
{
    if (c >= u'0' && c <= u'9')
        return c.unicode() - u'0';
    if (c >= u'a' && c <= u'f')
        return c.unicode() - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c.unicode() - u'A' + 10;
    return -1;
}

// Reads a quoted text starting at `pos` (on the opening quote). On success `pos` is just past the closing
// quote.
bool unquote(QStringView line, qsizetype &pos, QString &text)
{
    // On failure `pos` and `text` stay wherever reading stopped, so a caller must drop the line.
    if (pos >= line.size() || line[pos] != u'"')
        return false;
    text.clear();
    for (++pos; pos < line.size(); ++pos) {
        const QChar c = line[pos];
        if (c == u'"') {
            ++pos;
            return true;
        }
        if (c != u'\\') {
            text += c;
            continue;
        }
        if (++pos >= line.size())
            return false;
        switch (line[pos].unicode()) {
        case u'\\':
            text += u'\\';
            break;
        case u'"':
            text += u'"';
            break;
        case u'n':
            text += u'\n';
            break;
        case u'r':
            text += u'\r';
            break;
        case u't':
            text += u'\t';
            break;
        case u'x': {
            // `pos` stands on the x, so pos + 2 is the second digit and must still lie inside the
            // line.
            if (pos + 2 >= line.size())
                return false;
            const int high = hexValue(line[pos + 1]);
            const int low = hexValue(line[pos + 2]);
            if (high < 0 || low < 0)
                return false;
            // For \x1f this is 1 * 16 + 15 = 31.
            text += QChar(char16_t(high * 16 + low));
            pos += 2;
            break;
        }
        default:
            return false;
        }
    }
    return false; // no closing quote
}

QString formatName(const QString &name)
{
    // An empty name is quoted because parseName refuses a bare empty one, and a leading '['
    // because it would make the line start like a section.
    const bool plain = !name.isEmpty() && std::all_of(name.cbegin(), name.cend(), isPlainNameChar)
        && !name.startsWith(u'[');
    return plain ? name : quote(name);
}

// Afterwards `pos` is on the '=' for a bare name but just past the closing quote for a quoted one,
// so the caller still has to skip blanks and check for the '='.
bool parseName(QStringView line, qsizetype &pos, QString &name)
{
    if (pos < line.size() && line[pos] == u'"')
        return unquote(line, pos, name);
    const qsizetype equals = line.indexOf(u'=', pos);
    if (equals < 0)
        return false;
    name = line.mid(pos, equals - pos).trimmed().toString();
    pos = equals;
    return !name.isEmpty();
}

bool parseValue(QStringView text, QVariant &value)
{
    text = text.trimmed();
    if (text.startsWith(u'"')) {
        qsizetype pos = 0;
        QString unquoted;
        // Only blanks may follow the closing quote; "a"b is refused as a whole.
        if (!unquote(text, pos, unquoted) || !text.mid(pos).trimmed().isEmpty())
            return false;
        value = unquoted;
        return true;
    }
    bool ok = false;
    // toInt also fails outside the signed 32-bit range, so 2147483648 counts as damage instead of
    // wrapping to a negative number.
    const int number = text.toInt(&ok, 10);
    if (!ok)
        return false;
    value = number;
    return true;
}

QString groupToSection(QString group)
{
    return group.replace(u'/', u'\\');
}

} // namespace

// Section names are written the registry's way, with backslashes; groups use slashes.
QString keyPathToGroup(QStringView keyPath)
{
    QString group = keyPath.trimmed().toString();
    group.replace(u'\\', u'/');
    while (group.startsWith(u'/'))
        group.remove(0, 1);
    while (group.endsWith(u'/'))
        group.chop(1);
    return group;
}

ParsedSettings parseSettingsText(const QByteArray &bytes)
{
    ParsedSettings parsed;
    const QString text = QString::fromUtf8(bytes.left(MaxSettingsFileSize));
    // The store reads one byte more than the limit, which is how a file that was cut shows up here
    // as damage.
    if (bytes.size() > MaxSettingsFileSize)
        ++parsed.damagedLines;
    QString group;
    bool groupReadable = true;
    for (QStringView line : QStringView(text).split(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        const QStringView trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(u';') || trimmed.startsWith(u'#'))
            continue;
        if (trimmed.startsWith(u'[') && trimmed.endsWith(u']')) {
            group = keyPathToGroup(trimmed.mid(1, trimmed.size() - 2));
            // A section name with control characters, or blanks at its ends, would not read back the same.
            groupReadable = group == group.trimmed()
                && std::none_of(group.cbegin(), group.cend(), [](QChar c) { return c.unicode() < 0x20; });
            if (!groupReadable)
                ++parsed.damagedLines;
            continue;
        }
        // Without a readable section the group of these lines is unknown, so they are dropped up
        // to the next section line: a bad section line followed by three values counts as four
        // damaged lines.
        if (!groupReadable) {
            ++parsed.damagedLines;
            continue;
        }
        qsizetype pos = 0;
        while (pos < line.size() && line[pos].isSpace())
            ++pos;
        QString name;
        QVariant value;
        // A name holds no path separator: it would read back as a group of its own.
        if (!parseName(line, pos, name) || name.contains(u'/') || name.contains(u'\\')) {
            ++parsed.damagedLines;
            continue;
        }
        while (pos < line.size() && line[pos].isSpace())
            ++pos;
        if (pos >= line.size() || line[pos] != u'=' || !parseValue(line.mid(pos + 1), value)) {
            ++parsed.damagedLines;
            continue;
        }
        // A repeated name keeps its last value. Names that differ only in letter case stay
        // separate entries here.
        parsed.values.insert(group.isEmpty() ? name : group + u'/' + name, value);
    }
    return parsed;
}

QByteArray formatSettingsText(const QSettings::SettingsMap &values)
{
    // Group the keys by section, keeping the map's order inside each.
    QMap<QString, QStringList> lines;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        // "a/b/c" splits into group "a/b" and name "c". Without a slash the index is -1, so mid(0)
        // takes the whole key as the name.
        const qsizetype slash = it.key().lastIndexOf(u'/');
        const QString group = slash < 0 ? QString() : it.key().left(slash);
        const QString name = it.key().mid(slash + 1);
        const QVariant &value = it.value();
        // A boolean becomes 1 or 0 and therefore reads back as an int; types other than these two
        // are written as quoted text.
        const bool isNumber = value.typeId() == QMetaType::Int || value.typeId() == QMetaType::Bool;
        lines[group].append(
            formatName(name) + u'=' + (isNumber ? QString::number(value.toInt()) : quote(value.toString())));
    }

    QString text
        = QStringLiteral("; Quenara settings. Texts stand in double quotes, whole numbers without.\n");
    // The empty group sorts first in the QMap, so its lines come before the first section line;
    // after one they would read back as part of that section.
    for (auto it = lines.cbegin(); it != lines.cend(); ++it) {
        if (!it.key().isEmpty())
            text += u'[' + groupToSection(it.key()) + QStringLiteral("]\n");
        for (const QString &line : it.value())
            text += line + u'\n';
    }
    return text.toUtf8();
}

} // namespace Quenara
