/*
 * Keeps one tally per kind of row, indexed by the kind's own number, and works out the sums and
 * the summary text from it. add() is the only way in, so kinds that are not final stay at zero.
 */
#include "batchcounts.h"

#include <QStringList>
#include <numeric>

namespace Quenara {

namespace {

// Whether a row that ended so had its turn. A kind added to RowState::Kind is asked for here.
bool hadItsTurn(RowState::Kind kind)
{
    switch (kind) {
    case RowState::Kind::Completed:
    case RowState::Kind::Incomplete:
    case RowState::Kind::Failed:
    case RowState::Kind::Stopped:
        return true;
    case RowState::Kind::Ready:
    case RowState::Kind::Waiting:
    case RowState::Kind::Converting:
    case RowState::Kind::Paused:
    case RowState::Kind::NotStarted:
    case RowState::Kind::Interrupted:
        return false;
    }
    return false;
}

} // namespace

void BatchCounts::add(const RowState &state)
{
    if (state.isFinal())
        ++m_counts.at(std::size_t(state.kind));
}

// With 6 completed, 1 failed and 2 not started, this gives 7 where total() gives 9.
int BatchCounts::processed() const
{
    int rows = 0;
    for (const RowState::Kind kind : rowKinds()) {
        if (hadItsTurn(kind))
            rows += count(kind);
    }
    return rows;
}

int BatchCounts::total() const
{
    return std::accumulate(m_counts.begin(), m_counts.end(), 0);
}

QString BatchCounts::text() const
{
    QStringList said;
    // The order of rowKinds() is the order of the parts in the text.
    for (const RowState::Kind kind : rowKinds()) {
        if (count(kind) > 0)
            said.append(rowCountText(kind, count(kind)));
    }
    if (said.isEmpty())
        said.append(rowCountText(RowState::Kind::Completed, 0));
    return said.join(QStringLiteral(", "));
}

} // namespace Quenara
