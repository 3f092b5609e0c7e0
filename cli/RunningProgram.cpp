#include "cli/RunningProgram.h"

#include "cli/PeerChoice.h"
#include "instance/ChannelClient.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace RunningProgram {

// Hands Peers and send commands to a program already running in the same folder over its local
// channel and relays its replies as this command's output. Other verbs, or no connection within
// 2000 ms, return no value, leaving the command to run by other means. Once the request is sent,
// any channel error fails the command; otherwise it ends with the status the program reports in
// its End reply.
std::optional<int> run(const CliCommand &command, const CliOutput &output)
{
    Channel::Request request;
    switch (command.verb) {
    case CliCommand::Peers:
        request.kind = Channel::Request::Peers;
        break;
    case CliCommand::SendText:
    case CliCommand::SendFiles:
        request.kind = Channel::Request::Send;
        request.to = command.to;
        request.text = command.text;
        request.files = command.verb == CliCommand::SendFiles ? command.files : QStringList();
        request.waitSeconds = command.waitSeconds;
        break;
    default:
        return std::nullopt;
    }
    ChannelClient program;
    if (!program.connectTo(command.folder, 2000))
        return std::nullopt;
    if (const Status sent = program.send(request); !sent) {
        output.error(QStringLiteral("tovalen-cli: ") + sent.error());
        return CliCommand::Failed;
    }
    QStringList notices;
    for (;;) {
        // Files take as long as they take; the program answers for each one.
        const Result<Channel::Reply> reply = program.nextReply(-1);
        if (!reply) {
            output.error(QStringLiteral("tovalen-cli: ") + reply.error());
            return CliCommand::Failed;
        }
        switch (reply->kind) {
        case Channel::Reply::Peer:
            // The program gives the whole fingerprint; it is shown as the command line shows its own.
            if (command.json) {
                const QJsonObject copy { { QStringLiteral("name"), reply->name },
                    { QStringLiteral("identity"), reply->identity }, { QStringLiteral("address"), reply->address } };
                output.result(QString::fromUtf8(QJsonDocument(copy).toJson(QJsonDocument::Compact)));
            } else {
                output.result(reply->name + QLatin1Char('\t') + reply->address + QLatin1Char('\t')
                    + identityText(QByteArray::fromHex(reply->identity.toLatin1())));
            }
            break;
        case Channel::Reply::Sent:
            output.done(QStringLiteral("Sent %1 to %2").arg(reply->name, reply->to));
            break;
        case Channel::Reply::NotSent:
            output.error(QStringLiteral("Could not send %1 to %2: %3").arg(reply->name, reply->to, reply->text));
            break;
        case Channel::Reply::Notice:
            // Said as a note when the command succeeds, as an error (--quiet or not) when it fails.
            notices << reply->text;
            break;
        case Channel::Reply::End:
            // Notices held back until now are shown as notes when the program reports Ok and as
            // errors otherwise.
            for (const QString &notice : std::as_const(notices))
                reply->status == CliCommand::Ok ? output.note(notice) : output.error(notice);
            return reply->status;
        }
    }
}

} // namespace RunningProgram
