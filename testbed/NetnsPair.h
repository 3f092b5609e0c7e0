/*
 * Gives a test a two-host LAN on one Linux machine by driving the ip tool. The constructor only
 * picks names; create adds the namespaces and the veth pair, moves the ends, sets the addresses
 * and brings the links up, one checked step at a time. A failed step undoes whatever was made
 * before it, and destroy or the destructor deletes both namespaces. start runs a program inside
 * either namespace, and run passes any further ip command through the same checked runner.
 */
#pragma once

// Two network namespaces joined by a veth pair (10.77.0.1/24 and 10.77.0.2/24), for runs that need a real
// LAN segment with broadcast. Needs root; removed again when the object goes.

#include <QCoreApplication>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <unistd.h>

class NetnsPair
{
public:
    NetnsPair()
    {
        // Names come from the process id, so two runs at once get different names: pid 12345 gives
        // tvl12345a and tvl12345b. With at most seven digits, the longest interface name (tvl,
        // seven digits, then bp) stays at 12 characters, within Linux's 15-character limit.
        const QString tag = QStringLiteral("tvl%1").arg(QCoreApplication::applicationPid() % 10000000);
        nsA = tag + QLatin1Char('a');
        nsB = tag + QLatin1Char('b');
    }
    ~NetnsPair() { destroy(); }
    NetnsPair(const NetnsPair &) = delete;
    NetnsPair &operator=(const NetnsPair &) = delete;

    // False, with the reason, where namespaces cannot be made here.
    bool create(QString *why)
    {
        if (::geteuid() != 0) {
            *why = QStringLiteral("making network namespaces needs root");
            return false;
        }
        // Removes what an earlier create on this object left behind; does nothing if it left
        // nothing.
        destroy();
        const QString vA = nsA, vB = nsB; // interface names live in different namespaces
        // Order matters here. Both namespaces exist before the veth ends move into them, and each
        // end is moved before it gets its address and is brought up. The value "brd +" lets ip
        // derive the broadcast address from the /24 prefix.
        const QList<QStringList> steps = {
            { QStringLiteral("netns"), QStringLiteral("add"), nsA },
            { QStringLiteral("netns"), QStringLiteral("add"), nsB },
            { QStringLiteral("link"), QStringLiteral("add"), vA, QStringLiteral("type"),
                QStringLiteral("veth"), QStringLiteral("peer"), QStringLiteral("name"),
                vB + QStringLiteral("p") },
            { QStringLiteral("link"), QStringLiteral("set"), vA, QStringLiteral("netns"), nsA },
            { QStringLiteral("link"), QStringLiteral("set"), vB + QStringLiteral("p"),
                QStringLiteral("netns"), nsB },
            { QStringLiteral("-n"), nsA, QStringLiteral("addr"), QStringLiteral("add"),
                QStringLiteral("10.77.0.1/24"), QStringLiteral("brd"), QStringLiteral("+"),
                QStringLiteral("dev"), vA },
            { QStringLiteral("-n"), nsB, QStringLiteral("addr"), QStringLiteral("add"),
                QStringLiteral("10.77.0.2/24"), QStringLiteral("brd"), QStringLiteral("+"),
                QStringLiteral("dev"), vB + QStringLiteral("p") },
            { QStringLiteral("-n"), nsA, QStringLiteral("link"), QStringLiteral("set"), vA,
                QStringLiteral("up") },
            { QStringLiteral("-n"), nsB, QStringLiteral("link"), QStringLiteral("set"),
                vB + QStringLiteral("p"), QStringLiteral("up") },
            { QStringLiteral("-n"), nsA, QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("lo"),
                QStringLiteral("up") },
            { QStringLiteral("-n"), nsB, QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("lo"),
                QStringLiteral("up") },
        };
        // Set before the first step, so a failure part-way still lets destroy remove the
        // namespaces already added.
        m_created = true;
        for (const QStringList &args : steps) {
            if (!ip(args, why)) {
                destroy();
                return false;
            }
        }
        return true;
    }

    void destroy()
    {
        if (!m_created)
            return;
        // Errors here are discarded, so a namespace that is already gone does not stop the other
        // from being deleted.
        QString ignored;
        ip({ QStringLiteral("netns"), QStringLiteral("del"), nsA }, &ignored); // takes the veth pair with it
        ip({ QStringLiteral("netns"), QStringLiteral("del"), nsB }, &ignored);
        m_created = false;
    }

    // Runs program inside namespace A or B.
    void start(QProcess &process, bool inA, const QString &program, const QStringList &args) const
    {
        // Only starts the process; the caller waits for it and reads its output.
        process.start(QStringLiteral("ip"),
            QStringList { QStringLiteral("netns"), QStringLiteral("exec"), inA ? nsA : nsB, program } + args);
    }

    QString nsA, nsB;
    // The veth end inside each namespace.
    QString interfaceA() const { return nsA; }
    QString interfaceB() const { return nsB + QLatin1Char('p'); }
    // Runs ip with these arguments (say "-n", nsA, ... for a namespace); false with the reason when it
    // failed.
    bool run(const QStringList &args, QString *why) const { return ip(args, why); }

private:
    static bool ip(const QStringList &args, QString *why)
    {
        QProcess p;
        p.start(QStringLiteral("ip"), args);
        // Waits up to ten seconds. A timeout, a crash or a non-zero exit all count as failure,
        // with ip's standard error as the reason.
        if (!p.waitForFinished(10000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            *why = QStringLiteral("ip %1 failed: %2")
                       .arg(args.join(QLatin1Char(' ')),
                           QString::fromLocal8Bit(p.readAllStandardError()).trimmed());
            // When ip could not be started at all there is no output to report, so the reason
            // names the missing tool instead.
            if (p.error() == QProcess::FailedToStart)
                *why = QStringLiteral("the ip tool is not installed");
            return false;
        }
        return true;
    }

    // True from the start of create until destroy runs; destroy does nothing while it is false.
    bool m_created = false;
};
