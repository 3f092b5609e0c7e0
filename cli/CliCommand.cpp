#include "cli/CliCommand.h"

#include <QDir>
#include <QFileInfo>

namespace {

CliCommand invalid(const QString &why)
{
    CliCommand c;
    c.verb = CliCommand::Invalid;
    c.error = why;
    return c;
}

QString absolute(const QString &path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

} // namespace

QString cliHelpText(const QString &defaultFolder)
{
    return QStringLiteral(
        "Usage: tovalen-cli [options] COMMAND\n"
        "Sends and receives Tovalen messages and files from scripts and machines without a display.\n"
        "\n"
        "Commands:\n"
        "  peers                      list the copies of Tovalen found: name, address, identity\n"
        "  send --to NAME TEXT...     send the words as one text message to the user NAME; NAME may\n"
        "                             also be an identity from peers (6 or more of its hex digits)\n"
        "  send --to NAME FILE...     send the files (every argument names an existing file)\n"
        "  receive [--into DIR]       print each arrival until stopped (Ctrl+C); files are kept in DIR\n"
        "                             (default: the program's received-files folder)\n"
        "  known                      list the copies this command has sent to: name, computer,\n"
        "                             identity, last seen\n"
        "  forget NAME|IDENTITY...    forget those copies: they are trusted again on the next send\n"
        "  forget --all               forget every known copy (also starts a list that cannot be read\n"
        "                             afresh)\n"
        "\n"
        "Options:\n"
        "  --folder DIR        the program folder: Tovalen.ini and the LAN identity (default: %1)\n"
        "  --name NAME         your name on the network (default: the one in the program's Options)\n"
        "  --target ADDR       also ask this host name or address[:port] directly (repeatable); the\n"
        "                      addresses added in the program's peer list are asked too\n"
        "  --wait S            look for peers for S seconds (default 10; peers: 3)\n"
        "  --password-stdin    read the LAN password (at most 255 bytes) from the first line of\n"
        "                      standard input\n"
        "  -h, --help          show this help\n"
        "  --version           show the version\n"
        "\n"
        "The LAN password is, in this order: --password-stdin, the environment variable\n"
        "TOVALEN_PASSWORD, LAN/ManagerPassword in Tovalen.ini, the program's default.\n"
        "\n"
        "A name is sent to only while one copy answers to it, with the identity it had on earlier\n"
        "sends; otherwise nothing is sent and the identities are listed: choose one with --to.\n"
        "\n"
        "Exit status: 0 done (send: every item arrived); 1 a send failed or an arrival could not be kept;\n"
        "2 wrong arguments; 3 no copy with that name was found in time; 4 the program folder or the LAN\n"
        "side could not be set up; 5 several copies answer to the name, or another identity than before.\n")
        .arg(QDir::toNativeSeparators(defaultFolder));
}

CliCommand parseCliCommand(const QStringList &arguments, const QString &defaultFolder)
{
    CliCommand c;
    c.folder = defaultFolder;
    QStringList rest;
    bool waitGiven = false;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &a = arguments[i];
        auto value = [&](QString *out) {
            if (i + 1 >= arguments.size())
                return false;
            *out = arguments[++i];
            return true;
        };
        QString v;
        if (a == QLatin1String("-h") || a == QLatin1String("--help")) {
            c.verb = CliCommand::Help;
            return c;
        } else if (a == QLatin1String("--version")) {
            c.verb = CliCommand::Version;
            return c;
        } else if (a == QLatin1String("--folder")) {
            if (!value(&v) || v.isEmpty())
                return invalid(QStringLiteral("--folder needs a folder."));
            c.folder = v;
        } else if (a == QLatin1String("--name")) {
            if (!value(&v) || v.trimmed().isEmpty())
                return invalid(QStringLiteral("--name needs a name."));
            c.name = v;
        } else if (a == QLatin1String("--to")) {
            if (!value(&v) || v.isEmpty())
                return invalid(QStringLiteral("--to needs a name."));
            c.to = v;
        } else if (a == QLatin1String("--into")) {
            if (!value(&v) || v.isEmpty())
                return invalid(QStringLiteral("--into needs a folder."));
            c.into = absolute(v);
        } else if (a == QLatin1String("--target")) {
            if (!value(&v) || v.isEmpty())
                return invalid(QStringLiteral("--target needs an address."));
            c.targets << v;
        } else if (a == QLatin1String("--wait")) {
            bool ok = false;
            const int s = value(&v) ? v.toInt(&ok) : 0;
            if (!ok || s < 1 || s > 3600)
                return invalid(QStringLiteral("--wait needs a number of seconds from 1 to 3600."));
            c.waitSeconds = s;
            waitGiven = true;
        } else if (a == QLatin1String("--password-stdin")) {
            c.passwordFromStdin = true;
        } else if (a == QLatin1String("--password")) {
            // A password on the command line is readable by every user of the machine.
            return invalid(
                QStringLiteral("The password is not taken on the command line: use --password-stdin, "
                               "TOVALEN_PASSWORD or Tovalen.ini."));
        } else if (a == QLatin1String("--")) {
            rest += arguments.mid(i + 1);
            break;
        } else if (a.startsWith(QLatin1String("--")) && rest.isEmpty()) {
            return invalid(QStringLiteral("Unknown option %1.").arg(a));
        } else {
            rest << a;
        }
    }
    c.folder = absolute(c.folder);
    if (rest.isEmpty())
        return invalid(QStringLiteral("A command is needed: peers, send or receive."));
    const QString verb = rest.takeFirst();
    if (verb == QLatin1String("peers")) {
        if (!rest.isEmpty())
            return invalid(QStringLiteral("peers takes no arguments."));
        c.verb = CliCommand::Peers;
        if (!waitGiven)
            c.waitSeconds = 3;
    } else if (verb == QLatin1String("receive")) {
        if (!rest.isEmpty())
            return invalid(QStringLiteral("receive takes no arguments besides --into DIR."));
        c.verb = CliCommand::Receive;
    } else if (verb == QLatin1String("send")) {
        if (c.to.isEmpty())
            return invalid(QStringLiteral("send needs --to NAME."));
        if (rest.isEmpty())
            return invalid(QStringLiteral("send needs a text or files."));
        QStringList files, others;
        for (const QString &r : std::as_const(rest))
            (QFileInfo(r).isFile() ? files : others) << r;
        if (others.isEmpty()) {
            c.verb = CliCommand::SendFiles;
            for (const QString &f : std::as_const(files))
                c.files << absolute(f);
        } else if (files.isEmpty()) {
            c.verb = CliCommand::SendText;
            c.text = rest.join(QLatin1Char(' '));
        } else {
            // Mixed: most likely a mistyped file name, which must not go out as a message.
            return invalid(QStringLiteral("%1 is not a file.").arg(others.first()));
        }
    } else if (verb == QLatin1String("known")) {
        if (!rest.isEmpty())
            return invalid(QStringLiteral("known takes no arguments."));
        c.verb = CliCommand::Known;
    } else if (verb == QLatin1String("forget")) {
        c.verb = CliCommand::Forget;
        c.forgetAll = rest == QStringList { QStringLiteral("--all") };
        if (!c.forgetAll && (rest.isEmpty() || rest.contains(QStringLiteral("--all"))))
            return invalid(QStringLiteral("forget needs names or identities, or --all alone."));
        if (!c.forgetAll)
            c.forget = rest;
    } else {
        return invalid(QStringLiteral("Unknown command %1.").arg(verb));
    }
    if (c.verb != CliCommand::Receive && !c.into.isEmpty())
        return invalid(QStringLiteral("--into belongs to receive."));
    return c;
}

Result<QString> readPasswordLine(std::FILE *in)
{
    char line[kLongestCliPassword + 3]; // the password, "\r\n" and the terminator
    if (!std::fgets(line, sizeof line, in))
        return Failure { QStringLiteral("no password on standard input.") };
    QByteArray bytes(line);
    const bool whole = bytes.endsWith('\n') || std::feof(in);
    while (bytes.endsWith('\n') || bytes.endsWith('\r'))
        bytes.chop(1);
    if (!whole || bytes.size() > kLongestCliPassword)
        return Failure { QStringLiteral(
            "the password on standard input is longer than %1 bytes; a longer one "
            "would be cut and match no other copy.")
                             .arg(kLongestCliPassword) };
    return QString::fromLocal8Bit(bytes);
}
