#include "instance/ProgramChannel.h"

#include "instance/ChannelPlace.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>

namespace {

const char *const kReadingRequest = "tovalenReadingRequest";

} // namespace

ChannelCaller::ChannelCaller(QLocalSocket *socket, QObject *parent)
    : QObject(parent)
    , m_socket(socket)
{
    socket->setParent(this);
}

void ChannelCaller::reply(const Channel::Reply &reply)
{
    if (m_ended || m_socket->state() != QLocalSocket::ConnectedState)
        return;
    m_socket->write(Channel::encode(reply));
}

void ChannelCaller::end(int status)
{
    if (m_ended)
        return;
    reply(Channel::Reply::end(status));
    m_ended = true;
    // Closes once the lines are written; the caller goes when it disconnects.
    m_socket->disconnectFromServer();
}

ProgramChannel::ProgramChannel(QObject *parent)
    : QObject(parent)
{ }

ProgramChannel::~ProgramChannel()
{
    if (m_server)
        m_server->close();
}

Result<ProgramChannel::Claim> ProgramChannel::claim(const QString &programFolder)
{
    m_lock = std::make_unique<QLockFile>(ChannelPlace::lockPath(programFolder));
    // The program runs for days: only a lock whose process is gone is stale, never an old one.
    m_lock->setStaleLockTime(0);
    if (!m_lock->tryLock(0)) {
        if (m_lock->error() == QLockFile::LockFailedError)
            return Running;
        return Failure { QStringLiteral("The program folder %1 cannot be locked for this run.")
                             .arg(QDir::toNativeSeparators(programFolder)) };
    }
    const QStringList paths = ChannelPlace::socketPaths(programFolder);
    if (paths.isEmpty()) {
        m_problem = QStringLiteral("No private folder has room for the program's channel.");
        return First;
    }
    if (const Status opened = listen(paths.first()); !opened)
        m_problem = opened.error();
    return First;
}

Status ProgramChannel::listen(const QString &socketPath)
{
    delete m_server;
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    m_server->setMaxPendingConnections(kMostCallers);
    // Whoever held the folder before is gone (its lock was free): its socket file is left over.
    QLocalServer::removeServer(socketPath);
    if (!m_server->listen(socketPath))
        return Failure {
            QStringLiteral("The program's channel could not be opened: %1").arg(m_server->errorString())
        };
    connect(m_server, &QLocalServer::newConnection, this, &ProgramChannel::acceptCallers);
    return {};
}

QString ProgramChannel::socketPath() const
{
    return m_server ? m_server->fullServerName() : QString();
}

void ProgramChannel::acceptCallers()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        if (m_callers >= kMostCallers || !ChannelPlace::peerIsSameUser(socket->socketDescriptor())) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        ++m_callers;
        socket->setProperty(kReadingRequest, true);
        // Counted out when it goes, whoever ends it.
        connect(socket, &QObject::destroyed, this, [this] { --m_callers; });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readRequest(socket); });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] { drop(socket); });
        auto *deadline = new QTimer(socket);
        deadline->setSingleShot(true);
        connect(deadline, &QTimer::timeout, this, [this, socket] {
            if (socket->property(kReadingRequest).toBool())
                drop(socket);
        });
        deadline->start(m_requestDeadlineMs);
        readRequest(socket);
    }
}

void ProgramChannel::readRequest(QLocalSocket *socket)
{
    if (!socket->property(kReadingRequest).toBool()) {
        // One request per connection: whatever follows it is not read, and a flood ends the connection.
        if (socket->bytesAvailable() > Channel::kLongestRequest)
            drop(socket);
        return;
    }
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > Channel::kLongestRequest)
            drop(socket);
        return;
    }
    const QByteArray line = socket->readLine(Channel::kLongestRequest + 1);
    if (!line.endsWith('\n')) {
        drop(socket);
        return;
    }
    socket->setProperty(kReadingRequest, false);
    const Result<Channel::Request> request = Channel::decodeRequest(line.chopped(1));
    // The caller outlives the socket's signal; from here on the socket is its child.
    socket->disconnect(this);
    auto *caller = new ChannelCaller(socket, this);
    connect(socket, &QLocalSocket::disconnected, caller, &QObject::deleteLater);
    connect(socket, &QObject::destroyed, this, [this] { --m_callers; });
    if (!request) {
        caller->reply(Channel::Reply::notice(request.error()));
        caller->end(2);
        return;
    }
    // The handler may ask the user: never from inside the socket's signal.
    QMetaObject::invokeMethod(
        this,
        [this, request = *request, caller = QPointer<ChannelCaller>(caller)] {
            if (caller) // it may have hung up meanwhile
                Q_EMIT requestReceived(request, caller);
        },
        Qt::QueuedConnection);
}

void ProgramChannel::drop(QLocalSocket *socket)
{
    if (!socket->property(kReadingRequest).toBool())
        return;
    socket->setProperty(kReadingRequest, false);
    socket->disconnect(this);
    connect(socket, &QObject::destroyed, this, [this] { --m_callers; });
    socket->abort();
    socket->deleteLater();
}
