#pragma once

#include "rowstate.h"

#include <QString>
#include <array>

namespace Quenara {

// How the rows of a batch ended, counted once for everyone who tells it: the window's summary line, the
// desktop notification and quenara-cli's totals. Only final states are counted; a row the batch never
// reached counts as not started, a row that ended with only part of its source as incomplete (never as
// completed, never as failed).
class BatchCounts final
{
public:
    // Counts one row; a state that is not final is left out.
    void add(const RowState &state);
    int count(RowState::Kind kind) const { return m_counts.at(std::size_t(kind)); }
    // The rows that had their turn and ended: completed, incomplete, failed or stopped.
    int processed() const;
    // Every row counted.
    int total() const;
    bool allCompleted() const { return count(RowState::Kind::Completed) == total(); }

    // "6 completed, 1 incomplete, 1 failed" in the current language, naming only what happened ("0
    // completed" when nothing did).
    QString text() const;

    bool operator==(const BatchCounts &) const = default;

private:
    std::array<int, RowKindCount> m_counts {};
};

} // namespace Quenara
