/*
 * Draws or withholds the progress text according to the mode set. show() keeps the newest text,
 * clear() takes the line away and starts the pause, and redraw() brings the kept text back without
 * waiting for that pause.
 */
#include "progressline.h"

#include <QTextStream>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace Quenara {

ProgressLine::ProgressLine(QTextStream &err)
    : m_err(err)
{ }

ProgressLine::Mode ProgressLine::modeForStandardError()
{
#ifdef Q_OS_UNIX
    if (::isatty(STDERR_FILENO) != 1)
        return Mode::Off;
    const QByteArray terminal = qgetenv("TERM");
    return terminal.isEmpty() || terminal == "dumb" ? Mode::Plain : Mode::Redraw;
#else
    return Mode::Off;
#endif
}

void ProgressLine::show(const QString &text, const QString &milestone)
{
    // Kept before the early returns, so that redraw() has the newest text even when the pause
    // holds this one back.
    m_text = text;
    switch (m_mode) {
    case Mode::Off:
        return;
    case Mode::Plain:
        if (milestone == m_milestone)
            return;
        m_milestone = milestone;
        m_err << text << '\n';
        break;
    case Mode::Redraw:
        if (m_sinceClear.isValid() && m_sinceClear.elapsed() < PauseAfterClearMs)
            return;
        m_err << "\r\033[K" << text;
        m_drawn = true;
        break;
    }
    m_err.flush();
}

void ProgressLine::clear()
{
    if (m_mode != Mode::Redraw)
        return;
    // Restarted even when no line is drawn, so each result line written after a clear() gets the
    // full pause.
    m_sinceClear.start();
    if (!m_drawn)
        return;
    m_err << "\r\033[K";
    m_err.flush();
    m_drawn = false;
}

void ProgressLine::redraw()
{
    if (m_mode != Mode::Redraw || m_drawn || m_text.isEmpty())
        return;
    m_err << "\r\033[K" << m_text;
    m_err.flush();
    m_drawn = true;
}

} // namespace Quenara
