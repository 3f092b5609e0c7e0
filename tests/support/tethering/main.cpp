// tovalen-peer: a headless copy of the LAN layer for two-process tests and benchmarks.
//
//   tovalen-peer --dir DIR --text TEXT [options]
//
//   --dir DIR               working folder: identity in DIR/identity, staging under DIR/incoming (required)
//   --text TEXT             this peer's profile text (required)
//   --password PW           manager password (default: empty); both sides must agree
//   --group G               profile group (default "a")
//   --manager-text T        manager text; only managers with the same text are paired
//                           (default "MediaReceiverManager1")
//   --discovery-port P      UDP discovery port (default 21760)
//   --loopback              also discover over loopback (several peers on one host)
//   --interface NAME        discover only on this interface (repeatable)
//   --target ADDR           also query this address directly
//   --no-discover           never query: only answer and wait to be found
//   --send-to PREFIX        send to the first listed profile whose text starts with PREFIX
//   --file PATH             what to send: a file, streamed from disk
//   --message TEXT          what to send: this UTF-8 text
//   --description D         the description sent with it
//   --receive DIR           save every received resource into DIR (and only then take it; without
//                           --receive everything is taken and left to be deleted)
//   --exit-after-send       quit once the send has finished
//   --exit-after-receive N  quit after N resources were received
//   --timeout S             give up after S seconds (exit status 2)
//
// Output, one line per event on stdout (descriptions with \, tab or newline are escaped as \\, \t, \n):
//   READY <manager id> <link port>
//   LISTED <profile text>
//   PAIRFAIL <manager id> <reason>
//   SENT <id> ok | SENT <id> failed <error>
//   RECEIVED <description>\t<saved path>\t<size>
//   SHUTDOWN <manager id>
//   SUSPENDED <message>      (too many failed pairings: new managers refused for a while)
// SIGTERM or SIGINT ends it cleanly (paired peers see it go at once). Exit status 0 on success, 1 when a
// send failed or the arguments are wrong, 2 on timeout.

#include "lan/tethering/TetheringAppProfile.h"
#include "lan/tethering/TetheringManager.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <unistd.h>

using namespace tethering;

namespace {

int g_signalPipe[2] = { -1, -1 };

void onSignal(int)
{
    const char c = 1;
    [[maybe_unused]] auto n = ::write(g_signalPipe[1], &c, 1);
}

void emitLine(const QString &line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

QString escaped(QString s)
{
    s.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    s.replace(QLatin1Char('\t'), QLatin1String("\\t"));
    s.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    return s;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser cli;
    cli.setApplicationDescription(QStringLiteral("Headless LAN peer"));
    cli.addHelpOption();
    const QCommandLineOption dirOpt(
        QStringLiteral("dir"), QStringLiteral("working folder"), QStringLiteral("DIR"));
    const QCommandLineOption textOpt(
        QStringLiteral("text"), QStringLiteral("profile text"), QStringLiteral("TEXT"));
    const QCommandLineOption passwordOpt(
        QStringLiteral("password"), QStringLiteral("manager password"), QStringLiteral("PW"));
    const QCommandLineOption groupOpt(
        QStringLiteral("group"), QStringLiteral("profile group"), QStringLiteral("G"), QStringLiteral("a"));
    const QCommandLineOption managerTextOpt(QStringLiteral("manager-text"), QStringLiteral("manager text"),
        QStringLiteral("T"), QStringLiteral("MediaReceiverManager1"));
    const QCommandLineOption portOpt(QStringLiteral("discovery-port"), QStringLiteral("UDP port"),
        QStringLiteral("P"), QString::number(TetheringManager::kDefaultDiscoveryPort));
    const QCommandLineOption loopbackOpt(
        QStringLiteral("loopback"), QStringLiteral("discover over loopback too"));
    const QCommandLineOption interfaceOpt(
        QStringLiteral("interface"), QStringLiteral("discovery interface"), QStringLiteral("NAME"));
    const QCommandLineOption targetOpt(
        QStringLiteral("target"), QStringLiteral("address to query"), QStringLiteral("ADDR"));
    const QCommandLineOption noDiscoverOpt(QStringLiteral("no-discover"), QStringLiteral("never query"));
    const QCommandLineOption sendToOpt(
        QStringLiteral("send-to"), QStringLiteral("profile text prefix"), QStringLiteral("PREFIX"));
    const QCommandLineOption fileOpt(
        QStringLiteral("file"), QStringLiteral("file to send"), QStringLiteral("PATH"));
    const QCommandLineOption messageOpt(
        QStringLiteral("message"), QStringLiteral("text to send"), QStringLiteral("TEXT"));
    const QCommandLineOption descriptionOpt(
        QStringLiteral("description"), QStringLiteral("description"), QStringLiteral("D"));
    const QCommandLineOption receiveOpt(
        QStringLiteral("receive"), QStringLiteral("save received into"), QStringLiteral("DIR"));
    const QCommandLineOption exitSendOpt(
        QStringLiteral("exit-after-send"), QStringLiteral("quit after the send"));
    const QCommandLineOption exitReceiveOpt(
        QStringLiteral("exit-after-receive"), QStringLiteral("quit after N received"), QStringLiteral("N"));
    const QCommandLineOption timeoutOpt(
        QStringLiteral("timeout"), QStringLiteral("give up after S seconds"), QStringLiteral("S"));
    cli.addOptions({ dirOpt, textOpt, passwordOpt, groupOpt, managerTextOpt, portOpt, loopbackOpt,
        interfaceOpt, targetOpt, noDiscoverOpt, sendToOpt, fileOpt, messageOpt, descriptionOpt, receiveOpt,
        exitSendOpt, exitReceiveOpt, timeoutOpt });
    cli.process(app);

    if (!cli.isSet(dirOpt) || !cli.isSet(textOpt)
        || (cli.isSet(sendToOpt) && !cli.isSet(fileOpt) && !cli.isSet(messageOpt))) {
        std::fprintf(
            stderr, "tovalen-peer: --dir and --text are required; --send-to needs --file or --message\n");
        return 1;
    }

    if (::pipe(g_signalPipe) == 0) {
        std::signal(SIGTERM, onSignal);
        std::signal(SIGINT, onSignal);
        auto *notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &app);
        QObject::connect(notifier, &QSocketNotifier::activated, &app, [] { QCoreApplication::exit(0); });
    }

    const QDir dir(cli.value(dirOpt));
    const QString receiveDir = cli.value(receiveOpt);
    if (!receiveDir.isEmpty())
        QDir().mkpath(receiveDir);

    TetheringManager manager;
    manager.setText(cli.value(managerTextOpt));
    manager.setPassword(cli.value(passwordOpt));
    manager.setIdentityFolder(dir.filePath(QStringLiteral("identity")));
    manager.setIncomingFolder(dir.filePath(QStringLiteral("incoming")));
    manager.setDiscoveryPort(quint16(cli.value(portOpt).toUInt()));
    manager.setIncludeLoopback(cli.isSet(loopbackOpt));
    manager.setDiscoveryInterfaces(cli.values(interfaceOpt));

    TetheringAppProfile profile;
    profile.setManager(&manager);
    profile.setGroup(cli.value(groupOpt));
    profile.setText(cli.value(textOpt));

    const QString managerText = cli.value(managerTextOpt);
    const QString sendTo = cli.value(sendToOpt);
    bool sendStarted = sendTo.isEmpty();
    int exitCode = 0;
    int received = 0;
    const int receiveLimit = cli.value(exitReceiveOpt).toInt();
    QStringList listed;

    QObject::connect(
        &manager, &TetheringManager::managersDiscovered, &app, [&](const QList<RemoteManager> &found) {
            for (const RemoteManager &m : found)
                if (m.managerText == managerText)
                    manager.pairManager(m);
        });
    QObject::connect(
        &manager, &TetheringManager::pairingFailed, &app, [](const QString &id, const QString &why) {
            emitLine(QStringLiteral("PAIRFAIL %1 %2").arg(id, why));
        });
    QObject::connect(&manager, &TetheringManager::pairingSuspended, &app,
        [](const QString &message) { emitLine(QStringLiteral("SUSPENDED %1").arg(message)); });
    QObject::connect(&manager, &TetheringManager::remoteManagerShutdown, &app,
        [](const QString &id) { emitLine(QStringLiteral("SHUTDOWN %1").arg(id)); });
    QObject::connect(
        &manager, &TetheringManager::profilesDiscovered, &app, [&](const QList<RemoteProfile> &profiles) {
            for (const RemoteProfile &p : profiles) {
                if (!listed.contains(p.profileIdentifier)) {
                    listed << p.profileIdentifier;
                    emitLine(QStringLiteral("LISTED %1").arg(p.profileText));
                }
                if (sendStarted || !p.profileText.startsWith(sendTo) || !profile.connectProfile(p))
                    continue;
                sendStarted = true;
                const QString description = cli.value(descriptionOpt);
                const quint64 id = cli.isSet(fileOpt)
                    ? profile.sendStream(p, description, cli.value(fileOpt))
                    : profile.sendStream(p, description, cli.value(messageOpt).toUtf8());
                if (id == 0) {
                    emitLine(QStringLiteral("SENT 0 failed %1").arg(profile.lastError()));
                    QCoreApplication::exit(1);
                }
            }
        });
    QObject::connect(
        &profile, &TetheringAppProfile::sendFinished, &app, [&](quint64 id, bool ok, const QString &error) {
            emitLine(ok ? QStringLiteral("SENT %1 ok").arg(id)
                        : QStringLiteral("SENT %1 failed %2").arg(id).arg(error));
            if (!ok)
                exitCode = 1;
            if (cli.isSet(exitSendOpt))
                QCoreApplication::exit(exitCode);
        });
    QObject::connect(&profile, &TetheringAppProfile::resourceReceived, &app, [&](const RemoteResource &r) {
        QString saved = r.filePath;
        if (!receiveDir.isEmpty()) {
            saved
                = QDir(receiveDir)
                      .filePath(QStringLiteral("received-%1.bin").arg(received + 1, 4, 10, QLatin1Char('0')));
            QFile::remove(saved);
            if (!QFile::rename(r.filePath, saved) && !QFile::copy(r.filePath, saved))
                saved = QStringLiteral("(not saved)");
        }
        if (saved == QLatin1String("(not saved)"))
            r.receipt->refuse(QStringLiteral("could not save it"));
        else
            r.receipt->accept();
        ++received;
        emitLine(QStringLiteral("RECEIVED %1\t%2\t%3").arg(escaped(r.description), saved).arg(r.size));
        if (receiveLimit > 0 && received >= receiveLimit)
            QTimer::singleShot(0, &app, [] { QCoreApplication::exit(0); });
    });

    if (cli.isSet(timeoutOpt)) {
        QTimer::singleShot(int(cli.value(timeoutOpt).toDouble() * 1000), &app, [] {
            emitLine(QStringLiteral("TIMEOUT"));
            QCoreApplication::exit(2);
        });
    }

    profile.setEnabled(true);
    manager.setEnabled(true);
    if (!manager.isEnabled()) {
        std::fprintf(stderr, "tovalen-peer: %s\n", qPrintable(manager.lastError()));
        return 1;
    }
    emitLine(QStringLiteral("READY %1 %2").arg(manager.identifier()).arg(manager.linkPort()));
    if (!cli.isSet(noDiscoverOpt))
        manager.discoverManagers(cli.value(targetOpt));
    return app.exec();
}
