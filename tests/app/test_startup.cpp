#include "app/TovalenApp.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FakePrompter.h"
#include "tests/support/TempProgramFolder.h"

#include <QtTest>

class TestStartup : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void firstStartCreatesFoldersAndTables();
};

void TestStartup::firstStartCreatesFoldersAndTables()
{
    TempProgramFolder folder;
    FakePrompter prompter;
    FakeClock clock;
    TovalenApp app(prompter, clock, [] { return 7; });
    for (const char *name : { "Bmps", "Files", "EMailAttm" })
        QVERIFY(QFileInfo(folder.file(QString::fromLatin1(name))).isDir());
    QVERIFY(app.Tovalen1->state().FIRSTTIME_FLG);
}

QTEST_MAIN(TestStartup)
#include "test_startup.moc"
