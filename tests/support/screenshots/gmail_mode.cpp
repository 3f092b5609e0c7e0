// Saves a picture of the EMail tab in GMail mode, reading the local stand-in
// of the web-mail service.
//
//   tovalen-gmail-screenshots OUTPUT_FOLDER
//
// Works in a fresh program folder under the system's temporary folder; the
// offscreen platform will do. Nothing leaves 127.0.0.1.
#include "StandIn.h"
#include "app/ProgramWindows.h"
#include "mail/GMailReader.h"
#include "mail/ui/EMailPage.h"
#include "mail/ui/MailController.h"
#include "oauth/TokenStore.h"
#include "tests/support/Controls.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FakePrompter.h"

#include <QApplication>
#include <QDir>
#include <QJsonArray>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>

namespace {

// Builds a message in the shape of a Gmail API payload: multipart/mixed with Date, From, To and
// Subject headers and one plain-text part, plus a PDF part only when file is non-empty.
QJsonObject message(const QString &from, const QString &subject, const QByteArray &text, const QString &file)
{
    auto header = [](const char *n, const QString &v) {
        return QJsonObject { { "name", n }, { "value", v } };
    };
    // The text is carried base64url-encoded in body.data, the encoding the API uses for part data.
    QJsonArray parts { QJsonObject { { "mimeType", "text/plain" }, { "filename", "" },
        { "headers", QJsonArray { header("Content-Type", "text/plain; charset=UTF-8") } },
        { "body", QJsonObject { { "data", StandIn::base64Url(text) } } } } };
    // The attachment part holds only its size and the id a1, not its bytes; those sit in the inbox
    // entry's map under the same id.
    if (!file.isEmpty())
        parts.append(QJsonObject { { "mimeType", "application/pdf" }, { "filename", file },
            { "body", QJsonObject { { "size", 1200 }, { "attachmentId", "a1" } } } });
    return { { "mimeType", "multipart/mixed" }, { "filename", "" },
        { "headers",
            QJsonArray { header("Date", "Mon, 6 May 2024 09:10:11 +0200"), header("From", from),
                header("To", "ann@example.org"), header("Subject", subject) } },
        { "parts", parts } };
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: tovalen-gmail-screenshots OUTPUT_FOLDER\n");
        return 2;
    }
    const QString out = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    QDir().mkpath(out);
    QTemporaryDir folder;
    QDir::setCurrent(folder.path());

    StandIn server;
    server.start();
    // Three messages; only m1 has an attachment, and its map key a1 matches the attachmentId that
    // message() writes.
    server.gmailInbox = {
        { "m1",
            message("Bob Baker <bob@example.org>", "Minutes of Monday's meeting",
                "Hello Ann,\n\nthe minutes are attached.\n\nBob", "minutes.pdf"),
            { { "a1", "%PDF-1.4" } } },
        { "m2", message("Carla <carla@example.org>", "Lunch on Friday?", "Shall we?", {}), {} },
        { "m3", message("Team News <news@example.org>", "May newsletter", "News of the month.", {}), {} },
    };
    // The Google service supplies both the mail API and the tokens.
    const StandIn::Service svc = StandIn::Google;
    {
        // Inside a block, so QSettings writes the file when it goes out of scope, before the
        // windows read it.
        QSettings ini(folder.filePath(QStringLiteral("Tovalen.ini")), QSettings::IniFormat);
        ini.beginGroup(QStringLiteral("GMail"));
        ini.setValue(QStringLiteral("ClientId"), server.clientId(svc));
        ini.setValue(QStringLiteral("ClientSecret"), server.clientSecret(svc));
        ini.setValue(QStringLiteral("TokenUrl"), server.tokenUrl(svc).toString());
        ini.setValue(QStringLiteral("ApiUrl"), server.gmailUrl().toString());
    }
    const StandIn::Grant g = server.grant(svc);
    // The tokens are stored in the Mail layout under google.ini, the file named for this service.
    TokenStore(folder.filePath(QStringLiteral("google.ini")), TokenStore::Layout::Mail)
        .save({ g.access, g.refresh, {}, {}, {} });

    FakePrompter prompter;
    FakeClock clock(QDateTime(QDate(2024, 5, 6), QTime(9, 10, 11)));
    ProgramWindows windows(prompter, clock, [] { return 42; });
    MainWindow &w = *windows.mainWindow;
    w.state().localUser = QStringLiteral("Ann");
    w.show();
    w.setActiveTab(Shell::EMailTab);
    // The spy is made before the click, so a listing that ends at once is not missed; the wait of
    // up to 10 s happens only when nothing came yet.
    QSignalSpy listed(&w.mailTab().gmail(), &GMailReader::listingFinished);
    control<QPushButton>(&w.mailTab().page(), "gmailButton")->click();
    if (listed.isEmpty())
        listed.wait(10000);
    // The 200 ms lets the listed messages repaint before the grab.
    QTest::qWait(200);
    w.grab().save(out + QStringLiteral("/tab-email-gmail.png"));
    // The path of the picture goes to standard output for the caller.
    std::printf("%s\n", qPrintable(out + QStringLiteral("/tab-email-gmail.png")));
    return 0;
}
