/*
 * Drives the E-mail Setup window, the Contacts window and the EMail tab's page through an AppRun.
 * It checks what the boxes show, what lands in the accounts and options tables, and what the
 * status line and prompter report. Each test function gets a fresh TempProgramFolder from init,
 * and addAccount can write account records into it before AppRun starts. Sends go to a
 * ScriptedMailServer that answers each expected command in order, and the POP3 fetch case scripts
 * a whole session. The prompter records shown texts by kind and hands out queued answers for
 * file-open dialogs.
 */
#include "data/TableLayout.h"
#include "mail/MailComposer.h"
#include "mail/MailReader.h"
#include "mail/ui/ContactsWindow.h"
#include "mail/ui/EMailPage.h"
#include "mail/ui/MailController.h"
#include "mail/ui/MailSetupWindow.h"
#include "tests/support/AppRun.h"
#include "tests/support/Controls.h"
#include "tests/support/ScriptedMailServer.h"
#include "tests/support/TempProgramFolder.h"

#include <QSignalSpy>
#include <QtTest>
#include <QtWidgets>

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
    void unsavedAttachmentIsNamedWhenSent();
    void refusedSendKeepsTheDraft();
    void errorsStopTheBusyBar_data();
    void errorsStopTheBusyBar();
    void failedFetchLeavesNoFile_data();
    void failedFetchLeavesNoFile();
    void securityChoiceBesideTheAccount();

private:
    void addAccount(const QString &name, const QString &popPassword, const QString &email);
    // The folder is replaced in init and destroyed in cleanup, so no test sees another test's
    // files.
    std::unique_ptr<TempProgramFolder> m_folder;
};

namespace {

using Step = ScriptedMailServer::Step;

// setText alone does not emit editingFinished, so it is emitted by hand. This runs what leaving
// the box would run, such as the SMTP server guess.
void type(QLineEdit *box, const QString &text)
{
    box->setText(text);
    Q_EMIT box->editingFinished();
}

// An SMTP server that takes one message from me@x.org for a@x.org without a login.
QList<Step> acceptingOneMessage()
{
    // The true on QUIT sets the same third field that failedFetchLeavesNoFile fills from its
    // hangUp column.
    return { { "EHLO", "250 here\r\n" }, { "MAIL FROM:<me@x.org>", "250 ok\r\n" },
        { "RCPT TO:<a@x.org>", "250 ok\r\n" }, { "DATA", "354 go\r\n" }, { ".", "250 ok\r\n" },
        { "QUIT", "221 bye\r\n", true } };
}

// The current account sends through the scripted server at port as me@x.org, without a login; the
// EMail tab is left composing a new message.
EMailPage &composeThrough(AppRun &run, quint16 port)
{
    // authType 0 is the no-login setting, and the script has no AUTH step.
    MailAccount &a = run.main().mailTab().account();
    a.smtpServer = QStringLiteral("127.0.0.1");
    a.smtpPort = port;
    a.authType = 0;
    // fromEmail is set before the click because a new draft copies it into the From box, as
    // newDraftStatesAndDefaults shows.
    run.main().mailTab().state().fromEmail = QStringLiteral("me@x.org");
    EMailPage &page = run.main().mailTab().page();
    // In reading mode this button starts a new message, leaving the page in composing mode.
    control<QPushButton>(&page, "sendButton")->click();
    return page;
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

// Appends one record, so several calls keep their call order in the file. The given password goes
// into both password fields unchanged, so callers pass scrambled text when the window must show a
// readable one. Server and user come from name: Alpha gives pop.Alpha and Alpha-user. Port 110
// with no stored security choice is read as STARTTLS by securityChoiceBesideTheAccount.
void TestMailWindows::addAccount(const QString &name, const QString &popPassword, const QString &email)
{
    Table t(Layouts::mailAccounts());
    const QString path = m_folder->file(QStringLiteral("EMailCfg.cds"));
    // Opening an existing file rather than recreating it lets repeated calls add to one table.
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
    MailSetupWindow &w = run.openMailSetup();
    // The fresh folder has no EMailCfg.cds, so the window opens on an empty table, with SSL
    // unchecked and the first tab shown.
    QVERIFY(w.records()->isEmpty());
    QVERIFY(!w.secureCheck->isChecked());
    QCOMPARE(w.tabs->currentIndex(), 0);
    w.addButton->click();
    // Add fills the plain defaults: POP3 port 110, SMTP port 25 and Simple Login.
    QCOMPARE(w.popPortEdit->text(), QStringLiteral("110"));
    QCOMPARE(w.smtpPortEdit->text(), QStringLiteral("25"));
    QCOMPARE(w.authTypeCombo->currentText(), QStringLiteral("Simple Login"));
    w.cancelButton->click();
    QTRY_VERIFY(!w.isVisible());
}

void TestMailWindows::secureBoxSetsPorts()
{
    AppRun run;
    run.show();
    MailSetupWindow &w = run.openMailSetup();
    w.addButton->click();
    // Checking SSL switches both ports to 995 and 465, and writes the SMTP port into the record at
    // once, not only into the box. Unchecking restores 110 and 25.
    w.secureCheck->setChecked(true);
    QCOMPARE(w.popPortEdit->text(), QStringLiteral("995"));
    QCOMPARE(w.smtpPortEdit->text(), QStringLiteral("465"));
    QCOMPARE(w.records()->text(QStringLiteral("SMTPPort")), QStringLiteral("465"));
    w.secureCheck->setChecked(false);
    QCOMPARE(w.popPortEdit->text(), QStringLiteral("110"));
    QCOMPARE(w.smtpPortEdit->text(), QStringLiteral("25"));
}

void TestMailWindows::smtpServerGuess_data()
{
    QTest::addColumn<QString>("pop");
    QTest::addColumn<QString>("smtpBefore");
    QTest::addColumn<QString>("smtpAfter");
    // The rows trace the guess. pop.example.org becomes smtp.example.org, and a pop3 inside the
    // name becomes smtp3. Upper-case POP is not replaced, and an SMTP box that already has text is
    // left alone.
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
    MailSetupWindow &w = run.openMailSetup();
    w.addButton->click();
    // The SMTP box is filled first, so the guess sees the row's earlier value when the POP box is
    // finished.
    w.smtpServerEdit->setText(smtpBefore);
    type(w.popServerEdit, pop);
    QCOMPARE(w.smtpServerEdit->text(), smtpAfter);
}

void TestMailWindows::saveWithoutEditStoresScrambled()
{
    // The stored password text is written unchanged into both fields, and the SMTP field must come
    // back identical after the save below.
    addAccount(QStringLiteral("Work"), QStringLiteral("?LLRVLL"), QStringLiteral("w@example.org"));
    AppRun run;
    run.show();
    MailSetupWindow &w = run.openMailSetup();
    // The record is only being browsed, not edited, yet Save must store the typed changes.
    QVERIFY(!w.records()->isEditing());
    QCOMPARE(w.accountNameEdit->text(), QStringLiteral("Work"));
    // Save pressed at once stores the record shown; no Edit needed.
    w.popUserEdit->setText(QStringLiteral("changed"));
    w.popPasswordEdit->setText(QStringLiteral("new pass ü"));
    w.smtpPasswordEdit->setText(QString()); // blank keeps the stored one
    w.saveButton->click();
    QVERIFY(run.prompter.texts(QStringLiteral("error")).isEmpty());
    // The account in memory holds the plain password, while the table below holds its scrambled
    // form.
    QCOMPARE(run.main().mailTab().account().popPassword, QStringLiteral("new pass ü"));
    w.cancelButton->click();
    QTRY_VERIFY(!w.isVisible());

    Table t(Layouts::mailAccounts());
    t.open(m_folder->file(QStringLiteral("EMailCfg.cds")));
    t.first();
    QCOMPARE(t.text(QStringLiteral("POPAccount")), QStringLiteral("changed"));
    PasswordScrambler s;
    // Each test here builds the scrambler's tables before scrambling.
    s.buildTables();
    QCOMPARE(t.text(QStringLiteral("POPPassword")), s.scramble(QStringLiteral("new pass ü")));
    // The blank SMTP box left the stored text untouched.
    QCOMPARE(t.text(QStringLiteral("SMTPPassword")), QStringLiteral("?LLRVLL"));
    // Saving stamps LastUpdated.
    QVERIFY(!t.text(QStringLiteral("LastUpdated")).isEmpty());
}

void TestMailWindows::browsingShowsStoredPasswords()
{
    PasswordScrambler s;
    s.buildTables();
    // The records are written Beta then Alpha with scrambled passwords, so the window must
    // unscramble them to show a-secret and b-secret.
    addAccount(QStringLiteral("Beta"), s.scramble(QStringLiteral("b-secret")), QStringLiteral("b@x.org"));
    addAccount(QStringLiteral("Alpha"), s.scramble(QStringLiteral("a-secret")), QStringLiteral("a@x.org"));
    AppRun run;
    run.show();
    MailSetupWindow &w = run.openMailSetup();
    // The first record the file holds; the boxes show the current account's passwords.
    QCOMPARE(w.accountNameEdit->text(), QStringLiteral("Beta"));
    QCOMPARE(w.popPasswordEdit->text(), run.main().mailTab().account().popPassword);
    // Prior from Beta reaches Alpha, and a second Prior stays there. So Alpha comes first in the
    // window's browsing order even though Beta was written first.
    w.priorButton->click();
    QCOMPARE(w.accountNameEdit->text(), QStringLiteral("Alpha"));
    QCOMPARE(w.popPasswordEdit->text(), QStringLiteral("a-secret"));
    QCOMPARE(w.popUserEdit->text(), QStringLiteral("Alpha-user"));
    w.priorButton->click(); // the first stays
    QCOMPARE(w.accountNameEdit->text(), QStringLiteral("Alpha"));
    w.nextButton->click();
    QCOMPARE(w.accountNameEdit->text(), QStringLiteral("Beta"));
    QCOMPARE(w.smtpPasswordEdit->text(), QStringLiteral("b-secret"));
    // The send request carries the record as a map, holding the stored scrambled password rather
    // than the one shown.
    QSignalSpy sendRequests(&w, &MailSetupWindow::accountSendRequested);
    w.sendButton->click();
    QCOMPARE(sendRequests.count(), 1);
    const QVariantMap sent = sendRequests.at(0).at(0).toMap();
    QCOMPARE(sent.value(QStringLiteral("AccountName")).toString(), QStringLiteral("Beta"));
    QCOMPARE(sent.value(QStringLiteral("POPPassword")).toString(), s.scramble(QStringLiteral("b-secret")));
}

void TestMailWindows::okOnSmtpTabLeavesTableAlone()
{
    AppRun run;
    run.show();
    MailSetupWindow &w = run.openMailSetup();
    w.tabs->setCurrentIndex(1);
    w.smtpServerEdit->setText(QStringLiteral("smtp.example.org"));
    w.smtpUserEdit->setText(QStringLiteral("me"));
    // OK on the SMTP tab requires the SMTP password box. While it is blank the window stays open
    // with a notice.
    w.okButton->click(); // the SMTP password is blank
    QVERIFY(w.isVisible());
    QCOMPARE(run.prompter.texts(QStringLiteral("notice")), QStringList { "Fill in \"Password\" before OK." });
    // Focus may land on the box directly or through the focus widget, and is not required when the
    // window is inactive.
    QVERIFY(w.smtpPasswordEdit->hasFocus() || QApplication::focusWidget() == w.smtpPasswordEdit
        || !w.isActiveWindow());
    w.smtpPasswordEdit->setText(QStringLiteral("pw"));
    // Text that is not a number leaves the account with the default port 25.
    w.smtpPortEdit->setText(QStringLiteral("not a port"));
    w.okButton->click();
    QTRY_VERIFY(!w.isVisible());
    const MailAccount &a = run.main().mailTab().account();
    QCOMPARE(a.smtpServer, QStringLiteral("smtp.example.org"));
    QCOMPARE(a.smtpPort, 25);
    // OK from the SMTP tab sets only the SMTP side of the current account. The POP server stays
    // empty and no record is added to the accounts table.
    QCOMPARE(a.popServer, QString());
    QVERIFY(run.main().tables().mailAccounts.isEmpty());
}

void TestMailWindows::accountsAtStartAndChoosing()
{
    PasswordScrambler s;
    s.buildTables();
    addAccount(QStringLiteral("Beta"), s.scramble(QStringLiteral("b-secret")), QStringLiteral("b@x.org"));
    addAccount(QStringLiteral("Alpha"), s.scramble(QStringLiteral("a-secret")), QStringLiteral("a@x.org"));
    // The third record has blank passwords, which choosing it later shows keep the previous
    // account's ones.
    addAccount(QStringLiteral("Empty"), QString(), QStringLiteral("e@x.org"));
    AppRun run;
    run.show();
    MailReader &reader = run.main().mailTab().reader();
    // The names come back sorted, whatever the write order Beta, Alpha, Empty. The combo starts
    // with no row selected.
    QCOMPARE(reader.accountNames.stringList(), QStringList({ "Alpha", "Beta", "Empty" }));
    QCOMPARE(control<QComboBox>(&run.main().mailTab().page(), "accountCombo")->currentIndex(), -1);
    // The last in name order is current; its blank passwords keep the ones before (none yet).
    QCOMPARE(run.main().mailTab().state().fromEmail, QStringLiteral("e@x.org"));
    QCOMPARE(run.main().mailTab().account().authType, 0);
    // Mode is set to Sent so the next checks show that choosing an account returns the page to
    // reading.
    run.main().mailTab().state().mode = MailMode::Sent;
    reader.chooseAccount(QStringLiteral("Beta"));
    QCOMPARE(run.main().mailTab().account().popPassword, QStringLiteral("b-secret"));
    QCOMPARE(run.main().mailTab().state().mode, MailMode::Reading);
    reader.chooseAccount(QStringLiteral("Empty"));
    // Empty's blank passwords leave Beta's in place, while Empty's server, pop.Empty, is taken.
    QCOMPARE(run.main().mailTab().account().popPassword, QStringLiteral("b-secret"));
    QCOMPARE(run.main().mailTab().account().popServer, QStringLiteral("pop.Empty"));
    // Closing Setup refills the list and puts the log-in type back to Simple Login.
    MailSetupWindow &w = run.openMailSetup();
    w.cancelButton->click();
    QTRY_VERIFY(!w.isVisible());
    // authType was 0 at start and becomes 1 after Setup closes, and the list still holds all three
    // names.
    QCOMPARE(run.main().mailTab().account().authType, 1);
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
    control<QLineEdit>(&run.main().mailTab().page(), "toEdit")->setText(to);
    control<QPushButton>(&run.main().mailTab().page(), "addressBookButton")->click();
    ContactsWindow &w = *run.app->contactsWindow;
    QTRY_VERIFY(w.isVisible());
    // The spy is attached after the window is shown, so it counts only the Select press.
    QSignalSpy chosen(&w, &ContactsWindow::addressChosen);
    w.addressEdit->setText(address);
    w.selectButton->click();
    QCOMPARE(control<QLineEdit>(&run.main().mailTab().page(), "toEdit")->text(), result);
    QCOMPARE(chosen.count(), 1);
    QCOMPARE(chosen.at(0).at(0).toString(), address);
    // Select also hides the window after filling the To box.
    QVERIFY(!w.isVisible());
}

void TestMailWindows::contactsNewSaveDelete()
{
    AppRun run;
    run.show();
    control<QPushButton>(&run.main().mailTab().page(), "addressBookButton")->click();
    ContactsWindow &w = *run.app->contactsWindow;
    QTRY_VERIFY(w.isVisible());
    // The visible columns are headed in words, not the table's field names.
    QStringList headers;
    // Only the headers of shown columns are collected; columns 0 and 3 are hidden, as checked
    // below.
    for (int c = 0; c < w.addressList->model()->columnCount(); ++c) {
        if (!w.addressList->isColumnHidden(c))
            headers << w.addressList->model()->headerData(c, Qt::Horizontal).toString();
    }
    QCOMPARE(headers, QStringList({ "Name", "Address", "Last Changed" }));
    Table &t = run.main().tables().addresses;
    // With an empty address table the window starts a record at once, so the first Save stores Ann
    // without pressing New.
    QVERIFY(t.isEditing()); // an empty table starts a record at once
    w.nameEdit->setText(QStringLiteral("Ann"));
    w.addressEdit->setText(QStringLiteral("ann@x.org"));
    w.saveButton->click();
    w.newButton->click();
    w.nameEdit->setText(QStringLiteral("Bob"));
    w.addressEdit->setText(QStringLiteral("bob@x.org"));
    w.saveButton->click();
    QCOMPARE(w.addressList->model()->rowCount(), 2);
    QVERIFY(w.addressList->isColumnHidden(0));
    QVERIFY(w.addressList->isColumnHidden(3));
    // The click is emitted by hand on row 0, where Ann, saved first, sits, and it loads her into
    // the boxes.
    Q_EMIT w.addressList->clicked(w.addressList->model()->index(0, 1));
    QCOMPARE(w.addressEdit->text(), QStringLiteral("ann@x.org"));
    w.deleteButton->click();
    QCOMPARE(w.addressList->model()->rowCount(), 1);
    // Column 2 of the model holds the address, and only Bob's row is left.
    QCOMPARE(w.addressList->model()->index(0, 2).data().toString(), QStringLiteral("bob@x.org"));
    w.cancelButton->click();
    QVERIFY(!w.isVisible());
}

void TestMailWindows::newDraftStatesAndDefaults()
{
    AppRun run;
    run.show();
    Table &options = run.main().tables().options;
    // A fresh folder may have no options record, so one is appended or the existing one edited.
    if (options.isEmpty())
        options.append();
    else
        options.edit();
    // ToEMail2 stays empty, so the To box shows only the first and third addresses, each followed
    // by a semicolon.
    options.setField(QStringLiteral("ToEMail1"), QStringLiteral("first@x.org"));
    options.setField(QStringLiteral("ToEMail3"), QStringLiteral("third@x.org"));
    options.post();
    run.main().state().useDefaultRecipients = true;
    run.main().mailTab().state().fromEmail = QStringLiteral("me@x.org");
    EMailPage &page = run.main().mailTab().page();
    // A Cc text set before New must be cleared by it.
    control<QLineEdit>(&page, "ccEdit")->setText(QStringLiteral("old cc"));
    // Reply with an empty list does nothing.
    control<QPushButton>(&page, "replyButton")->click();
    QCOMPARE(run.main().mailTab().state().mode, MailMode::Reading);
    control<QPushButton>(&page, "sendButton")->click();
    QCOMPARE(run.main().mailTab().state().mode, MailMode::Composing);
    QCOMPARE(control<QLineEdit>(&page, "toEdit")->text(), QStringLiteral("first@x.org;third@x.org;"));
    QCOMPARE(control<QLineEdit>(&page, "fromEdit")->text(), QStringLiteral("me@x.org"));
    QCOMPARE(control<QLineEdit>(&page, "ccEdit")->text(), QString());
    QCOMPARE(control<QLabel>(&page, "modeLabel")->text(), QStringLiteral(" - Compose New - "));
    // Both attachment buttons are enabled while composing.
    QVERIFY(control<QPushButton>(&page, "addAttachmentButton")->isEnabled()
        && control<QPushButton>(&page, "deleteAttachmentButton")->isEnabled());
    // After a sent message, New returns to reading with today's date in the date label.
    run.main().mailTab().state().mode = MailMode::Sent;
    control<QPushButton>(&page, "sendButton")->click();
    QCOMPARE(control<QPushButton>(&page, "sendButton")->text(), QStringLiteral("New"));
    QCOMPARE(control<QLabel>(&page, "modeLabel")->text(), QStringLiteral(" - Receive Mode - "));
    // The date is compared in the locale's short format for today, so the check holds on any day
    // and in any locale.
    QCOMPARE(control<QLabel>(&page, "dateLabel")->text(),
        QLocale().toString(QDate::currentDate(), QLocale::ShortFormat));
    QCOMPARE(run.main().mailTab().state().mode, MailMode::Reading);
}

void TestMailWindows::zipPathGetsSuffixOnce_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("box");
    // A chosen path without .zip gets the suffix; one that already ends in .zip is left unchanged.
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
    // The queued answer is what the next file dialog returns.
    run.prompter.openAnswers << QStringList { chosen };
    // The double-click signal is emitted directly, which opens the file dialog through the
    // prompter.
    Q_EMIT run.main().mailTab().page().zipPathDoubleClicked();
    QCOMPARE(control<QLineEdit>(&run.main().mailTab().page(), "zipPathEdit")->text(), box);
    QCOMPARE(run.prompter.lastFilters.last(), QStringLiteral("Zip Files (*.zip)"));
}

void TestMailWindows::missingZipFolderSendsWithoutZip()
{
    ScriptedMailServer server("220 sink\r\n", acceptingOneMessage());
    AppRun run;
    run.show();
    EMailPage &page = composeThrough(run, server.port());
    const QString file = m_folder->file(QStringLiteral("note.txt"));
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("note");
    f.close();
    run.prompter.openAnswers << QStringList { file };
    control<QPushButton>(&page, "addAttachmentButton")->click();
    control<QCheckBox>(&page, "zipCheck")->setChecked(true);
    // The path runs through folders that do not exist, so the zip cannot be made.
    control<QLineEdit>(&page, "zipPathEdit")
        ->setText(m_folder->file(QStringLiteral("no/such/folder/pack.zip")));
    QCOMPARE(run.main().mailTab().reader().attachments.stringList(), QStringList { file });
    control<QLineEdit>(&page, "toEdit")->setText(QStringLiteral("a@x.org"));
    QSignalSpy sent(&run.main().mailTab().composer(), &MailComposer::sendFinished);
    control<QPushButton>(&page, "sendButton")->click();
    // This status is read right after the click, before the send finishes. Only its first 47
    // characters are compared.
    QCOMPARE(
        run.main().statusText().left(47), QStringLiteral("Could Not Create Zip File - Invalid Folder Loca"));
    QVERIFY(QTest::qWaitFor([&] { return !sent.isEmpty(); }, 10000));
    // The send itself succeeds, the script sees every expected command, and the data holds neither
    // the zip's name nor the attachment's name.
    QVERIFY(sent.at(0).at(0).toBool());
    QVERIFY(server.mismatches.isEmpty());
    QVERIFY(!server.dataBlock.contains("pack.zip"));
    QVERIFY(!server.dataBlock.contains("note.txt"));
    // The last word says what did not go.
    QCOMPARE(run.main().statusText(), QStringLiteral("Message sent without note.txt."));
    // busy must be off once the send has finished.
    QVERIFY(!page.busy());
}

void TestMailWindows::unsavedAttachmentIsNamedWhenSent()
{
    ScriptedMailServer server("220 sink\r\n", acceptingOneMessage());
    AppRun run;
    run.show();
    EMailPage &page = composeThrough(run, server.port());
    control<QLineEdit>(&page, "toEdit")->setText(QStringLiteral("a@x.org"));
    // A forward's attachment that was never saved in the attachments folder.
    run.main().mailTab().reader().attachments.setStringList({ QStringLiteral("data-20.bin") });
    QSignalSpy sent(&run.main().mailTab().composer(), &MailComposer::sendFinished);
    control<QPushButton>(&page, "sendButton")->click();
    QCOMPARE(run.main().statusText(), QStringLiteral("Not attached (not saved in EMailAttm): data-20.bin"));
    QVERIFY(QTest::qWaitFor([&] { return !sent.isEmpty(); }, 10000));
    QVERIFY(sent.at(0).at(0).toBool());
    QCOMPARE(run.main().statusText(), QStringLiteral("Message sent without data-20.bin."));
}

void TestMailWindows::refusedSendKeepsTheDraft()
{
    // The script refuses the recipient with 550.
    ScriptedMailServer server("220 sink\r\n",
        { { "EHLO", "250 here\r\n" }, { "MAIL", "250 ok\r\n" }, { "RCPT", "550 no such user\r\n" } });
    AppRun run;
    run.show();
    EMailPage &page = composeThrough(run, server.port());
    control<QLineEdit>(&page, "toEdit")->setText(QStringLiteral("nobody@x.org"));
    control<QPlainTextEdit>(&page, "messageEdit")->setPlainText(QStringLiteral("keep me"));
    QSignalSpy sent(&run.main().mailTab().composer(), &MailComposer::sendFinished);
    control<QPushButton>(&page, "sendButton")->click();
    QVERIFY(QTest::qWaitFor([&] { return !sent.isEmpty(); }, 10000));
    // sendFinished reports false for the refused send.
    QVERIFY(!sent.at(0).at(0).toBool());
    // QTRY_COMPARE polls, which allows the error to appear after the signal.
    QTRY_COMPARE(run.prompter.texts(QStringLiteral("error")),
        QStringList { "The SMTP server 127.0.0.1 refused the recipient nobody@x.org: 550 no such user" });
    // After the refusal the page stays in composing mode and the body text is kept.
    QCOMPARE(run.main().mailTab().state().mode, MailMode::Composing);
    QCOMPARE(control<QLabel>(&page, "modeLabel")->text(), QStringLiteral(" - Compose New - "));
    QCOMPARE(control<QPlainTextEdit>(&page, "messageEdit")->toPlainText(), QStringLiteral("keep me"));
    QVERIFY(run.main().statusText().startsWith(QStringLiteral("Not sent: ")));
}

void TestMailWindows::errorsStopTheBusyBar_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("error");
    QTest::newRow("send without an SMTP server")
        << "no server"
        << "No SMTP server is set: choose an account or press Setup.";
    QTest::newRow("send without a recipient") << "no recipient"
                                              << "The message has no recipient: fill in the To box.";
    QTest::newRow("send when the zip cannot be made") << "zip"
                                                      << "The zip file ";
    QTest::newRow("receive without a POP3 server")
        << "receive"
        << "No POP3 server is set: choose an account or press Setup.";
}

void TestMailWindows::errorsStopTheBusyBar()
{
    QFETCH(QString, what);
    QFETCH(QString, error);
    AppRun run;
    run.show();
    EMailPage &page = run.main().mailTab().page();
    MailAccount &a = run.main().mailTab().account();
    a.authType = 0;
    a.smtpServer = what == QLatin1String("no server") ? QString() : QStringLiteral("127.0.0.1");
    a.smtpPort = 1; // never reached
    run.main().mailTab().state().fromEmail = QStringLiteral("me@x.org");
    // Receive is pressed while the account has no POP3 server set.
    if (what == QLatin1String("receive")) {
        control<QPushButton>(&page, "receiveButton")->click();
    } else {
        // The first press enters composing mode; the second press, below, sends.
        control<QPushButton>(&page, "sendButton")->click();
        if (what != QLatin1String("no recipient"))
            control<QLineEdit>(&page, "toEdit")->setText(QStringLiteral("a@x.org"));
        if (what == QLatin1String("zip")) {
            // A folder stands where the zip file should be written.
            const QString zip = m_folder->file(QStringLiteral("taken.zip"));
            // A folder with a subfolder stands at the zip path, so writing the zip file there
            // fails.
            QDir().mkpath(zip + QStringLiteral("/inside"));
            const QString file = m_folder->file(QStringLiteral("note.txt"));
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("note");
            f.close();
            run.prompter.openAnswers << QStringList { file };
            control<QPushButton>(&page, "addAttachmentButton")->click();
            control<QCheckBox>(&page, "zipCheck")->setChecked(true);
            control<QLineEdit>(&page, "zipPathEdit")->setText(zip);
        }
        control<QPushButton>(&page, "sendButton")->click();
    }
    // Errors are polled for up to 30 seconds. The first error must start with the row's text, and
    // the actual text is printed if it does not.
    QTRY_VERIFY_WITH_TIMEOUT(!run.prompter.texts(QStringLiteral("error")).isEmpty(), 30000);
    QVERIFY2(run.prompter.texts(QStringLiteral("error")).first().startsWith(error),
        qPrintable(run.prompter.texts(QStringLiteral("error")).first()));
    // Every error path must clear busy and hide the indicator.
    QVERIFY(!page.busy());
    QVERIFY(!control<QProgressBar>(&page, "busyIndicator")->isVisible());
}

void TestMailWindows::failedFetchLeavesNoFile_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("hangUp");
    // In the rows the server either hangs up mid-message, refuses RETR, or answers +OK with no
    // message lines.
    QTest::newRow("connection lost mid-message")
        << QByteArray("+OK\r\nSubject: a\r\n\r\nhalf a mess") << true;
    QTest::newRow("refused") << QByteArray("-ERR no such message\r\n") << false;
    QTest::newRow("no message in it") << QByteArray("+OK\r\n.\r\n") << false;
}

void TestMailWindows::failedFetchLeavesNoFile()
{
    QFETCH(QByteArray, answer);
    QFETCH(bool, hangUp);
    // 860 * 1024 gives a subject of 880,640 characters, more than a list cell keeps.
    const QByteArray hugeSubject(860 * 1024, 'x');
    // The script leads the client through CAPA, USER, PASS, NOOP, STAT and a header fetch with TOP
    // 1 0. Only the RETR answer changes per row, and hangUp is set on that step.
    ScriptedMailServer server("+OK ready\r\n",
        { { "CAPA", "+OK\r\nUSER\r\nTOP\r\n.\r\n" }, { "USER ann", "+OK\r\n" }, { "PASS s3cret", "+OK\r\n" },
            { "NOOP", "+OK\r\n" }, { "STAT", "+OK 1 900000\r\n" },
            { "TOP 1 0", "+OK\r\nFrom: a@x.org\r\nSubject: " + hugeSubject + "\r\n\r\n.\r\n" },
            { "RETR 1", answer, hangUp } });
    AppRun run;
    run.show();
    MailAccount &a = run.main().mailTab().account();
    a.popServer = QStringLiteral("127.0.0.1");
    a.popPort = server.port();
    a.popUser = QStringLiteral("ann");
    a.popPassword = QStringLiteral("s3cret");
    a.security = MailSecurity::None; // the scripted server speaks plain POP3
    MailReader &reader = run.main().mailTab().reader();
    EMailPage &page = run.main().mailTab().page();
    QSignalSpy listed(&reader, &MailReader::listingFinished);
    control<QPushButton>(&page, "receiveButton")->click();
    QVERIFY(QTest::qWaitFor([&] { return !listed.isEmpty(); }, 30000));
    // The listing must succeed, and if it fails the status text is printed.
    QVERIFY2(listed.at(0).at(0).toBool(), qPrintable(run.main().statusText()));

    // A subject of megabytes is cut where the row is made, so the row does not keep it.
    const QString subject = reader.messages.row(0).at(2);
    QCOMPARE(subject.size(), MessageListModel::kMaxCellChars);
    // A capacity under four times the limit shows that the stored string was cut rather than kept
    // whole. The cut ends with U+2026, the ellipsis.
    QVERIFY(subject.capacity() < 4 * MessageListModel::kMaxCellChars);
    QVERIFY(subject.startsWith(QStringLiteral("xxx")) && subject.endsWith(QChar(0x2026)));

    QTableView *grid = control<QTableView>(&page, "messageList");
    // Clicking the first row leads to RETR 1. The test waits for the server to see it, then for
    // busy to end.
    Q_EMIT grid->clicked(grid->model()->index(0, 0));
    QTRY_VERIFY_WITH_TIMEOUT(server.received.contains("RETR 1"), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(!page.busy(), 30000);
    QVERIFY(!run.main().statusText().isEmpty());
    // After each kind of failure the work folder holds no file and no message is current.
    QCOMPARE(QDir(reader.workFolder()).entryList(QDir::Files), QStringList());
    QVERIFY(!reader.current());
}

void TestMailWindows::securityChoiceBesideTheAccount()
{
    PasswordScrambler s;
    s.buildTables();
    addAccount(QStringLiteral("Alpha"), s.scramble(QStringLiteral("a-secret")), QStringLiteral("a@x.org"));
    addAccount(QStringLiteral("Beta"), s.scramble(QStringLiteral("b-secret")), QStringLiteral("b@x.org"));
    AppRun run;
    run.show();
    MailSetupWindow &w = run.openMailSetup();
    // setCurrentIndex does not emit activated, which QComboBox emits only for user choices, so it
    // is emitted by hand to run the window's reaction.
    auto choose = [&](const QString &name) {
        w.securityCombo->setCurrentIndex(w.securityCombo->findText(name));
        Q_EMIT w.securityCombo->activated(w.securityCombo->currentIndex());
    };
    // Stored before the choice existed, on port 110: STARTTLS.
    QCOMPARE(w.accountNameEdit->text(), QStringLiteral("Alpha"));
    QCOMPARE(w.securityCombo->currentText(), QStringLiteral("STARTTLS"));
    QVERIFY(w.securityWarning->isHidden());
    choose(QStringLiteral("None"));
    QVERIFY(!w.securityWarning->isHidden());
    QVERIFY(!w.secureCheck->isChecked());
    // Saving None keeps port 110, and the choice is read back below.
    w.saveButton->click();
    QCOMPARE(w.popPortEdit->text(), QStringLiteral("110"));

    // The SSL box and the choice move together.
    w.nextButton->click();
    QCOMPARE(w.accountNameEdit->text(), QStringLiteral("Beta"));
    QCOMPARE(w.securityCombo->currentText(), QStringLiteral("STARTTLS"));
    // Checking SSL selects SSL/TLS and port 995. Choosing STARTTLS then unchecks SSL and restores
    // 110, and choosing SSL/TLS checks it again.
    w.secureCheck->setChecked(true);
    QCOMPARE(w.securityCombo->currentText(), QStringLiteral("SSL/TLS"));
    QCOMPARE(w.popPortEdit->text(), QStringLiteral("995"));
    choose(QStringLiteral("STARTTLS"));
    QVERIFY(!w.secureCheck->isChecked());
    QCOMPARE(w.popPortEdit->text(), QStringLiteral("110"));
    choose(QStringLiteral("SSL/TLS"));
    QVERIFY(w.secureCheck->isChecked());
    w.secureCheck->setChecked(false);

    // Back on Alpha the saved None is shown, and OK applies it to the current account.
    w.priorButton->click();
    QCOMPARE(w.securityCombo->currentText(), QStringLiteral("None"));
    w.okButton->click();
    QTRY_VERIFY(!w.isVisible());
    QCOMPARE(run.main().mailTab().account().security, MailSecurity::None);
    // Choosing an account on the tab reads its choice from beside the record.
    MailReader &reader = run.main().mailTab().reader();
    reader.chooseAccount(QStringLiteral("Beta"));
    // Beta reads STARTTLS, while Alpha reads the None saved above.
    QCOMPARE(run.main().mailTab().account().security, MailSecurity::StartTls);
    reader.chooseAccount(QStringLiteral("Alpha"));
    QCOMPARE(run.main().mailTab().account().security, MailSecurity::None);
}

// A full application object is created because the windows under test are widgets.
QTEST_MAIN(TestMailWindows)
#include "test_mail_windows.moc"
