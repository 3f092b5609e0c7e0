#include "GMailCanned.h"
#include "StandIn.h"
#include "mail/GMailReader.h"
#include "mail/MailComposer.h"
#include "mail/MailReader.h"
#include "mail/MimeMessage.h"
#include "mail/ui/EMailPage.h"
#include "mail/ui/MailController.h"
#include "oauth/TokenStore.h"
#include "oauth/ui/AuthorizeWindow.h"
#include "tests/cloud/CloudFixture.h"
#include "tests/support/AppRun.h"
#include "tests/support/Controls.h"
#include "tests/support/MailServers.h"
#include "tests/support/TempProgramFolder.h"

#include <QSettings>
#include <QSignalSpy>
#include <QtTest>
#include <QtWidgets>

using namespace GMailCanned;

// GMail mode as a user meets it: the GMail button with tokens kept from an
// earlier run, with an expired one, and with none (sign-in in the browser);
// Receive page by page; Delete, Save; a reply that leaves through SMTP.
class TestGMailEndToEnd : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QVERIFY(m_server.start()); }
    void init();
    // Dropping the folder after each test means every test starts without kept tokens or saved
    // files from the one before.
    void cleanup() { m_folder.reset(); }
    void gmailButton_data();
    void gmailButton();
    void withoutClientId();
    void receivePagesDeleteAndSave();
    void replyGoesOutThroughSmtp();
    void forwardAndAddedFiles();
    void signInRefused();
    void signInWindowEnds_data();
    void signInWindowEnds();
    void serviceOutOfReach();
    void emptyInbox();

private:
    void writeIni(bool withClientId);
    void storeTokens(const StandIn::Grant &g);
    void switchToGMail(AppRun &run);

    // Shared, long-lived fake of the sign-in and GMail endpoints; tests change its inbox, faults
    // and approval flag and read back its counters.
    StandIn m_server;
    MailServers m_servers;
    std::unique_ptr<TempProgramFolder> m_folder;
};

// Runs before each test and each data row, so every row sees the same 25-message inbox and an
// empty trash list.
void TestGMailEndToEnd::init()
{
    m_folder = std::make_unique<TempProgramFolder>();
    fillInbox(m_server, 25);
    m_server.gmailTrashed.clear();
    writeIni(true);
}

// Must run before AppRun is built, because the program reads these settings when it starts.
void TestGMailEndToEnd::writeIni(bool withClientId)
{
    QSettings ini(m_folder->file(QStringLiteral("Tovalen.ini")), QSettings::IniFormat);
    ini.beginGroup(QStringLiteral("GMail"));
    ini.setValue(QStringLiteral("ClientId"), withClientId ? m_server.clientId(StandIn::Google) : QString());
    ini.setValue(QStringLiteral("ClientSecret"), m_server.clientSecret(StandIn::Google));
    ini.setValue(QStringLiteral("AuthorizeUrl"), m_server.authorizeUrl(StandIn::Google).toString());
    ini.setValue(QStringLiteral("TokenUrl"), m_server.tokenUrl(StandIn::Google).toString());
    ini.setValue(QStringLiteral("ApiUrl"), m_server.gmailUrl().toString());
    // Port 0 is written here, yet signInWindowEnds reads a positive port back from the redirect
    // address and relies on it, so it never assumes a fixed port.
    ini.setValue(QStringLiteral("RedirectPort"), 0);
    ini.endGroup();
    // The CA file comes from the real mail servers and is written only when they are available;
    // the one test that sends through SMTP skips itself otherwise.
    if (m_servers.unavailable().isEmpty())
        ini.setValue(QStringLiteral("Mail/CAFile"), m_servers.ca());
}

// Writes the grant's tokens to google.ini in the Mail layout, so the next AppRun finds them as
// kept from an earlier run.
void TestGMailEndToEnd::storeTokens(const StandIn::Grant &g)
{
    OAuthTokens t;
    t.accessToken = g.access;
    t.refreshToken = g.refresh;
    TokenStore(m_folder->file(QStringLiteral("google.ini")), TokenStore::Layout::Mail).save(t);
}

// Clicks the GMail button and waits up to 30 s for the first listing; the first argument of that
// signal is the success flag, which must be true.
void TestGMailEndToEnd::switchToGMail(AppRun &run)
{
    QSignalSpy listed(&run.main().mailTab().gmail(), &GMailReader::listingFinished);
    control<QPushButton>(&run.main().mailTab().page(), "gmailButton")->click();
    QVERIFY(QTest::qWaitFor([&] { return !listed.isEmpty(); }, 30000));
    QVERIFY(listed.at(0).at(0).toBool());
}

void TestGMailEndToEnd::gmailButton_data()
{
    QTest::addColumn<QString>("tokens");
    QTest::newRow("tokens stored") << "stored";
    QTest::newRow("expired token refreshed") << "expired";
    QTest::newRow("no tokens: browser sign-in") << "none";
}

void TestGMailEndToEnd::gmailButton()
{
    QFETCH(QString, tokens);
    if (tokens != QLatin1String("none")) {
        const StandIn::Grant g = m_server.grant(StandIn::Google);
        storeTokens(g);
        if (tokens == QLatin1String("expired"))
            m_server.expireAccessTokens(StandIn::Google);
    }
    const int refreshes = m_server.refreshCount[StandIn::Google];
    AppRun run;
    run.show();
    CloudFixture::Browser browser;
    // Replaces the real browser launch, so the fixture follows the authorize address and answers
    // the redirect itself.
    run.main().mailTab().gmail().openUrl = [&](const QUrl &address) { browser.open(address); };
    EMailPage &page = run.main().mailTab().page();

    // The spy has to exist before the click, or a fast listing could finish before anything
    // watches it.
    QSignalSpy listed(&run.main().mailTab().gmail(), &GMailReader::listingFinished);
    control<QPushButton>(&page, "gmailButton")->click();
    // The listing waits for the sign-in and says so.
    QCOMPARE(run.main().statusText(), QStringLiteral("Signing in to GMail..."));
    // Right after the click, before the event loop has run, GMail mode is already on and the
    // button shows its highlighted style.
    QVERIFY(run.main().mailTab().state().useGmail);
    QCOMPARE(control<QPushButton>(&page, "gmailButton")->styleSheet(), QStringLiteral("color: #ff0000;"));
    QVERIFY(QTest::qWaitFor([&] { return !listed.isEmpty(); }, 30000));
    QVERIFY(listed.at(0).at(0).toBool());

    // 25 messages are in the inbox but only 10 rows show, one page; the first row is selected and
    // its subject and text fill the editors.
    QCOMPARE(control<QTableView>(&page, "messageList")->model()->rowCount(), 10);
    QCOMPARE(control<QTableView>(&page, "messageList")->model()->index(0, 2).data().toString(),
        QStringLiteral("Message 1"));
    QCOMPARE(control<QTableView>(&page, "messageList")->currentIndex().row(), 0);
    QCOMPARE(control<QLineEdit>(&page, "subjectEdit")->text(), QStringLiteral("Message 1"));
    QCOMPARE(
        control<QPlainTextEdit>(&page, "messageEdit")->toPlainText(), QStringLiteral("Text of message 1"));
    QCOMPARE(run.main().mailTab().state().mode, MailMode::Reading);
    // Only the row without tokens may open the browser, and only the expired row may refresh
    // exactly once.
    QCOMPARE(browser.opened, tokens == QLatin1String("none") ? 1 : 0);
    QCOMPARE(m_server.refreshCount[StandIn::Google] - refreshes, tokens == QLatin1String("expired") ? 1 : 0);
    // Whatever way the token came, it is kept for the next run.
    const OAuthTokens kept
        = TokenStore(m_folder->file(QStringLiteral("google.ini")), TokenStore::Layout::Mail).load();
    QVERIFY(!kept.accessToken.isEmpty());
    QVERIFY(m_server.isRefreshTokenValid(StandIn::Google, kept.refreshToken));
    QVERIFY(run.prompter.asked.isEmpty());
}

// Rewrites the ini with an empty ClientId before the app starts; the click must then give exactly
// one notice and leave GMail mode off with the button unstyled.
void TestGMailEndToEnd::withoutClientId()
{
    writeIni(false);
    AppRun run;
    run.show();
    control<QPushButton>(&run.main().mailTab().page(), "gmailButton")->click();
    QCOMPARE(run.prompter.texts(QStringLiteral("notice")),
        QStringList { QStringLiteral("Please provide a valid application ID for the client component") });
    QVERIFY(!run.main().mailTab().state().useGmail);
    QCOMPARE(control<QPushButton>(&run.main().mailTab().page(), "gmailButton")->styleSheet(), QString());
}

// Uses the first two pages of the 25-message inbox: 1 to 10 at start, then 11 to 20 after Receive.
void TestGMailEndToEnd::receivePagesDeleteAndSave()
{
    QJsonObject withFile = multipart("multipart/mixed",
        { textPart("text/plain", "See the picture"), filePart("Photo.PNG", "att1", 67),
            filePart("Photo.PNG", "att2", 6) },
        topHeaders("Picture"));
    // Only inbox slot 1 is replaced, so row 1 of the first page becomes the message with two
    // attachments of one name.
    m_server.gmailInbox[1] = StandIn::Mail { "m2", withFile,
        { { "att1", StandIn::samplePicture() }, { "att2", QByteArray("second") } } };
    storeTokens(m_server.grant(StandIn::Google));
    AppRun run;
    run.show();
    EMailPage &page = run.main().mailTab().page();
    switchToGMail(run);
    GMailReader &gmail = run.main().mailTab().gmail();

    // A click on a row shows that message; its attachment is listed and saved on demand.
    control<QTableView>(&page, "messageList")
        ->setCurrentIndex(control<QTableView>(&page, "messageList")->model()->index(1, 0));
    QCOMPARE(control<QLineEdit>(&page, "subjectEdit")->text(), QStringLiteral("Picture"));
    // Two attachments of one name: the second is numbered and neither overwrites the other.
    QCOMPARE(run.main().mailTab().reader().attachments.stringList(),
        QStringList({ QStringLiteral("Photo.PNG"), QStringLiteral("Photo (2).PNG") }));
    QSignalSpy saved(&gmail, &GMailReader::attachmentSaved);
    // Saves the second entry before the first, so the check below shows that each file on disk
    // matches its listed name and not the order of saving.
    for (int row : { 1, 0 }) {
        control<QListView>(&page, "attachmentList")
            ->setCurrentIndex(control<QListView>(&page, "attachmentList")->model()->index(row, 0));
        control<QPushButton>(&page, "saveAttachmentButton")->click();
    }
    QVERIFY(QTest::qWaitFor([&] { return saved.size() == 2; }, 30000));
    QFile file(m_folder->file(QStringLiteral("EMailAttm/Photo.PNG")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), StandIn::samplePicture());
    QFile second(m_folder->file(QStringLiteral("EMailAttm/Photo (2).PNG")));
    QVERIFY(second.open(QIODevice::ReadOnly));
    QCOMPARE(second.readAll(), QByteArray("second"));
    // The saved file must not be readable by group or others.
    QCOMPARE(
        file.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
    // A double-click opens it as a picture in the share panel.
    QSignalSpy opened(&gmail, &GMailReader::attachmentOpened);
    Q_EMIT control<QListView>(&page, "attachmentList")
        ->doubleClicked(control<QListView>(&page, "attachmentList")->model()->index(0, 0));
    QVERIFY(QTest::qWaitFor([&] { return !opened.isEmpty(); }, 30000));
    QCOMPARE(run.main().activeTab(), int(Shell::ChatShareTab));
    // Switches back after the double-click has moved to the share panel, as a user would, before
    // pressing Receive.
    run.main().setActiveTab(Shell::EMailTab);

    // Receive brings the next page; a second press while it runs is refused.
    QSignalSpy listed(&gmail, &GMailReader::listingFinished);
    control<QPushButton>(&page, "receiveButton")->click();
    // The second click comes before the event loop runs, while the first Receive is certainly
    // still busy, so it must be refused with a status text.
    control<QPushButton>(&page, "receiveButton")->click();
    QCOMPARE(run.main().statusText(), QStringLiteral("Receive is already running."));
    QVERIFY(QTest::qWaitFor([&] { return listed.size() == 1; }, 30000));
    QCOMPARE(control<QTableView>(&page, "messageList")->model()->rowCount(), 10);
    QCOMPARE(control<QTableView>(&page, "messageList")->model()->index(0, 2).data().toString(),
        QStringLiteral("Message 11"));
    QCOMPARE(control<QTableView>(&page, "messageList")->model()->index(9, 2).data().toString(),
        QStringLiteral("Message 20"));

    // Delete moves the message to the trash and shows the same page without it.
    control<QTableView>(&page, "messageList")
        ->setCurrentIndex(control<QTableView>(&page, "messageList")->model()->index(2, 0));
    control<QPushButton>(&page, "deleteMessageButton")->click();
    QVERIFY(QTest::qWaitFor([&] { return listed.size() == 2; }, 30000));
    QCOMPARE(m_server.gmailTrashed, QStringList { QStringLiteral("m13") });
    QCOMPARE(control<QTableView>(&page, "messageList")->model()->index(0, 2).data().toString(),
        QStringLiteral("Message 11"));
    QCOMPARE(control<QTableView>(&page, "messageList")->model()->index(2, 2).data().toString(),
        QStringLiteral("Message 14"));
    QCOMPARE(control<QTableView>(&page, "messageList")->model()->rowCount(), 10);
    QVERIFY(run.prompter.asked.isEmpty());
}

// Needs the real SMTP server, so it skips without one and resets it, so that the sunk message is
// the first one.
void TestGMailEndToEnd::replyGoesOutThroughSmtp()
{
    SKIP_WITHOUT_MAIL_SERVERS(m_servers);
    QVERIFY(m_servers.reset());
    // The original To holds our own address and a quoted name with a comma in it, which must stay
    // one entry when the reply is built.
    m_server.gmailInbox[0].payload = multipart("multipart/mixed", { textPart("text/plain", "Question?") },
        topHeaders("Lunch", "\"Smith, Ann\" <ann@example.org>",
            "me@example.org, \"Doe, John\" <john@example.org>", "cc@example.org"));
    storeTokens(m_server.grant(StandIn::Google));
    AppRun run;
    run.show();
    MailAccount &account = run.main().mailTab().account();
    account.smtpServer = QStringLiteral("127.0.0.1");
    account.smtpPort = m_servers.port("smtp");
    account.smtpUser = m_servers.user();
    account.smtpPassword = m_servers.password();
    account.authType = 1;
    // fromEmail is set so the reply's envelope sender can be checked below.
    run.main().mailTab().state().fromEmail = QStringLiteral("me@example.org");
    EMailPage &page = run.main().mailTab().page();
    switchToGMail(run);

    control<QPushButton>(&page, "replyButton")->click();
    // The reply's From field lists the original To entries joined by ';', with the quoted name
    // kept whole; To is the original sender.
    QCOMPARE(control<QLineEdit>(&page, "fromEdit")->text(),
        QStringLiteral("me@example.org;\"Doe, John\" <john@example.org>"));
    QCOMPARE(control<QLineEdit>(&page, "toEdit")->text(), QStringLiteral("\"Smith, Ann\" <ann@example.org>"));
    QCOMPARE(control<QLineEdit>(&page, "ccEdit")->text(), QStringLiteral("cc@example.org"));
    QCOMPARE(control<QLabel>(&page, "modeLabel")->text(), QStringLiteral(" - Compose Reply - "));
    control<QPlainTextEdit>(&page, "messageEdit")->setPlainText(QStringLiteral("Yes."));
    QSignalSpy sent(&run.main().mailTab().composer(), &MailComposer::sendFinished);
    control<QPushButton>(&page, "sendButton")->click();
    QVERIFY(QTest::qWaitFor([&] { return !sent.isEmpty(); }, 30000));
    QVERIFY(sent.at(0).at(0).toBool());

    QByteArray raw;
    QJsonObject meta;
    QVERIFY(m_servers.waitForSunk(1, raw, meta));
    QCOMPARE(meta.value(QStringLiteral("login")).toString(), m_servers.user());
    QCOMPARE(meta.value(QStringLiteral("mail_from")).toString(), QStringLiteral("me@example.org"));
    // Recipients are the original sender and Cc only; the other entries in the From field are not
    // sent to.
    QCOMPARE(meta.value(QStringLiteral("rcpt_tos")).toVariant().toStringList(),
        QStringList({ "ann@example.org", "cc@example.org" }));
    const Result<MimeMessage> back = MimeMessage::fromBytes(raw);
    QVERIFY2(back, qPrintable(back.error()));
    QCOMPARE(back->subject, QStringLiteral("Lunch"));
}

void TestGMailEndToEnd::forwardAndAddedFiles()
{
    m_server.gmailInbox[0] = StandIn::Mail { "m1",
        multipart("multipart/mixed",
            { textPart("text/plain", "Have a look"), filePart("notes.txt", "n1", 6) }, topHeaders("Notes")),
        { { "n1", "NOTES\n" } } };
    storeTokens(m_server.grant(StandIn::Google));
    AppRun run;
    run.show();
    EMailPage &page = run.main().mailTab().page();
    switchToGMail(run);
    GMailReader &gmail = run.main().mailTab().gmail();

    // A forward carries the text, the subject and the attachments, fetched and listed by path.
    QSignalSpy ready(&gmail, &GMailReader::forwardReady);
    control<QPushButton>(&page, "forwardButton")->click();
    // Sending waits for the attachments.
    control<QPushButton>(&page, "sendButton")->click();
    QCOMPARE(run.main().statusText(), QStringLiteral("The attachments to forward are still being fetched."));
    QCOMPARE(control<QLabel>(&page, "modeLabel")->text(), QStringLiteral(" - Forward Message - "));
    QCOMPARE(control<QLineEdit>(&page, "toEdit")->text(), QString());
    QCOMPARE(control<QLineEdit>(&page, "subjectEdit")->text(), QStringLiteral("Notes"));
    QCOMPARE(control<QPlainTextEdit>(&page, "messageEdit")->toPlainText(), QStringLiteral("Have a look"));
    QVERIFY(QTest::qWaitFor([&] { return !ready.isEmpty(); }, 30000));
    const QStringList listed = run.main().mailTab().reader().attachments.stringList();
    QCOMPARE(listed.size(), 1);
    QVERIFY(QDir::isAbsolutePath(listed.first()));
    QFile fetched(listed.first());
    QVERIFY(fetched.open(QIODevice::ReadOnly));
    QCOMPARE(fetched.readAll(), QByteArray("NOTES\n"));
    // The fetched file is given by absolute path and lies outside the program folder.
    QVERIFY(!listed.first().startsWith(m_folder->path())); // a private folder, not the program folder

    // An attachment the service no longer has: the forward goes on with the rest and says so.
    m_server.gmailInbox[0].attachments.clear();
    // The mode is put back to Reading directly so Forward is offered again without leaving the
    // draft by hand.
    run.main().mailTab().state().mode = MailMode::Reading;
    control<QPushButton>(&page, "forwardButton")->click();
    QVERIFY(QTest::qWaitFor([&] { return ready.size() == 2; }, 30000));
    QCOMPARE(run.main().statusText(), QStringLiteral("The forward carries 0 of 1 attachments."));
    QVERIFY(run.main().mailTab().reader().attachments.stringList().isEmpty());
    // The missing attachment gives one error prompt while the forward still becomes ready with
    // none of its files.
    QTRY_COMPARE(run.prompter.texts(QStringLiteral("error")).size(), 1);

    // Files added with Add are listed with every message shown afterwards.
    run.main().mailTab().state().mode = MailMode::Reading;
    control<QPushButton>(&page, "sendButton")->click(); // a new draft enables Add
    const QString mine = m_folder->file(QStringLiteral("mine.txt"));
    QFile(mine).open(QIODevice::WriteOnly);
    // Queues the answer for the file dialog that Add opens.
    run.prompter.openAnswers << QStringList { mine };
    control<QPushButton>(&page, "addAttachmentButton")->click();
    // Row 3 shows Message 4 because slot 0 now holds the Notes message; the added file must still
    // be listed with it.
    control<QTableView>(&page, "messageList")
        ->setCurrentIndex(control<QTableView>(&page, "messageList")->model()->index(3, 0));
    QCOMPARE(control<QLineEdit>(&page, "subjectEdit")->text(), QStringLiteral("Message 4"));
    QCOMPARE(run.main().mailTab().reader().attachments.stringList(), QStringList { mine });
}

void TestGMailEndToEnd::signInRefused()
{
    m_server.approve = false;
    AppRun run;
    run.show();
    CloudFixture::Browser browser;
    run.main().mailTab().gmail().openUrl = [&](const QUrl &address) { browser.open(address); };
    QSignalSpy signedIn(&run.main().mailTab().gmail(), &GMailReader::signInFinished);
    control<QPushButton>(&run.main().mailTab().page(), "gmailButton")->click();
    QVERIFY(QTest::qWaitFor([&] { return !signedIn.isEmpty(); }, 30000));
    m_server.approve = true;
    QVERIFY(!signedIn.at(0).at(0).toBool());
    QVERIFY(run.main().statusText().startsWith(QStringLiteral("GMail sign-in failed: ")));
    QTRY_COMPARE(run.prompter.texts(QStringLiteral("error")).size(), 1);
    QCOMPARE(control<QTableView>(&run.main().mailTab().page(), "messageList")->model()->rowCount(), 0);
    // A failed sign-in must leave the list empty, show one error prompt and have opened the
    // browser exactly once.
    QCOMPARE(browser.opened, 1);
}

// No browser opens: the Authorize window shows the address, and the sign-in ends on Cancel or when no
// answer comes in time, freeing its port; the GMail button starts a new one.
void TestGMailEndToEnd::signInWindowEnds_data()
{
    QTest::addColumn<bool>("byTimeout");
    QTest::newRow("Cancel") << false;
    QTest::newRow("no answer in time") << true;
}

// The openUrl hook only counts and opens nothing, so the sign-in waits in the Authorize window
// with its address shown.
void TestGMailEndToEnd::signInWindowEnds()
{
    QFETCH(bool, byTimeout);
    AppRun run;
    run.show();
    GMailReader &gmail = run.main().mailTab().gmail();
    int opened = 0;
    gmail.openUrl = [&](const QUrl &) { ++opened; };
    GMailConfig config = gmail.client().config();
    // One second lets the timeout row end quickly; ten minutes keeps the Cancel row from being
    // ended by the timer.
    config.oauth.signInTimeoutMs = byTimeout ? 1000 : 10 * 60 * 1000;
    gmail.client().configure(config);
    AuthorizeWindow *window = run.main().mailTab().authorizeWindow();
    QSignalSpy signedIn(&gmail, &GMailReader::signInFinished);
    control<QPushButton>(&run.main().mailTab().page(), "gmailButton")->click();
    QTRY_VERIFY_WITH_TIMEOUT(window->isVisible(), 30000);
    QCOMPARE(opened, 1);
    const QUrl address = QUrl(window->addressEdit->text());
    QCOMPARE(address.host(), m_server.authorizeUrl(StandIn::Google).host());
    // The redirect address from the authorize URL's query tells which local port the sign-in
    // listens on.
    const QUrl redirect(
        QUrlQuery(address).queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
    QVERIFY(redirect.port() > 0);
    QCOMPARE(run.main().statusText(), QStringLiteral("Signing in to GMail..."));

    if (!byTimeout)
        window->cancelButton->click();
    QVERIFY(QTest::qWaitFor([&] { return !signedIn.isEmpty(); }, 30000));
    QVERIFY(!signedIn.at(0).at(0).toBool());
    QTRY_VERIFY(!window->isVisible());
    if (byTimeout) {
        QVERIFY2(run.main().statusText().contains(QStringLiteral("No answer came from the browser")),
            qPrintable(run.main().statusText()));
        QTRY_COMPARE(run.prompter.texts(QStringLiteral("error")).size(), 1);
    } else {
        QCOMPARE(run.main().statusText(), QStringLiteral("GMail sign-in cancelled. Press GMail to sign in."));
        QVERIFY(run.prompter.asked.isEmpty());
    }
    // Listening on that same port succeeds only if the ended sign-in has let it go.
    QTcpServer port;
    QVERIFY2(port.listen(QHostAddress::LocalHost, quint16(redirect.port())), qPrintable(port.errorString()));
    port.close();

    // Pressed again, a new sign-in starts and completes.
    CloudFixture::Browser browser;
    // A working browser fixture now replaces the counting hook, so the second attempt can complete
    // and reach a listing.
    gmail.openUrl = [&](const QUrl &a) { browser.open(a); };
    QSignalSpy listed(&gmail, &GMailReader::listingFinished);
    control<QPushButton>(&run.main().mailTab().page(), "gmailButton")->click();
    QVERIFY(QTest::qWaitFor([&] { return !listed.isEmpty(); }, 30000));
    QVERIFY(listed.at(0).at(0).toBool());
    QTRY_VERIFY(!window->isVisible());
}

// One server error is injected, so the first check of the kept tokens fails and the second
// succeeds.
void TestGMailEndToEnd::serviceOutOfReach()
{
    // Kept tokens that cannot be checked are not thrown away for a new sign-in.
    storeTokens(m_server.grant(StandIn::Google));
    m_server.faults[StandIn::Google].serverErrors = 1;
    AppRun run;
    run.show();
    CloudFixture::Browser browser;
    run.main().mailTab().gmail().openUrl = [&](const QUrl &address) { browser.open(address); };
    QSignalSpy signedIn(&run.main().mailTab().gmail(), &GMailReader::signInFinished);
    control<QPushButton>(&run.main().mailTab().page(), "gmailButton")->click();
    QVERIFY(QTest::qWaitFor([&] { return !signedIn.isEmpty(); }, 30000));
    QVERIFY(!signedIn.at(0).at(0).toBool());
    // The failed check must not open the browser, which shows the kept tokens were not dropped for
    // a new sign-in.
    QCOMPARE(browser.opened, 0);
    QVERIFY(run.main().statusText().contains(QStringLiteral("Something went wrong")));
    QTRY_COMPARE(run.prompter.texts(QStringLiteral("error")).size(), 1);

    // Pressed again, the check succeeds and the inbox is listed.
    QSignalSpy listed(&run.main().mailTab().gmail(), &GMailReader::listingFinished);
    control<QPushButton>(&run.main().mailTab().page(), "gmailButton")->click();
    QVERIFY(QTest::qWaitFor([&] { return !listed.isEmpty(); }, 30000));
    QCOMPARE(control<QTableView>(&run.main().mailTab().page(), "messageList")->model()->rowCount(), 10);
}

void TestGMailEndToEnd::emptyInbox()
{
    m_server.gmailInbox.clear();
    storeTokens(m_server.grant(StandIn::Google));
    AppRun run;
    run.show();
    switchToGMail(run);
    EMailPage &page = run.main().mailTab().page();
    QCOMPARE(control<QTableView>(&page, "messageList")->model()->rowCount(), 0);
    QCOMPARE(control<QTableView>(&page, "messageList")->model()->headerData(2, Qt::Horizontal).toString(),
        QStringLiteral("Subject"));
    QCOMPARE(control<QLineEdit>(&page, "subjectEdit")->text(), QString());
    QCOMPARE(run.main().statusText(), QStringLiteral("The GMail inbox has no messages here."));
    // Nothing to reply to, forward or delete.
    control<QPushButton>(&page, "replyButton")->click();
    control<QPushButton>(&page, "forwardButton")->click();
    control<QPushButton>(&page, "deleteMessageButton")->click();
    QCOMPARE(control<QLabel>(&page, "modeLabel")->text(), QStringLiteral(" - Receive Mode - "));
    QVERIFY(m_server.gmailTrashed.isEmpty());
}

// Builds a test program whose main runs every private slot of the class, each data row as its own
// run.
QTEST_MAIN(TestGMailEndToEnd)
#include "test_gmail_end_to_end.moc"
