#include "resultline.h"

#include "descriptordevice.h"

#include <QTextStream>

namespace Quenara {

namespace {

QString jsonString(const QString &text)
{
    return u'"' + jsonEscaped(text) + u'"';
}

QString jsonStringOrNull(const QString &text)
{
    return text.isEmpty() ? QStringLiteral("null") : jsonString(text);
}

QString jsonSeconds(double seconds)
{
    if (seconds < 0)
        return QStringLiteral("null");
    return QString::number(seconds, 'f', 3);
}

} // namespace

QString jsonEscaped(const QString &text)
{
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'"':
            escaped += QStringLiteral("\\\"");
            break;
        case u'\\':
            escaped += QStringLiteral("\\\\");
            break;
        case u'\n':
            escaped += QStringLiteral("\\n");
            break;
        case u'\r':
            escaped += QStringLiteral("\\r");
            break;
        case u'\t':
            escaped += QStringLiteral("\\t");
            break;
        case u'\b':
            escaped += QStringLiteral("\\b");
            break;
        case u'\f':
            escaped += QStringLiteral("\\f");
            break;
        default:
            // The other control characters, DEL and the line and paragraph separators that some
            // readers take as line ends.
            if (c.unicode() < 0x20 || c.unicode() == 0x7f || c.unicode() == 0x2028 || c.unicode() == 0x2029)
                escaped += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                escaped += c;
        }
    }
    return escaped;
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
    return QStringLiteral("{\"source\":%1,\"output\":%2,\"status\":%3,\"reason\":%4,\"text\":%5,"
                          "\"source_duration\":%6,\"output_duration\":%7,\"seconds\":%8,\"adapted\":%9}")
        .arg(jsonString(result.source), jsonStringOrNull(result.output), jsonString(result.status),
            jsonStringOrNull(result.reason), jsonString(result.text), jsonSeconds(result.sourceDuration),
            jsonSeconds(result.outputDuration), jsonSeconds(result.seconds),
            jsonStringOrNull(result.adapted));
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
