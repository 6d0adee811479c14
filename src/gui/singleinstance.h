#pragma once

#include <QObject>
#include <QStringList>

class QLocalServer;

// One window per user: the first start listens on a local socket in the user's runtime folder, and a
// later start hands its files to it and ends. The socket is the user's alone; one left behind by a copy
// that died is replaced.
class SingleInstance final : public QObject
{
    Q_OBJECT

public:
    // `socketPath` empty: serverPath().
    explicit SingleInstance(const QString &socketPath = {}, QObject *parent = nullptr);
    ~SingleInstance() override;

    // The socket of this user's running copy: "quenara-<user id>" in the runtime folder
    // ($XDG_RUNTIME_DIR, which only the user may enter).
    static QString serverPath();

    // Hands the files (absolute paths) to a running copy; true once it has taken them. Blocks for at
    // most a few seconds; false when no copy answers.
    bool handOver(const QStringList &files) const;
    // Becomes the copy that later starts hand their files to; false when the socket cannot be made, or
    // belongs to a copy that took a connection but did not answer (this start then runs on its own).
    bool listen();

signals:
    // Files handed over by a later start (possibly none: it asked for the window only).
    void filesReceived(const QStringList &files);

private:
    void readRequest();

    QString m_path;
    QLocalServer *m_server = nullptr;
    mutable bool m_copyConnected = false;
};
