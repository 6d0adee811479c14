// Drives BatchProgress with the progress series of simulated batches, as FFmpeg reports it (whole media
// seconds, every half second, the pace wavering by up to a quarter), and prints how far the time-left
// estimate is from the truth at 5, 10, 15, 30 and 60 seconds after Convert.
//
// Each estimate is printed twice: first as the window makes it, with every source's duration known before
// Convert; then, in brackets, with the durations learnt only from the converter's "Duration:" lines, a row
// not yet reached counting as the average of those seen so far (quenara-cli's way, and the window's
// before it knew the durations ahead). A second table gives the overall bar at 10 s: the share of the
// media time really converted, the bar weighted by duration, and the former bar, which counted files.
//
// `timeleft --real NAME PROFILE FOLDER AT FILE=MILLISECONDS...` converts real files with the batch engine
// and FFmpeg instead (bench/timeleft-real.sh makes the files and says their durations), as many at once
// as the batch chooses, and prints one line: how long the batch took, and the estimate's error AT seconds
// after the start with the durations known ahead and (in brackets) learnt from the converter.
#include "conversion/automaticconversions.h"
#include "conversion/batchoptions.h"
#include "conversion/batchprogress.h"
#include "conversion/conversionbatch.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <utility>

using Quenara::BatchProgress;

namespace {

struct File
{
    int durationSeconds;
    // Media seconds per second of its conversion running alone: audio goes much faster than video.
    double speed;
    // Seconds from its converter's start to its first progress (probing, opening the encoder).
    double startupSeconds;
};

struct Scenario
{
    const char *name;
    QList<File> files;
    int atOnce;
};

struct Row
{
    double startedAt = -1;
    double media = 0;
    bool finished = false;
};

// A fixed series of pseudo-random numbers, so every run measures the same batches.
struct Wobble
{
    std::uint32_t state;
    double next()
    {
        state = state * 1664525U + 1013904223U;
        return double(state >> 8) / double(1U << 24);
    }
};

constexpr double Checkpoints[] = {5, 10, 15, 30, 60};
constexpr int CheckpointCount = 5;
constexpr int BarCheckpoint = 1; // 10 s

struct Outcome
{
    double end = 0;
    std::optional<qint64> estimate[CheckpointCount];
    bool reached[CheckpointCount] = {};
    // At BarCheckpoint: the media share really converted, the weighted bar, the bar counting files.
    double trueShare = 0;
    double bar = 0;
    double fileBar = 0;
};

Outcome simulate(const Scenario &scenario, bool durationsAhead)
{
    const double step = 0.05;
    const auto count = int(scenario.files.size());
    qint64 nowMs = 0;
    BatchProgress progress;
    progress.setClock([&nowMs] { return nowMs; });
    QList<int> order(count);
    QList<std::optional<qint64>> durations(count);
    double totalMedia = 0;
    for (int i = 0; i < count; ++i) {
        order[i] = i;
        if (durationsAhead)
            durations[i] = qint64(scenario.files.at(i).durationSeconds) * 1000;
        totalMedia += scenario.files.at(i).durationSeconds;
    }
    progress.start(order, durations);

    Outcome outcome;
    QList<Row> rows(count);
    Wobble wobble {12345};
    double pace = 1;
    int nextRow = 0;
    int running = 0;
    double t = 0;
    int checkpoint = 0;
    double nextReport = 0.5;
    int finished = 0;
    while (finished < count) {
        while (running < scenario.atOnce && nextRow < count) {
            rows[nextRow].startedAt = t;
            progress.startRow(nextRow);
            ++nextRow;
            ++running;
        }
        t += step;
        nowMs = std::llround(t * 1000);
        for (int i = 0; i < count; ++i) {
            Row &row = rows[i];
            const File &file = scenario.files.at(i);
            if (row.startedAt < 0 || row.finished || t - row.startedAt < file.startupSeconds)
                continue;
            // Two at once share the machine: each goes at a little more than half its pace.
            row.media += file.speed * (running > 1 ? 0.55 : 1.0) * pace * step;
            if (row.media >= file.durationSeconds) {
                row.finished = true;
                progress.setRowProgress(i, file.durationSeconds, file.durationSeconds);
                progress.finishRow(i, true);
                --running;
                ++finished;
            }
        }
        if (t >= nextReport) {
            nextReport += 0.5;
            pace = 0.75 + 0.5 * wobble.next();
            for (int i = 0; i < count; ++i) {
                const Row &row = rows[i];
                const File &file = scenario.files.at(i);
                // The converter says the duration from the header, before its first progress.
                if (row.startedAt >= 0 && !row.finished && t - row.startedAt >= file.startupSeconds * 0.5)
                    progress.setRowProgress(i, int(row.media), file.durationSeconds);
            }
        }
        if (checkpoint < CheckpointCount && t >= Checkpoints[checkpoint] - 1e-9) {
            outcome.estimate[checkpoint] = progress.secondsLeft();
            outcome.reached[checkpoint] = true;
            if (checkpoint == BarCheckpoint) {
                double media = 0;
                double files = 0;
                for (int i = 0; i < count; ++i) {
                    const Row &row = rows[i];
                    media += qMin(row.media, double(scenario.files.at(i).durationSeconds));
                    // The former bar: each file the same share, by the whole seconds reported.
                    if (row.finished)
                        files += 1;
                    else if (row.startedAt >= 0
                        && t - row.startedAt >= scenario.files.at(i).startupSeconds * 0.5)
                        files += double(int(row.media)) / scenario.files.at(i).durationSeconds;
                }
                outcome.trueShare = media / totalMedia;
                outcome.bar = progress.fractionDone();
                outcome.fileBar = files / count;
            }
            ++checkpoint;
        }
    }
    outcome.end = t;
    return outcome;
}

QString clock(double seconds)
{
    return QStringLiteral("%1:%2").arg(int(seconds) / 60).arg(int(seconds) % 60, 2, 10, QLatin1Char('0'));
}

QString error(const Outcome &outcome, int checkpoint)
{
    if (!outcome.reached[checkpoint])
        return QStringLiteral("ended");
    const std::optional<qint64> &estimate = outcome.estimate[checkpoint];
    if (!estimate)
        return QStringLiteral("none");
    const double truth = outcome.end - Checkpoints[checkpoint];
    return QStringLiteral("%1 %").arg((double(*estimate) - truth) * 100 / truth, 0, 'f', 1);
}

int runReal(const QStringList &arguments)
{
    if (arguments.size() < 5) {
        std::fprintf(stderr, "usage: timeleft --real NAME PROFILE FOLDER AT FILE=MILLISECONDS...\n");
        return 2;
    }
    const QString &name = arguments.at(0);
    Quenara::BatchOptions options;
    options.profile = arguments.at(1).toInt();
    options.outputFolder = arguments.at(2);
    options.simultaneousConversions = Quenara::AutomaticConversions;
    const int at = arguments.at(3).toInt();
    QStringList sources;
    QList<int> rows;
    QList<std::optional<qint64>> durations;
    for (const QString &argument : arguments.mid(4)) {
        const qsizetype split = argument.lastIndexOf(u'=');
        rows.append(int(sources.size()));
        sources.append(argument.left(split));
        durations.append(argument.mid(split + 1).toLongLong());
    }
    Quenara::ConversionBatch batch(nullptr);
    BatchProgress ahead;
    BatchProgress learnt;
    QList<int> running;
    QObject::connect(&batch, &Quenara::ConversionBatch::rowProgressChanged, &batch,
        [&](int row, int seconds, int duration) {
            ahead.setRowProgress(row, seconds, duration);
            learnt.setRowProgress(row, seconds, duration);
        });
    QObject::connect(&batch, &Quenara::ConversionBatch::rowStateChanged, &batch,
        [&](int row, const Quenara::RowState &state) {
            if (state.kind == Quenara::RowState::Kind::Converting && !running.contains(row)) {
                running.append(row);
                ahead.startRow(row);
                learnt.startRow(row);
            }
            if (state.isFinal() && running.removeAll(row) > 0) {
                ahead.finishRow(row, state.isCompleted());
                learnt.finishRow(row, state.isCompleted());
            }
        });
    std::optional<qint64> aheadAt;
    std::optional<qint64> learntAt;
    double barAt = -1;
    double shareAt = -1;
    QTimer checkpoint;
    checkpoint.setSingleShot(true);
    QObject::connect(&checkpoint, &QTimer::timeout, &batch, [&] {
        aheadAt = ahead.secondsLeft();
        learntAt = learnt.secondsLeft();
        barAt = ahead.fractionDone();
        qint64 total = 0;
        for (const std::optional<qint64> &duration : std::as_const(durations))
            total += *duration;
        shareAt = double(ahead.convertedSeconds()) * 1000 / double(total);
    });
    QElapsedTimer clock;
    ahead.start(rows, durations);
    learnt.start(rows);
    clock.start();
    checkpoint.start(at * 1000);
    if (batch.start(sources, options) != Quenara::ConversionBatch::StartResult::Started)
        return 2;
    QEventLoop loop;
    QObject::connect(&batch, &Quenara::ConversionBatch::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const double end = double(clock.elapsed()) / 1000;
    const auto percent = [end, at](const std::optional<qint64> &estimate) {
        if (end <= at)
            return QStringLiteral("ended");
        if (!estimate)
            return QStringLiteral("none");
        const double truth = end - at;
        return QStringLiteral("%1 %").arg((double(*estimate) - truth) * 100 / truth, 0, 'f', 1);
    };
    std::printf("| %s | %.1f s | %d s | %.1f s | %s | %s (%s) | %.0f %% (%.0f %%) |\n", qPrintable(name), end,
        at, end - at, aheadAt ? qPrintable(QStringLiteral("%1 s").arg(*aheadAt)) : "none",
        qPrintable(percent(aheadAt)), qPrintable(percent(learntAt)), barAt * 100, shareAt * 100);
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc > 1 && qstrcmp(argv[1], "--real") == 0) {
        QCoreApplication application(argc, argv);
        return runReal(QCoreApplication::arguments().mid(2));
    }

    // Video converts at about 12 times real time with 1.5 s of start-up, audio at about 70 with 0.5 s.
    const auto video = [](int seconds) { return File {seconds, 12, 1.5}; };
    const auto audio = [](int seconds) { return File {seconds, 70, 0.5}; };
    const QList<Scenario> scenarios = {
        {"one 2-hour film at 30x, 8 s start-up", {{7200, 30, 8}}, 1},
        {"one 2-hour film at 30x, 20 s start-up", {{7200, 30, 20}}, 1},
        {"7 ten-minute files at 15x, 2 s start-up each", QList<File>(7, {600, 15, 2}), 1},
        {"the same, two at once", QList<File>(7, {600, 15, 2}), 2},
        {"40 one-minute songs at 60x, 1 s start-up each", QList<File>(40, {60, 60, 1}), 1},
        {"a 60-s clip and three 5-s ones at 4x, one at a time", {{60, 4, 1}, {5, 4, 1}, {5, 4, 1}, {5, 4, 1}},
            1},
        {"mixed, long video first: 10-min video, 45-s and 90-s videos, 3-, 4- and 5-min songs",
            {video(600), video(45), audio(180), video(90), audio(240), audio(300)}, 2},
        {"mixed, long video in the middle",
            {video(45), audio(180), video(600), video(90), audio(240), audio(300)}, 2},
        {"mixed, long video last", {video(45), audio(180), video(90), audio(240), audio(300), video(600)}, 2},
        {"mixed, one at a time", {video(600), video(45), audio(180), video(90), audio(240), audio(300)}, 1},
    };

    std::printf("| batch | takes | error at 5 s | at 10 s | at 15 s | at 30 s | at 60 s |\n"
                "|---|---|---|---|---|---|---|\n");
    QList<Outcome> known;
    for (const Scenario &scenario : scenarios) {
        const Outcome ahead = simulate(scenario, true);
        const Outcome learnt = simulate(scenario, false);
        known.append(ahead);
        std::printf("| %s | %s |", scenario.name, qPrintable(clock(ahead.end)));
        for (int i = 0; i < CheckpointCount; ++i)
            std::printf(" %s (%s) |", qPrintable(error(ahead, i)), qPrintable(error(learnt, i)));
        std::printf("\n");
    }

    std::printf("\n| batch | media converted at 10 s | bar weighted by duration | bar counting files |\n"
                "|---|---|---|---|\n");
    for (qsizetype i = 0; i < scenarios.size(); ++i) {
        const Outcome &outcome = known.at(i);
        if (!outcome.reached[BarCheckpoint])
            continue;
        std::printf("| %s | %.0f %% | %.0f %% | %.0f %% |\n", scenarios.at(i).name, outcome.trueShare * 100,
            outcome.bar * 100, outcome.fileBar * 100);
    }
    return 0;
}
