#include "resultline.h"

#include "descriptordevice.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QTextStream>
#include <utility>

namespace Quenara {

namespace {

// A value in JSON's own compact form, as QJsonDocument writes it.
QString jsonText(const QJsonValue &value)
{
    // A document holds an array or an object only: the value is written as an array's one element.
    const QByteArray array = QJsonDocument(QJsonArray {value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.sliced(1, array.size() - 2));
}

// A text as a JSON string: QJsonDocument's escapes, and beyond them DEL and the line and paragraph
// separators, which some readers take as line ends.
QString jsonString(const QString &text)
{
    QString written = jsonText(text);
    for (const char16_t character : {u'\x7f', u'\u2028', u'\u2029'}) {
        written.replace(
            QChar(character), QStringLiteral("\\u%1").arg(int(character), 4, 16, QLatin1Char('0')));
    }
    return written;
}

QString jsonStringOrNull(const QString &text)
{
    return text.isEmpty() ? jsonText(QJsonValue(QJsonValue::Null)) : jsonString(text);
}

// Fixed to the millisecond, as the manual page shows them ("1.000").
QString jsonSeconds(double seconds)
{
    if (seconds < 0)
        return jsonText(QJsonValue(QJsonValue::Null));
    return QString::number(seconds, 'f', 3);
}

} // namespace

QString jsonEscaped(const QString &text)
{
    const QString written = jsonString(text);
    return written.sliced(1, written.size() - 2);
}

QString plainResultLine(const FileResult &result)
{
    // Quotes stay as they are: only what could split or shift the line, and the escape itself, is escaped.
    QString source = jsonEscaped(result.source).replace(QStringLiteral("\\\""), QStringLiteral("\""));
    QString text = jsonEscaped(result.text).replace(QStringLiteral("\\\""), QStringLiteral("\""));
    return source + u'\t' + text;
}

QString jsonResultLine(const FileResult &result)
{
    // In the manual page's order, which QJsonObject (sorted by name) would not keep.
    const std::pair<QStringView, QString> fields[] = {
        {u"source", jsonString(result.source)},
        {u"output", jsonStringOrNull(result.output)},
        {u"status", jsonString(result.status)},
        {u"reason", jsonStringOrNull(result.reason)},
        {u"text", jsonString(result.text)},
        {u"source_duration", jsonSeconds(result.sourceDuration)},
        {u"output_duration", jsonSeconds(result.outputDuration)},
        {u"seconds", jsonSeconds(result.seconds)},
        {u"adapted", jsonStringOrNull(result.adapted)},
    };
    QString line = QStringLiteral("{");
    for (const auto &[name, value] : fields) {
        if (line.size() > 1)
            line += u',';
        line += jsonString(name.toString()) + u':' + value;
    }
    return line + u'}';
}

WriteState writeState(QTextStream &out)
{
    if (out.status() == QTextStream::Ok)
        return WriteState::Ok;
    const auto *device = qobject_cast<DescriptorDevice *>(out.device());
    return device && device->readerGone() ? WriteState::ReaderGone : WriteState::Failed;
}

void reportWriteFailure(QTextStream &out, QTextStream &err)
{
    auto *device = qobject_cast<DescriptorDevice *>(out.device());
    if (device && device->failureReported())
        return;
    const QString reason = device ? device->errorString() : QStringLiteral("write error");
    err << "quenara-cli: cannot write to standard output: " << reason << '\n';
    err.flush();
    if (device)
        device->setFailureReported();
}

} // namespace Quenara
