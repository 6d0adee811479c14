/*
 * Checks how a converter log becomes a known failure and how that failure becomes the words of a
 * row. Two data-driven tests push log text through failureIn(), which feeds a fresh
 * ConverterMessages, finishes it and turns the failure found into its message. The third starts
 * from the enum value instead: it takes the message, then the row's words, then goes back from the
 * message to the enum. The message string joins the two halves, since the log search ends in it
 * and a saved list is read back from it.
 */
#include "conversion/convertermessages.h"
#include "conversion/errorclassification.h"
#include "conversion/failuretexts.h"
#include "conversion/rowstate.h"

#include <QTest>

using namespace Quenara;

// QTest stores each data cell by its meta type, and this declaration covers the enum as a column
// type for addColumn() and QFETCH. The macro has to stand outside any namespace, hence the
// qualified name.
Q_DECLARE_METATYPE(Quenara::ConverterFailure)

namespace {

// The failure the pipe reader finds in a log.
QString failureIn(const QString &log)
{
    // The log goes in as one piece and finish() marks its end before the failure is asked for.
    // Some rows, such as "only the capital form", end without a line end and must still give their
    // failure.
    ConverterMessages messages;
    messages.append(log.toUtf8());
    messages.finish();
    const std::optional<ConverterFailure> failure = messages.failure();
    // A log without a known failure gives a null QString, which compares equal to an empty one, so
    // such rows simply expect QString().
    return failure ? converterFailureMessage(*failure) : QString();
}

} // namespace

class TestErrorClassification final : public QObject
{
    Q_OBJECT

private slots:
    void eachPatternGivesItsMessage_data();
    void eachPatternGivesItsMessage();
    void classification_data();
    void classification();
    void eachKnownFailureHasItsWords_data();
    void eachKnownFailureHasItsWords();
};

void TestErrorClassification::eachPatternGivesItsMessage_data()
{
    QTest::addColumn<int>("order");
    QTest::addColumn<QString>("message");
    // The order here must be that of converterErrorPatterns(), because the position picks the
    // pattern to test. "Invalid argument", for example, has index 7 and the row tag "8", as tags
    // count from one. A pattern added in the middle of the list needs its message at the same
    // place here.
    const char *messages[] = {
        "No such file or directory",
        "Could not find codec parameters",
        "Could not find codec parameters for stream",
        "Unspecified frame size",
        "Invalid data found when processing input",
        "Error while opening encoder for output stream",
        "Could not find input stream matching output stream",
        "Invalid argument",
        "Audio conversion failed",
        "Could not write header for output file",
        "Operation not permitted",
        "Invalid frame size",
        "Unknown encoder",
        "Stream map '0:1' matches no streams",
        "Error splitting the argument list",
        "HTTP error 403 Forbidden",
    };
    int order = 0;
    for (const char *message : messages) {
        QTest::addRow("%d", order + 1) << order << QString::fromUtf8(message);
        ++order;
    }
}

void TestErrorClassification::eachPatternGivesItsMessage()
{
    QFETCH(int, order);
    QFETCH(QString, message);
    const auto patterns = converterErrorPatterns();
    // Comes before the indexing: the rows ask for positions 0 to 15, so a shorter list would be
    // read past its end, and a longer one would hold patterns that no row tries.
    QCOMPARE(patterns.size(), std::size_t(16));
    const QStringView pattern = patterns[static_cast<std::size_t>(order)];
    QCOMPARE(normaliseErrorPattern(pattern), message);
    // The pattern follows "something" without a blank and ends in CR LF, so a match may not depend
    // on the start of a line. Since an earlier pattern wins, this also fails if a pattern's text
    // contains one that stands before it in the list.
    const QString log
        = QStringLiteral("ffmpeg version 5.1\r\nsomething") + pattern.toString() + QStringLiteral("\r\n");
    QCOMPARE(failureIn(log), message);
}

void TestErrorClassification::classification_data()
{
    QTest::addColumn<QString>("log");
    QTest::addColumn<QString>("message");

    QTest::newRow("empty log") << QString() << QString();
    QTest::newRow("no known pattern")
        << "Input #0, wav, from 'a.wav':\n  Duration: 00:00:01.00, bitrate: 1411 kb/s\nsize=  16kB time=00:00:01.00"
        << QString();
    QTest::newRow("source path then no such file") << "/home/u/My Clip.avi: No such file or directory\n"
                                                   << "No such file or directory";
    // "Unknown encoder" comes first in the log, but it has index 12 in the list and "Invalid
    // argument" has 7, so the latter is reported.
    QTest::newRow("list order beats log order") << "Unknown encoder 'libvo_aacenc'\nlater: Invalid argument\n"
                                                << "Invalid argument";
    // The same rule for two forms of one sentence: the lower-case form on the second line has
    // index 1, the capital form on the first line index 2.
    QTest::newRow("lower-case form before the capital one")
        << "Could not find codec parameters for stream 0 (Video: h264)\n[avi] x: could not find codec parameters\n"
        << "Could not find codec parameters";
    QTest::newRow("only the capital form") << "Could not find codec parameters for stream 1 (Audio: none)"
                                           << "Could not find codec parameters for stream";
    QTest::newRow("lower-case invalid argument does not match") << "error: invalid argument\n" << QString();
    QTest::newRow("invalid argument without colon does not match") << "Invalid argument\n" << QString();
    QTest::newRow("stream map keeps its colon") << "Stream map '0:1' matches no streams.\n"
                                                << "Stream map '0:1' matches no streams";
    // The line about the moov atom matches no pattern and must not hide the one after it.
    QTest::newRow("real invalid data line")
        << "[mov,mp4,m4a,3gp,3g2,mj2 @ 0x55] moov atom not found\n/tmp/x.mp4: Invalid data found when processing input\n"
        << "Invalid data found when processing input";
}

void TestErrorClassification::classification()
{
    QFETCH(QString, log);
    QFETCH(QString, message);
    QCOMPARE(failureIn(log), message);
}

void TestErrorClassification::eachKnownFailureHasItsWords_data()
{
    QTest::addColumn<ConverterFailure>("failure");
    QTest::addColumn<QString>("words");
    // Three failures share these words, so the words cannot tell which failure it was. Reading
    // back therefore goes by the message, never by the words.
    const QString unreadable = QStringLiteral("The picture or sound in this file cannot be read");
    QTest::newRow("no such file") << ConverterFailure::NoSuchFile
                                  << QStringLiteral("The file or the output folder no longer exists");
    QTest::newRow("codec parameters") << ConverterFailure::CodecParametersMissing << unreadable;
    QTest::newRow("codec parameters for stream")
        << ConverterFailure::StreamCodecParametersMissing << unreadable;
    QTest::newRow("unspecified frame size") << ConverterFailure::UnspecifiedFrameSize << unreadable;
    QTest::newRow("invalid data") << ConverterFailure::InvalidData
                                  << QStringLiteral("This file is damaged, or is not a video or sound file");
    QTest::newRow("encoder not opened")
        << ConverterFailure::EncoderNotOpened
        << QStringLiteral(
               "This profile's encoder cannot take this file's picture or sound: try another profile");
    // Here the expected words equal the message: such a failure is shown in FFmpeg's own terms.
    QTest::newRow("no input stream") << ConverterFailure::NoInputStreamForOutput
                                     << QStringLiteral("Could not find input stream matching output stream");
    QTest::newRow("invalid argument")
        << ConverterFailure::InvalidArgument
        << QStringLiteral("This profile's settings do not fit this file: try another profile");
    QTest::newRow("audio conversion")
        << ConverterFailure::AudioConversionFailed << QStringLiteral("Audio conversion failed");
    QTest::newRow("header not written") << ConverterFailure::HeaderNotWritten
                                        << QStringLiteral("This profile's file type cannot hold one of this "
                                                          "file's streams (a cover picture, for example)");
    QTest::newRow("operation not permitted")
        << ConverterFailure::OperationNotPermitted
        << QStringLiteral("No permission to read the file or to write in the output folder");
    QTest::newRow("invalid frame size")
        << ConverterFailure::InvalidFrameSize << QStringLiteral("Invalid frame size");
    QTest::newRow("unknown encoder") << ConverterFailure::UnknownEncoder << QStringLiteral("Unknown encoder");
    QTest::newRow("stream map") << ConverterFailure::StreamMapMatchesNothing
                                << QStringLiteral("Stream map '0:1' matches no streams");
    QTest::newRow("argument list") << ConverterFailure::ArgumentListNotSplit
                                   << QStringLiteral("Error splitting the argument list");
    QTest::newRow("http 403") << ConverterFailure::HttpForbidden
                              << QStringLiteral("HTTP error 403 Forbidden");
}

// A known failure travels as its type to the row's words; the words are those its message gets when read
// as a sentence of FFmpeg's, and a saved list's message reads back as the same failure.
void TestErrorClassification::eachKnownFailureHasItsWords()
{
    QFETCH(ConverterFailure, failure);
    QFETCH(QString, words);
    QCOMPARE(knownFailureText(failure), words);
    const QString message = converterFailureMessage(failure);
    QCOMPARE(rowStatusText(RowState::failed(FailureReason::ConverterSentence, message)),
        QStringLiteral("Error: ") + words);
    // Compared as an optional, so a message that is not recognised fails the check instead of
    // being dereferenced.
    QCOMPARE(converterFailureFromMessage(message), std::optional<ConverterFailure>(failure));
    const Failure restored(FailureReason::KnownFailure, message);
    QCOMPARE(restored, Failure(failure));
    QCOMPARE(rowStatusText(RowState::failed(restored)), QStringLiteral("Error: ") + words);
}

// Runs with a QCoreApplication, so no display is needed. The .moc file is included below because
// the Q_OBJECT class is defined in this .cpp file.
QTEST_GUILESS_MAIN(TestErrorClassification)
#include "tst_errorclassification.moc"
