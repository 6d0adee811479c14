#include "errorclassification.h"

#include <array>

namespace Quenara {

namespace {

// Case-sensitive. The lower-case "could not find codec parameters" form comes before the capitalised
// one on purpose: the order of this list decides, not the position in the log.
constexpr std::array<QStringView, 16> Patterns = {
    u": No such file or directory",
    u": could not find codec parameters",
    u"Could not find codec parameters for stream",
    u": unspecified frame size",
    u": Invalid data found when processing input",
    u"Error while opening encoder for output stream",
    u"Could not find input stream matching output stream",
    u": Invalid argument",
    u": audio conversion failed",
    u"Could not write header for output file",
    u": Operation not permitted",
    u"Invalid frame size",
    u"Unknown encoder",
    u"Stream map '0:1' matches no streams",
    u"Error splitting the argument list",
    u"HTTP error 403 Forbidden",
};

} // namespace

std::span<const QStringView> converterErrorPatterns()
{
    return Patterns;
}

QString normaliseErrorPattern(QStringView pattern)
{
    QString message = pattern.toString();
    message.remove(QStringLiteral(": "));
    if (!message.isEmpty()) {
        const QChar first = message.at(0);
        if (first >= u'a' && first <= u'z')
            message[0] = QChar(first.unicode() - u'a' + u'A');
    }
    return message;
}

} // namespace Quenara
