#include "cli/RunningProgram.h"

#include "instance/ChannelClient.h"

namespace RunningProgram {

std::optional<int> run(const CliCommand &command, const Print &out, const Print &err)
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
        err(QStringLiteral("tovalen-cli: ") + sent.error());
        return CliCommand::Failed;
    }
    for (;;) {
        // Files take as long as they take; the program answers for each one.
        const Result<Channel::Reply> reply = program.nextReply(-1);
        if (!reply) {
            err(QStringLiteral("tovalen-cli: ") + reply.error());
            return CliCommand::Failed;
        }
        switch (reply->kind) {
        case Channel::Reply::Peer:
            out(reply->name + QLatin1Char('\t') + reply->address + QLatin1Char('\t') + reply->identity);
            break;
        case Channel::Reply::Sent:
            out(QStringLiteral("Sent %1 to %2").arg(reply->name, reply->to));
            break;
        case Channel::Reply::NotSent:
            err(QStringLiteral("Could not send %1 to %2: %3").arg(reply->name, reply->to, reply->text));
            break;
        case Channel::Reply::Notice:
            err(reply->text);
            break;
        case Channel::Reply::End:
            return reply->status;
        }
    }
}

} // namespace RunningProgram
