#include "common/DateTimeText.h"
#include "common/Guard.h"
#include "common/Shell.h"
#include "data/AppState.h"
#include "data/ProgramTables.h"
#include "files/FileViews.h"
#include "files/FilesCore.h"
#include "lan/MessageBox.h"
#include "lan/MessageSender.h"
#include "lan/Notifier.h"
#include "lan/PeerLink.h"
#include "lan/ResourceReceiver.h"
#include "lan/TetheringLan.h"
#include "tests/files/FilesFixture.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FakeLan.h"
#include "tests/support/FakePrompter.h"
#include "tests/support/TempProgramFolder.h"

#include <QAbstractItemModelTester>
#include <QTextDocument>
#include <QtTest>

namespace {

struct FakeNotifier : Notifier
{
    QStringList played;
    void play(const QString &path) override { played << path; }
};

// One copy of the program's LAN side over a scripted LAN layer.
struct Copy
{
    TempProgramFolder folder;
    AppState state;
    ProgramTables tables;
    FakeClock clock;
    FakePrompter prompter;
    FakeShell shell;
    FakeViews views;
    FakeNotifier notifier;
    FakeLan lan;
    QTextDocument memo1;
    MessageBox messages { memo1 };
    std::unique_ptr<FilesCore> files;
    std::unique_ptr<PeerLink> link;
    std::unique_ptr<MessageSender> sender;
    std::unique_ptr<ResourceReceiver> receiver;

    Copy()
    {
        shell.status = QStringLiteral(".");
        state.setDefaults(folder.path());
        QDir().mkpath(state.FILES_PATH);
        tables.OpenUsersTable(state);
        tables.OpenFavoritesTable(state);
        tables.OpenHistoryTable(state);
        tables.OpenMailAccountsTable(state);
        state.LOCAL_USER = QStringLiteral("Ann");
        files = std::make_unique<FilesCore>(state, tables, clock, prompter, shell, views);
        link = std::make_unique<PeerLink>(state, lan);
        sender = std::make_unique<MessageSender>(state, lan, *link, files->share, files->records, clock, prompter,
                                                 shell);
        receiver = std::make_unique<ResourceReceiver>(state, tables.Users, tables.MailAccounts, files->share,
                                                      files->records, messages, notifier, clock, shell);
        QObject::connect(&lan, &LanLayer::resourceReceived, [this](const tethering::RemoteResource &r) {
            guarded(prompter, [&] { receiver->TetheringAppProfile1ResourceReceived(r); });
        });
    }

    void showPeers(const QStringList &texts)
    {
        lan.profiles.clear();
        for (const QString &t : texts)
            lan.profiles.append(FakeLan::profile(t));
        Q_EMIT lan.endProfilesDiscovery();
    }

    void receive(const QString &description, const QByteArray &content,
                 const QString &from = QStringLiteral("Tovalen 1:Bob 7"))
    {
        lan.deliver(description, content, from);
    }

    void block(const QString &user)
    {
        tables.Users.append();
        tables.Users.setField(QStringLiteral("UserName"), user);
        tables.Users.setField(QStringLiteral("UserActive"), true);
        tables.Users.post();
    }

    QString historyPath(int row) const { return files->records.historyList.tag(row); }
};

} // namespace

class TestPeerMessages : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();

    // The peer list
    void onlyProgramProfilesAreListed();
    void onlyOurManagersArePaired();
    void rebuildChoosesTheFirstPeerAndLinks();
    void startEmptiesTheListAndUnpairsFromTheLast();

    // Sending
    void textMessageGoesToTheChosenPeer();
    void pictureNeedsAPicture();
    void pictureBookkeepingRunsEvenWhenTheSendFails();
    void tickedFilesAreSentInOrderAndRecorded();
    void aFailedFileSendStopsTheRest();
    void accountTransferClosesTheLink();
    void aRefusedSendIsReportedLikeAFailedOne();

    // Receiving
    void textMessagesAppendWithTheSenderLine();
    void receivedFilesNeverClash();
    void receivedFilesNeverReplaceFilesOnDisk();
    void blockListAppliesToTheNameAndTheLink_data();
    void blockListAppliesToTheNameAndTheLink();
    void receivedPictureIsShownListedAndThumbnailed();
    void undecodablePictureIsReportedAfterTheBookkeeping();
    void receivedAccountAddsThenUpdates();
    void badAccountChangesNothing_data();
    void badAccountChangesNothing();
};

void TestPeerMessages::initTestCase()
{
    Copy copy;
    QAbstractItemModelTester tester(&copy.link->peers);
    copy.showPeers({ "Tovalen 1:Bob 7", "Tovalen 1:Cy 9" });
}

void TestPeerMessages::onlyProgramProfilesAreListed()
{
    Copy c;
    c.showPeers({ "Tovalen 1:Bob 7", "tovalen 1:Eve 1", "Tovalen 2:Dan 3", "Tovalen 1:42", "Tovalen 1" });
    QCOMPARE(c.link->peers.count(), 2);
    QCOMPARE(c.link->peers.text(0), QStringLiteral("Tovalen 1:Bob 7"));
    QCOMPARE(c.link->peers.text(1), QStringLiteral("Tovalen 1:42"));
}

void TestPeerMessages::onlyOurManagersArePaired()
{
    Copy c;
    tethering::RemoteManager ours, other;
    ours.ManagerIdentifier = QStringLiteral("m1");
    ours.ManagerText = QStringLiteral("MediaReceiverManager1");
    other.ManagerIdentifier = QStringLiteral("m2");
    other.ManagerText = QStringLiteral("mediareceivermanager1");
    Q_EMIT c.lan.endManagersDiscovery({ other, ours });
    QCOMPARE(c.lan.paired, (QList<tethering::RemoteManager> { ours }));
}

void TestPeerMessages::rebuildChoosesTheFirstPeerAndLinks()
{
    Copy c;
    QSignalSpy buttons(c.link.get(), &PeerLink::sendButtonsEnabled);
    c.showPeers({ "Tovalen 1:Bob 7", "Tovalen 1:Cy 9" });
    c.link->choosePeer(1);
    QCOMPARE(c.state.REMOTE_USER, QStringLiteral("Cy 9"));
    // A newcomer rebuilds the list, and the first entry is chosen again.
    c.showPeers({ "Tovalen 1:Bob 7", "Tovalen 1:Cy 9", "Tovalen 1:42" });
    QCOMPARE(c.link->chosen(), 0);
    QCOMPARE(c.state.REMOTE_USER, QStringLiteral("Bob 7"));
    QVERIFY(c.state.WKConnected);
    QCOMPARE(buttons.last().at(0).toBool(), true);

    c.lan.connectResult = false;
    c.showPeers({ "Tovalen 1:42" });
    QCOMPARE(c.state.REMOTE_USER, QStringLiteral("42"));
    QVERIFY(!c.state.WKConnected);
    QCOMPARE(buttons.last().at(0).toBool(), true); // enabled whether or not the link came up
    c.showPeers({});
    QCOMPARE(buttons.last().at(0).toBool(), false);
}

void TestPeerMessages::startEmptiesTheListAndUnpairsFromTheLast()
{
    Copy c;
    c.showPeers({ "Tovalen 1:Bob 7" });
    tethering::RemoteManager a, b;
    a.ManagerIdentifier = QStringLiteral("a");
    b.ManagerIdentifier = QStringLiteral("b");
    c.lan.paired = { a, b };
    c.link->FindList();
    QCOMPARE(c.link->peers.count(), 0);
    QCOMPARE(c.lan.unpaired, (QList<tethering::RemoteManager> { b, a }));
    QCOMPARE(c.lan.discoveries, 1);
}

void TestPeerMessages::textMessageGoesToTheChosenPeer()
{
    Copy c;
    c.sender->SendMsgBtnClick({ "hi" }); // no peer: nothing happens
    QVERIFY(c.lan.sent.isEmpty());
    c.showPeers({ "Tovalen 1:Bob 7", "Tovalen 1:Cy 9" });
    c.link->choosePeer(1);
    c.sender->SendMsgBtnClick({});
    QVERIFY(c.lan.sent.isEmpty());
    c.sender->SendMsgBtnClick({ "hi", "there" });
    QCOMPARE(c.lan.sent.size(), 1);
    QCOMPARE(c.lan.sent[0].description, QStringLiteral("TextAnn"));
    QCOMPARE(c.lan.sent[0].content, QByteArray("hi\r\nthere\r\n"));
    QCOMPARE(c.lan.sent[0].to.ProfileText, QStringLiteral("Tovalen 1:Cy 9"));
}

void TestPeerMessages::pictureNeedsAPicture()
{
    Copy c;
    c.showPeers({ "Tovalen 1:Bob 7" });
    c.sender->SendPhoto();
    QCOMPARE(c.prompter.texts(QStringLiteral("notice")), QStringList { "Please, take a photo before sending" });
    QVERIFY(c.lan.sent.isEmpty());
}

void TestPeerMessages::pictureBookkeepingRunsEvenWhenTheSendFails()
{
    Copy c;
    c.showPeers({ "Tovalen 1:Bob 7" });
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(Qt::red);
    c.files->share.setPicture(image, QStringLiteral("cat.png - Ann"));
    c.state.WKFILENAME2 = QStringLiteral("/pics/cat.png");

    c.sender->SendPhoto();
    QCOMPARE(c.lan.sent.size(), 1);
    QCOMPARE(c.lan.sent[0].description, QStringLiteral("Photocat.png - Ann"));
    QCOMPARE(QImage::fromData(c.lan.sent[0].content, "PNG").pixelColor(0, 0), QColor(Qt::red));
    c.lan.finish(1, true);
    QCOMPARE(c.files->share.pictureLines().size(), 1);
    QVERIFY(c.files->share.pictureLines()[0].startsWith(QStringLiteral("cat.png - Ann - Sent: ")));
    QCOMPARE(c.historyPath(0), QStringLiteral("/pics/cat.png"));

    c.sender->SendPhoto();
    c.lan.finish(2, false, QStringLiteral("The peer is not linked."));
    QCOMPARE(c.files->share.pictureLines().size(), 1); // no "Sent" line for a failed send
    QCOMPARE(c.files->records.historyList.count(), 2);  // but History still records it
    QCOMPARE(c.prompter.texts(QStringLiteral("error")), QStringList { "The peer is not linked." });
}

void TestPeerMessages::tickedFilesAreSentInOrderAndRecorded()
{
    Copy c;
    c.showPeers({ "Tovalen 1:Bob 7" });
    const QString a = c.folder.file(QStringLiteral("a.txt")), b = c.folder.file(QStringLiteral("b.txt"));
    for (const QString &p : { a, b }) {
        QFile f(p);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    c.files->share.addFile(a, QString(), QStringLiteral("To Send"));
    c.files->share.addFile(QStringLiteral("/not/ticked"), QString(), QStringLiteral("To Send"));
    c.files->share.addFile(b, QString(), QStringLiteral("To Send"));
    c.files->share.fileList.setChecked(0, true);
    c.files->share.fileList.setChecked(2, true);

    c.sender->SendFileBtnClick(-1); // no selected row: nothing
    QVERIFY(c.lan.sent.isEmpty());
    QSignalSpy busy(c.sender.get(), &MessageSender::busyChanged);
    c.sender->SendFileBtnClick(1); // the selected row need not be ticked
    QCOMPARE(c.lan.sent.size(), 1); // one at a time
    QCOMPARE(c.lan.sent[0].description, QStringLiteral("Filea.txt - Ann"));
    Q_EMIT c.lan.sendProgress(1, 1, 2);
    QVERIFY(c.shell.status.startsWith(QStringLiteral("Sending a.txt")));
    c.lan.finish(1);
    QCOMPARE(c.lan.sent.size(), 2);
    QCOMPARE(c.lan.sent[1].filePath, b);
    c.lan.finish(2);
    QCOMPARE(c.files->share.status(0), QStringLiteral("Sent: ") + dateTimeText(c.clock.now()));
    QCOMPARE(c.files->share.status(1), QStringLiteral("To Send"));
    QCOMPARE(c.files->share.status(2), QStringLiteral("Sent: ") + dateTimeText(c.clock.now()));
    QCOMPARE(c.files->records.historyList.count(), 2);
    QCOMPARE(c.shell.status, QStringLiteral(".")); // the status bar is given back
    QCOMPARE(busy.size(), 2);
}

void TestPeerMessages::aFailedFileSendStopsTheRest()
{
    Copy c;
    c.showPeers({ "Tovalen 1:Bob 7" });
    const QString a = c.folder.file(QStringLiteral("a.txt"));
    QFile f(a);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    c.files->share.addFile(a, QString(), QStringLiteral("To Send"));
    c.files->share.addFile(a, QString(), QStringLiteral("To Send"));
    c.files->share.addFile(c.folder.file(QStringLiteral("gone.txt")), QString(), QStringLiteral("To Send"));
    c.files->share.fileList.setAllChecked(true);
    c.sender->SendFileBtnClick(0);
    c.lan.finish(1, false, QStringLiteral("Link lost."));
    QCOMPARE(c.lan.sent.size(), 1);
    QVERIFY(c.files->share.status(0).startsWith(QStringLiteral("Sent: ")));
    QCOMPARE(c.files->share.status(1), QStringLiteral("To Send"));
    QCOMPARE(c.prompter.texts(QStringLiteral("error")), QStringList { "Link lost." });

    // A file that cannot be opened ends the operation before anything is recorded for it.
    c.files->share.fileList.setAllChecked(false);
    c.files->share.fileList.setChecked(2, true);
    c.sender->SendFileBtnClick(0);
    QCOMPARE(c.lan.sent.size(), 1);
    QCOMPARE(c.prompter.texts(QStringLiteral("error")).size(), 2);
    QCOMPARE(c.files->share.status(2), QStringLiteral("To Send"));
}

void TestPeerMessages::accountTransferClosesTheLink()
{
    Copy c;
    c.showPeers({ "Tovalen 1:Bob 7" });
    QVERIFY(c.state.WKConnected);
    Catalogue::Account account;
    account.AccountName = QStringLiteral("Home");
    c.sender->SendAccountToPeer(account);
    QCOMPARE(c.lan.sent[0].description, QStringLiteral("EMail"));
    QVERIFY(c.lan.disconnects.isEmpty()); // not before the account is through
    c.lan.finish(1);
    QCOMPARE(c.lan.disconnects, QList<QString> { "Tovalen 1:Bob 7" });
    QVERIFY(!c.state.WKConnected);
    c.sender->SendMsgBtnClick({ "hi" });
    QCOMPARE(c.lan.connects.last(), QStringLiteral("Tovalen 1:Bob 7")); // links again
}

void TestPeerMessages::aRefusedSendIsReportedLikeAFailedOne()
{
    // The real layer refuses a send to a peer it has no link with; the program
    // must hear of it like any other failure, or its bookkeeping never runs.
    TempProgramFolder folder;
    TetheringLan lan(lanSettingsFromIni(folder.path(), folder.path()));
    QSignalSpy finished(&lan, &LanLayer::sendFinished);
    const quint64 id = lan.sendBytes(FakeLan::profile(QStringLiteral("Tovalen 1:Bob 7")), QStringLiteral("TextAnn"),
                                     "hi\r\n");
    QVERIFY(id != 0);
    QVERIFY(finished.wait(2000));
    QCOMPARE(finished[0][0].value<quint64>(), id);
    QCOMPARE(finished[0][1].toBool(), false);
    QVERIFY(!finished[0][2].toString().isEmpty());
}

void TestPeerMessages::textMessagesAppendWithTheSenderLine()
{
    Copy c;
    c.receive(QStringLiteral("TextBob"), "hi\r\nthere\r\n");
    QCOMPARE(c.messages.lines(), (QStringList { "", "Bob:", "hi", "there" }));
    c.messages.keepOnly(QString()); // the Delete key with nothing selected
    c.receive(QStringLiteral("TextBob"), "again\r\n");
    QCOMPARE(c.messages.lines(), QStringList { "again" });
}

void TestPeerMessages::receivedFilesNeverClash()
{
    Copy c;
    for (const char *d : { "Filereport.pdf.bak - Bob", "Filereport.pdf - Bob", "Filereport.pdf - Bob",
                           "File../../evil.sh - Bob" })
        c.receive(QString::fromLatin1(d), QByteArray(d));
    const QString files = c.state.SENDFILE_PATH;
    QCOMPARE(c.files->share.fileList.text(0), files + QStringLiteral("report.pdf.bak"));
    QCOMPARE(c.files->share.fileList.text(1), files + QStringLiteral("report.pdf@2"));
    QCOMPARE(c.files->share.fileList.text(2), files + QStringLiteral("report.pdf@3"));
    QCOMPARE(c.files->share.fileList.tag(3), QStringLiteral("evil.sh"));
    QVERIFY(c.files->share.status(1).startsWith(QStringLiteral("Received on ")));
    QFile saved(files + QStringLiteral("report.pdf@2"));
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), QByteArray("Filereport.pdf - Bob"));
    QVERIFY(!QFileInfo::exists(c.folder.file(QStringLiteral("evil.sh"))));
    QCOMPARE(c.files->records.historyList.count(), 4);
    QCOMPARE(c.historyPath(1), files + QStringLiteral("report.pdf@2"));
}

void TestPeerMessages::receivedFilesNeverReplaceFilesOnDisk()
{
    Copy c;
    QFile old(c.state.SENDFILE_PATH + QStringLiteral("notes.txt"));
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("from an earlier run");
    old.close();
    c.receive(QStringLiteral("Filenotes.txt - Bob"), "new");
    QCOMPARE(c.files->share.fileList.tag(0), QStringLiteral("notes.txt@2"));
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("from an earlier run"));
}

void TestPeerMessages::blockListAppliesToTheNameAndTheLink_data()
{
    QTest::addColumn<bool>("bypass");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("link");
    QTest::addColumn<bool>("kept");
    QTest::newRow("everyone allowed") << true << "Filea.txt - Mal" << "Tovalen 1:Mal 3" << true;
    QTest::newRow("blocked by name") << false << "Filea.txt - Mal" << "Tovalen 1:Mal 3" << false;
    QTest::newRow("blocked link, other name") << false << "Filea.txt - Bob" << "Tovalen 1:Mal 3" << false;
    QTest::newRow("not blocked") << false << "Filea.txt - Bob" << "Tovalen 1:Bob 7" << true;
    QTest::newRow("blocked picture") << false << "Photoa.png - Bob" << "Tovalen 1:Mal 3" << false;
}

void TestPeerMessages::blockListAppliesToTheNameAndTheLink()
{
    QFETCH(bool, bypass);
    QFETCH(QString, description);
    QFETCH(QString, link);
    QFETCH(bool, kept);
    Copy c;
    c.block(QStringLiteral("Mal"));
    c.state.BYPASSLIST_FLG = bypass;
    QImage image(2, 2, QImage::Format_RGB32);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    c.receive(description, png, link);
    c.receive(QStringLiteral("TextMal"), "still shown\r\n", link);
    QCOMPARE(c.files->share.fileCount() + c.files->share.pictureLines().size() > 0, kept);
    QCOMPARE(c.messages.lines().last(), QStringLiteral("still shown"));
}

void TestPeerMessages::receivedPictureIsShownListedAndThumbnailed()
{
    Copy c;
    const QString sound = c.folder.file(QStringLiteral("ding.wav"));
    QFile(sound).open(QIODevice::WriteOnly);
    c.state.AUDFILE_PATH = sound;
    QImage image(5, 4, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    c.receive(QStringLiteral("Photocat.png - Bob"), png);
    QCOMPARE(c.files->share.picture().size(), QSize(5, 4));
    QCOMPARE(c.files->share.pictureTag(), QStringLiteral("cat.png - Bob"));
    QCOMPARE(c.files->share.pictureLines(),
             QStringList { QStringLiteral("cat.png - Bob") + dateTimeText(c.clock.now()) + QStringLiteral(" - Received") });
    QCOMPARE(c.files->records.thumbnails.rowCount(), 1);
    QCOMPARE(c.notifier.played, QStringList { sound });
    QCOMPARE(c.files->records.historyList.count(), 0); // pictures are not recorded until saved
}

void TestPeerMessages::undecodablePictureIsReportedAfterTheBookkeeping()
{
    Copy c;
    QVERIFY_THROWS_EXCEPTION(FileError, c.receiver->TetheringAppProfile1ResourceReceived(
                                            { QStringLiteral("Photobad.png - Bob"), c.folder.file("Options.cds"), 1,
                                              FakeLan::profile(QStringLiteral("Tovalen 1:Bob 7")) }));
    QCOMPARE(c.files->share.pictureLines().size(), 1);
    QCOMPARE(c.files->records.thumbnails.rowCount(), 0); // an empty picture makes no thumbnail
}

void TestPeerMessages::receivedAccountAddsThenUpdates()
{
    Copy c;
    const QStringList lines { "|##|", "Home", "pop.example.org", "995", "ann", "s3cr", "ann@example.org",
                              "smtp.example.org", "465", "Simple Login", "ann", "s3cr" };
    c.receive(QStringLiteral("EMail"), Catalogue::encodeLines(lines));
    QCOMPARE(c.shell.status, QStringLiteral("EMail Account - Home Added to Tovalen"));
    QStringList update { "|##|", "Home", "", "110", "", "", "", "", "", "", "", "" };
    c.receive(QStringLiteral("EMail"), Catalogue::encodeLines(update));

    Table t(Layouts::EMailCfg());
    t.open(c.state.ROOTPATH + QStringLiteral("/EMailCfg.cds"));
    QCOMPARE(t.recordCount(), 1);
    t.first();
    QCOMPARE(t.field(QStringLiteral("POPPort")).toInt(), 110);
    QCOMPARE(t.text(QStringLiteral("POPServer")), QStringLiteral("pop.example.org")); // blank lines keep values
    QCOMPARE(t.field(QStringLiteral("SMTPPort")).toInt(), 465);
    QCOMPARE(t.text(QStringLiteral("POPPassword")), QStringLiteral("s3cr"));
    QCOMPARE(t.text(QStringLiteral("LastUpdated")), dateTimeText(c.clock.now()));
}

void TestPeerMessages::badAccountChangesNothing_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("too few lines") << QStringList { "|##|", "Home", "pop.example.org" };
    QTest::newRow("port not a number") << QStringList { "|##|", "Home", "pop", "99x", "", "", "", "", "25", "", "", "" };
}

void TestPeerMessages::badAccountChangesNothing()
{
    QFETCH(QStringList, lines);
    Copy c;
    QVERIFY_THROWS_EXCEPTION(TovalenError, c.receiver->TetheringAppProfile1ResourceReceived(
        { QStringLiteral("EMail"), [&] {
              const QString p = c.folder.file(QStringLiteral("account.part"));
              QFile f(p);
              f.open(QIODevice::WriteOnly);
              f.write(Catalogue::encodeLines(lines));
              return p;
          }(), 0, FakeLan::profile(QStringLiteral("Tovalen 1:Bob 7")) }));
    QCOMPARE(c.tables.MailAccounts.recordCount(), 0);
    QVERIFY(c.tables.MailAccounts.isOpen());
}

QTEST_MAIN(TestPeerMessages)
#include "test_peer_messages.moc"
