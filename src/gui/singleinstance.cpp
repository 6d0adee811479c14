#include "singleinstance.h"

#include <QDataStream>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {

// What a later start sends: a version, then the files.
constexpr quint32 RequestVersion = 1;
constexpr char Accepted = 'A';
constexpr int WaitMs = 3000;

} // namespace

SingleInstance::SingleInstance(const QString &socketPath, QObject *parent)
    : QObject(parent)
    , m_path(socketPath.isEmpty() ? serverPath() : socketPath)
{ }

SingleInstance::~SingleInstance() = default;

QString SingleInstance::serverPath()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
#ifdef Q_OS_UNIX
    const QString user = QString::number(::getuid());
#else
    const QString user = qEnvironmentVariable("USERNAME");
#endif
    return QDir(folder).filePath(QStringLiteral("quenara-") + user);
}

bool SingleInstance::handOver(const QStringList &files) const
{
    QLocalSocket socket;
    socket.connectToServer(m_path);
    if (!socket.waitForConnected(WaitMs))
        return false;
    // A copy is there, if slow to answer: its socket is not to be taken from it.
    m_copyConnected = true;
    QByteArray request;
    QDataStream out(&request, QIODevice::WriteOnly);
    out << RequestVersion << files;
    socket.write(request);
    if (!socket.waitForBytesWritten(WaitMs))
        return false;
    // Taken only when the running copy says so: a copy that hangs leaves this start to open its own.
    while (socket.bytesAvailable() < 1) {
        if (!socket.waitForReadyRead(WaitMs))
            return false;
    }
    char answer = 0;
    return socket.getChar(&answer) && answer == Accepted;
}

bool SingleInstance::listen()
{
    if (!m_server) {
        m_server = new QLocalServer(this);
        // Only this user may connect.
        m_server->setSocketOptions(QLocalServer::UserAccessOption);
        connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::readRequest);
    }
    if (m_server->listen(m_path))
        return true;
    // handOver() found nobody listening there: the socket is what a copy that died left behind.
    if (m_server->serverError() == QAbstractSocket::AddressInUseError && !m_copyConnected) {
        QLocalServer::removeServer(m_path);
        return m_server->listen(m_path);
    }
    return false;
}

void SingleInstance::readRequest()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
            // The request is read whole once it has all come; a partial one waits for more.
            QDataStream in(socket);
            in.startTransaction();
            quint32 version = 0;
            QStringList files;
            in >> version >> files;
            if (!in.commitTransaction())
                return;
            if (version != RequestVersion) {
                socket->disconnectFromServer();
                return;
            }
            socket->putChar(Accepted);
            socket->flush();
            emit filesReceived(files);
        });
    }
}
