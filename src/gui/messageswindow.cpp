/*
 * Shows the converter's raw output for one file in a read-only, unwrapped, fixed-width text box;
 * each call replaces the text and title of the one before and brings the window to the front.
 */
#include "messageswindow.h"

#include "settings/languagetexts.h"

#include <QFileInfo>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QVBoxLayout>

MessagesWindow::MessagesWindow(QWidget *parent)
    : QDialog(parent)
    , m_text(new QPlainTextEdit(this))
{
    setObjectName(QStringLiteral("messagesWindow"));
    m_text->setObjectName(QStringLiteral("messagesText"));
    m_text->setReadOnly(true);
    m_text->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_text);
    resize(760, 420);
}

void MessagesWindow::showMessages(const QString &file, const QByteArray &messages)
{
    setWindowTitle(Quenara::uiText(QStringLiteral("sMessagesTitle"), QStringLiteral("FFmpeg messages"))
        + QStringLiteral(" - ") + QFileInfo(file).fileName());
    // Progress lines end in a carriage return; shown one under the other.
    QByteArray text = messages;
    // The pairs go first: replacing lone carriage returns before them would turn "\r\n" into two
    // line breaks.
    text.replace("\r\n", "\n").replace('\r', '\n');
    m_text->setPlainText(QString::fromUtf8(text));
    // Scrolls to the last lines, where a long output ends.
    m_text->moveCursor(QTextCursor::End);
    show();
    raise();
    activateWindow();
}
