#pragma once

#include "rowstate.h"

#include <QString>

namespace Quenara {

// How the rows of a batch ended, counted once for everyone who tells it: the window's summary line, the
// desktop notification and quenara-cli's totals. Only final states are counted; a row the batch never
// reached counts as not started, a row that ended with only part of its source as incomplete (never as
// completed, never as failed).
struct BatchCounts
{
    int completed = 0;
    int incomplete = 0;
    int failed = 0;
    int stopped = 0;
    int notStarted = 0;
    int interrupted = 0;

    // Counts one row; a state that is not final is left out.
    void add(const RowState &state);
    // The rows that had their turn and ended: completed, incomplete, failed or stopped.
    int processed() const { return completed + incomplete + failed + stopped; }
    int total() const { return processed() + notStarted + interrupted; }
    bool allCompleted() const { return completed == total(); }

    // "6 completed, 1 incomplete, 1 failed" in the current language, naming only what happened ("0
    // completed" when nothing did).
    QString text() const;

    bool operator==(const BatchCounts &) const = default;
};

} // namespace Quenara
