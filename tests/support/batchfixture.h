#pragma once

#include "conversion/conversionbatch.h"
#include "platform/endofbatchactions.h"

#include <QList>
#include <QPair>
#include <QStringList>

namespace QuenaraTest {

// The options a test starts from: profile 37 (an MP3 one), one row at a time, nothing done to the machine
// at the end; the test names the folder.
inline Quenara::BatchOptions mp3Options()
{
    Quenara::BatchOptions options;
    options.profile = 37;
    return options;
}

// Records the end-of-batch actions instead of powering off or playing anything.
class RecordingActions final : public Quenara::EndOfBatchActions
{
public:
    void powerOff() override { calls << QStringLiteral("shutdown"); }
    void playSound(const QString &path) override { calls << QStringLiteral("sound:") + path; }
    // With holdSound, the sound "plays" until the test calls pendingSoundEnd.
    void whenSoundEnds(std::function<void()> done) override
    {
        if (holdSound)
            pendingSoundEnd = std::move(done);
        else
            done();
    }

    QStringList calls;
    bool holdSound = false;
    std::function<void()> pendingSoundEnd;
};

// Everything a batch told its front end, in order.
struct BatchRecord
{
    // Every state of every row.
    QList<QPair<int, Quenara::RowState>> states;
    // The states in words, from each row's start on (the Waiting before it is left out).
    QList<QPair<int, QString>> statuses;
    QList<Quenara::BatchCommands> commands;
    // The durations (maximums) and progress (values) the rows reported, in media seconds.
    QList<int> maximums;
    QList<int> values;

    QStringList statusesOf(int row) const;
    QString finalStatus(int row) const;
};

// Starts the batch on the sources with the options and returns once it has finished (or the time is up).
BatchRecord runBatch(Quenara::ConversionBatch &batch, const QStringList &sources,
    const Quenara::BatchOptions &options, int timeoutMs = 120000);
// Starts recording a batch's signals into `record`.
void recordBatch(Quenara::ConversionBatch &batch, BatchRecord &record);

// How a stand-in converter answers when it is asked to read an output back: as if the output held a
// packet of every kind (it made no real media), or by handing the question to the real FFmpeg.
enum class ReadBack { FindsPackets, ByFfmpeg };

// Writes an executable shell script that stands in for the converter. In it, "$out" is the output path
// (the converter's last argument).
QString writeFakeConverter(const QString &folder, const QString &name, const QString &body,
    ReadBack readBack = ReadBack::FindsPackets);

// Files in the folder whose names mark them as partial outputs.
QStringList partialFilesIn(const QString &folder);

} // namespace QuenaraTest
