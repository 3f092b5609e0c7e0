#include "data/TableLayout.h"
#include "mail/MailComposer.h"
#include "mail/MailReader.h"
#include "mail/ui/ContactsWindow.h"
#include "mail/ui/EMailPage.h"
#include "mail/ui/MailSetupWindow.h"
#include "tests/support/AppRun.h"
#include "tests/support/ScriptedMailServer.h"
#include "tests/support/TempProgramFolder.h"

#include <QSignalSpy>
#include <QtTest>

// The E-mail Setup and Contacts windows and the EMail tab's states, without
// mail servers (a scripted SMTP server where a send is needed).
class TestMailWindows : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void setupOnEmptyTableThenAdd();
    void secureBoxSetsPorts();
    void smtpServerGuess_data();
    void smtpServerGuess();
    void saveWithoutEditStoresScrambled();
    void browsingShowsStoredPasswords();
    void okOnSmtpTabLeavesTableAlone();
    void accountsAtStartAndChoosing();
    void selectAddress_data();
    void selectAddress();
    void contactsNewSaveDelete();
    void newDraftStatesAndDefaults();
    void zipPathGetsSuffixOnce_data();
    void zipPathGetsSuffixOnce();
    void missingZipFolderSendsWithoutZip();
    void refusedSendKeepsTheDraft();

private:
    void addAccount(const QString &name, const QString &popPassword, const QString &email);
    std::unique_ptr<TempProgramFolder> m_folder;
};

namespace {

using Step = ScriptedMailServer::Step;

void type(QLineEdit *box, const QString &text)
{
    box->setText(text);
    Q_EMIT box->editingFinished();
}

MailSetupWindow &openSetup(AppRun &run)
{
    run.main().mailPage->EMSetupBtn->click();
    MailSetupWindow &w = *run.app->mailSetupWindow;
    if (!QTest::qWaitFor([&] { return w.isVisible(); }, 5000))
        qWarning("setup window did not show");
    return w;
}

} // namespace

void TestMailWindows::init()
{
    m_folder = std::make_unique<TempProgramFolder>();
}

void TestMailWindows::cleanup()
{
    m_folder.reset();
}

void TestMailWindows::addAccount(const QString &name, const QString &popPassword, const QString &email)
{
    Table t(Layouts::mailAccounts());
    const QString path = m_folder->file(QStringLiteral("EMailCfg.cds"));
    if (QFileInfo::exists(path))
        t.open(path);
    else
        t.createEmpty(path);
    t.append();
    t.setField(QStringLiteral("AccountName"), name);
    t.setField(QStringLiteral("POPServer"), QStringLiteral("pop.") + name);
    t.setField(QStringLiteral("POPPort"), 110);
    t.setField(QStringLiteral("POPAccount"), name + QStringLiteral("-user"));
    t.setField(QStringLiteral("POPPassword"), popPassword);
    t.setField(QStringLiteral("SMTPPassword"), popPassword);
    t.setField(QStringLiteral("EMailAddress"), email);
    t.setField(QStringLiteral("SMTPType"), QStringLiteral("None"));
    t.post();
    t.close();
}

void TestMailWindows::setupOnEmptyTableThenAdd()
{
    AppRun run;
    run.show();
    MailSetupWindow &w = openSetup(run);
    QVERIFY(w.records()->isEmpty());
    QVERIFY(!w.CHKSECURE->isChecked());
    QCOMPARE(w.TabControl->currentIndex(), 0);
    w.AddBtn->click();
    QCOMPARE(w.POPPort->text(), QStringLiteral("110"));
    QCOMPARE(w.SMTPPort->text(), QStringLiteral("25"));
    QCOMPARE(w.cboAuthType->currentText(), QStringLiteral("Simple Login"));
    w.CancelBtn->click();
    QTRY_VERIFY(!w.isVisible());
}

void TestMailWindows::secureBoxSetsPorts()
{
    AppRun run;
    run.show();
    MailSetupWindow &w = openSetup(run);
    w.AddBtn->click();
    w.CHKSECURE->setChecked(true);
    QCOMPARE(w.POPPort->text(), QStringLiteral("995"));
    QCOMPARE(w.SMTPPort->text(), QStringLiteral("465"));
    QCOMPARE(w.records()->text(QStringLiteral("SMTPPort")), QStringLiteral("465"));
    w.CHKSECURE->setChecked(false);
    QCOMPARE(w.POPPort->text(), QStringLiteral("110"));
    QCOMPARE(w.SMTPPort->text(), QStringLiteral("25"));
}

void TestMailWindows::smtpServerGuess_data()
{
    QTest::addColumn<QString>("pop");
    QTest::addColumn<QString>("smtpBefore");
    QTest::addColumn<QString>("smtpAfter");
    QTest::newRow("pop dot domain") << "pop.example.org"
                                    << ""
                                    << "smtp.example.org";
    QTest::newRow("pop3 in the middle") << "mail.pop3.example.org"
                                        << ""
                                        << "mail.smtp3.example.org";
    QTest::newRow("capitals only") << "POP.EXAMPLE.ORG"
                                   << ""
                                   << "";
    QTest::newRow("SMTP box already filled") << "pop.example.org"
                                             << "out.example.org"
                                             << "out.example.org";
}

void TestMailWindows::smtpServerGuess()
{
    QFETCH(QString, pop);
    QFETCH(QString, smtpBefore);
    QFETCH(QString, smtpAfter);
    AppRun run;
    run.show();
    MailSetupWindow &w = openSetup(run);
    w.AddBtn->click();
    w.SMTPServer->setText(smtpBefore);
    type(w.POPServer, pop);
    QCOMPARE(w.SMTPServer->text(), smtpAfter);
}

void TestMailWindows::saveWithoutEditStoresScrambled()
{
    addAccount(QStringLiteral("Work"), QStringLiteral("?LLRVLL"), QStringLiteral("w@example.org"));
    AppRun run;
    run.show();
    MailSetupWindow &w = openSetup(run);
    QVERIFY(!w.records()->isEditing());
    QCOMPARE(w.AccountName->text(), QStringLiteral("Work"));
    // Save pressed at once stores the record shown; no Edit needed.
    w.POPAccount->setText(QStringLiteral("changed"));
    w.POPPassword->setText(QStringLiteral("new pass ü"));
    w.SMTPPassword->setText(QString()); // blank keeps the stored one
    w.SaveBtn->click();
    QVERIFY(run.prompter.texts(QStringLiteral("error")).isEmpty());
    QCOMPARE(run.main().mailAccount().popPassword, QStringLiteral("new pass ü"));
    w.CancelBtn->click();
    QTRY_VERIFY(!w.isVisible());

    Table t(Layouts::mailAccounts());
    t.open(m_folder->file(QStringLiteral("EMailCfg.cds")));
    t.first();
    QCOMPARE(t.text(QStringLiteral("POPAccount")), QStringLiteral("changed"));
    PasswordScrambler s;
    s.BuildPasswordTables();
    QCOMPARE(t.text(QStringLiteral("POPPassword")), s.ConvertPassword(QStringLiteral("new pass ü")));
    QCOMPARE(t.text(QStringLiteral("SMTPPassword")), QStringLiteral("?LLRVLL"));
    QVERIFY(!t.text(QStringLiteral("LastUpdated")).isEmpty());
}

void TestMailWindows::browsingShowsStoredPasswords()
{
    PasswordScrambler s;
    s.BuildPasswordTables();
    addAccount(
        QStringLiteral("Beta"), s.ConvertPassword(QStringLiteral("b-secret")), QStringLiteral("b@x.org"));
    addAccount(
        QStringLiteral("Alpha"), s.ConvertPassword(QStringLiteral("a-secret")), QStringLiteral("a@x.org"));
    AppRun run;
    run.show();
    MailSetupWindow &w = openSetup(run);
    // The first record the file holds; the boxes show the current account's passwords.
    QCOMPARE(w.AccountName->text(), QStringLiteral("Beta"));
    QCOMPARE(w.POPPassword->text(), run.main().mailAccount().popPassword);
    w.PriorBtn->click();
    QCOMPARE(w.AccountName->text(), QStringLiteral("Alpha"));
    QCOMPARE(w.POPPassword->text(), QStringLiteral("a-secret"));
    QCOMPARE(w.POPAccount->text(), QStringLiteral("Alpha-user"));
    w.PriorBtn->click(); // the first stays
    QCOMPARE(w.AccountName->text(), QStringLiteral("Alpha"));
    w.NextBtn->click();
    QCOMPARE(w.AccountName->text(), QStringLiteral("Beta"));
    QCOMPARE(w.SMTPPassword->text(), QStringLiteral("b-secret"));
    QVariantMap sent;
    w.sendAccount = [&](const QVariantMap &fields) { sent = fields; };
    w.SendBtn->click();
    QCOMPARE(sent.value(QStringLiteral("AccountName")).toString(), QStringLiteral("Beta"));
    QCOMPARE(
        sent.value(QStringLiteral("POPPassword")).toString(), s.ConvertPassword(QStringLiteral("b-secret")));
}

void TestMailWindows::okOnSmtpTabLeavesTableAlone()
{
    AppRun run;
    run.show();
    MailSetupWindow &w = openSetup(run);
    w.TabControl->setCurrentIndex(1);
    w.SMTPServer->setText(QStringLiteral("smtp.example.org"));
    w.SMTPAccount->setText(QStringLiteral("me"));
    w.OKBtn->click(); // the SMTP password is blank
    QVERIFY(w.isVisible());
    QVERIFY(
        w.SMTPPassword->hasFocus() || QApplication::focusWidget() == w.SMTPPassword || !w.isActiveWindow());
    w.SMTPPassword->setText(QStringLiteral("pw"));
    w.SMTPPort->setText(QStringLiteral("not a port"));
    w.OKBtn->click();
    QTRY_VERIFY(!w.isVisible());
    const MailAccount &a = run.main().mailAccount();
    QCOMPARE(a.smtpServer, QStringLiteral("smtp.example.org"));
    QCOMPARE(a.smtpPort, 25);
    QCOMPARE(a.popServer, QString());
    QVERIFY(run.main().tables().mailAccounts.isEmpty());
}

void TestMailWindows::accountsAtStartAndChoosing()
{
    PasswordScrambler s;
    s.BuildPasswordTables();
    addAccount(
        QStringLiteral("Beta"), s.ConvertPassword(QStringLiteral("b-secret")), QStringLiteral("b@x.org"));
    addAccount(
        QStringLiteral("Alpha"), s.ConvertPassword(QStringLiteral("a-secret")), QStringLiteral("a@x.org"));
    addAccount(QStringLiteral("Empty"), QString(), QStringLiteral("e@x.org"));
    AppRun run;
    run.show();
    MailReader &reader = run.main().mailReader();
    QCOMPARE(reader.accountNames.stringList(), QStringList({ "Alpha", "Beta", "Empty" }));
    QCOMPARE(run.main().mailPage->CMBEMADDR->currentIndex(), -1);
    // The last in name order is current; its blank passwords keep the ones before (none yet).
    QCOMPARE(run.main().state().fromEmail, QStringLiteral("e@x.org"));
    QCOMPARE(run.main().mailAccount().authType, 0);
    run.main().state().mailMode = QStringLiteral("S");
    reader.CMBEMADDRChange(QStringLiteral("Beta"));
    QCOMPARE(run.main().mailAccount().popPassword, QStringLiteral("b-secret"));
    QCOMPARE(run.main().state().mailMode, QStringLiteral("R"));
    reader.CMBEMADDRChange(QStringLiteral("Empty"));
    QCOMPARE(run.main().mailAccount().popPassword, QStringLiteral("b-secret"));
    QCOMPARE(run.main().mailAccount().popServer, QStringLiteral("pop.Empty"));
    // Closing Setup refills the list and puts the log-in type back to Simple Login.
    MailSetupWindow &w = openSetup(run);
    w.CancelBtn->click();
    QTRY_VERIFY(!w.isVisible());
    QCOMPARE(run.main().mailAccount().authType, 1);
    QCOMPARE(reader.accountNames.rowCount(), 3);
}

void TestMailWindows::selectAddress_data()
{
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("result");
    QTest::newRow("empty To box") << ""
                                  << "a@x.org"
                                  << "a@x.org";
    QTest::newRow("after the defaults") << "d@x.org;"
                                        << "a@x.org"
                                        << "d@x.org;;a@x.org";
    QTest::newRow("empty address") << "d@x.org"
                                   << ""
                                   << "d@x.org;";
}

void TestMailWindows::selectAddress()
{
    QFETCH(QString, to);
    QFETCH(QString, address);
    QFETCH(QString, result);
    AppRun run;
    run.show();
    run.main().mailPage->Edit18->setText(to);
    run.main().mailPage->EMAddrBtn->click();
    ContactsWindow &w = *run.app->contactsWindow;
    QTRY_VERIFY(w.isVisible());
    w.Edit2->setText(address);
    w.SelectBtn->click();
    QCOMPARE(run.main().mailPage->Edit18->text(), result);
    QCOMPARE(run.main().state().selectedEmailAddress, address);
    QVERIFY(!w.isVisible());
}

void TestMailWindows::contactsNewSaveDelete()
{
    AppRun run;
    run.show();
    run.main().mailPage->EMAddrBtn->click();
    ContactsWindow &w = *run.app->contactsWindow;
    QTRY_VERIFY(w.isVisible());
    Table &t = run.main().tables().addresses;
    QVERIFY(t.isEditing()); // an empty table starts a record at once
    w.Edit1->setText(QStringLiteral("Ann"));
    w.Edit2->setText(QStringLiteral("ann@x.org"));
    w.SaveBtn->click();
    w.AddBtn->click();
    w.Edit1->setText(QStringLiteral("Bob"));
    w.Edit2->setText(QStringLiteral("bob@x.org"));
    w.SaveBtn->click();
    QCOMPARE(w.Grid1->model()->rowCount(), 2);
    QVERIFY(w.Grid1->isColumnHidden(0));
    QVERIFY(w.Grid1->isColumnHidden(3));
    Q_EMIT w.Grid1->clicked(w.Grid1->model()->index(0, 1));
    QCOMPARE(w.Edit2->text(), QStringLiteral("ann@x.org"));
    w.DelBtn->click();
    QCOMPARE(w.Grid1->model()->rowCount(), 1);
    QCOMPARE(w.Grid1->model()->index(0, 2).data().toString(), QStringLiteral("bob@x.org"));
    w.CancelBtn->click();
    QVERIFY(!w.isVisible());
}

void TestMailWindows::newDraftStatesAndDefaults()
{
    AppRun run;
    run.show();
    Table &options = run.main().tables().options;
    if (options.isEmpty())
        options.append();
    else
        options.edit();
    options.setField(QStringLiteral("ToEMail1"), QStringLiteral("first@x.org"));
    options.setField(QStringLiteral("ToEMail3"), QStringLiteral("third@x.org"));
    options.post();
    run.main().state().useDefaultRecipients = true;
    run.main().state().fromEmail = QStringLiteral("me@x.org");
    EMailPage &page = *run.main().mailPage;
    page.Edit16->setText(QStringLiteral("old cc"));
    // Reply with an empty list does nothing.
    page.EMReplyBtn->click();
    QCOMPARE(run.main().state().mailMode, QStringLiteral("R"));
    page.EMSendBtn->click();
    QCOMPARE(run.main().state().mailMode, QStringLiteral("N"));
    QCOMPARE(page.Edit18->text(), QStringLiteral("first@x.org;third@x.org;"));
    QCOMPARE(page.Edit15->text(), QStringLiteral("me@x.org"));
    QCOMPARE(page.Edit16->text(), QString());
    QCOMPARE(page.Label25->text(), QStringLiteral(" - Compose New - "));
    QVERIFY(page.AttachBtn->isEnabled() && page.DellAttBtn->isEnabled());
    // "S" returns to reading with today's date in the date label.
    run.main().state().mailMode = QStringLiteral("S");
    page.EMSendBtn->click();
    QCOMPARE(page.EMSendBtn->text(), QStringLiteral("New"));
    QCOMPARE(page.Label25->text(), QStringLiteral(" - Receive Mode - "));
    QCOMPARE(page.Label24->text(), QLocale().toString(QDate::currentDate(), QLocale::ShortFormat));
    QCOMPARE(run.main().state().mailMode, QStringLiteral("R"));
}

void TestMailWindows::zipPathGetsSuffixOnce_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("box");
    QTest::newRow("plain name") << "/tmp/pack"
                                << "/tmp/pack.zip";
    QTest::newRow("already .zip") << "/tmp/pack.zip"
                                  << "/tmp/pack.zip";
}

void TestMailWindows::zipPathGetsSuffixOnce()
{
    QFETCH(QString, chosen);
    QFETCH(QString, box);
    AppRun run;
    run.show();
    run.prompter.openAnswers << QStringList { chosen };
    Q_EMIT run.main().mailPage->zipPathDoubleClicked();
    QCOMPARE(run.main().mailPage->Edit20->text(), box);
    QCOMPARE(run.prompter.lastFilters.last(), QStringLiteral("Zip Files (*.zip)"));
}

void TestMailWindows::missingZipFolderSendsWithoutZip()
{
    ScriptedMailServer server("220 sink\r\n",
        { { "EHLO", "250 here\r\n" }, { "MAIL FROM:<me@x.org>", "250 ok\r\n" },
            { "RCPT TO:<a@x.org>", "250 ok\r\n" }, { "DATA", "354 go\r\n" }, { ".", "250 ok\r\n" },
            { "QUIT", "221 bye\r\n", true } });
    AppRun run;
    run.show();
    MailAccount &a = run.main().mailAccount();
    a.smtpServer = QStringLiteral("127.0.0.1");
    a.smtpPort = server.port();
    a.authType = 0;
    run.main().state().fromEmail = QStringLiteral("me@x.org");
    EMailPage &page = *run.main().mailPage;
    page.EMSendBtn->click();
    const QString file = m_folder->file(QStringLiteral("note.txt"));
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("note");
    f.close();
    run.prompter.openAnswers << QStringList { file };
    page.AttachBtn->click();
    page.CHKZIP->setChecked(true);
    page.Edit20->setText(m_folder->file(QStringLiteral("no/such/folder/pack.zip")));
    QCOMPARE(run.main().mailReader().attachments.stringList(), QStringList { file });
    page.Edit18->setText(QStringLiteral("a@x.org"));
    QSignalSpy sent(&run.main().mailComposer(), &MailComposer::sendFinished);
    page.EMSendBtn->click();
    QCOMPARE(
        run.main().statusText().left(47), QStringLiteral("Could Not Create Zip File - Invalid Folder Loca"));
    QVERIFY(QTest::qWaitFor([&] { return !sent.isEmpty(); }, 10000));
    QVERIFY(sent.at(0).at(0).toBool());
    QVERIFY(server.mismatches.isEmpty());
    QVERIFY(!server.dataBlock.contains("pack.zip"));
    QVERIFY(!server.dataBlock.contains("note.txt"));
}

void TestMailWindows::refusedSendKeepsTheDraft()
{
    ScriptedMailServer server("220 sink\r\n",
        { { "EHLO", "250 here\r\n" }, { "MAIL", "250 ok\r\n" }, { "RCPT", "550 no such user\r\n" } });
    AppRun run;
    run.show();
    MailAccount &a = run.main().mailAccount();
    a.smtpServer = QStringLiteral("127.0.0.1");
    a.smtpPort = server.port();
    a.authType = 0;
    run.main().state().fromEmail = QStringLiteral("me@x.org");
    EMailPage &page = *run.main().mailPage;
    page.EMSendBtn->click();
    page.Edit18->setText(QStringLiteral("nobody@x.org"));
    page.Memo4->setPlainText(QStringLiteral("keep me"));
    QSignalSpy sent(&run.main().mailComposer(), &MailComposer::sendFinished);
    page.EMSendBtn->click();
    QVERIFY(QTest::qWaitFor([&] { return !sent.isEmpty(); }, 10000));
    QVERIFY(!sent.at(0).at(0).toBool());
    QTRY_COMPARE(run.prompter.texts(QStringLiteral("error")),
        QStringList { "The SMTP server 127.0.0.1 refused the recipient nobody@x.org: 550 no such user" });
    QCOMPARE(run.main().state().mailMode, QStringLiteral("N"));
    QCOMPARE(page.Label25->text(), QStringLiteral(" - Compose New - "));
    QCOMPARE(page.Memo4->toPlainText(), QStringLiteral("keep me"));
    QVERIFY(run.main().statusText().startsWith(QStringLiteral("Not sent: ")));
}

QTEST_MAIN(TestMailWindows)
#include "test_mail_windows.moc"
