// Where the program keeps its things: the folder named on the command line, or
// the user's data folder when none is, never the directory it was started in.

#include "app/StartRequest.h"
#include "common/Version.h"
#include "data/ProgramFolder.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

// Checks parseStartRequest and enterProgramFolder inside one temporary directory that serves as
// both the user's data home and the working directory, so every expected path in the table can be
// written relative to it.
class TestProgramFolder : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void commandLine_data();
    void commandLine();
    void enterMakesAMissingFolder();
    void enterFailsWithTheFolderNamed();

private:
    // Removed with its contents when the test object is destroyed; every relative path in the data
    // table is joined onto it before comparing.
    QTemporaryDir m_home;
};

void TestProgramFolder::initTestCase()
{
    QVERIFY(m_home.isValid());
    // Points the user's data folder at <home>/data, so the default folder the rows expect falls
    // inside the temporary home and not the real user's data folder.
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_home.filePath(QStringLiteral("data"))));
    // Relative arguments such as "here/there" or "notes.txt" resolve against the current
    // directory, so it must be the temporary home for the expected absolute paths to match.
    QVERIFY(QDir::setCurrent(m_home.path()));
    // Real files and a real directory are needed because the rows tell files from folders by what
    // exists: notes.txt and photo.png are files, while "here", "a" and "pictures" are not.
    for (const char *name : { "notes.txt", "photo.png" }) {
        QFile f(m_home.filePath(QString::fromLatin1(name)));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    QVERIFY(QDir().mkpath(m_home.filePath(QStringLiteral("pictures"))));
}

void TestProgramFolder::commandLine_data()
{
    QTest::addColumn<QStringList>("args");
    // Kept as an int because the request's kind is compared through an int cast.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("folder"); // relative to the temporary home
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("files"); // relative to the temporary home

    const int run = StartRequest::Run;
    // With no names, the folder becomes data/Tovalen under the data home set in initTestCase.
    QTest::newRow("no folder: the user's data folder") << QStringList {} << run << "data/Tovalen"
                                                       << "" << QStringList {};
    QTest::newRow("a relative folder") << QStringList { "here/there" } << run << "here/there"
                                       << "" << QStringList {};
    QTest::newRow("an absolute folder") << QStringList { m_home.filePath("abs") } << run << "abs"
                                        << "" << QStringList {};
    // For rows that do not run, the message column is a substring that must appear in the
    // request's message; for Run rows it is left empty and never checked.
    QTest::newRow("version") << QStringList { "--version" } << int(StartRequest::ShowVersion) << ""
                             << QStringLiteral("Tovalen " TOVALEN_VERSION "\n") << QStringList {};
    QTest::newRow("help names the program and the default")
        << QStringList { "--help" } << int(StartRequest::ShowHelp) << ""
        << QStringLiteral("Usage: tovalen [options] [FOLDER]") << QStringList {};
    QTest::newRow("two folders") << QStringList { "a", "b" } << int(StartRequest::Error) << ""
                                 << QStringLiteral("Only one program folder can be named.") << QStringList {};
    QTest::newRow("an unknown option") << QStringList { "--frobnicate" } << int(StartRequest::Error) << ""
                                       << QStringLiteral("frobnicate") << QStringList {};
    // Files may come before and after the folder; they keep the order given and come back as
    // absolute paths.
    QTest::newRow("files beside a folder")
        << QStringList { "notes.txt", "here", "photo.png" } << run << "here"
        << "" << QStringList { "notes.txt", "photo.png" };
    QTest::newRow("files only: the user's data folder")
        << QStringList { "notes.txt" } << run << "data/Tovalen"
        << "" << QStringList { "notes.txt" };
    // With --send even the directory "pictures" counts as a file, so no folder is named and the
    // default is used.
    QTest::newRow("--send: every name is a file, a folder too")
        << QStringList { "--send", "pictures", "notes.txt" } << run << "data/Tovalen"
        << "" << QStringList { "pictures", "notes.txt" };
    // Only notes.txt is an existing file, so both "a" (missing) and "pictures" (a directory) are
    // taken as folders, which is an error.
    QTest::newRow("a file and two folders")
        << QStringList { "notes.txt", "a", "pictures" } << int(StartRequest::Error) << ""
        << QStringLiteral("Only one program folder can be named.") << QStringList {};
}

void TestProgramFolder::commandLine()
{
    QFETCH(QStringList, args);
    QFETCH(int, kind);
    QFETCH(QString, folder);
    QFETCH(QString, message);
    QFETCH(QStringList, files);

    // The program name is prepended as argv[0], as the parser expects it before the arguments.
    const StartRequest request = parseStartRequest(QStringList { QStringLiteral("tovalen") } + args);
    QCOMPARE(int(request.kind), kind);
    QStringList expectedFiles;
    // For example, "notes.txt" is expected as <home>/notes.txt, so the parser must make file names
    // absolute.
    for (const QString &f : std::as_const(files))
        expectedFiles << m_home.filePath(f);
    if (kind == StartRequest::Run) {
        // cleanPath normalises the joined path so that it can be compared with the folder the
        // parser resolved.
        QCOMPARE(request.folder, QDir::cleanPath(m_home.filePath(folder)));
        QCOMPARE(request.files, expectedFiles);
    } else
        QVERIFY2(request.message.contains(message), qPrintable(request.message));
    if (kind == StartRequest::ShowHelp)
        QVERIFY(request.message.contains(m_home.filePath(QStringLiteral("data/Tovalen"))));
}

void TestProgramFolder::enterMakesAMissingFolder()
{
    const QString folder = m_home.filePath(QStringLiteral("new/deeper"));
    QString why;
    // Two missing levels, new and deeper, must both be created before the folder is entered.
    QVERIFY2(enterProgramFolder(folder, &why), qPrintable(why));
    QCOMPARE(QDir::currentPath(), folder);
    // Restores the working directory so that the tests after this one still resolve paths against
    // the temporary home.
    QVERIFY(QDir::setCurrent(m_home.path()));
}

void TestProgramFolder::enterFailsWithTheFolderNamed()
{
    // A plain file stands where the folder should be.
    QFile blocker(m_home.filePath(QStringLiteral("blocker")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // A path beneath a plain file cannot be created, so entering it must fail.
    const QString folder = blocker.fileName() + QStringLiteral("/Tovalen");
    QString why;
    QVERIFY(!enterProgramFolder(folder, &why));
    QVERIFY2(why.contains(folder), qPrintable(why));
    // A failed enter leaves the working directory where it was.
    QCOMPARE(QDir::currentPath(), m_home.path());
}

QTEST_GUILESS_MAIN(TestProgramFolder)
#include "test_program_folder.moc"
