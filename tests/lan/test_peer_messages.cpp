/*
 * Drives the program's LAN side through a scripted LAN layer: the peer list and pairing, sending
 * text, pictures, files and mail accounts, and receiving each kind with its checks. Each test
 * builds a fresh Copy, which opens the tables, creates FilesCore, PeerLink, MessageSender and
 * ResourceReceiver in dependency order, and connects the fake layer so that a delivered stream
 * passes admit and then receive. Sends are answered by hand through finish with a send id, a
 * result and a reason, so each test chooses when and how a transfer ends. Assertions read the
 * shared results: file and picture lists, History rows, the status text, prompter messages and the
 * answers returned to the layer.
 */
#include "common/DateTimeText.h"
#include "common/Guard.h"
#include "common/Shell.h"
#include "data/AppState.h"
#include "data/ProgramTables.h"
#include "data/Startup.h"
#include "files/FileViews.h"
#include "files/FilesCore.h"
#include "lan/MessageBox.h"
#include "lan/MessageSender.h"
#include "lan/Notifier.h"
#include "lan/PeerLink.h"
#include "lan/ResourceReceiver.h"
#include "lan/TetheringLan.h"
#include "tests/files/FilesFixture.h"
#include "tests/support/FakeLan.h"
#include "tests/support/ProgramFixture.h"

#include <QAbstractItemModelTester>
#include <QTextDocument>
#include <QtTest>

namespace {

// Records each sound path instead of playing it, so a test can check what would have been played.
struct FakeNotifier : Notifier
{
    QStringList played;
    void play(const QString &path) override { played << path; }
};

// One copy of the program's LAN side over a scripted LAN layer.
struct Copy : ProgramFixture
{
    FakeViews views;
    FakeNotifier notifier;
    FakeLan lan;
    QTextDocument memo1;
    // The message box writes into memo1, so memo1 has to be declared, and thus built, before it.
    MessageBox messages { memo1 };
    // Held by pointer so the constructor can create them after the tables are open; members are
    // destroyed in reverse order, so the receiver goes first and FilesCore last.
    std::unique_ptr<FilesCore> files;
    std::unique_ptr<PeerLink> link;
    std::unique_ptr<MessageSender> sender;
    std::unique_ptr<ResourceReceiver> receiver;

    Copy()
    {
        // A "." status lets tests see that the status bar is given back after a send.
        shell.status = QStringLiteral(".");
        QDir().mkpath(state.filesPath);
        // The tables must be open before FilesCore and the receiver are built on them.
        tables.openUsersTable(state);
        tables.openFavoritesTable(state);
        tables.openHistoryTable(state);
        tables.openMailAccountsTable(state);
        state.localUser = QStringLiteral("Ann");
        files = std::make_unique<FilesCore>(state, tables, clock, prompter, shell, views);
        link = std::make_unique<PeerLink>(state, lan);
        sender = std::make_unique<MessageSender>(
            state, lan, *link, files->share, files->records, clock, prompter, shell);
        receiver = std::make_unique<ResourceReceiver>(state, tables.users, tables.mailAccounts, files->share,
            files->records, messages, notifier, clock, shell);
        // Each delivered resource goes through guardedNetwork, so an error thrown by receive
        // reaches the prompter instead of leaving the signal handler.
        QObject::connect(&lan, &LanLayer::resourceReceived, [this](const tethering::RemoteResource &r) {
            guardedNetwork(prompter, [&] { receiver->receive(r); });
        });
        // Failures the receiver reports later by signal are shown as non-modal errors.
        QObject::connect(receiver.get(), &ResourceReceiver::failed,
            [this](const QString &message) { prompter.showErrorNonModal(message); });
        // After each discovery the receiver is given the current profiles, which is how the
        // identity seen under a blocked name gets remembered.
        QObject::connect(
            &lan, &LanLayer::endProfilesDiscovery, [this] { receiver->notePeers(lan.remoteProfiles()); });
        // Every incoming stream is first passed to admit; a non-empty string refuses it before its
        // content is taken.
        lan.setStreamFilter([this](const tethering::RemoteProfile &from, const QString &d, qint64 size) {
            return receiver->admit(from, d, size);
        });
    }

    // Each peer on a manager of its own, named after it ("Tovalen 1:Bob 7" -> "mBob").
    void showPeers(const QStringList &texts)
    {
        // The list is replaced, not extended, so each call describes the whole network at that
        // moment.
        lan.profiles.clear();
        for (const QString &t : texts)
            lan.profiles.append(FakeLan::profile(t, managerOf(t)));
        Q_EMIT lan.endProfilesDiscovery();
    }
    static QString managerOf(const QString &profileText)
    {
        return QStringLiteral("m") + userFromProfileText(profileText);
    }

    QString makeFile(const QString &name, const QByteArray &content = "x")
    {
        return writeFile(name, content);
    }

    void receive(const QString &description, const QByteArray &content,
        const QString &from = QStringLiteral("Tovalen 1:Bob 7"))
    {
        // Delivery goes through the manager named after the profile's user, the same one showPeers
        // lists it under.
        lan.deliver(description, content, from, managerOf(from));
    }

    // Adds an active users-table row for the name; that table is what the block-list tests rely
    // on.
    void block(const QString &user)
    {
        tables.users.append();
        tables.users.setField(QStringLiteral("UserName"), user);
        tables.users.setField(QStringLiteral("UserActive"), true);
        tables.users.post();
    }

    // The tag of a History row holds the recorded file path.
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
    void onlyAConfirmedPictureIsRecorded();
    void aFailedTextIsReported();
    void tickedFilesAreSentInOrderAndRecorded();
    void aFailedFileSendStopsTheRest();
    void aBatchStaysWithThePeerChosenAtSend();
    void aSendDuringASendIsQueued();
    void accountTransferClosesTheLink();
    void aRefusedSendIsReportedLikeAFailedOne();

    // Receiving
    void textMessagesAppendWithTheSenderLine();
    void receivedFilesNeverClash();
    void receivedFilesNeverReplaceFilesOnDisk();
    void receivedNamesAreMadeHarmless_data();
    void receivedNamesAreMadeHarmless();
    void aDanglingLinkCountsAsTaken();
    void blockListAppliesToTheNameAndTheLink_data();
    void blockListAppliesToTheNameAndTheLink();
    void aBlockedPeerStaysBlockedUnderANewName();
    void streamsAboveTheirCapAreRefusedAtTheStart_data();
    void streamsAboveTheirCapAreRefusedAtTheStart();
    void oversizedPictureIsNotDecoded();
    void receivedPictureIsShownListedAndThumbnailed();
    void undecodablePictureIsReportedAfterTheBookkeeping();
    void whatComesAfterAPictureWaitsForIt();
    void receivedAccountAddsThenKeepsTheUsersOwn();
    void badAccountChangesNothing_data();
    void badAccountChangesNothing();
};

// A model tester watches the peer list while it is filled, so broken model signals fail before any
// other test runs.
void TestPeerMessages::initTestCase()
{
    Copy copy;
    QAbstractItemModelTester tester(&copy.link->peers);
    copy.showPeers({ "Tovalen 1:Bob 7", "Tovalen 1:Cy 9" });
}

void TestPeerMessages::onlyProgramProfilesAreListed()
{
    Copy c;
    // Only profiles with the exact prefix and version 1 are listed, letter case included; a prefix
    // with no user is dropped, while a number alone counts as a user.
    c.showPeers({ "Tovalen 1:Bob 7", "tovalen 1:Eve 1", "Tovalen 2:Dan 3", "Tovalen 1:42", "Tovalen 1" });
    QCOMPARE(c.link->peers.count(), 2);
    QCOMPARE(c.link->peers.text(0), QStringLiteral("Tovalen 1:Bob 7"));
    QCOMPARE(c.link->peers.text(1), QStringLiteral("Tovalen 1:42"));
}

void TestPeerMessages::onlyOurManagersArePaired()
{
    Copy c;
    tethering::RemoteManager ours, other;
    ours.managerIdentifier = QStringLiteral("m1");
    ours.managerText = QStringLiteral("MediaReceiverManager1");
    other.managerIdentifier = QStringLiteral("m2");
    other.managerText = QStringLiteral("mediareceivermanager1");
    // The manager text must match in letter case, so only the second manager is paired, though it
    // comes last.
    Q_EMIT c.lan.endManagersDiscovery({ other, ours });
    QCOMPARE(c.lan.paired, (QList<tethering::RemoteManager> { ours }));
}

void TestPeerMessages::rebuildChoosesTheFirstPeerAndLinks()
{
    Copy c;
    QSignalSpy buttons(c.link.get(), &PeerLink::sendButtonsEnabled);
    c.showPeers({ "Tovalen 1:Bob 7", "Tovalen 1:Cy 9" });
    // Choosing a peer makes its user part the remote user.
    c.link->choosePeer(1);
    QCOMPARE(c.state.remoteUser, QStringLiteral("Cy 9"));
    // A newcomer rebuilds the list, and the first entry is chosen again.
    c.showPeers({ "Tovalen 1:Bob 7", "Tovalen 1:Cy 9", "Tovalen 1:42" });
    // A rebuilt list resets the choice to row 0 and links to that peer.
    QCOMPARE(c.link->chosen(), 0);
    QCOMPARE(c.state.remoteUser, QStringLiteral("Bob 7"));
    QVERIFY(c.link->isLinked());
    QCOMPARE(buttons.last().at(0).toBool(), true);

    // With connecting set to fail, the chosen peer still becomes the remote user but stays
    // unlinked.
    c.lan.connectResult = false;
    c.showPeers({ "Tovalen 1:42" });
    QCOMPARE(c.state.remoteUser, QStringLiteral("42"));
    QVERIFY(!c.link->isLinked());
    QCOMPARE(buttons.last().at(0).toBool(), true); // enabled whether or not the link came up
    c.showPeers({});
    // An empty list turns the send buttons off.
    QCOMPARE(buttons.last().at(0).toBool(), false);
}

void TestPeerMessages::startEmptiesTheListAndUnpairsFromTheLast()
{
    Copy c;
    c.showPeers({ "Tovalen 1:Bob 7" });
    tethering::RemoteManager a, b;
    a.managerIdentifier = QStringLiteral("a");
    b.managerIdentifier = QStringLiteral("b");
    c.lan.paired = { a, b };
    // findPeers clears the list, unpairs the paired managers from last to first and starts exactly
    // one discovery.
    c.link->findPeers();
    QCOMPARE(c.link->peers.count(), 0);
    QCOMPARE(c.lan.unpaired, (QList<tethering::RemoteManager> { b, a }));
    QCOMPARE(c.lan.discoveries, 1);
}

void TestPeerMessages::textMessageGoesToTheChosenPeer()
{
    Copy c;
    c.sender->sendMessage({ "hi" }); // no peer: nothing happens
    QVERIFY(c.lan.sent.isEmpty());
    c.showPeers({ "Tovalen 1:Bob 7", "Tovalen 1:Cy 9" });
    c.link->choosePeer(1);
    // An empty message sends nothing either.
    c.sender->sendMessage({});
    QVERIFY(c.lan.sent.isEmpty());
    c.sender->sendMessage({ "hi", "there" });
    QCOMPARE(c.lan.sent.size(), 1);
    // The description is the Text prefix followed by the local user; the lines travel as CR LF
    // text to the second peer, the one chosen.
    QCOMPARE(c.lan.sent[0].description, QStringLiteral("TextAnn"));
    QCOMPARE(c.lan.sent[0].content, QByteArray("hi\r\nthere\r\n"));
    QCOMPARE(c.lan.sent[0].to.profileText, QStringLiteral("Tovalen 1:Cy 9"));
}

void TestPeerMessages::pictureNeedsAPicture()
{
    Copy c;
    c.showPeers({ "Tovalen 1:Bob 7" });
    c.sender->sendPhoto();
    // With no picture on hand, sendPhoto shows only a notice and sends nothing.
    QCOMPARE(
        c.prompter.texts(QStringLiteral("notice")), QStringList { "Please, take a photo before sending" });
    QVERIFY(c.lan.sent.isEmpty());
}

void TestPeerMessages::onlyAConfirmedPictureIsRecorded()
{
    Copy c;
    c.showPeers({ "Tovalen 1:Bob 7" });
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(Qt::red);
    // The tag follows the Photo prefix in the description, and the path is what History will
    // record.
    c.files->share.setPicture(image, QStringLiteral("cat.png - Ann"));
    c.files->share.setPicturePath(QStringLiteral("/pics/cat.png"));

    c.sender->sendPhoto();
    QCOMPARE(c.lan.sent.size(), 1);
    QCOMPARE(c.lan.sent[0].description, QStringLiteral("Photocat.png - Ann"));
    // The picture travels as PNG bytes, decoded here to check a pixel.
    QCOMPARE(QImage::fromData(c.lan.sent[0].content, "PNG").pixelColor(0, 0), QColor(Qt::red));
    c.sender->sendPhoto(); // still on its way: said, not sent twice
    QCOMPARE(c.lan.sent.size(), 1);
    QVERIFY(c.shell.status.contains(QStringLiteral("still on its way")));
    // Only the confirmed send 1 adds a Sent line and a History row holding the picture path.
    c.lan.finish(1, true);
    QCOMPARE(c.files->share.pictureLines().size(), 1);
    QVERIFY(c.files->share.pictureLines()[0].startsWith(QStringLiteral("cat.png - Ann - Sent: ")));
    QCOMPARE(c.historyPath(0), QStringLiteral("/pics/cat.png"));

    c.sender->sendPhoto();
    // The second send is id 2; its failure leaves both lists as they were and reports the peer and
    // the reason.
    c.lan.finish(2, false, QStringLiteral("The peer is not linked."));
    QCOMPARE(c.files->share.pictureLines().size(), 1); // no "Sent" line for a failed send
    QCOMPARE(c.files->records.historyList.count(), 1); // and no History row
    QCOMPARE(c.prompter.texts(QStringLiteral("error")),
        QStringList { "The picture was not sent to Bob 7: The peer is not linked." });
    QCOMPARE(c.prompter.nonModalErrors, 1); // reported from the layer's signal: no box that waits
}

void TestPeerMessages::aFailedTextIsReported()
{
    Copy c;
    c.showPeers({ "Tovalen 1:Bob 7" });
    // Two texts go out as sends 1 and 2; only the failed second one is reported, with the peer and
    // the reason.
    c.sender->sendMessage({ "hi" });
    c.sender->sendMessage({ "again" });
    c.lan.finish(1, true);
    c.lan.finish(2, false, QStringLiteral("Bob 7 left."));
    QCOMPARE(c.prompter.texts(QStringLiteral("error")),
        QStringList { "The message was not sent to Bob 7: Bob 7 left." });
}

void TestPeerMessages::tickedFilesAreSentInOrderAndRecorded()
{
    Copy c;
    c.showPeers({ "Tovalen 1:Bob 7" });
    // The two files are written so they can be opened; the middle row points nowhere and is never
    // ticked.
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

    c.sender->sendTickedFiles(-1); // no selected row: nothing
    QVERIFY(c.lan.sent.isEmpty());
    QSignalSpy busy(c.sender.get(), &MessageSender::busyChanged);
    c.sender->sendTickedFiles(1); // the selected row need not be ticked
    QCOMPARE(c.lan.sent.size(), 1); // one at a time
    QCOMPARE(c.lan.sent[0].description, QStringLiteral("Filea.txt - Ann"));
    // A progress signal for send 1 puts the file name on the status bar.
    Q_EMIT c.lan.sendProgress(1, 1, 2);
    QVERIFY(c.shell.status.startsWith(QStringLiteral("Sending a.txt")));
    // Each confirmed file starts the next ticked one, so b.txt goes only after a.txt is answered.
    c.lan.finish(1);
    QCOMPARE(c.lan.sent.size(), 2);
    QCOMPARE(c.lan.sent[1].filePath, b);
    c.lan.finish(2);
    // Sent rows get the clock's time; the unticked middle row keeps its status.
    QCOMPARE(c.files->share.status(0), QStringLiteral("Sent: ") + dateTimeText(c.clock.now()));
    QCOMPARE(c.files->share.status(1), QStringLiteral("To Send"));
    QCOMPARE(c.files->share.status(2), QStringLiteral("Sent: ") + dateTimeText(c.clock.now()));
    QCOMPARE(c.files->records.historyList.count(), 2);
    QCOMPARE(c.shell.status, QStringLiteral(".")); // the status bar is given back
    // busyChanged fires twice for the whole batch, once as it starts and once as it ends.
    QCOMPARE(busy.size(), 2);
}

void TestPeerMessages::aFailedFileSendStopsTheRest()
{
    Copy c;
    c.showPeers({ "Tovalen 1:Bob 7" });
    const QString a = c.makeFile(QStringLiteral("a.txt"));
    c.files->share.addFile(a, QString(), QStringLiteral("To Send"));
    // The same file is listed twice and a missing one third, all ticked, so the batch holds three.
    c.files->share.addFile(a, QString(), QStringLiteral("To Send"));
    c.files->share.addFile(c.folder.file(QStringLiteral("gone.txt")), QString(), QStringLiteral("To Send"));
    c.files->share.fileList.setAllChecked(true);
    c.sender->sendTickedFiles(0);
    // The first failure ends the batch: nothing more is sent, the failed row gets the reason, and
    // the two others stay To Send and are counted in the error.
    c.lan.finish(1, false, QStringLiteral("The peer could not save the file. Disk full."));
    QCOMPARE(c.lan.sent.size(), 1);
    QCOMPARE(
        c.files->share.status(0), QStringLiteral("Failed: The peer could not save the file. Disk full."));
    QCOMPARE(c.files->share.status(1), QStringLiteral("To Send"));
    QCOMPARE(c.files->records.historyList.count(), 0); // nothing recorded as sent
    QCOMPARE(c.prompter.texts(QStringLiteral("error")),
        QStringList { "\"a.txt\" was not sent to Bob 7: The peer could not save the file. Disk full.\n"
                      "2 more ticked file(s) were not sent." });
    QVERIFY(!c.sender->isSendingFiles());

    // A file that cannot be opened fails before anything is sent for it.
    c.files->share.fileList.setAllChecked(false);
    c.files->share.fileList.setChecked(2, true);
    // Only the missing file is ticked now; opening it fails, so its row is marked failed and a
    // second error is shown with no send made.
    c.sender->sendTickedFiles(0);
    QCOMPARE(c.lan.sent.size(), 1);
    QCOMPARE(c.prompter.texts(QStringLiteral("error")).size(), 2);
    QVERIFY(c.files->share.status(2).startsWith(QStringLiteral("Failed: Cannot open the file")));
}

void TestPeerMessages::aBatchStaysWithThePeerChosenAtSend()
{
    Copy c;
    c.showPeers({ "Tovalen 1:Bob 7", "Tovalen 1:Cy 9" });
    for (const char *name : { "a.txt", "b.txt", "c.txt" })
        c.files->share.addFile(c.makeFile(QString::fromLatin1(name)), QString(), QStringLiteral("To Send"));
    c.files->share.fileList.setAllChecked(true);
    // The batch is tied to the peer chosen at this moment, the first one.
    c.sender->sendTickedFiles(0);

    // A newcomer rebuilds the list and the user chooses someone else: the batch still goes to Bob.
    c.showPeers({ "Tovalen 1:Bob 7", "Tovalen 1:Cy 9", "Tovalen 1:Dee 2" });
    c.link->choosePeer(1);
    c.lan.finish(1);
    QCOMPARE(c.lan.sent.size(), 2);
    QCOMPARE(c.lan.sent[1].to.profileText, QStringLiteral("Tovalen 1:Bob 7"));
    QCOMPARE(c.files->records.historyList.count(), 1);
    QVERIFY(c.files->records.historyList.text(0).contains(QStringLiteral("Bob 7")));

    // Bob leaves while b.txt travels: its failure ends the batch; c.txt goes to nobody else.
    c.lan.profiles.removeFirst();
    Q_EMIT c.lan.remoteManagerShutdown(QStringLiteral("mBob"));
    c.lan.finish(2, false, QStringLiteral("The link was closed."));
    QCOMPARE(c.lan.sent.size(), 2);
    QCOMPARE(c.prompter.texts(QStringLiteral("error")).size(), 1);
    QVERIFY(c.prompter.texts(QStringLiteral("error"))[0].endsWith(
        QStringLiteral("1 more ticked file(s) were not sent.")));
    // The untouched third row stays To Send, and History keeps only the one file that got through.
    QCOMPARE(c.files->share.status(2), QStringLiteral("To Send"));
    QCOMPARE(c.files->records.historyList.count(), 1);
}

void TestPeerMessages::aSendDuringASendIsQueued()
{
    Copy c;
    c.showPeers({ "Tovalen 1:Bob 7", "Tovalen 1:Cy 9" });
    c.files->share.addFile(c.makeFile(QStringLiteral("a.txt")), QString(), QStringLiteral("To Send"));
    c.files->share.addFile(c.makeFile(QStringLiteral("b.txt")), QString(), QStringLiteral("To Send"));
    c.files->share.fileList.setChecked(0, true);
    // The first batch goes to the first peer; the second, made for the peer chosen next, waits
    // behind it while the status names its size and peer.
    c.sender->sendTickedFiles(0);
    c.files->share.fileList.setChecked(0, false);
    c.files->share.fileList.setChecked(1, true);
    c.link->choosePeer(1);
    c.sender->sendTickedFiles(1);
    QCOMPARE(c.lan.sent.size(), 1); // one at a time
    QCOMPARE(c.shell.status,
        QStringLiteral("1 more file(s) for Cy 9 will go when the files on their way are through."));

    // Cy's batch is not disturbed when Bob leaves.
    Q_EMIT c.lan.remoteManagerShutdown(QStringLiteral("mBob"));
    // Once the first batch is through, the queued one starts and goes to its own peer, though the
    // first peer left meanwhile.
    c.lan.finish(1);
    QCOMPARE(c.lan.sent.size(), 2);
    QCOMPARE(c.lan.sent[1].to.profileText, QStringLiteral("Tovalen 1:Cy 9"));
    c.lan.finish(2);
    QCOMPARE(c.files->records.historyList.count(), 2);
    QVERIFY(!c.sender->isSendingFiles());
    // With both batches through, the status bar is given back.
    QCOMPARE(c.shell.status, QStringLiteral("."));
}

void TestPeerMessages::accountTransferClosesTheLink()
{
    Copy c;
    c.showPeers({ "Tovalen 1:Bob 7" });
    QVERIFY(c.link->isLinked());
    Catalogue::Account account;
    account.accountName = QStringLiteral("Home");
    c.sender->sendAccount(account);
    QCOMPARE(c.lan.sent[0].description, QStringLiteral("EMail"));
    QVERIFY(c.lan.disconnects.isEmpty()); // not before the account is through
    // Only when the account send is confirmed is the link to that peer closed.
    c.lan.finish(1);
    QCOMPARE(c.lan.disconnects, QList<QString> { "Tovalen 1:Bob 7" });
    QVERIFY(!c.link->isLinked());
    c.sender->sendMessage({ "hi" });
    // A later send links again to the same profile.
    QCOMPARE(c.lan.connects.last(), QStringLiteral("Tovalen 1:Bob 7")); // links again
}

void TestPeerMessages::aRefusedSendIsReportedLikeAFailedOne()
{
    // The real layer refuses a send to a peer it has no link with; the program
    // must hear of it like any other failure, or its bookkeeping never runs.
    TempProgramFolder folder;
    // The real layer is built from settings read from a temporary program folder; with no peer
    // linked, the send has to come back as a failure through sendFinished.
    TetheringLan lan(lanSettingsFromIni(folder.path(), folder.path()));
    QSignalSpy finished(&lan, &LanLayer::sendFinished);
    const quint64 id = lan.sendBytes(
        FakeLan::profile(QStringLiteral("Tovalen 1:Bob 7")), QStringLiteral("TextAnn"), "hi\r\n");
    // A non-zero id is returned at once; within two seconds sendFinished brings that id, false and
    // a non-empty reason.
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
    // The first text starts with an empty line and the sender's name with a colon, then the
    // message lines.
    QCOMPARE(c.messages.lines(), (QStringList { "", "Bob:", "hi", "there" }));
    c.messages.keepOnly(QString()); // the Delete key with nothing selected
    c.receive(QStringLiteral("TextBob"), "again\r\n");
    // After the memo was emptied, the same sender's next text adds only its lines, with no new
    // sender line.
    QCOMPARE(c.messages.lines(), QStringList { "again" });
}

void TestPeerMessages::receivedFilesNeverClash()
{
    Copy c;
    // Each content is its own description, so the saved bytes show which arrival a file holds.
    for (const char *d : { "Filereport.pdf.bak - Bob", "Filereport.pdf - Bob", "Filereport.pdf - Bob",
             "File../../evil.sh - Bob" })
        c.receive(QString::fromLatin1(d), QByteArray(d));
    const QString files = c.state.sendFilePath;
    QCOMPARE(c.files->share.fileList.text(0), files + QStringLiteral("report.pdf.bak"));
    // A name already taken gets @2, then @3; a different name that merely begins with it keeps its
    // own.
    QCOMPARE(c.files->share.fileList.text(1), files + QStringLiteral("report.pdf@2"));
    QCOMPARE(c.files->share.fileList.text(2), files + QStringLiteral("report.pdf@3"));
    // The path part is stripped, so the file is saved under its bare name and no evil.sh appears
    // in the test folder.
    QCOMPARE(c.files->share.fileList.tag(3), QStringLiteral("evil.sh"));
    QVERIFY(c.files->share.status(1).startsWith(QStringLiteral("Received on ")));
    QFile saved(files + QStringLiteral("report.pdf@2"));
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), QByteArray("Filereport.pdf - Bob"));
    QVERIFY(!QFileInfo::exists(c.folder.file(QStringLiteral("evil.sh"))));
    QCOMPARE(c.files->records.historyList.count(), 4);
    QCOMPARE(c.historyPath(1), files + QStringLiteral("report.pdf@2"));
    // All four were answered with an empty string, meaning taken.
    QCOMPARE(c.lan.answers, QStringList(4, QString())); // each taken, once it was under its name
}

void TestPeerMessages::receivedFilesNeverReplaceFilesOnDisk()
{
    Copy c;
    // A file left from an earlier run already uses the name.
    QFile old(c.state.sendFilePath + QStringLiteral("notes.txt"));
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("from an earlier run");
    old.close();
    c.receive(QStringLiteral("Filenotes.txt - Bob"), "new");
    // The arrival is saved as @2, and the old content is left as it was.
    QCOMPARE(c.files->share.fileList.tag(0), QStringLiteral("notes.txt@2"));
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("from an earlier run"));
}

void TestPeerMessages::receivedNamesAreMadeHarmless_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("saved"); // empty: refused
    // Invisible direction and width characters are dropped, and slash look-alikes become
    // underscores.
    QTest::newRow("right-to-left override") << QString::fromUtf8("invoice\u202Efdp.exe") << "invoicefdp.exe";
    QTest::newRow("zero-width space") << QString::fromUtf8("a\u200Bb.txt") << "ab.txt";
    QTest::newRow("division slash") << QString::fromUtf8("etc\u2215passwd") << "etc_passwd";
    // Once the look-alikes are replaced the name still starts with dots, so it is refused like a
    // leading dot.
    QTest::newRow("look-alike parent") << QString::fromUtf8("..\u2215..\u2215x.sh") << "";
    QTest::newRow("fullwidth solidus") << QString::fromUtf8("a\uFF0Fb.txt") << "a_b.txt";
    QTest::newRow("leading dot") << ".bashrc"
                                 << "";
    QTest::newRow("leading dash") << "-rf"
                                  << "";
    // Names starting with a dot or a dash are refused, the layer's staging names included.
    QTest::newRow("staging name") << ".tethering-abc.part"
                                  << "";
    // Three hundred characters that each take two UTF-8 bytes are cut to 127, which is 254 bytes.
    QTest::newRow("too long") << QString(300, QChar(0xE9)) << QString(127, QChar(0xE9));
}

void TestPeerMessages::receivedNamesAreMadeHarmless()
{
    QFETCH(QString, name);
    QFETCH(QString, saved);
    Copy c;
    c.receive(QStringLiteral("File") + name + QStringLiteral(" - Bob"), "x");
    // A refused name stores nothing, and the answer says which beginning is not allowed.
    if (saved.isEmpty()) {
        QCOMPARE(c.files->share.fileCount(), 0);
        QVERIFY(c.lan.answers.value(0).contains(QStringLiteral("may not begin with")));
        return;
    }
    QCOMPARE(c.files->share.fileList.tag(0), saved);
    QVERIFY(QFileInfo::exists(c.state.sendFilePath + saved));
    // The clash suffix never pushes a name past what the file system takes.
    c.receive(QStringLiteral("File") + name + QStringLiteral(" - Bob"), "y");
    QVERIFY(c.files->share.fileList.tag(1).endsWith(QStringLiteral("@2")));
    QVERIFY(c.files->share.fileList.tag(1).toUtf8().size() <= 255);
    QVERIFY(QFileInfo::exists(c.files->share.fileList.text(1)));
}

void TestPeerMessages::aDanglingLinkCountsAsTaken()
{
    Copy c;
    QTemporaryDir outside;
    const QString target = outside.filePath(QStringLiteral("planted.txt"));
    // A link in the receiving folder points at a file that does not exist yet.
    QVERIFY(QFile::link(target, c.state.sendFilePath + QStringLiteral("planted.txt")));
    // The link's name counts as taken although its target is missing, so the arrival is saved as
    // @2 and the link is left in place.
    c.receive(QStringLiteral("Fileplanted.txt - Bob"), "payload");
    QVERIFY(!QFileInfo::exists(target)); // nothing written through the link
    QCOMPARE(c.files->share.fileList.tag(0), QStringLiteral("planted.txt@2"));
    QVERIFY(QFileInfo(c.state.sendFilePath + QStringLiteral("planted.txt")).isSymLink());
}

void TestPeerMessages::blockListAppliesToTheNameAndTheLink_data()
{
    QTest::addColumn<bool>("bypass");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("link");
    QTest::addColumn<bool>("kept");
    // With bypass on everyone gets through; otherwise a sender is blocked by the name in the
    // description or by the user in the profile, for every kind.
    QTest::newRow("everyone allowed") << true << "Filea.txt - Mal"
                                      << "Tovalen 1:Mal 3" << true;
    QTest::newRow("blocked by name") << false << "Filea.txt - Mal"
                                     << "Tovalen 1:Mal 3" << false;
    QTest::newRow("blocked link, other name") << false << "Filea.txt - Bob"
                                              << "Tovalen 1:Mal 3" << false;
    QTest::newRow("not blocked") << false << "Filea.txt - Bob"
                                 << "Tovalen 1:Bob 7" << true;
    QTest::newRow("blocked picture") << false << "Photoa.png - Bob"
                                     << "Tovalen 1:Mal 3" << false;
    QTest::newRow("blocked text") << false << "TextMal"
                                  << "Tovalen 1:Mal 3" << false;
    QTest::newRow("blocked account") << false << "EMail"
                                     << "Tovalen 1:Mal 3" << false;
}

void TestPeerMessages::blockListAppliesToTheNameAndTheLink()
{
    QFETCH(bool, bypass);
    QFETCH(QString, description);
    QFETCH(QString, link);
    QFETCH(bool, kept);
    Copy c;
    c.block(QStringLiteral("Mal"));
    c.state.bypassBlockList = bypass;
    QImage image(2, 2, QImage::Format_RGB32);
    QByteArray content;
    QBuffer buffer(&content);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    // Each kind gets content it would otherwise accept (a PNG, twelve valid account lines or a
    // text line), so only blocking can stop it.
    if (description == QLatin1String("EMail"))
        content = Catalogue::encodeLines(
            { "|##|", "Mal's", "pop.evil", "110", "", "", "", "smtp.evil", "25", "", "", "" });
    else if (description.startsWith(QLatin1String("Text")))
        content = "hello\r\n";
    c.receive(description, content, link);
    // Any trace counts: a listed file, a picture line, message lines beyond the first, or a mail
    // account row.
    const int effects = c.files->share.fileCount() + c.files->share.pictureLines().size()
        + int(c.messages.lines().size() > 1) + c.tables.mailAccounts.recordCount();
    QCOMPARE(effects > 0, kept);
    // A blocked sender learns only that it was not taken.
    QCOMPARE(c.lan.answers,
        QStringList { kept ? QString() : QStringLiteral("The peer did not take the content.") });
}

void TestPeerMessages::aBlockedPeerStaysBlockedUnderANewName()
{
    Copy c;
    c.block(QStringLiteral("Mal"));
    c.state.bypassBlockList = false;
    c.showPeers({ "Tovalen 1:Mal 3" }); // seen under the blocked name: its identity is remembered
    // Same peer (same pinned identity), new name.
    c.lan.deliver(
        QStringLiteral("Filea.txt - Nice"), "x", QStringLiteral("Tovalen 1:Nice 3"), QStringLiteral("mMal"));
    // The new name is refused because the manager matches the one seen under the blocked name.
    QCOMPARE(c.files->share.fileCount(), 0);
    // It is remembered across runs, in Tovalen.ini.
    ResourceReceiver again(c.state, c.tables.users, c.tables.mailAccounts, c.files->share, c.files->records,
        c.messages, c.notifier, c.clock, c.shell);
    // A fresh receiver refuses the same manager at once, so the identity was written to disk, not
    // only held in memory.
    QCOMPARE(again.admit(FakeLan::profile(QStringLiteral("Tovalen 1:Nice 3"), QStringLiteral("mMal")),
                 QStringLiteral("TextNice"), 4),
        QStringLiteral("The peer did not take the content."));
    // Unblocking the name unblocks the peer.
    QVERIFY(c.tables.users.locate(QStringLiteral("UserName"), QStringLiteral("Mal")));
    // Deleting the name's row lifts the block on the identity tied to it too.
    c.tables.users.deleteCurrent();
    c.lan.deliver(
        QStringLiteral("Filea.txt - Nice"), "x", QStringLiteral("Tovalen 1:Nice 3"), QStringLiteral("mMal"));
    QCOMPARE(c.files->share.fileCount(), 1);
}

void TestPeerMessages::streamsAboveTheirCapAreRefusedAtTheStart_data()
{
    QTest::addColumn<QString>("description");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("taken");
    // Text and accounts above 1 MiB are refused and pictures above 64 MiB; files have no cap, and
    // a description of no known kind is refused at any size.
    QTest::newRow("text at its cap") << "TextBob" << qint64(1 << 20) << true;
    QTest::newRow("text above") << "TextBob" << qint64((1 << 20) + 1) << false;
    QTest::newRow("account above") << "EMail" << qint64((1 << 20) + 1) << false;
    QTest::newRow("picture above") << "Photoa.png - Bob" << qint64((64 << 20) + 1) << false;
    QTest::newRow("file of any size") << "Filea.iso - Bob" << (qint64(40) << 30) << true;
    // "Textual" passes as text whose sender is "ual".
    QTest::newRow("text from ual") << "Textual" << qint64(1) << true;
    QTest::newRow("no kind at all") << "Hello" << qint64(1) << false;
}

void TestPeerMessages::streamsAboveTheirCapAreRefusedAtTheStart()
{
    QFETCH(QString, description);
    QFETCH(qint64, size);
    QFETCH(bool, taken);
    Copy c;
    const QString refusal
        = c.receiver->admit(FakeLan::profile(QStringLiteral("Tovalen 1:Bob 7")), description, size);
    QCOMPARE(refusal.isEmpty(), taken);
}

void TestPeerMessages::oversizedPictureIsNotDecoded()
{
    // A small PNG whose header claims 8000 x 8000 pixels: refused before any pixel is decoded.
    QImage image(1, 1, QImage::Format_RGB32);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    // Writes v as four big-endian bytes at the given offset.
    auto be32 = [&](int at, quint32 v) {
        for (int i = 0; i < 4; ++i)
            png[at + i] = char(v >> (24 - 8 * i));
    };
    // In a PNG the eight-byte signature and the first chunk's length come first, so the header
    // chunk's type starts at 12, its width at 16 and its height at 20.
    be32(16, 8000);
    be32(20, 8000);
    quint32 crc = 0xFFFFFFFF; // the header chunk's CRC over its type and data
    // Bytes 12 to 28 are the header chunk's type and thirteen data bytes; the CRC follows at 29
    // and is stored inverted, so the edited header still passes the reader's check.
    for (int i = 12; i < 29; ++i) {
        crc ^= quint8(png[i]);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
    }
    be32(29, ~crc);
    QBuffer check(&png);
    check.open(QIODevice::ReadOnly);
    // The reader reports 8000 x 8000 from the header alone, without decoding pixels.
    QCOMPARE(QImageReader(&check).size(), QSize(8000, 8000));

    Copy c;
    c.receive(QStringLiteral("Photobig.png - Bob"), png);
    // Decoding runs off the window's thread, so the test waits for the answer.
    QTRY_VERIFY_WITH_TIMEOUT(!c.lan.answers.isEmpty(), 30000);
    QVERIFY(!c.files->share.hasPicture());
    QVERIFY(
        c.prompter.texts(QStringLiteral("error")).value(0).contains(QStringLiteral("8000 x 8000 pixels")));
    // The user sees an error naming the size, and the peer gets a refusal answer.
    QVERIFY(c.lan.answers.value(0).startsWith(QStringLiteral("The peer could not show the picture.")));
}

void TestPeerMessages::receivedPictureIsShownListedAndThumbnailed()
{
    Copy c;
    const QString sound = c.folder.file(QStringLiteral("ding.wav"));
    // An empty sound file is enough, as the fake notifier only records the path.
    QFile(sound).open(QIODevice::WriteOnly);
    c.state.soundFilePath = sound;
    QImage image(5, 4, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    c.receive(QStringLiteral("Photocat.png - Bob"), png);
    // Waits until decoding ends with an empty answer, meaning taken.
    QTRY_COMPARE_WITH_TIMEOUT(c.lan.answers, QStringList { QString() }, 30000);
    QCOMPARE(c.files->share.picture().size(), QSize(5, 4));
    QCOMPARE(c.files->share.pictureTag(), QStringLiteral("cat.png - Bob"));
    // The picture line is the tag, then the clock's time, then " - Received".
    QCOMPARE(c.files->share.pictureLines(),
        QStringList {
            QStringLiteral("cat.png - Bob") + dateTimeText(c.clock.now()) + QStringLiteral(" - Received") });
    QCOMPARE(c.files->records.thumbnails.rowCount(), 1);
    QCOMPARE(c.notifier.played, QStringList { sound });
    QCOMPARE(c.files->records.historyList.count(), 0); // pictures are not recorded until saved
}

void TestPeerMessages::undecodablePictureIsReportedAfterTheBookkeeping()
{
    Copy c;
    QSignalSpy failed(c.receiver.get(), &ResourceReceiver::failed);
    // receive is called directly, bypassing admit, so the failure can come only from decoding the
    // given file.
    c.receiver->receive({ QStringLiteral("Photobad.png - Bob"), c.folder.file("Options.cds"), 1,
        FakeLan::profile(QStringLiteral("Tovalen 1:Bob 7")), nullptr });
    // The failure arrives by signal after the picture line is already recorded.
    QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, 30000);
    QVERIFY(failed.at(0).at(0).toString().startsWith(QStringLiteral("The picture received from Bob")));
    QCOMPARE(c.files->share.pictureLines().size(), 1);
    QCOMPARE(c.files->records.thumbnails.rowCount(), 0); // an empty picture makes no thumbnail
}

void TestPeerMessages::whatComesAfterAPictureWaitsForIt()
{
    // The picture is decoded off the window's thread; the text behind it, and a failure behind that,
    // are still handled in the order they came.
    Copy c;
    QSignalSpy arrived(c.receiver.get(), &ResourceReceiver::arrived);
    QImage image(3, 3, QImage::Format_RGB32);
    image.fill(Qt::green);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    c.receive(QStringLiteral("Photocat.png - Bob"), png);
    c.receive(QStringLiteral("TextBob"), "after the picture\r\n");
    c.receive(QStringLiteral("EMail"), Catalogue::encodeLines({ "too", "short" }));
    // Nothing is signalled yet: the text waits behind the picture still being decoded.
    QCOMPARE(arrived.count(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(c.lan.answers.size(), 3, 30000);
    // Two arrivals come in order, picture first; the short account is not counted as arrived but
    // is answered with a refusal and one error.
    QCOMPARE(arrived.count(), 2);
    QCOMPARE(arrived.at(0).at(0).toInt(), int(Catalogue::Kind::Photo));
    QCOMPARE(arrived.at(1).at(0).toInt(), int(Catalogue::Kind::Text));
    QCOMPARE(c.lan.answers.mid(0, 2), QStringList({ QString(), QString() }));
    QVERIFY(c.lan.answers.at(2).startsWith(QStringLiteral("The peer could not store the mail account.")));
    QCOMPARE(c.prompter.texts(QStringLiteral("error")).size(), 1);
}

void TestPeerMessages::receivedAccountAddsThenKeepsTheUsersOwn()
{
    Copy c;
    // Twelve lines in account order; the ports and passwords are non-default, so the checks below
    // show they were kept.
    const QStringList lines { "|##|", "Home", "pop.example.org", "995", "ann", "s3cr", "ann@example.org",
        "smtp.example.org", "465", "Simple Login", "ann", "s3cr" };
    c.receive(QStringLiteral("EMail"), Catalogue::encodeLines(lines));
    QCOMPARE(c.shell.status, QStringLiteral("EMail Account - Home Added to Tovalen"));
    // A second account under the same name never redirects the first one's mail.
    QStringList other { "|##|", "Home", "pop.evil.example", "110", "", "", "", "", "", "", "", "" };
    // A same-named account is stored under the name with the sender in brackets, and a number is
    // added once that is taken too.
    c.receive(QStringLiteral("EMail"), Catalogue::encodeLines(other));
    QCOMPARE(c.shell.status, QStringLiteral("EMail Account - Home (from Bob) Added to Tovalen"));
    c.receive(QStringLiteral("EMail"), Catalogue::encodeLines(other));
    QCOMPARE(c.shell.status, QStringLiteral("EMail Account - Home (from Bob) 2 Added to Tovalen"));

    // The file is read again through a new table to check what was written to disk.
    Table t(Layouts::mailAccounts());
    t.open(c.state.rootPath + QStringLiteral("/EMailCfg.cds"));
    // Three rows exist; the first keeps its own servers, port and password.
    QCOMPARE(t.recordCount(), 3);
    QVERIFY(t.locate(QStringLiteral("AccountName"), QStringLiteral("Home")));
    QCOMPARE(t.text(QStringLiteral("POPServer")), QStringLiteral("pop.example.org"));
    QCOMPARE(t.field(QStringLiteral("SMTPPort")).toInt(), 465);
    QCOMPARE(t.text(QStringLiteral("POPPassword")), QStringLiteral("s3cr"));
    QCOMPARE(t.text(QStringLiteral("LastUpdated")), dateTimeText(c.clock.now()));
    QVERIFY(t.locate(QStringLiteral("AccountName"), QStringLiteral("Home (from Bob)")));
    QCOMPARE(t.text(QStringLiteral("POPServer")), QStringLiteral("pop.evil.example"));
    QCOMPARE(t.field(QStringLiteral("SMTPPort")).toInt(), 25); // blank lines keep the new row's values
    QCOMPARE(c.lan.answers, QStringList(3, QString()));
}

void TestPeerMessages::badAccountChangesNothing_data()
{
    QTest::addColumn<QStringList>("lines");
    // Too few lines, a non-numeric port, or a port outside 1..65535 each make the account
    // unreadable.
    QTest::newRow("too few lines") << QStringList { "|##|", "Home", "pop.example.org" };
    QTest::newRow("port not a number")
        << QStringList { "|##|", "Home", "pop", "99x", "", "", "", "", "25", "", "", "" };
    QTest::newRow("port zero") << QStringList { "|##|", "Home", "pop", "0", "", "", "", "", "25", "", "",
        "" };
    QTest::newRow("port too high") << QStringList { "|##|", "Home", "pop", "110", "", "", "", "", "70000", "",
        "", "" };
}

void TestPeerMessages::badAccountChangesNothing()
{
    QFETCH(QStringList, lines);
    Copy c;
    // receive is called directly so its exception reaches the test; afterwards no row was added
    // and the table stays open.
    QVERIFY_THROWS_EXCEPTION(TovalenError,
        c.receiver->receive({ QStringLiteral("EMail"),
            [&] {
                const QString p = c.folder.file(QStringLiteral("account.part"));
                QFile f(p);
                f.open(QIODevice::WriteOnly);
                f.write(Catalogue::encodeLines(lines));
                return p;
            }(),
            0, FakeLan::profile(QStringLiteral("Tovalen 1:Bob 7")), nullptr }));
    QCOMPARE(c.tables.mailAccounts.recordCount(), 0);
    QVERIFY(c.tables.mailAccounts.isOpen());
}

QTEST_MAIN(TestPeerMessages)
#include "test_peer_messages.moc"
