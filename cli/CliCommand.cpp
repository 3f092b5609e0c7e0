/*
 * Turns tovalen-cli's arguments into a CliCommand, writes its help text, and checks or reads
 * message text and the password. parseCliCommand works in two passes. It first consumes options
 * wherever they appear and gathers the other words into a list. It then takes the first of those
 * words as the verb and checks the options against that verb. Every refusal is built by invalid(),
 * while help and version return at once. messageTextProblem is shared by the parser and
 * readMessageText, so text from an argument and text from standard input meet the same limits.
 */
#include "cli/CliCommand.h"

#include "lan/MessageCatalogue.h"
#include "lan/ResourceReceiver.h"

#include <QDir>
#include <QFileInfo>

namespace {

// A refused command carries only verb Invalid and the reason; callers should read nothing else
// from it.
CliCommand invalid(const QString &why)
{
    CliCommand c;
    c.verb = CliCommand::Invalid;
    c.error = why;
    return c;
}

// Relative paths resolve against the working directory at parse time, and cleanPath folds "." and
// ".." parts, so "a/../b.txt" becomes "<cwd>/b.txt".
QString absolute(const QString &path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// Why this argument cannot be sent as a file; empty when it can.
QString fileProblem(const QString &argument)
{
    // The order matters: a folder is not a regular file either, so testing isDir before isFile is
    // what lets the folder message appear.
    const QFileInfo info(argument);
    if (!info.exists())
        return QStringLiteral("%1: no such file.").arg(argument);
    if (info.isDir())
        return QStringLiteral("%1 is a folder; name the files in it.").arg(argument);
    if (!info.isFile())
        return QStringLiteral("%1 is not a regular file.").arg(argument);
    if (!info.isReadable())
        return QStringLiteral("%1 cannot be read.").arg(argument);
    return {};
}

} // namespace

// The status table is built from kExitStatuses, so help lists the same numbers as the enum, for
// example "  2  wrong arguments; nothing was sent".
QString cliHelpText(const QString &defaultFolder)
{
    QString statuses;
    for (const CliExitStatus &s : kExitStatuses)
        statuses += QStringLiteral("  %1  %2\n").arg(int(s.status)).arg(QString::fromLatin1(s.meaning));
    // The two-argument arg() substitutes %1 and %2 in one pass, so a "%2" inside the folder path
    // is not replaced by the status table.
    return QStringLiteral(
        "Usage: tovalen-cli [options] COMMAND\n"
        "Sends and receives Tovalen messages and files from scripts and machines without a display.\n"
        "\n"
        "Commands:\n"
        "  peers [--json]             list the copies of Tovalen found: name, address, identity;\n"
        "                             --json: one object per line {\"name\",\"identity\",\"address\"}\n"
        "  send --to PEER --text TEXT send TEXT as one message; --text - reads it from standard input\n"
        "  send --to PEER FILE...     send the files; every argument must be a readable file, or\n"
        "                             nothing is sent\n"
        "                             PEER is a user name, or an identity from peers (6 or more of\n"
        "                             its hex digits)\n"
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
        "  -q, --quiet         print only errors and what the command was asked for (the peers,\n"
        "                      the known copies, what arrives)\n"
        "  -v, --verbose       also print the LAN layer's log lines\n"
        "  -h, --help          show this help\n"
        "  --version           show the version\n"
        "\n"
        "The LAN password is, in this order: --password-stdin, the environment variable\n"
        "TOVALEN_PASSWORD, the one the program keeps (in the desktop's keyring, or\n"
        "LAN/ManagerPassword in Tovalen.ini where there is none), the program's default.\n"
        "\n"
        "When the program runs on the same folder, peers and send are asked of it (its peer list,\n"
        "its LAN layer); --name, --target and the password then play no part.\n"
        "\n"
        "A name is sent to only while one copy answers to it, with the identity it had on earlier\n"
        "sends; otherwise nothing is sent and the identities are listed: choose one with --to.\n"
        "Files go a few at a time; a receiver that is busy gets them again after a pause.\n"
        "\n"
        "Exit status:\n"
        "%2")
        .arg(QDir::toNativeSeparators(defaultFolder), statuses);
}

// arguments[0] is the program name and is skipped. Options may come before or after the verb,
// because every non-option word goes to rest. -h or --version returns as soon as it is met, but an
// earlier bad option has already been refused.
CliCommand parseCliCommand(const QStringList &arguments, const QString &defaultFolder)
{
    CliCommand c;
    c.folder = defaultFolder;
    QStringList rest;
    bool waitGiven = false;
    bool textGiven = false;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &a = arguments[i];
        // Takes the following argument whatever it looks like and moves i past it, so "--name
        // --quiet" sets the name to "--quiet". It returns false only when the option is the last
        // argument.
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
            // A name of only spaces is refused, but a valid name is kept untrimmed.
            if (!value(&v) || v.trimmed().isEmpty())
                return invalid(QStringLiteral("--name needs a name."));
            c.name = v;
        } else if (a == QLatin1String("--to")) {
            if (!value(&v) || v.isEmpty())
                return invalid(QStringLiteral("--to needs a name."));
            c.to = v;
        } else if (a == QLatin1String("--text")) {
            if (!value(&v))
                return invalid(QStringLiteral("--text needs a text, or - for standard input."));
            // Refused even when both values are the same, since only one message is sent per run.
            if (textGiven)
                return invalid(QStringLiteral("--text is given twice; send one message at a time."));
            textGiven = true;
            // "-" defers reading: text stays empty until readMessageText fills it.
            c.textFromStdin = v == QLatin1String("-");
            c.text = c.textFromStdin ? QString() : v;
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
            // A missing value leaves ok false, and so does "5x", which toInt cannot parse; both
            // get the same refusal.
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
        } else if (a == QLatin1String("-q") || a == QLatin1String("--quiet")) {
            c.quiet = true;
        } else if (a == QLatin1String("-v") || a == QLatin1String("--verbose")) {
            c.verbose = true;
        } else if (a == QLatin1String("--json")) {
            c.json = true;
        } else if (a == QLatin1String("--")) {
            // Everything after "--" is taken literally, so "send --to bob -- -x" sends a file
            // named "-x".
            rest += arguments.mid(i + 1);
            break;
        } else if (a.startsWith(QLatin1Char('-')) && a.size() > 1 && a != QLatin1String("--all")) {
            return invalid(QStringLiteral("Unknown option %1.").arg(a));
        } else {
            rest << a;
        }
    }
    // Done after the loop so that the default folder and --folder get the same treatment.
    c.folder = absolute(c.folder);
    if (c.quiet && c.verbose)
        return invalid(QStringLiteral("--quiet and --verbose ask for opposite things; give one."));
    if (rest.isEmpty())
        return invalid(QStringLiteral("A command is needed: peers, send, receive, known or forget."));
    const QString verb = rest.takeFirst();
    if (verb == QLatin1String("peers")) {
        if (!rest.isEmpty())
            return invalid(QStringLiteral("peers takes no arguments."));
        c.verb = CliCommand::Peers;
        // peers looks for 3 seconds unless --wait was given; the other verbs keep the default of
        // 10.
        if (!waitGiven)
            c.waitSeconds = 3;
    } else if (verb == QLatin1String("receive")) {
        if (!rest.isEmpty())
            return invalid(QStringLiteral("receive takes no arguments besides --into DIR."));
        c.verb = CliCommand::Receive;
    } else if (verb == QLatin1String("send")) {
        if (c.to.isEmpty())
            return invalid(QStringLiteral("send needs --to PEER."));
        if (textGiven && !rest.isEmpty())
            return invalid(
                QStringLiteral("send takes --text or files, not both; %1 is left over.").arg(rest.first()));
        if (textGiven) {
            // Text from standard input is checked later by readMessageText, once it has been read.
            if (!c.textFromStdin) {
                if (const QString problem = messageTextProblem(c.text); !problem.isEmpty())
                    return invalid(problem);
            }
            // The password is read from standard input as well, so the two would compete for the
            // same stream.
            if (c.textFromStdin && c.passwordFromStdin)
                return invalid(QStringLiteral(
                    "--text - and --password-stdin both read standard input; give the password with "
                    "TOVALEN_PASSWORD or Tovalen.ini."));
            c.verb = CliCommand::SendText;
        } else {
            if (rest.isEmpty())
                return invalid(QStringLiteral("send needs --text TEXT or files."));
            // A mistyped name or a folder must not go out as anything: every argument is checked first.
            for (const QString &r : std::as_const(rest)) {
                // Every argument is checked before any is accepted. Duplicates are compared after
                // absolute(), so "a.txt ./a.txt" gives one entry.
                if (const QString problem = fileProblem(r); !problem.isEmpty())
                    return invalid(problem);
                const QString path = absolute(r);
                if (!c.files.contains(path))
                    c.files << path;
            }
            c.verb = CliCommand::SendFiles;
        }
    } else if (verb == QLatin1String("known")) {
        if (!rest.isEmpty())
            return invalid(QStringLiteral("known takes no arguments."));
        c.verb = CliCommand::Known;
    } else if (verb == QLatin1String("forget")) {
        c.verb = CliCommand::Forget;
        // Only the exact list ["--all"] counts, so "forget --all bob" is refused and so is
        // "forget" with nothing after it.
        c.forgetAll = rest == QStringList { QStringLiteral("--all") };
        if (!c.forgetAll && (rest.isEmpty() || rest.contains(QStringLiteral("--all"))))
            return invalid(QStringLiteral("forget needs names or identities, or --all alone."));
        if (!c.forgetAll)
            c.forget = rest;
    } else {
        return invalid(QStringLiteral("Unknown command %1.").arg(verb));
    }
    // These checks run once the verb is known, which is why the options above could be accepted in
    // any order; "--into X peers" is refused here.
    if (c.verb != CliCommand::Receive && !c.into.isEmpty())
        return invalid(QStringLiteral("--into belongs to receive."));
    if (c.verb != CliCommand::SendText && c.verb != CliCommand::SendFiles && !c.to.isEmpty())
        return invalid(QStringLiteral("--to belongs to send."));
    if (c.verb != CliCommand::SendText && textGiven)
        return invalid(QStringLiteral("--text belongs to send."));
    if (c.verb != CliCommand::Peers && c.json)
        return invalid(QStringLiteral("--json belongs to peers."));
    return c;
}

QString messageTextProblem(const QString &text)
{
    if (text.isEmpty())
        return QStringLiteral("The text is empty; there is nothing to send.");
    // The size measured is that of the encoded lines, not the raw characters, and it is compared
    // against the receiver's cap.
    if (Catalogue::encodeLines(text.split(QLatin1Char('\n'))).size() > ResourceReceiver::kTextCap)
        return QStringLiteral("The text is longer than a message may be (1 MiB).");
    return {};
}

Result<QString> readMessageText(std::FILE *in)
{
    // A little over the cap tells "too long" from "just fits" without reading an endless input.
    const qint64 cap = ResourceReceiver::kTextCap;
    QByteArray bytes;
    char chunk[65536];
    // The loop stops once it holds more than cap bytes, so it reads at most one chunk past the
    // cap, however long the input is.
    while (bytes.size() <= cap) {
        const size_t n = std::fread(chunk, 1, sizeof chunk, in);
        if (n == 0)
            break;
        bytes.append(chunk, qsizetype(n));
    }
    // fread returns 0 both at end of input and on an error, so ferror tells the two apart.
    if (std::ferror(in))
        return Failure { QStringLiteral("standard input could not be read.") };
    // This raw byte limit comes first; messageTextProblem then checks the encoded size of the
    // decoded text.
    if (bytes.size() > cap)
        return Failure { QStringLiteral(
            "the text on standard input is longer than a message may be (1 MiB).") };
    // Only one line end is dropped: "hi\r\n" becomes "hi", while "hi\n\n" becomes "hi\n".
    if (bytes.endsWith('\n'))
        bytes.chop(1);
    if (bytes.endsWith('\r'))
        bytes.chop(1);
    const QString text = QString::fromLocal8Bit(bytes);
    if (const QString problem = messageTextProblem(text); !problem.isEmpty())
        return Failure { problem };
    return text;
}

Result<QString> readPasswordLine(std::FILE *in)
{
    // fgets reads at most sizeof - 1 characters, which here is 257: room for 255 password bytes
    // plus "\r\n".
    char line[kLongestCliPassword + 3]; // the password, "\r\n" and the terminator
    if (!std::fgets(line, sizeof line, in))
        return Failure { QStringLiteral("no password on standard input.") };
    QByteArray bytes(line);
    // A line counts as whole when it ended in a newline or the input ran out. A 300-byte line
    // fills the buffer with neither, so it is refused.
    const bool whole = bytes.endsWith('\n') || std::feof(in);
    // Every trailing \r and \n is stripped. A 256-byte password followed by "\n" still fits the
    // buffer and is then refused by the size test.
    while (bytes.endsWith('\n') || bytes.endsWith('\r'))
        bytes.chop(1);
    if (!whole || bytes.size() > kLongestCliPassword)
        return Failure { QStringLiteral(
            "the password on standard input is longer than %1 bytes; a longer one "
            "would be cut and match no other copy.")
                             .arg(kLongestCliPassword) };
    return QString::fromLocal8Bit(bytes);
}
