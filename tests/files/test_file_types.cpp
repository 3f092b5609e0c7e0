/*
 * Runs table-driven QtTest cases for three free helpers: lastPosition,
 * FileOpener::listedPictureName and readTextHead. Each *_data slot builds named rows, and its
 * partner slot fetches one row at a time and compares the result of a single call, so adding a row
 * adds a case.
 */
#include "common/TextUtil.h"
#include "files/FileOpener.h"
#include "files/TextFiles.h"

#include <QTemporaryDir>
#include <QtTest>

class TestFileTypes : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void inStrRev_data();
    void inStrRev();
    void listedPictureName_data();
    void listedPictureName();
    void textHead_data();
    void textHead();
};

void TestFileTypes::inStrRev_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("position");
    // Positions are 1-based: in "a-b-c" the last hyphen is the fourth character, so 4. A text with
    // no match, or an empty text, gives -1.
    QTest::newRow("last of several") << QStringLiteral("a-b-c") << 4;
    QTest::newRow("none") << QStringLiteral("abc") << -1;
    QTest::newRow("empty") << QString() << -1;
    QTest::newRow("first character") << QStringLiteral("-abc") << 1;
    QTest::newRow("last character") << QStringLiteral("ab--") << 4;
}

void TestFileTypes::inStrRev()
{
    QFETCH(QString, text);
    QFETCH(int, position);
    QCOMPARE(lastPosition(text, QLatin1Char('-')), position);
}

void TestFileTypes::listedPictureName_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("name");
    // Each expected name runs to the end of the extension after the last dot, so blanks in the
    // file or user name and dots in folder names do not cut it short.
    QTest::newRow("sent line") << "a.jpg - bob - Sent: 5/6/2024 9:10:11 AM"
                               << "a.jpg";
    QTest::newRow("blanks in the names") << "my cat.png - Bob Smith - Received on 5/6/2024 9:10:11 AM"
                                         << "my cat.png";
    QTest::newRow("full path") << "/home/ann/a.b/c.jpg - ann - Sent: x"
                               << "/home/ann/a.b/c.jpg";
    QTest::newRow("no hyphen") << "no hyphen at all"
                               << "";
    // A colon after the last dot: no extension, the name part stays whole.
    QTest::newRow("time after the dot") << "a.jpg - bob 9:10:11 - x"
                                        << "a.jpg - bob 9:10:11";
}

void TestFileTypes::listedPictureName()
{
    QFETCH(QString, entry);
    QFETCH(QString, name);
    QCOMPARE(FileOpener::listedPictureName(entry, QLatin1Char('/')), name);
}

void TestFileTypes::textHead_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("truncated");
    // The limit counts bytes. "0123456789" at limit 4 keeps "0123" and reports truncated; a
    // four-byte file at limit 4 is whole and is not truncated.
    QTest::newRow("plain") << QByteArray("one\ntwo\n") << qint64(100) << "one\ntwo\n" << false;
    // The byte order mark is dropped from the returned text, and the rest is decoded as UTF-8.
    QTest::newRow("utf-8 bom") << QByteArray("\xEF\xBB\xBFh\xC3\xA9") << qint64(100)
                               << QString::fromUtf8("h\xC3\xA9") << false;
    // The length 6 is passed because the literal holds zero bytes. Without it QByteArray would
    // stop at the first zero and keep only three bytes.
    QTest::newRow("utf-16 bom") << QByteArray("\xFF\xFEh\0i\0", 6) << qint64(100) << "hi" << false;
    QTest::newRow("cut at the limit") << QByteArray("0123456789") << qint64(4) << "0123" << true;
    QTest::newRow("exactly the limit") << QByteArray("0123") << qint64(4) << "0123" << false;
}

void TestFileTypes::textHead()
{
    QFETCH(QByteArray, bytes);
    QFETCH(qint64, limit);
    QFETCH(QString, text);
    QFETCH(bool, truncated);
    // QTemporaryDir deletes the folder and the file in it when it leaves scope at the end of each
    // row.
    QTemporaryDir dir;
    QFile f(dir.filePath(QStringLiteral("t.txt")));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    // Closed before reading, so the written bytes are flushed to disk.
    f.close();
    const TextHead head = readTextHead(f.fileName(), limit);
    QCOMPARE(head.text, text);
    QCOMPARE(head.truncated, truncated);
}

QTEST_MAIN(TestFileTypes)
#include "test_file_types.moc"
