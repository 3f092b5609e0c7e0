// The manual page and the shell completion say what tovalen-cli does: the page is clean roff that names
// every option and exit status, and the completion offers commands, options, files and known names.

#include "cli/CliCommand.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// TOVALEN_SOURCE_DIR is concatenated as a string literal, so both paths point into the source
// tree.
const QString kManualPage = QStringLiteral(TOVALEN_SOURCE_DIR "/docs/man/tovalen-cli.1");
const QString kCompletion = QStringLiteral(TOVALEN_SOURCE_DIR "/packaging/completion/tovalen-cli");

// An unreadable file yields an empty string, which the isEmpty check in the test then reports.
QString readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The lines of one section, up to the next .SH.
QString section(const QString &page, const QString &heading)
{
    // The heading must fill a whole line after a newline, so "OPTIONS" cannot match a longer
    // heading. A quoted heading such as "EXIT STATUS" must be passed with its roff quotes.
    const qsizetype start = page.indexOf(QStringLiteral("\n.SH ") + heading + QLatin1Char('\n'));
    if (start < 0)
        return {};
    // Searching from start + 1 skips this section's own .SH. The last section has no next .SH, so
    // mid gets -1 and runs to the end of the page.
    const qsizetype end = page.indexOf(QStringLiteral("\n.SH "), start + 1);
    return page.mid(start, end < 0 ? -1 : end - start);
}

QStringList longOptions(const QString &text)
{
    // The lookbehind skips a "--" that follows a word character or a dash, so "a--b" and "---x"
    // yield nothing. Only lowercase letters and dashes follow the two dashes.
    static const QRegularExpression option(QStringLiteral("(?<![\\w-])--[a-z][a-z-]*"));
    QStringList found;
    for (auto it = option.globalMatch(text); it.hasNext();)
        found << it.next().captured();
    // Each option is kept once, so the loop below checks it once.
    found.removeDuplicates();
    return found;
}

} // namespace

class TestCliDocuments : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void theManualPageIsCleanRoff();
    void theManualPageNamesEveryOptionAndStatus();
    void completion_data();
    void completion();
};

void TestCliDocuments::theManualPageIsCleanRoff()
{
    QProcess groff;
    // With -z output is discarded and -ww turns on all warnings, so only standard error is judged.
    // The test needs groff installed.
    groff.start(QStringLiteral("groff"),
        { QStringLiteral("-man"), QStringLiteral("-Tutf8"), QStringLiteral("-ww"), QStringLiteral("-z"),
            kManualPage });
    QVERIFY2(groff.waitForFinished(60000), "groff (groff-base) did not run");
    QCOMPARE(groff.exitCode(), 0);
    const QByteArray warnings = groff.readAllStandardError();
    // Any warning fails the test, and its text becomes the message.
    QVERIFY2(warnings.isEmpty(), warnings.constData());
}

void TestCliDocuments::theManualPageNamesEveryOptionAndStatus()
{
    const QString page = readAll(kManualPage);
    QVERIFY(!page.isEmpty());
    for (const char *heading : { "NAME", "SYNOPSIS", "DESCRIPTION", "COMMANDS", "OPTIONS", "\"EXIT STATUS\"",
             "ENVIRONMENT", "FILES", "EXAMPLES", "\"SEE ALSO\"" })
        QVERIFY2(!section(page, QString::fromLatin1(heading)).isEmpty(), heading);

    // Roff writes a literal dash as "\-", so the text is unescaped before matching; "\-\-json"
    // then counts as "--json".
    const QString options
        = section(page, QStringLiteral("OPTIONS")).replace(QStringLiteral("\\-"), QStringLiteral("-"));
    const QStringList inHelp = longOptions(cliHelpText(QStringLiteral("/folder")));
    // This guards against a vacuous pass: if the regular expression found nothing in the help
    // text, the loop below would check nothing.
    QVERIFY(inHelp.contains(QStringLiteral("--quiet")));
    const QStringList described = longOptions(options);
    for (const QString &option : inHelp)
        if (option != QLatin1String("--all")) // part of forget, under COMMANDS
            QVERIFY2(described.contains(option), qPrintable(option));

    // The table lists exactly the statuses the program gives.
    QStringList listed;
    // A status entry is ".TP" followed by ".B" and a number on the next line. MultilineOption
    // makes ^ and $ match at each line. The lists are compared in order, so the page must follow
    // kExitStatuses.
    static const QRegularExpression status(
        QStringLiteral("^\\.TP\\n\\.B (\\d+)$"), QRegularExpression::MultilineOption);
    for (auto it = status.globalMatch(section(page, QStringLiteral("\"EXIT STATUS\""))); it.hasNext();)
        listed << it.next().captured(1);
    QStringList given;
    for (const CliExitStatus &s : kExitStatuses)
        given << QString::number(int(s.status));
    QCOMPARE(listed, given);
}

void TestCliDocuments::completion_data()
{
    QTest::addColumn<QStringList>("words"); // after "tovalen-cli"; the last is the one being completed
    QTest::addColumn<QStringList>("offered");

    // An empty word in the command position offers all five commands.
    QTest::newRow("commands") << QStringList { "" }
                              << QStringList { "peers", "send", "receive", "known", "forget" };
    QTest::newRow("a command begun") << QStringList { "se" } << QStringList { "send" };
    QTest::newRow("send wants --to first") << QStringList { "send", "" } << QStringList { "--to" };
    QTest::newRow("peer names, quoted")
        << QStringList { "send", "--to", "" } << QStringList { "Ann", "Bob\\ Smith" };
    QTest::newRow("files after --to PEER")
        << QStringList { "send", "--to", "Ann", "" } << QStringList { "a.pdf", "b.png", "photos" };
    QTest::newRow("files by prefix") << QStringList { "-q", "send", "--to", "Ann", "b" }
                                     << QStringList { "b.png" };
    // Once a text is given, the remaining words are not file names, so nothing is offered.
    QTest::newRow("no files after --text")
        << QStringList { "send", "--to", "Ann", "--text", "hi", "" } << QStringList {};
    QTest::newRow("peers' options") << QStringList { "peers", "--j" } << QStringList { "--json" };
    QTest::newRow("forget takes names") << QStringList { "forget", "A" } << QStringList { "Ann" };
    QTest::newRow("folders after --into")
        << QStringList { "receive", "--into", "" } << QStringList { "photos" };
}

void TestCliDocuments::completion()
{
    QFETCH(QStringList, words);
    QFETCH(QStringList, offered);

    // A stand-in for the command that answers "known" as the real one does: name, computer, identity, seen.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Each row builds its own tree: bin holds the script and work becomes bash's working
    // directory, holding two files and a folder.
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("bin")));
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("work/photos")));
    {
        QFile stub(dir.filePath(QStringLiteral("bin/tovalen-cli")));
        QVERIFY(stub.open(QIODevice::WriteOnly));
        // The script answers only "known", with tab-separated lines, and exits 2 otherwise. The
        // completion must therefore run "known" to offer names, and a name with a space checks the
        // quoting.
        stub.write("#!/bin/sh\n"
                   "[ \"$1\" = known ] || exit 2\n"
                   "printf 'Ann\\tann-pc\\t3f9a1c0b5e7d2a41\\t2026-01-02T03:04:05Z\\n'\n"
                   "printf 'Bob Smith\\tbob-pc\\tab12cd34ef56ab78\\t2026-01-01T00:00:00Z\\n'\n");
        stub.close();
        // The owner-execute bit is required because bin is put first on PATH, so the completion
        // runs this script before any installed command.
        QVERIFY(stub.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        for (const char *name : { "work/a.pdf", "work/b.png" }) {
            QFile f(dir.filePath(QString::fromLatin1(name)));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
    }
    QProcess bash;
    bash.setWorkingDirectory(dir.filePath(QStringLiteral("work")));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PATH"),
        dir.filePath(QStringLiteral("bin")) + QLatin1Char(':') + env.value(QStringLiteral("PATH")));
    bash.setProcessEnvironment(env);
    // The script sources the completion file passed as $1, then shifts it off. It sets COMP_WORDS
    // to the command name plus the row's words and COMP_CWORD to their count, which is the index
    // of the last word. It then prints COMPREPLY one entry per line.
    const QString script = QStringLiteral(
        "source \"$1\"; shift; COMP_WORDS=(tovalen-cli \"$@\"); COMP_CWORD=$#; COMPREPLY=(); _tovalen_cli; "
        "printf '%s\\n' \"${COMPREPLY[@]}\"");
    bash.start(QStringLiteral("bash"),
        QStringList { QStringLiteral("-c"), script, QStringLiteral("bash"), kCompletion } + words);
    QVERIFY(bash.waitForFinished(60000));
    QCOMPARE(bash.exitCode(), 0);
    QStringList got
        = QString::fromUtf8(bash.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    got.sort();
    offered.sort();
    QCOMPARE(got, offered);
}

QTEST_GUILESS_MAIN(TestCliDocuments)
#include "test_cli_documents.moc"
