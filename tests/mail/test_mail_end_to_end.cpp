/*
 * Runs the program's e-mail page against real local POP3 and SMTP servers, skipping every test
 * when they are not there. Each test sets up one account through the E-mail Setup window, then
 * uses Receive and row clicks to list and show messages. Replies and new messages are sent and
 * then read back from the server's sink, parsed with MimeMessage so headers, parts and attachments
 * can be compared. The servers are reset and a fresh program folder with the servers' CA file is
 * made before each test, so every test starts from the same mailbox. The failure cases check that
 * the same text reaches the error prompt and the status line.
 */
#include "mail/MailComposer.h"
#include "mail/MailReader.h"
#include "mail/ZipFiles.h"
#include "mail/ui/EMailPage.h"
#include "mail/ui/MailController.h"
#include "mail/ui/MailSetupWindow.h"
#include "tests/support/AppRun.h"
#include "tests/support/Controls.h"
#include "tests/support/MailServers.h"
#include "tests/support/TempProgramFolder.h"

#include <QSignalSpy>
#include <QtTest>
#include <QtWidgets>

// The program's windows against real servers, as a user goes: an account set
// up in E-mail Setup, Receive, reading, saving, a zip unpacked, Reply with the
// received attachment, a new message with a zip, Delete; and the failures
// a user meets, each with its own message.
class TestMailEndToEnd : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The skip comes first, so later steps never run without the servers, and the reset gives
    // every test the same messages and an empty sink.
    void init();
    void cleanup() { m_folder.reset(); }
    void readReplyAndSend();
    void newMessageWithZipAndDelete();
    void wrongPasswordAndWrongCa_data();
    void wrongPasswordAndWrongCa();
    void implicitTlsOnTheirPorts();

private:
    void writeIni(const QString &caFile);
    void setUpAccount(AppRun &run, quint16 popPort, quint16 smtpPort, const QString &password);
    void receive(AppRun &run);
    void show(AppRun &run, int row);

    MailServers m_servers;
    std::unique_ptr<TempProgramFolder> m_folder;
};

void TestMailEndToEnd::init()
{
    SKIP_WITHOUT_MAIL_SERVERS(m_servers);
    QVERIFY(m_servers.reset());
    m_folder = std::make_unique<TempProgramFolder>();
    writeIni(m_servers.ca());
}

// Must be called before AppRun is built, as the program reads the CA path when it starts.
void TestMailEndToEnd::writeIni(const QString &caFile)
{
    QSettings ini(m_folder->file(QStringLiteral("Tovalen.ini")), QSettings::IniFormat);
    ini.setValue(QStringLiteral("Mail/CAFile"), caFile);
}

// Fills the setup window the way a user would, checking the guesses and copies the window makes
// along the way.
void TestMailEndToEnd::setUpAccount(AppRun &run, quint16 popPort, quint16 smtpPort, const QString &password)
{
    control<QPushButton>(&run.main().mailTab().page(), "setupButton")->click();
    MailSetupWindow &w = *run.app->mailSetupWindow;
    QTRY_VERIFY(w.isVisible());
    w.addButton->click();
    // setText alone does not emit editingFinished, yet the window reacts to that signal, for
    // example by copying the POP password to SMTP.
    auto type = [](QLineEdit *box, const QString &text) {
        box->setText(text);
        Q_EMIT box->editingFinished();
    };
    type(w.emailEdit, QStringLiteral("test@example.org"));
    type(w.accountNameEdit, QStringLiteral("Test"));
    type(w.popServerEdit, QStringLiteral("127.0.0.1"));
    type(w.popPortEdit, QString::number(popPort));
    // Uses the e-mail address as POP user name; the test then replaces it with the server's real
    // user name.
    w.useAddressButton->click();
    QCOMPARE(w.popUserEdit->text(), QStringLiteral("test@example.org"));
    w.popUserEdit->setText(m_servers.user());
    w.smtpUserEdit->setText(m_servers.user());
    type(w.popPasswordEdit, password);
    QCOMPARE(w.smtpServerEdit->text(), QString()); // "127.0.0.1" holds no "pop" to guess from
    // The SMTP fields live on the second tab.
    w.tabs->setCurrentIndex(1);
    type(w.smtpServerEdit, QStringLiteral("127.0.0.1"));
    type(w.smtpPortEdit, QString::number(smtpPort));
    QCOMPARE(w.smtpPasswordEdit->text(), password); // copied from the POP password
    w.saveButton->click();
    w.okButton->click();
    QTRY_VERIFY(!w.isVisible());
    QCOMPARE(run.main().mailTab().reader().accountNames.stringList(), QStringList { QStringLiteral("Test") });
    QCOMPARE(run.main().mailTab().account().popPort, int(popPort));
    QCOMPARE(run.main().mailTab().state().fromEmail, QStringLiteral("test@example.org"));
}

// Waits up to 60 s, longer than other waits, since a full POP3 listing of the mailbox may be slow.
void TestMailEndToEnd::receive(AppRun &run)
{
    QSignalSpy finished(&run.main().mailTab().reader(), &MailReader::listingFinished);
    control<QPushButton>(&run.main().mailTab().page(), "receiveButton")->click();
    // A second press while the first runs is refused, not queued.
    control<QPushButton>(&run.main().mailTab().page(), "receiveButton")->click();
    QCOMPARE(run.main().statusText(), QStringLiteral("Receive is already running."));
    QVERIFY(QTest::qWaitFor([&] { return !finished.isEmpty(); }, 60000));
    QVERIFY(finished.at(0).at(0).toBool());
}

// Selects the row and emits clicked as a mouse click would, then waits until the reader reports
// the message shown.
void TestMailEndToEnd::show(AppRun &run, int row)
{
    QSignalSpy shown(&run.main().mailTab().reader(), &MailReader::messageShown);
    QTableView *grid = control<QTableView>(&run.main().mailTab().page(), "messageList");
    grid->selectRow(row);
    Q_EMIT grid->clicked(grid->model()->index(row, 0));
    QVERIFY(QTest::qWaitFor([&] { return !shown.isEmpty(); }, 30000));
}

void TestMailEndToEnd::readReplyAndSend()
{
    AppRun run;
    run.show();
    setUpAccount(run, m_servers.port("pop3"), m_servers.port("smtp"), m_servers.password());
    EMailPage &page = run.main().mailTab().page();
    receive(run);
    // The expected count is taken from the server, so the test holds for any size of test mailbox.
    const int count = m_servers.value("messages").toInt();
    QCOMPARE(control<QTableView>(&page, "messageList")->model()->rowCount(), count);
    QCOMPARE(run.main().statusText(), QStringLiteral("Listed %1 of %1 messages").arg(count));
    QCOMPARE(control<QTableView>(&page, "messageList")->model()->index(1, 2).data().toString(),
        QStringLiteral("Grüße aus Köln"));
    // The date column shows the message time converted to local time in the given day-month-year
    // format.
    QCOMPARE(control<QTableView>(&page, "messageList")->model()->index(0, 0).data().toString(),
        QLocale().toString(
            QDateTime::fromSecsSinceEpoch(1700000060).toLocalTime(), QStringLiteral("dd MMM yyyy HH:mm:ss")));

    // A zip: its entries are unpacked into the attachments folder and listed; the escaping one is refused.
    show(run, 3);
    QCOMPARE(
        run.main().mailTab().reader().attachments.stringList(), QStringList { QStringLiteral("photos.zip") });
    Q_EMIT control<QListView>(&page, "attachmentList")
        ->doubleClicked(control<QListView>(&page, "attachmentList")->model()->index(0, 0));
    QTRY_COMPARE_WITH_TIMEOUT(run.main().mailTab().reader().attachments.stringList(),
        QStringList({ "good.txt", "sub/inner.txt" }), 30000);
    QVERIFY(run.main().statusText().contains(QStringLiteral("../escape.txt")));
    QVERIFY(QFileInfo::exists(m_folder->file(QStringLiteral("EMailAttm/sub/inner.txt"))));
    QVERIFY(!QFileInfo::exists(m_folder->file(QStringLiteral("escape.txt"))));

    // A name that climbs folders is saved under its bare name in the attachments folder.
    show(run, 2);
    QCOMPARE(
        run.main().mailTab().reader().attachments.stringList(), QStringList { QStringLiteral("evil.txt") });
    control<QListView>(&page, "attachmentList")
        ->setCurrentIndex(control<QListView>(&page, "attachmentList")->model()->index(0, 0));
    control<QPushButton>(&page, "saveAttachmentButton")->click();
    QVERIFY(QFileInfo::exists(m_folder->file(QStringLiteral("EMailAttm/evil.txt"))));

    // A picture opens in the share panel (the extension is compared in small letters).
    show(run, 4);
    Q_EMIT control<QListView>(&page, "attachmentList")
        ->doubleClicked(control<QListView>(&page, "attachmentList")->model()->index(0, 0));
    QCOMPARE(run.main().activeTab(), int(Shell::ChatShareTab));
    run.main().setActiveTab(Shell::EMailTab);

    show(run, 1);
    QCOMPARE(
        control<QLineEdit>(&page, "fromEdit")->text(), QStringLiteral("Jörg Müller <joerg@example.org>"));
    QCOMPARE(control<QLineEdit>(&page, "subjectEdit")->text(), QStringLiteral("Grüße aus Köln"));
    QCOMPARE(
        control<QLineEdit>(&page, "ccEdit")->text(), QStringLiteral("cc1@example.org, Cé <cc2@example.org>"));
    QVERIFY(control<QPlainTextEdit>(&page, "messageEdit")
                ->toPlainText()
                .contains(QStringLiteral("<html>"))); // the last text part wins
    QVERIFY(control<QLabel>(&page, "dateLabel")->isVisible());
    QVERIFY(control<QPushButton>(&page, "saveAttachmentButton")->isEnabled());
    const QString name = QStringLiteral("Bericht für Zoë.txt");
    QCOMPARE(run.main().mailTab().reader().attachments.stringList(), QStringList { name });
    control<QListView>(&page, "attachmentList")
        ->setCurrentIndex(control<QListView>(&page, "attachmentList")->model()->index(0, 0));
    control<QPushButton>(&page, "saveAttachmentButton")->click();

    // "View" writes the text as a UTF-8 page in a private folder.
    QString viewed;
    // With no program to open it, the status says where the page is.
    run.main().mailTab().reader().openFile = [&](const QString &path) {
        viewed = path;
        return false;
    };
    control<QPushButton>(&page, "viewButton")->click();
    QCOMPARE(run.main().statusText(),
        QStringLiteral("No program on this computer opened the page; it is saved as %1.").arg(viewed));
    QVERIFY(!viewed.startsWith(m_folder->path()));
    // The page's folder must allow only the owner to read, write and enter it.
    QVERIFY(QFileInfo(QFileInfo(viewed).path()).permissions()
        == (QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser | QFile::WriteUser
            | QFile::ExeUser));
    QFile page_(viewed);
    QVERIFY(page_.open(QIODevice::ReadOnly));
    QVERIFY(QString::fromUtf8(page_.readAll()).contains(QStringLiteral("HTML part: Grüße")));

    // Reply: to the sender and the Cc list, with the saved attachment.
    control<QPushButton>(&page, "replyButton")->click();
    QCOMPARE(control<QLineEdit>(&page, "toEdit")->text(), QStringLiteral("Jörg Müller <joerg@example.org>"));
    QCOMPARE(control<QLineEdit>(&page, "fromEdit")->text(), QStringLiteral("test@example.org"));
    QCOMPARE(control<QLabel>(&page, "modeLabel")->text(), QStringLiteral(" - Compose Reply - "));
    // A line starting with a dot checks that it survives the SMTP transfer unchanged, as the
    // parsed lines below show.
    control<QPlainTextEdit>(&page, "messageEdit")->setPlainText(QStringLiteral("Danke!\n.Punkt"));
    QSignalSpy sent(&run.main().mailTab().composer(), &MailComposer::sendFinished);
    control<QPushButton>(&page, "sendButton")->click();
    QVERIFY(QTest::qWaitFor([&] { return !sent.isEmpty(); }, 30000));
    QVERIFY(sent.at(0).at(0).toBool());
    QCOMPARE(control<QLabel>(&page, "modeLabel")->text(), QStringLiteral(" - Reply Message Sent - "));
    QCOMPARE(run.main().mailTab().state().mode, MailMode::Reading);

    QByteArray raw;
    QJsonObject meta;
    QVERIFY(m_servers.waitForSunk(1, raw, meta));
    // The sink reports whether the session used TLS, which the default ports must have set up.
    QCOMPARE(meta.value(QStringLiteral("tls")).toBool(), true);
    QCOMPARE(meta.value(QStringLiteral("login")).toString(), m_servers.user());
    QCOMPARE(meta.value(QStringLiteral("mail_from")).toString(), QStringLiteral("test@example.org"));
    // Recipients are the sender and both Cc addresses, taken from their display forms.
    QCOMPARE(meta.value(QStringLiteral("rcpt_tos")).toVariant().toStringList(),
        QStringList({ "joerg@example.org", "cc1@example.org", "cc2@example.org" }));
    // MimeMessage is read from a file here, so the raw bytes are written to a temporary folder
    // first.
    QTemporaryDir dir;
    QFile sunk(dir.filePath(QStringLiteral("sunk.eml")));
    QVERIFY(sunk.open(QIODevice::WriteOnly));
    sunk.write(raw);
    sunk.close();
    Result<MimeMessage> parsed = MimeMessage::fromFile(sunk.fileName());
    QVERIFY2(parsed, qPrintable(parsed.error()));
    const MimeMessage back = std::move(parsed).value();
    QCOMPARE(back.subject, QStringLiteral("Grüße aus Köln"));
    QCOMPARE(back.parts.size(), 2);
    QCOMPARE(back.parts.at(0).lines, QStringList({ "Danke!", ".Punkt" }));
    QCOMPARE(back.parts.at(1).fileName, name);
    // The attachment saved earlier must travel with the reply and come back with its exact bytes.
    back.saveAttachment(name, dir.path());
    QFile att(dir.filePath(name));
    QVERIFY(att.open(QIODevice::ReadOnly));
    QCOMPARE(att.readAll(), QByteArray("Bericht über alles\n"));
}

void TestMailEndToEnd::newMessageWithZipAndDelete()
{
    AppRun run;
    run.show();
    setUpAccount(run, m_servers.port("pop3"), m_servers.port("smtp"), m_servers.password());
    EMailPage &page = run.main().mailTab().page();

    // A new draft; two files packed into one zip.
    control<QPushButton>(&page, "sendButton")->click();
    QCOMPARE(control<QPushButton>(&page, "sendButton")->text(), QStringLiteral("Send"));
    QCOMPARE(control<QLabel>(&page, "modeLabel")->text(), QStringLiteral(" - Compose New - "));
    QVERIFY(control<QPushButton>(&page, "addAttachmentButton")->isEnabled());
    QDir().mkpath(m_folder->file(QStringLiteral("in/one")));
    const QString a = m_folder->file(QStringLiteral("in/one/a.txt"));
    const QString b = m_folder->file(QStringLiteral("in/b.bin"));
    // The two files lie in different folders; in the zip they come back as bare names.
    for (const auto &[path, bytes] :
        { std::pair { a, QByteArray("alpha") }, std::pair { b, QByteArray(5000, 'b') } }) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // One dialog answer is queued per Add click, in click order.
    run.prompter.openAnswers << QStringList { a } << QStringList { b };
    control<QPushButton>(&page, "addAttachmentButton")->click();
    control<QPushButton>(&page, "addAttachmentButton")->click();
    // Separated by ';' with a trailing one, the field must give just two recipients.
    control<QLineEdit>(&page, "toEdit")->setText(QStringLiteral("x@example.org; y@example.org;"));
    control<QLineEdit>(&page, "subjectEdit")->setText(QStringLiteral("Packed"));
    // A paragraph typed without Enter is longer than a line the server takes as it stands.
    const QString paragraph = QStringLiteral("Zwei Dateien für dich, ").repeated(200);
    control<QPlainTextEdit>(&page, "messageEdit")->setPlainText(QStringLiteral("Two files.\n") + paragraph);
    control<QCheckBox>(&page, "zipCheck")->setChecked(true);
    control<QLineEdit>(&page, "zipPathEdit")->setText(m_folder->file(QStringLiteral("pack.zip")));
    QSignalSpy sent(&run.main().mailTab().composer(), &MailComposer::sendFinished);
    control<QPushButton>(&page, "sendButton")->click();
    QVERIFY(QTest::qWaitFor([&] { return !sent.isEmpty(); }, 30000));
    QVERIFY2(sent.at(0).at(0).toBool(), qPrintable(run.main().statusText()));
    QCOMPARE(control<QLabel>(&page, "modeLabel")->text(), QStringLiteral(" - New Message Sent - "));
    QCOMPARE(run.main().mailTab().state().mode, MailMode::Sent);
    // After sending, a Send click leaves Sent mode, turning the button back to New and the mode to
    // Receive.
    control<QPushButton>(&page, "sendButton")->click();
    QCOMPARE(control<QPushButton>(&page, "sendButton")->text(), QStringLiteral("New"));
    QCOMPARE(control<QLabel>(&page, "modeLabel")->text(), QStringLiteral(" - Receive Mode - "));

    QByteArray raw;
    QJsonObject meta;
    QVERIFY(m_servers.waitForSunk(1, raw, meta));
    QCOMPARE(meta.value(QStringLiteral("rcpt_tos")).toVariant().toStringList(),
        QStringList({ "x@example.org", "y@example.org" }));
    QTemporaryDir dir;
    QFile sunk(dir.filePath(QStringLiteral("sunk.eml")));
    QVERIFY(sunk.open(QIODevice::WriteOnly));
    sunk.write(raw);
    sunk.close();
    Result<MimeMessage> parsed = MimeMessage::fromFile(sunk.fileName());
    QVERIFY2(parsed, qPrintable(parsed.error()));
    const MimeMessage back = std::move(parsed).value();
    QCOMPARE(back.parts.size(), 2);
    QCOMPARE(back.parts.at(0).lines, QStringList({ QStringLiteral("Two files."), paragraph }));
    QCOMPARE(back.parts.at(1).fileName, QStringLiteral("pack.zip"));
    back.saveAttachment(QStringLiteral("pack.zip"), dir.path());
    const ZipFiles::Extracted entries
        = ZipFiles::extract(dir.filePath(QStringLiteral("pack.zip")), dir.path());
    QCOMPARE(entries.entries, QStringList({ "a.txt", "b.bin" }));

    // Delete marks the message; it is gone from the next listing.
    receive(run);
    const int count = control<QTableView>(&page, "messageList")->model()->rowCount();
    control<QTableView>(&page, "messageList")->selectRow(0);
    control<QPushButton>(&page, "deleteMessageButton")->click();
    // Delete only marks the message; the list keeps its rows until the next Receive, which must
    // show one row fewer.
    QTRY_VERIFY_WITH_TIMEOUT(run.main().statusText().contains(QStringLiteral("deleted")), 10000);
    QCOMPARE(
        control<QTableView>(&page, "messageList")->model()->rowCount(), count); // the list is not changed
    receive(run);
    QCOMPARE(control<QTableView>(&page, "messageList")->model()->rowCount(), count - 1);
    // The old second message, with the German subject, moves to the top after the first is
    // deleted.
    QCOMPARE(control<QTableView>(&page, "messageList")->model()->index(0, 2).data().toString(),
        QStringLiteral("Grüße aus Köln"));
}

// Each row gives the full text that must appear in the error prompt and, after the Receive prefix,
// in the status line.
void TestMailEndToEnd::wrongPasswordAndWrongCa_data()
{
    QTest::addColumn<bool>("otherCa");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("message");
    QTest::newRow("wrong password")
        << false << "wrong"
        << "The POP3 server 127.0.0.1 refused the login of test: [AUTH] Authentication "
           "failed.";
    QTest::newRow("wrong CA")
        << true << "secret"
        << "The certificate of the mail server 127.0.0.1 was refused: The issuer certificate of "
           "a locally looked up certificate could not be found; No certificates could be "
           "verified. Nothing was sent.";
}

void TestMailEndToEnd::wrongPasswordAndWrongCa()
{
    QFETCH(bool, otherCa);
    QFETCH(QString, password);
    QFETCH(QString, message);
    // Points the program at a CA the server's certificate does not come from, so the TLS check
    // fails.
    if (otherCa)
        writeIni(m_servers.otherCa());
    AppRun run;
    run.show();
    setUpAccount(run, m_servers.port("pop3"), m_servers.port("smtp"), password);
    QSignalSpy finished(&run.main().mailTab().reader(), &MailReader::listingFinished);
    control<QPushButton>(&run.main().mailTab().page(), "receiveButton")->click();
    QVERIFY(QTest::qWaitFor([&] { return !finished.isEmpty(); }, 30000));
    // Receive fails, so the list stays empty and the text shows once in the prompt and in the
    // status.
    QVERIFY(!finished.at(0).at(0).toBool());
    QTRY_COMPARE(run.prompter.texts(QStringLiteral("error")), QStringList { message });
    QCOMPARE(run.main().statusText(), QStringLiteral("Receive failed: ") + message);
    QCOMPARE(control<QTableView>(&run.main().mailTab().page(), "messageList")->model()->rowCount(), 0);
}

// Skips with the servers' own reason when nothing listens on ports 995 or 465.
void TestMailEndToEnd::implicitTlsOnTheirPorts()
{
    if (m_servers.port("pop3_995") == 0)
        QSKIP(qPrintable(m_servers.value("no_995")));
    if (m_servers.port("smtp_465") == 0)
        QSKIP(qPrintable(m_servers.value("no_465")));
    AppRun run;
    run.show();
    // Passes the fixed ports 995 and 465, so POP and SMTP must use TLS from connection start; both
    // clients report afterwards that they did.
    setUpAccount(run, 995, 465, m_servers.password());
    receive(run);
    QVERIFY(run.main().mailTab().reader().pop().usesTls());
    EMailPage &page = run.main().mailTab().page();
    control<QPushButton>(&page, "sendButton")->click();
    control<QLineEdit>(&page, "toEdit")->setText(QStringLiteral("z@example.org"));
    QSignalSpy sent(&run.main().mailTab().composer(), &MailComposer::sendFinished);
    control<QPushButton>(&page, "sendButton")->click();
    QVERIFY(QTest::qWaitFor([&] { return !sent.isEmpty(); }, 30000));
    QVERIFY(sent.at(0).at(0).toBool());
    QVERIFY(run.main().mailTab().composer().smtp().usedTls());
}

QTEST_MAIN(TestMailEndToEnd)
#include "test_mail_end_to_end.moc"
