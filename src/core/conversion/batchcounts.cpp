#include "batchcounts.h"

#include "settings/languagetexts.h"

#include <QStringList>

namespace Quenara {

void BatchCounts::add(const RowState &state)
{
    switch (state.kind) {
    case RowState::Kind::Ready:
    case RowState::Kind::Waiting:
    case RowState::Kind::Converting:
    case RowState::Kind::Paused:
        break;
    case RowState::Kind::Completed:
        ++completed;
        break;
    case RowState::Kind::Incomplete:
        ++incomplete;
        break;
    case RowState::Kind::Stopped:
        ++stopped;
        break;
    case RowState::Kind::NotStarted:
        ++notStarted;
        break;
    case RowState::Kind::Failed:
        ++failed;
        break;
    case RowState::Kind::Interrupted:
        ++interrupted;
        break;
    }
}

QString BatchCounts::text() const
{
    struct Part
    {
        int count;
        QStringView key;
        QStringView english;
    };
    const Part parts[] = {
        {completed, u"sSumCompleted", u"%1 completed"},
        {incomplete, u"sSumIncomplete", u"%1 incomplete"},
        {failed, u"sSumFailed", u"%1 failed"},
        {stopped, u"sSumStopped", u"%1 stopped"},
        {notStarted, u"sSumNotStarted", u"%1 not started"},
        {interrupted, u"sSumInterrupted", u"%1 interrupted"},
    };
    QStringList said;
    for (const Part &part : parts) {
        if (part.count > 0)
            said.append(uiText(part.key.toString(), part.english.toString()).arg(part.count));
    }
    if (said.isEmpty())
        said.append(uiText(QStringLiteral("sSumCompleted"), QStringLiteral("%1 completed")).arg(0));
    return said.join(QStringLiteral(", "));
}

} // namespace Quenara
