/*
 * Reads the test mail servers' settings from the servers.ini in the folder named by an environment
 * variable. The method unavailable gives the reason to skip, and the macro at the end turns a
 * non-empty reason into a QSKIP. The method reset restores the mailbox and empties the sink, and
 * waitForSunk then finds the sink's messages by their number.
 */
#pragma once

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QtTest>

// The real dovecot and SMTP sink started for the mail tests by the CTest
// fixture (tests/support/mailservers); where they listen comes from its
// servers.ini. Tests skip with the fixture's reason when they could not start.
struct MailServers
{
    QString dir = qEnvironmentVariable("TOVALEN_MAIL_SERVERS");
    // Built from dir, so dir must stay declared above it, because members are initialised in
    // declaration order.
    QSettings ini { QDir(dir).filePath(QStringLiteral("servers.ini")), QSettings::IniFormat };

    QString unavailable() const
    {
        if (dir.isEmpty() || !QFileInfo::exists(QDir(dir).filePath(QStringLiteral("servers.ini"))))
            return QStringLiteral("the mail servers were not started (run the tests through ctest)");
        // Once the file exists, an empty "unavailable" entry means the servers are up; a non-empty
        // one is the fixture's own reason.
        return value("unavailable");
    }
    QString value(const char *key) const
    {
        // Keys live in the [servers] group, and a missing key reads as an empty string.
        return ini.value(QStringLiteral("servers/") + QLatin1String(key)).toString();
    }
    // A missing or non-numeric entry gives port 0.
    quint16 port(const char *key) const { return quint16(value(key).toUInt()); }
    QString user() const { return value("user"); }
    QString password() const { return value("password"); }
    QString ca() const { return value("ca"); }
    QString otherCa() const { return value("other_ca"); }
    QString sink() const { return value("sink"); }

    // Puts the seeded mailbox back and empties the sink.
    bool reset() const
    {
        // The sink folder is deleted and recreated before the script runs, so message numbering in
        // waitForSunk starts fresh.
        QDir(sink()).removeRecursively();
        QDir().mkpath(sink());
        // The result is true only when the script exits with 0; QProcess::execute returns a
        // negative value when the script cannot start or crashes.
        return QProcess::execute(QStringLiteral("/usr/bin/python3"),
                   { QStringLiteral(TOVALEN_SOURCE_DIR "/tests/support/mailservers/mailservers.py"),
                       QStringLiteral("reset"), dir })
            == 0;
    }

    // The n-th message (from 1) in the sink since the last reset, and what came with it.
    bool waitForSunk(int n, QByteArray &message, QJsonObject &meta, int ms = 10000) const
    {
        QString json;
        const bool there = QTest::qWaitFor(
            [&] {
                QList<int> numbers;
                for (const QString &f : QDir(sink()).entryList({ QStringLiteral("*.json") }, QDir::Files))
                    numbers << f.section(QLatin1Char('.'), 0, 0).toInt();
                // The names are numbers, so they are sorted numerically. With 1.json, 2.json and
                // 10.json, a call with n=3 picks 10.json, not the 2.json that string order would
                // give.
                std::sort(numbers.begin(), numbers.end());
                if (numbers.size() < n)
                    return false;
                json = QDir(sink()).filePath(QStringLiteral("%1.json").arg(numbers.at(n - 1)));
                return true;
            },
            ms);
        if (!there)
            return false;
        // Removing the five characters of ".json" gives the message's sibling file, for example
        // 10.json becomes 10.eml.
        const QString eml = json.left(json.size() - 5) + QStringLiteral(".eml");
        QFile e(eml), j(json);
        // Returns false if either file of the pair cannot be opened, even though the JSON was
        // found.
        if (!e.open(QIODevice::ReadOnly) || !j.open(QIODevice::ReadOnly))
            return false;
        message = e.readAll();
        // JSON that does not parse leaves meta as an empty object, and the method still returns
        // true.
        meta = QJsonDocument::fromJson(j.readAll()).object();
        return true;
    }
};

// The do/while(0) makes the macro act as one statement. Because QSKIP returns from the enclosing
// function, the macro only skips when used directly in a test function.
#define SKIP_WITHOUT_MAIL_SERVERS(servers)                                                                   \
    do {                                                                                                     \
        const QString why = (servers).unavailable();                                                         \
        if (!why.isEmpty())                                                                                  \
            QSKIP(qPrintable(why));                                                                          \
    } while (0)
