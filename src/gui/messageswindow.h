#pragma once

#include <QDialog>

class QPlainTextEdit;

// A small read-only window with what FFmpeg said while converting one file.
class MessagesWindow final : public QDialog
{
    Q_OBJECT

public:
    explicit MessagesWindow(QWidget *parent = nullptr);

    void showMessages(const QString &file, const QByteArray &messages);

private:
    QPlainTextEdit *m_text;
};
