#pragma once

#include <QElapsedTimer>
#include <QString>

class QTextStream;

namespace Quenara {

// The one place where quenara-cli draws its progress, on standard error:
// - Redraw: a terminal that understands "\r" and "erase line" gets one line, drawn over and over, taken
//   away before anything else is written to the terminal (a result line, a message, a stop);
// - Plain: a dumb terminal (TERM=dumb, an editor's shell) gets a plain line whenever the progress has
//   moved on by a tenth, and nothing it would have to erase;
// - Off: standard error is no terminal (a log file, a pipe): no progress at all.
class ProgressLine final
{
public:
    enum class Mode { Off, Plain, Redraw };

    static constexpr qint64 PauseAfterClearMs = 300;

    explicit ProgressLine(QTextStream &err);

    // Off unless standard error is a terminal; Plain when TERM says it is a dumb one.
    static Mode modeForStandardError();
    void setMode(Mode mode) { m_mode = mode; }
    Mode mode() const { return m_mode; }

    // Shows `text`. In Plain mode a line is written only when `milestone` (what the text counts, in
    // coarse steps) differs from the last line's. In Redraw mode nothing is drawn for a moment after
    // clear(): a result line piped through another program (`| tee log`) reaches the terminal a little
    // later, and must not land on a progress line drawn meanwhile.
    void show(const QString &text, const QString &milestone);
    // Takes the line away, so that other output starts on a clean line; show() or redraw() brings it back.
    void clear();
    // Draws the last line again after clear().
    void redraw();

private:
    QTextStream &m_err;
    Mode m_mode = Mode::Off;
    QString m_text;
    QString m_milestone;
    bool m_drawn = false;
    QElapsedTimer m_sinceClear;
};

} // namespace Quenara
