/*
 * Checks the two character tables a PasswordScrambler builds and the text mapping between them.
 * Scramble replaces a character found in the plain table with the one at the same index of the
 * scrambled table, and unscramble reverses it. Characters absent from the tables pass through
 * unchanged. Each test starts from a scrambler whose tables init has just built.
 */
#include "mail/PasswordScrambler.h"

#include <QSet>
#include <QtTest>

// Stored account files and accounts sent between peers depend on the two
// tables, so they are pinned here character by character.
class TestPasswordScrambler : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void tablesArePinned();
    void everyTableCharacterRoundTrips();
    void conversions_data();
    void conversions();

private:
    // Rebuilt by init before every test, so no test depends on calls another test made.
    PasswordScrambler s;
};

namespace {

// Concatenates entries 1 through Size and leaves out entry 0. Both tables are indexed from 1, and
// slot 0 holds a null character, as tablesArePinned checks.
QString joined(const std::array<QChar, PasswordTable::Size + 1> &table)
{
    QString out;
    for (int i = 1; i <= PasswordTable::Size; ++i)
        out += table[i];
    return out;
}

} // namespace

void TestPasswordScrambler::init()
{
    // Reset first, then buildTables fills both tables; the tests read plainTable and
    // scrambledTable directly and expect them filled.
    s = PasswordScrambler();
    s.buildTables();
}

void TestPasswordScrambler::tablesArePinned()
{
    QCOMPARE(joined(s.plainTable),
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"
                       "!\"#$%&'()*+,-./:;<=>?@[]^_{|}~"));
    QCOMPARE(joined(s.scrambledTable),
        QStringLiteral("?7[trqhdljyHIw91'gZ~>D6Q&Fk\"^MLK|WRX]+SPG#su(UYcaCOmb.$*0!=-@,5A<"
                       "%)zNf;J2/n:evE8_4xpiBVoT{3}"));
    QVERIFY(s.plainTable[0].isNull());
    QVERIFY(s.scrambledTable[0].isNull());

    // 92 distinct printable ASCII characters, the same set in both, no blank.
    QSet<QChar> plain, scrambled;
    for (int i = 1; i <= PasswordTable::Size; ++i) {
        // Strictly between 0x20 and 0x7F, so space, control characters and DEL are excluded; a
        // failure prints the offending index.
        QVERIFY2(s.plainTable[i].unicode() > 0x20 && s.plainTable[i].unicode() < 0x7F,
            qPrintable(QString::number(i)));
        plain.insert(s.plainTable[i]);
        scrambled.insert(s.scrambledTable[i]);
    }
    QCOMPARE(plain.size(), PasswordTable::Size);
    // Equal sets, with the distinct count checked above, make the scrambled table a reordering of
    // the plain one. Every scrambled character therefore maps back to exactly one plain character.
    QCOMPARE(scrambled, plain);
}

void TestPasswordScrambler::everyTableCharacterRoundTrips()
{
    QString all;
    for (int i = 1; i <= PasswordTable::Size; ++i) {
        const QString one(s.plainTable[i]);
        const QString stored = s.scramble(one);
        // One character in, one out: the mapping never lengthens or shortens a table character.
        QCOMPARE(stored.size(), 1);
        QCOMPARE(s.unscramble(stored), one);
        all += one;
    }
    const QString stored = s.scramble(all);
    QCOMPARE(stored.size(), all.size());
    QCOMPARE(s.unscramble(stored), all);
    // The stored form fits the single-byte password fields.
    QCOMPARE(QString::fromLatin1(stored.toLatin1()), stored);
    // Text that was never scrambled goes through the inverse table, no error.
    QCOMPARE(s.unscramble(QStringLiteral("hello world")), QStringLiteral("G/II_ N_EIH"));
}

void TestPasswordScrambler::conversions_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("readBack");

    // An empty password stays empty both ways.
    QTest::newRow("empty") << QString() << QString() << QString();
    // Worked mapping: 'A' is entry 1 of the plain table and '?' is entry 1 of the scrambled one.
    // Likewise 'a' is entry 27 of the plain table and 'k' entry 27 of the scrambled one.
    QTest::newRow("capital A") << "A"
                               << "?"
                               << "A";
    QTest::newRow("small a") << "a"
                             << "k"
                             << "a";
    QTest::newRow("mixed") << "Secret-42!"
                           << "ZL^uLUn0$5"
                           << "Secret-42!";
    // Characters outside the tables are kept, so nothing is ever shortened.
    QTest::newRow("blank kept") << "pass word"
                                << "#k(( aGuM"
                                << "pass word";
    QTest::newRow("tab kept") << "pa\tss"
                              << "#k\t(("
                              << "pa\tss";
    QTest::newRow("non-ASCII kept") << QStringLiteral("pässwörd") << QStringLiteral("#ä((aöuM")
                                    << QStringLiteral("pässwörd");
    QTest::newRow("backslash and grave kept") << "a\\b`c"
                                              << "k\\\"`^"
                                              << "a\\b`c";
}

void TestPasswordScrambler::conversions()
{
    QFETCH(QString, password);
    QFETCH(QString, stored);
    QFETCH(QString, readBack);
    QCOMPARE(s.scramble(password), stored);
    QCOMPARE(s.unscramble(stored), readBack);
}

QTEST_APPLESS_MAIN(TestPasswordScrambler)
#include "test_password_scrambler.moc"
