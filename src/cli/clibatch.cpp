#include "clibatch.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QTextStream>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace Quenara {

namespace {

QString clockText(qint64 seconds)
{
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

CliBatch::CliBatch(int profileIndex, const QString &outputFolder, QTextStream &out, QTextStream &err)
    : m_profileIndex(profileIndex)
    , m_outputFolder(outputFolder)
    , m_out(out)
    , m_err(err)
    , m_batch(*this, nullptr)
{
#ifdef Q_OS_UNIX
    m_live = ::isatty(STDOUT_FILENO) == 1;
#endif
    // Ctrl+C, a kill and a closed terminal work as Stop.
    connect(&m_signals, &TerminationSignals::received, this, &CliBatch::onInterrupt);
    connect(&m_batch, &ConversionBatch::rowStatusChanged, this, &CliBatch::onRowStatus);
    connect(&m_batch, &ConversionBatch::rowFinished, this, &CliBatch::onRowFinished);
    connect(&m_batch, &ConversionBatch::progressMaximumChanged, this, [this](int maximum) {
        m_maximum = maximum;
        showProgress();
    });
    connect(&m_batch, &ConversionBatch::progressValueChanged, this, [this](int value) {
        m_value = value;
        showProgress();
    });
}

CliBatch::~CliBatch() = default;

int CliBatch::run(const QStringList &sources)
{
    m_sources = sources;
    switch (m_batch.start(sources)) {
    case ConversionBatch::StartResult::Started:
        break;
    case ConversionBatch::StartResult::NoFiles:
        return 2;
    case ConversionBatch::StartResult::NoOutputFolder:
    case ConversionBatch::StartResult::AlreadyRunning:
        m_err << "quenara-cli: the output folder does not exist: " << m_outputFolder << '\n';
        m_err.flush();
        return 2;
    }
    QEventLoop loop;
    connect(&m_batch, &ConversionBatch::finished, &loop, &QEventLoop::quit);
    loop.exec();
    clearProgress();
    // Every file given gets its line, also those a stop left alone.
    for (int row = 0; row < m_sources.size(); ++row) {
        if (m_finishedRows.contains(row))
            continue;
        m_out << m_sources.at(row) << '\t' << "Not started" << '\n';
        m_allCompleted = false;
    }
    m_out.flush();
    if (m_interruptSignal != 0)
        return 128 + m_interruptSignal;
    return m_allCompleted ? 0 : 1;
}

void CliBatch::onRowStatus(int row, const QString &)
{
    if (row != m_row) {
        m_row = row;
        m_maximum = 0;
        m_value = 0;
        m_rowClock.start();
        showProgress();
    }
}

void CliBatch::onRowFinished(int row, const QString &status, bool completed)
{
    clearProgress();
    m_allCompleted = m_allCompleted && completed;
    m_finishedRows.insert(row);
    m_out << m_sources.at(row) << '\t' << status << '\n';
    m_out.flush();
}

void CliBatch::showProgress()
{
    if (!m_live || m_row < 0)
        return;
    const qint64 elapsed = m_rowClock.isValid() ? m_rowClock.elapsed() / 1000 : 0;
    QString line = QStringLiteral("[%1/%2] %3")
                       .arg(m_row + 1)
                       .arg(m_sources.size())
                       .arg(QFileInfo(m_sources.at(m_row)).fileName());
    if (m_maximum > 0) {
        const int percent = qBound(0, int(qint64(m_value) * 100 / m_maximum), 100);
        line += QStringLiteral("  %1%  %2 elapsed").arg(percent).arg(clockText(elapsed));
        if (m_value > 0)
            line += QStringLiteral(", %1 left")
                        .arg(clockText(elapsed * qMax(0, m_maximum - m_value) / m_value));
    } else {
        line += QStringLiteral("  %1 elapsed").arg(clockText(elapsed));
    }
    m_out << "\r\033[K" << line;
    m_out.flush();
}

void CliBatch::clearProgress()
{
    if (!m_live)
        return;
    m_out << "\r\033[K";
    m_out.flush();
}

void CliBatch::onInterrupt(int signalNumber)
{
    if (m_interruptSignal == 0)
        m_interruptSignal = signalNumber;
    m_batch.stop();
}

} // namespace Quenara
