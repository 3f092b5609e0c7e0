// Saves pictures of the EMail tab holding a listed mailbox and of the two
// mail windows, for the documentation.
//
//   tovalen-mail-screenshots OUTPUT_FOLDER
//
// Runs in a fresh program folder under the system's temporary folder against
// a scripted POP3 server on 127.0.0.1; works on the offscreen platform.
#include "app/ProgramWindows.h"
#include "common/ui/QtPrompter.h"
#include "data/TableLayout.h"
#include "mail/MailReader.h"
#include "mail/MailSecurity.h"
#include "mail/ui/ContactsWindow.h"
#include "mail/ui/EMailPage.h"
#include "mail/ui/MailController.h"
#include "mail/ui/MailSetupWindow.h"
#include "tests/support/Controls.h"
#include "tests/support/ScriptedMailServer.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>

namespace {

// The three header fields of one message in the scripted mailbox.
struct Sample
{
    const char *from;
    const char *subject;
    const char *date;
};

// Seven samples; their count sets the STAT reply and the number of TOP steps; the second uses RFC
// 2047 encoded-words for its sender and subject.
const Sample kSamples[] = {
    { "Ann Example <ann@example.org>", "Photos from Saturday", "Mon, 07 Dec 2026 09:12:40 +0100" },
    { "=?utf-8?q?J=C3=B6rg_M=C3=BCller?= <joerg@example.org>",
        "=?utf-8?q?Gr=C3=BC=C3=9Fe_aus_K=C3=B6ln?=", "Tue, 08 Dec 2026 17:03:11 +0100" },
    { "Office <office@example.com>", "Invoice 2026-118", "Wed, 09 Dec 2026 08:30:00 +0100" },
    { "Ben Carter <ben@example.net>", "Lunch on Friday?", "Wed, 09 Dec 2026 12:45:09 +0100" },
    { "Newsletter <news@example.com>", "December news", "Thu, 10 Dec 2026 06:00:00 +0000" },
    { "Chloe Dupont <chloe@example.fr>", "Plans for the holidays", "Fri, 11 Dec 2026 19:22:51 +0100" },
    { "IT Desk <it@example.com>", "Maintenance window on Sunday", "Sat, 12 Dec 2026 10:05:00 +0100" },
};

// Every line ends in CRLF and no blank line follows; each caller adds the blank line and whatever
// comes after it.
QByteArray header(const Sample &s)
{
    return QByteArray("From: ") + s.from + "\r\nTo: me@example.org\r\nSubject: " + s.subject
        + "\r\nDate: " + s.date + "\r\n";
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: tovalen-mail-screenshots OUTPUT_FOLDER\n");
        return 2;
    }
    const QString out = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    QDir().mkpath(out);
    QTemporaryDir folder;
    QDir::setCurrent(folder.path());

    const int count = int(std::size(kSamples));
    // Steps match in the order the client sends them: CAPA, USER, PASS, NOOP, STAT, one TOP per
    // message, then one RETR; with seven samples STAT answers +OK 7 9000, and a line out of order
    // is recorded as a mismatch while its reply still goes out.
    QList<ScriptedMailServer::Step> steps { { "CAPA", "+OK\r\nUSER\r\nPIPELINING\r\n.\r\n" },
        { "USER", "+OK\r\n" }, { "PASS", "+OK\r\n" }, { "NOOP", "+OK\r\n" },
        { "STAT", "+OK " + QByteArray::number(count) + " 9000\r\n" } };
    // Each TOP reply is a header, a blank line and the lone dot that ends a multi-line POP3
    // answer.
    for (int i = 0; i < count; ++i)
        steps << ScriptedMailServer::Step { "TOP", "+OK\r\n" + header(kSamples[i]) + "\r\n.\r\n" };
    // The single RETR carries the second sample, the row clicked below: a text part, then two
    // attachments, the second named through an RFC 2231 filename*.
    steps << ScriptedMailServer::Step { "RETR",
        "+OK\r\n" + header(kSamples[1])
            + "Cc: ann@example.org\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; "
              "boundary=b\r\n\r\n--b\r\n"
              "Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n"
              "Hallo,\r\n\r\nthe pictures from the trip are attached, the report follows next "
              "week.\r\n\r\nJ\xc3\xb6rg\r\n"
              "--b\r\nContent-Type: application/zip\r\nContent-Disposition: attachment; "
              "filename=photos.zip\r\n"
              "Content-Transfer-Encoding: base64\r\n\r\nUEsFBgAAAAAAAAAAAAAAAAAAAAAAAA==\r\n"
              "--b\r\nContent-Type: text/plain\r\nContent-Disposition: attachment; "
              "filename*=utf-8''Bericht%20f%C3%BCr%20Zo%C3%AB.txt\r\n\r\nreport\r\n--b--\r\n.\r\n" };
    // Listening on LocalHost with no port given takes a free port, read back below through port().
    ScriptedMailServer server("+OK ready\r\n", steps);

    {
        // The account table is written and closed before the windows are built, so EMailCfg.cds is
        // complete when the program opens it.
        Table accounts(Layouts::mailAccounts());
        accounts.createEmpty(QDir(folder.path()).filePath(QStringLiteral("EMailCfg.cds")));
        accounts.append();
        accounts.setField(QStringLiteral("AccountName"), QStringLiteral("Home"));
        accounts.setField(QStringLiteral("EMailAddress"), QStringLiteral("me@example.org"));
        accounts.setField(QStringLiteral("POPServer"), QStringLiteral("127.0.0.1"));
        // POP points at the scripted server; SMTP is filled in, but no step here sends mail.
        accounts.setField(QStringLiteral("POPPort"), server.port());
        accounts.setField(QStringLiteral("POPAccount"), QStringLiteral("me@example.org"));
        accounts.setField(QStringLiteral("POPPassword"), QStringLiteral("?LLRVLL"));
        accounts.setField(QStringLiteral("SMTPServer"), QStringLiteral("127.0.0.1"));
        accounts.setField(QStringLiteral("SMTPPort"), 587);
        accounts.setField(QStringLiteral("SMTPType"), QStringLiteral("Simple Login"));
        accounts.setField(QStringLiteral("SMTPAccount"), QStringLiteral("me@example.org"));
        accounts.post();
        accounts.close();
        // The scripted server speaks plain text.
        storeMailSecurity(folder.path(), QStringLiteral("Home"), MailSecurity::None);
    }

    // No answers are scripted, so the real prompter and the system clock are used here.
    QtPrompter prompter;
    SystemClock clock;
    ProgramWindows windows(prompter, clock, [] { return 42; });
    MainWindow &main = *windows.mainWindow;
    // A fixed window size keeps the picture the same from run to run.
    main.resize(1040, 660);
    main.show();
    QApplication::processEvents();
    main.setActiveTab(Shell::EMailTab);
    EMailPage &page = main.mailTab().page();
    control<QPushButton>(&page, "receiveButton")->click();
    // Waits up to 10 s for all seven rows and for the page to leave its busy state; on timeout it
    // only warns and carries on, so a picture is still saved.
    if (!QTest::qWaitFor(
            [&] {
                return control<QTableView>(&page, "messageList")->model()->rowCount() == count
                    && !page.busy();
            },
            10000))
        qWarning("the mailbox was not listed in time; the picture shows what arrived");
    // Row 1 is selected and clicked is emitted with its index, because the script's only RETR
    // carries the second sample.
    control<QTableView>(&page, "messageList")->selectRow(1);
    Q_EMIT control<QTableView>(&page, "messageList")
        ->clicked(control<QTableView>(&page, "messageList")->model()->index(1, 0));
    // A non-empty subject field, with the page no longer busy, marks the message as shown.
    if (!QTest::qWaitFor(
            [&] { return !control<QLineEdit>(&page, "subjectEdit")->text().isEmpty() && !page.busy(); },
            10000))
        qWarning("the message was not shown in time");
    QTest::qWait(200);
    main.grab().save(out + QStringLiteral("/tab-email.png"));

    control<QPushButton>(&page, "setupButton")->click();
    QTest::qWait(200);
    // The setup window is grabbed, then rejected so it closes before the contacts step.
    windows.mailSetupWindow->grab().save(out + QStringLiteral("/email-setup.png"));
    windows.mailSetupWindow->reject();

    // Three rows are appended and posted to the main window's address table before the address
    // book window opens, so they appear in it.
    Table &book = main.tables().addresses;
    for (const auto &[name, address] :
        { std::pair { "Ann Example", "ann@example.org" }, std::pair { "Ben Carter", "ben@example.net" },
            std::pair { "Chloe Dupont", "chloe@example.fr" } }) {
        book.append();
        book.setField(QStringLiteral("EMailName"), QString::fromLatin1(name));
        book.setField(QStringLiteral("EMailAddr"), QString::fromLatin1(address));
        book.post();
    }
    control<QPushButton>(&page, "addressBookButton")->click();
    QTest::qWait(200);
    windows.contactsWindow->grab().save(out + QStringLiteral("/email-contacts.png"));
    windows.contactsWindow->close();
    // Reports the three files written and the folder they are in.
    std::printf("saved tab-email.png, email-setup.png, email-contacts.png in %s\n", qPrintable(out));
    return 0;
}
