/*
 * Runs a conversion batch while copying its signals into a BatchRecord, writes shell scripts that
 * take the converter's place, and finds partial outputs in a folder. runBatch connects the
 * recorder before starting the batch, waits for the finished signal and cuts the connections
 * before returning the record.
 */
#include "batchfixture.h"

#include "conversion/partialoutput.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>

namespace QuenaraTest {

QStringList BatchRecord::statusesOf(int row) const
{
    QStringList list;
    for (const auto &[statusRow, status] : statuses) {
        if (statusRow == row)
            list << status;
    }
    return list;
}

// Gives a null string for a row that never left Waiting, because recordBatch stores no status for
// that state.
QString BatchRecord::finalStatus(int row) const
{
    const QStringList list = statusesOf(row);
    return list.isEmpty() ? QString() : list.last();
}

void recordBatch(Quenara::ConversionBatch &batch, BatchRecord &record)
{
    using Quenara::ConversionBatch;
    // The handlers keep a reference to the record and live as long as the batch, so the record
    // must outlast the batch or the connections must be cut first.
    QObject::connect(&batch, &ConversionBatch::rowStateChanged, &batch,
        [&record](int row, const Quenara::RowState &state) {
            record.states.append({row, state});
            if (state.kind != Quenara::RowState::Kind::Waiting)
                record.statuses.append({row, Quenara::rowStatusText(state)});
        });
    QObject::connect(&batch, &ConversionBatch::commandsChanged, &batch,
        [&record](const Quenara::BatchCommands &commands) { record.commands.append(commands); });
    QObject::connect(
        &batch, &ConversionBatch::rowProgressChanged, &batch, [&record](int, int seconds, int duration) {
            // Repeats in a row are dropped: durations 10, 10, 20, 10 leave 10, 20, 10, while each
            // progress value is kept.
            if (record.maximums.isEmpty() || record.maximums.last() != duration)
                record.maximums.append(duration);
            record.values.append(seconds);
        });
}

BatchRecord runBatch(Quenara::ConversionBatch &batch, const QStringList &sources,
    const Quenara::BatchOptions &options, int timeoutMs)
{
    BatchRecord record;
    recordBatch(batch, record);
    QSignalSpy finished(&batch, &Quenara::ConversionBatch::finished);
    if (batch.start(sources, options) == Quenara::ConversionBatch::StartResult::Started)
        finished.wait(timeoutMs);
    // Cuts the batch's connections to itself, the recorder's among them; a later signal would
    // otherwise write into a local record that is gone.
    batch.disconnect(&batch);
    return record;
}

QString writeFakeConverter(const QString &folder, const QString &name, const QString &body, ReadBack readBack)
{
    QString path = folder + u'/' + name;
    // Asked for its encoders, it lists none, so the argument lines reach it as they stand. Asked to read
    // an output back (to "-"), it answers for the output it made.
    const QString readBackAnswer = readBack == ReadBack::FindsPackets
        ? QStringLiteral(
            "[ \"$out\" = - ] && { echo '  Input stream #0:0 (video): 1 packets read (9 bytes);'; "
            "echo '  Input stream #0:1 (audio): 1 packets read (9 bytes);'; exit 0; }\n")
        : QStringLiteral("[ \"$out\" = - ] && exec '%1' \"$@\"\n").arg(ffmpegProgram());
    // The empty loop leaves the last argument in "$out": for "-i a.avi b.mp3" that is b.mp3. "$@"
    // stays whole for the body.
    const QString script
        = QStringLiteral("#!/bin/sh\n[ \"$1\" = -hide_banner ] && exit 0\nfor out; do :; done\n")
        + readBackAnswer + body + u'\n';
    writeFile(path, script.toUtf8());
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

QStringList partialFilesIn(const QString &folder)
{
    QStringList partial;
    // Hidden and System add dotfiles and special files such as FIFOs, which QDir::Files alone
    // leaves out.
    const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names) {
        if (Quenara::isPartialOutputName(name))
            partial << name;
    }
    return partial;
}

} // namespace QuenaraTest
