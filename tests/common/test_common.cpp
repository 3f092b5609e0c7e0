#include "common/DateTimeText.h"
#include "common/Guard.h"
#include "common/TextUtil.h"
#include "tests/support/FakePrompter.h"

#include <QtTest>

class TestCommon : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void dateTimeText_data();
    void dateTimeText();
    void findsTheLastPosition_data();
    void findsTheLastPosition();
    void guardShowsTheEscapedErrorAndGoesOn();
};

void TestCommon::dateTimeText_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("expected");
    QTest::newRow("United States") << "en_US" << "5/6/24 9:10:11 AM";
    QTest::newRow("Germany") << "de_DE" << "06.05.24 09:10:11";
    QTest::newRow("Britain") << "en_GB" << "06/05/2024 09:10:11";
}

void TestCommon::dateTimeText()
{
    QFETCH(QString, locale);
    QFETCH(QString, expected);
    const QDateTime when(QDate(2024, 5, 6), QTime(9, 10, 11));
    const QString text = ::dateTimeText(when, QLocale(locale));
    // The long time form without its zone name.
    QCOMPARE(text, expected);
}

void TestCommon::findsTheLastPosition_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("position");
    QTest::newRow("last of several") << "a-b-c" << 4;
    QTest::newRow("none") << "abc" << -1;
    QTest::newRow("empty") << "" << -1;
    QTest::newRow("first character") << "-abc" << 1;
}

void TestCommon::findsTheLastPosition()
{
    QFETCH(QString, text);
    QFETCH(int, position);
    QCOMPARE(lastPosition(text, QLatin1Char('-')), position);
}

void TestCommon::guardShowsTheEscapedErrorAndGoesOn()
{
    FakePrompter prompter;
    bool after = false;
    QVERIFY(!guarded(prompter, [] { throw StorageError(QStringLiteral("The table Users is not open.")); }));
    QVERIFY(!guarded(prompter, [] { throw std::runtime_error("disk full"); }));
    QVERIFY(guarded(prompter, [&] { after = true; }));
    QVERIFY(after);
    QCOMPARE(prompter.texts(QStringLiteral("error")),
             (QStringList { "The table Users is not open.", "disk full" }));
}

QTEST_GUILESS_MAIN(TestCommon)
#include "test_common.moc"
