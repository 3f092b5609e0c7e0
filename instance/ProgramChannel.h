#pragma once

#include "common/Result.h"
#include "instance/ChannelMessages.h"

#include <QLockFile>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <memory>

class QLocalServer;
class QLocalSocket;

// One caller on the channel: where the replies to its request go. It goes away when the caller hangs up or
// once end() is written; a handler keeps it in a QPointer.
class ChannelCaller : public QObject
{
    Q_OBJECT
public:
    ChannelCaller(QLocalSocket *socket, QObject *parent);
    void reply(const Channel::Reply &reply);
    // The last reply: the caller's exit status. The connection closes once it is written.
    void end(int status);

private:
    QLocalSocket *m_socket; // a child
    bool m_ended = false;
};

// The running program's side of the channel: the lock in the program folder that makes it the one copy
// working there, and the local socket a second start and tovalen-cli reach it on. Callers must run as the
// same user; what they send is capped before it is read, and a caller that does not finish its request in
// time is dropped. Requests arrive queued, never inside the socket's signals.
class ProgramChannel : public QObject
{
    Q_OBJECT
public:
    enum Claim {
        First, // this run holds the folder (and serves its channel when it could be opened)
        Running, // another run of the program holds it
    };

    explicit ProgramChannel(QObject *parent = nullptr);
    ~ProgramChannel() override;

    // Takes the folder's lock (one left by a run that ended without releasing it is taken over) and opens
    // the channel. A failure when the lock cannot be written at all.
    Result<Claim> claim(const QString &programFolder);
    // Opens the channel at that socket path (claim() does it at the first of ChannelPlace::socketPaths()).
    Status listen(const QString &socketPath);
    QString socketPath() const;
    // Problems met while opening the channel; the program runs without it.
    QString lastProblem() const { return m_problem; }

    // The time a caller has to send its whole request.
    void setRequestDeadline(int ms) { m_requestDeadlineMs = ms; }
    static constexpr int kMostCallers = 4;

Q_SIGNALS:
    void requestReceived(const Channel::Request &request, ChannelCaller *caller);

private:
    void acceptCallers();
    void readRequest(QLocalSocket *socket);
    void drop(QLocalSocket *socket);

    std::unique_ptr<QLockFile> m_lock;
    QLocalServer *m_server = nullptr;
    QString m_problem;
    int m_requestDeadlineMs = 10000;
    int m_callers = 0;
};
