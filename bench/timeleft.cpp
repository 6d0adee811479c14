// Drives BatchProgress with the progress series of steady batches, as FFmpeg reports it (whole media
// seconds, every half second, the pace wavering by up to a quarter), and prints how far the time-left
// estimate is from the truth at 10, 15, 30 and 60 seconds, next to the former estimate (media converted
// over the time since Convert, start-up included).
#include "conversion/batchprogress.h"

#include <QList>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>

using Quenara::BatchProgress;

namespace {

struct Scenario
{
    const char *name;
    int files;
    int durationSeconds;
    // Media seconds per second of one conversion running alone.
    double speed;
    // Seconds from a converter's start to its first progress (probing, opening the encoder).
    double startupSeconds;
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

void run(const Scenario &scenario)
{
    const double step = 0.1;
    const double checkpoints[] = {10, 15, 30, 60};
    std::optional<qint64> newEstimate[4];
    std::optional<qint64> oldEstimate[4];

    qint64 nowMs = 0;
    BatchProgress progress;
    progress.setClock([&nowMs] { return nowMs; });
    progress.start(scenario.files);
    QList<Row> rows(scenario.files);
    Wobble wobble {12345};
    double pace = 1;
    int nextRow = 0;
    int running = 0;
    double t = 0;
    int checkpoint = 0;
    double nextReport = 0.5;
    int finished = 0;
    while (finished < scenario.files) {
        while (running < scenario.atOnce && nextRow < scenario.files) {
            rows[nextRow].startedAt = t;
            progress.setRowProgress(nextRow, 0, 0);
            ++nextRow;
            ++running;
        }
        t += step;
        nowMs = std::llround(t * 1000);
        // Two at once share the machine: each goes at a little more than half the pace.
        const double each = scenario.speed * (running > 1 ? 0.55 : 1.0) * pace;
        for (int i = 0; i < scenario.files; ++i) {
            Row &row = rows[i];
            if (row.startedAt < 0 || row.finished || t - row.startedAt < scenario.startupSeconds)
                continue;
            row.media += each * step;
            if (row.media >= scenario.durationSeconds) {
                row.finished = true;
                progress.setRowProgress(i, scenario.durationSeconds, scenario.durationSeconds);
                progress.finishRow(i, true);
                --running;
                ++finished;
            }
        }
        if (t >= nextReport) {
            nextReport += 0.5;
            pace = 0.75 + 0.5 * wobble.next();
            for (int i = 0; i < scenario.files; ++i) {
                const Row &row = rows[i];
                // The duration is known from the header, before the first progress line.
                if (row.startedAt >= 0 && !row.finished && t - row.startedAt >= scenario.startupSeconds * 0.5)
                    progress.setRowProgress(i, int(row.media), scenario.durationSeconds);
            }
        }
        if (checkpoint < 4 && t >= checkpoints[checkpoint] - 1e-9) {
            newEstimate[checkpoint] = progress.secondsLeft();
            // The former way: all the time since Convert, start-up included.
            const qint64 converted = progress.convertedSeconds();
            const qint64 total = qint64(scenario.files) * scenario.durationSeconds;
            if (converted > 0)
                oldEstimate[checkpoint] = (total - converted) * nowMs / (converted * 1000);
            ++checkpoint;
        }
    }
    const double end = t;
    std::printf("| %s | %s |", scenario.name,
        qPrintable(QStringLiteral("%1:%2").arg(int(end) / 60).arg(int(end) % 60, 2, 10, QLatin1Char('0'))));
    for (int i = 0; i < 4; ++i) {
        const double truth = end - checkpoints[i];
        const auto percent = [truth](const std::optional<qint64> &estimate) {
            return estimate ? QStringLiteral("%1 %").arg((double(*estimate) - truth) * 100 / truth, 0, 'f', 1)
                            : QStringLiteral("none");
        };
        std::printf(" %s (%s) |", qPrintable(percent(newEstimate[i])), qPrintable(percent(oldEstimate[i])));
    }
    std::printf("\n");
}

} // namespace

int main()
{
    const Scenario scenarios[] = {
        {"one 2-hour film at 30x, 8 s start-up", 1, 7200, 30, 8, 1},
        {"one 2-hour film at 30x, 20 s start-up", 1, 7200, 30, 20, 1},
        {"7 ten-minute files at 15x, 2 s start-up each", 7, 600, 15, 2, 1},
        {"the same, two at once", 7, 600, 15, 2, 2},
        {"40 one-minute songs at 60x, 1 s start-up each", 40, 60, 60, 1, 1},
    };
    std::printf(
        "| batch | takes | error at 10 s | at 15 s | at 30 s | at 60 s |\n|---|---|---|---|---|---|\n");
    for (const Scenario &scenario : scenarios)
        run(scenario);
    return 0;
}
