/*
 * Checks the text formats that program copies exchange, each against exact expected output. A
 * description's leading word picks its kind; text lines are encoded as UTF-8 with CR LF endings
 * and decoded according to any byte-order mark. Further tests build and split file and picture
 * descriptions, reduce a received file name to a bare name, take the user from profile text, and
 * turn a mail account into its twelve lines. Data-driven tests pair one input with one result per
 * row, so a change to any format shows up as a single failing row.
 */
#include "data/Startup.h"
#include "lan/MessageCatalogue.h"

#include <QtTest>

using namespace Catalogue;

// The descriptions and payloads that copies exchange, both ways.
class TestCatalogue : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void kinds_data();
    void kinds();
    void textTravelsAsCrLfLines();
    void decodingFollowsTheByteOrderMark_data();
    void decodingFollowsTheByteOrderMark();
    void fileDescriptionTakesTheBareName();
    void splittingReceivedDescriptions();
    void receivedNamesCannotLeaveTheFolder_data();
    void receivedNamesCannotLeaveTheFolder();
    void userFromProfileText_data();
    void userFromProfileText();
    void accountLines();
};

// The kind comes from a case-sensitive prefix: "Text" matches even when "ual" follows, whereas
// "EMails" and the lowercase "photo" give None.
void TestCatalogue::kinds_data()
{
    QTest::addColumn<QString>("description");
    QTest::addColumn<int>("kind");
    QTest::newRow("photo") << "Photoa.jpg - Ann" << int(Kind::Photo);
    QTest::newRow("text") << "TextAnn" << int(Kind::Text);
    QTest::newRow("textual is text") << "Textual" << int(Kind::Text);
    QTest::newRow("file") << "Filea.txt - Ann" << int(Kind::File);
    QTest::newRow("account") << "EMail" << int(Kind::EMail);
    QTest::newRow("account with more") << "EMails" << int(Kind::None);
    QTest::newRow("case matters") << "photoa.jpg - Ann" << int(Kind::None);
    QTest::newRow("empty") << "" << int(Kind::None);
}

void TestCatalogue::kinds()
{
    QFETCH(QString, description);
    QFETCH(int, kind);
    QCOMPARE(int(kindOf(description)), kind);
}

void TestCatalogue::textTravelsAsCrLfLines()
{
    // Every line gets its own CR LF, the last one included, and non-ASCII text goes out as UTF-8.
    QCOMPARE(encodeLines({ "hi", "there" }), QByteArray("hi\r\nthere\r\n"));
    QCOMPARE(encodeLines({ QStringLiteral("grüß") }), QByteArray("gr\xc3\xbc\xc3\x9f\r\n"));
    // An empty line survives the round trip, so blank lines in a message keep their place.
    QCOMPARE(decodeLines(encodeLines({ "hi", "", "there" })), (QStringList { "hi", "", "there" }));
}

void TestCatalogue::decodingFollowsTheByteOrderMark_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("lines");
    // The UTF-8 mark is dropped, and a last line with no line ending is still kept.
    QTest::newRow("utf-8 bom") << QByteArray("\xef\xbb\xbf\xc3\xa9t\xc3\xa9\r\nb")
                               << QStringList { "été", "b" };
    // The length 8 is passed because the bytes hold zeros; after the UTF-16LE mark each character
    // takes two bytes, and the trailing LF ends the one line without adding an empty one.
    QTest::newRow("utf-16le bom") << QByteArray("\xff\xfeh\0i\0\n\0", 8) << QStringList { "hi" };
    // Without a mark, a lone LF and a lone CR each end a line.
    QTest::newRow("no bom, lf and cr") << QByteArray("a\nb\rc") << QStringList { "a", "b", "c" };
    // No bytes give no lines, not a single empty line.
    QTest::newRow("empty") << QByteArray() << QStringList {};
    // A peer's UTF-16 with an unpaired surrogate still splits into its lines.
    QTest::newRow("utf-16le lone surrogate") << QByteArray("\xff\xfe"
                                                           "a\0\r\0\n\0b\0\x00\xdc",
        12) << QStringList { "a", QStringLiteral("b") + QChar(0xDC00) };
}

void TestCatalogue::decodingFollowsTheByteOrderMark()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, lines);
    QCOMPARE(decodeLines(bytes), lines);
}

void TestCatalogue::fileDescriptionTakesTheBareName()
{
    // Only the part after the last given separator is kept, placed between the File prefix and " -
    // " plus the sender; a name with no separator passes unchanged.
    QCOMPARE(fileDescription(QStringLiteral("/home/ann/report.pdf"), QLatin1Char('/'), QStringLiteral("Ann")),
        QStringLiteral("Filereport.pdf - Ann"));
    QCOMPARE(fileDescription(QStringLiteral("report.pdf"), QLatin1Char('/'), QStringLiteral("42")),
        QStringLiteral("Filereport.pdf - 42"));
}

void TestCatalogue::splittingReceivedDescriptions()
{
    // splitPhoto cuts at the first " - ": the name is what precedes it and the sender is
    // everything after, later dashes included.
    const PhotoHeader photo = splitPhoto(QStringLiteral("a - b.png - Ann"));
    QVERIFY(photo.split);
    QCOMPARE(photo.name, QStringLiteral("a"));
    QCOMPARE(photo.sender, QStringLiteral("b.png - Ann"));
    // With no separator nothing is split.
    QVERIFY(!splitPhoto(QStringLiteral("a.png")).split);

    // The sender is taken from two characters after the last "-".
    const FileHeader file = splitFile(QStringLiteral("a.txt - Anne-Marie"));
    QVERIFY(file.split);
    // In "a.txt - Anne-Marie" the last "-" is the one inside the name, so left stops just before
    // it and the sender starts two characters later, past the "M".
    QCOMPARE(file.left, QStringLiteral("a.txt - Anne"));
    QCOMPARE(file.sender, QStringLiteral("arie"));
    QVERIFY(!splitFile(QStringLiteral("a.txt")).split);
}

void TestCatalogue::receivedNamesCannotLeaveTheFolder_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("bare");
    // Surrounding blanks are trimmed.
    QTest::newRow("plain") << " report.pdf "
                           << "report.pdf";
    // Only the last path component survives, whether it follows a slash, a backslash or a drive
    // prefix.
    QTest::newRow("unix path") << "../../etc/passwd"
                               << "passwd";
    QTest::newRow("windows path") << "C:\\Users\\x\\a.txt"
                                  << "a.txt";
    QTest::newRow("drive only") << "C:a.txt"
                                << "a.txt";
    // A name that is ".." or ends in a separator leaves an empty name.
    QTest::newRow("dot dot") << ".."
                             << "";
    // Control characters, NUL included, are removed rather than replaced.
    QTest::newRow("control characters") << QStringLiteral("a\u0000b\nc.txt") << "abc.txt";
    QTest::newRow("trailing separator") << "dir/"
                                        << "";
}

void TestCatalogue::receivedNamesCannotLeaveTheFolder()
{
    QFETCH(QString, name);
    QFETCH(QString, bare);
    QCOMPARE(bareFileName(name), bare);
}

void TestCatalogue::userFromProfileText_data()
{
    QTest::addColumn<QString>("profile");
    QTest::addColumn<QString>("user");
    // A trailing number after a name is dropped, but a number alone is kept as the user.
    QTest::newRow("name and number") << "Tovalen 1:Ann Lee 42"
                                     << "Ann Lee";
    QTest::newRow("number alone") << "Tovalen 1:42"
                                  << "42";
}

void TestCatalogue::userFromProfileText()
{
    QFETCH(QString, profile);
    QFETCH(QString, user);
    // The leading :: reaches the free function, which the slot of the same name would otherwise
    // hide.
    QCOMPARE(::userFromProfileText(profile), user);
}

void TestCatalogue::accountLines()
{
    // Only the name, POP server, ports and SMTP type are set; ports of -1 come out as 110 and 25,
    // and the unset password leaves an empty line.
    Account a;
    a.accountName = QStringLiteral("Home");
    a.popServer = QStringLiteral("pop.example.org");
    a.popPort = -1;
    a.smtpPort = -1;
    a.smtpType = QStringLiteral("None");
    const QStringList lines = Catalogue::accountLines(a);
    // Twelve lines starting with the "|##|" marker, so fields are read by position on the other
    // side.
    QCOMPARE(lines.size(), 12);
    QCOMPARE(lines[0], QStringLiteral("|##|"));
    QCOMPARE(lines[3], QStringLiteral("110"));
    QCOMPARE(lines[5], QString()); // no password: an empty line keeps its place
    QCOMPARE(lines[8], QStringLiteral("25"));
    // The last line is empty here and still keeps its slot.
    QCOMPARE(lines[11], QString());
}

QTEST_GUILESS_MAIN(TestCatalogue)
#include "test_catalogue.moc"
