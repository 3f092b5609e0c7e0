/*
 * Tests how GMailMessage reads canned payload trees into sender, recipients, displayed body and
 * attachment names, and how GMailClient reads the inbox from a StandIn server over real network
 * requests. Parsing tests feed fromJson directly. Each network test first sets the server's inbox,
 * then writes a token file the server accepts. After that it configures a client against the
 * server and loads the tokens before any read. The read helper turns the client's asynchronous
 * callbacks into blocking calls. A final test checks the token file's layout, permissions and
 * round trip.
 */
#include "GMailCanned.h"
#include "StandIn.h"
#include "mail/GMailClient.h"
#include "mail/GMailMessage.h"
#include "mail/MimeMessage.h"
#include "oauth/TokenStore.h"

#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <QtTest>

using namespace GMailCanned;

// The web-mail service's message trees read into what the EMail tab shows,
// and the inbox read page by page from the stand-in.
class TestGMail : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void parse_data();
    void parse();
    void tooDeep();
    void pages();
    void bodyOnlyThroughAttachmentId();
    void tooLargeMessageTakesOnlyItsRow();
    void tokenFile();

private:
    GMailClient::Page read(GMailClient &client, int max, const QString &token, QString *error = nullptr);
    // Shared by every test. Each network test therefore sets gmailInbox itself, because otherwise
    // the inbox left by the previous test would carry over.
    StandIn m_server;
    QNetworkAccessManager m_network;
    // Holds the token files. The directory is removed together with the test object.
    QTemporaryDir m_dir;
};

void TestGMail::initTestCase()
{
    // Every network test needs the server, and a failure in initTestCase stops the remaining tests
    // from running.
    QVERIFY(m_server.start());
}

void TestGMail::parse_data()
{
    QTest::addColumn<QJsonObject>("payload");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("cc");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QStringList>("attachments");

    // An absent Cc header is expected to give an empty list, which joins to the empty string.
    QTest::newRow("single part") << plain("Hi", "Hello there") << "Ann <ann@example.org>"
                                 << "me@example.org"
                                 << ""
                                 << "Hello there" << QStringList();

    const QJsonObject alternative = multipart("multipart/alternative",
        { textPart("text/plain", "Plain words"), textPart("text/html", "<p>Rich words</p>") });
    // From the nested alternative, the plain part is expected over the HTML one. The attachment
    // name comes from the file part without its bytes being fetched.
    QTest::newRow("nested multipart with attachment") << multipart(
        "multipart/mixed", { alternative, filePart("report.pdf", "a1", 10) }, topHeaders("Report"))
                                                      << "Ann <ann@example.org>"
                                                      << "me@example.org"
                                                      << ""
                                                      << "Plain words" << QStringList { "report.pdf" };

    // With no plain part, the HTML source is expected unchanged as the body.
    QTest::newRow("html only") << multipart("multipart/alternative", { textPart("text/html", "<b>x</b>") },
        topHeaders("H")) << "Ann <ann@example.org>"
                               << "me@example.org"
                               << ""
                               << "<b>x</b>" << QStringList();

    // "~~~?" encodes to characters that differ between base64 and base64url.
    QTest::newRow("base64url padded")
        << multipart("multipart/mixed", { textPart("text/plain", "~~~?\?>", "UTF-8", true) }, topHeaders("P"))
        << "Ann <ann@example.org>"
        << "me@example.org"
        << ""
        << "~~~?\?>" << QStringList();
    QTest::newRow("base64url unpadded") << multipart(
        "multipart/mixed", { textPart("text/plain", "~~~?\?>>", "UTF-8", false) }, topHeaders("U"))
                                        << "Ann <ann@example.org>"
                                        << "me@example.org"
                                        << ""
                                        << "~~~?\?>>" << QStringList();

    // Recipients are split on commas outside quotes. The To value therefore yields two entries,
    // which are joined with ';' for the comparison.
    QTest::newRow("quoted commas in To and Cc")
        << multipart("multipart/mixed", { textPart("text/plain", "x") },
               topHeaders("Q", "\"Smith, Ann\" <ann@example.org>",
                   "\"Doe, John\" <john@example.org>, jane@example.org", "\"Roe, Rick\" <rick@example.org>"))
        << "\"Smith, Ann\" <ann@example.org>"
        << "\"Doe, John\" <john@example.org>;jane@example.org"
        << "\"Roe, Rick\" <rick@example.org>"
        << "x" << QStringList();

    // The part's declared charset, not UTF-8, decides how the body bytes become text.
    QTest::newRow("Latin-1 text") << multipart(
        "multipart/mixed", { textPart("text/plain", "caf\xe9 cr\xe8me", "ISO-8859-1") }, topHeaders("L"))
                                  << "Ann <ann@example.org>"
                                  << "me@example.org"
                                  << ""
                                  << "café crème" << QStringList();

    // Header names must match regardless of case. Replacing the whole headers array also removes
    // the part's Content-Type header, yet the body is still expected.
    QJsonObject mixedCase = plain("M", "y");
    mixedCase.insert("headers",
        headers({ { "fROM", "Bob <bob@example.org>" }, { "to", "me@example.org" }, { "SUBJECT", "M" },
            { "dATE", "Tue, 14 Nov 2023 22:13:20 +0000" } }));
    QTest::newRow("mixed-case header names") << mixedCase << "Bob <bob@example.org>"
                                             << "me@example.org"
                                             << ""
                                             << "y" << QStringList();

    // Only the last path component may remain as the attachment name.
    QTest::newRow("attachment name that climbs folders") << multipart("multipart/mixed",
        { textPart("text/plain", "z"), filePart("../../evil.sh", "a2", 3) }, topHeaders("E"))
                                                         << "Ann <ann@example.org>"
                                                         << "me@example.org"
                                                         << ""
                                                         << "z" << QStringList { "evil.sh" };
}

void TestGMail::parse()
{
    QFETCH(QJsonObject, payload);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, cc);
    QFETCH(QString, body);
    QFETCH(QStringList, attachments);
    // The payload is wrapped in an object carrying an id. If parsing fails, QVERIFY2 prints the
    // parser's own error.
    const Result<GMailMessage> parsed = GMailMessage::fromJson({ { "id", "x1" }, { "payload", payload } });
    QVERIFY2(parsed, qPrintable(parsed.error()));
    const GMailMessage &m = *parsed;
    QCOMPARE(m.from, from);
    // Every canned payload carries a Date, so only its presence is checked here.
    QVERIFY(!m.date.isEmpty());
    QCOMPARE(m.to.join(QLatin1Char(';')), to);
    QCOMPARE(m.cc.join(QLatin1Char(';')), cc);
    QCOMPARE(m.body, body);
    QStringList names;
    for (const GMailMessage::Attachment &a : m.attachments)
        names << a.fileName;
    QCOMPARE(names, attachments);
}

void TestGMail::tooDeep()
{
    QJsonObject part = textPart("text/plain", "deep");
    // kMaxDepth + 2 wrappers build a tree deeper than the limit. The whole parse must fail with a
    // fixed message rather than drop the deep part.
    for (int i = 0; i < GMailMessage::kMaxDepth + 2; ++i)
        part = multipart("multipart/mixed", { part });
    const Result<GMailMessage> parsed = GMailMessage::fromJson({ { "id", "d" }, { "payload", part } });
    QVERIFY(!parsed);
    QCOMPARE(parsed.error(), QStringLiteral("The message's parts are nested too deeply."));
}

// Spins the event loop until listMails calls back, for up to 30 seconds. A failed read returns an
// empty Page and, when error is given, stores the failure text. The callback captures locals by
// reference, so the function must not return before the callback has run. The QTRY macro sits
// inside a lambda because on failure it returns void, which this Page-returning function could not
// do.
GMailClient::Page TestGMail::read(GMailClient &client, int max, const QString &token, QString *error)
{
    bool done = false;
    GMailClient::Page result;
    client.listMails(max, token, this, [&](Result<GMailClient::Page> page) {
        done = true;
        result = page.valueOr({});
        if (error)
            *error = page.error();
    });
    [&] { QTRY_VERIFY_WITH_TIMEOUT(done, 30000); }();
    return result;
}

namespace {

// Starts from the client defaults and points the credentials, both OAuth endpoints, the API URL
// and the token file at the StandIn server.
GMailConfig standInConfig(StandIn &server, const QString &tokenFile)
{
    GMailConfig c = GMailClient::defaults();
    c.clientId = server.clientId(StandIn::Google);
    c.clientSecret = server.clientSecret(StandIn::Google);
    c.tokenFile = tokenFile;
    c.oauth.authorizeUrl = server.authorizeUrl(StandIn::Google);
    c.oauth.tokenUrl = server.tokenUrl(StandIn::Google);
    c.oauth.redirectPort = 0;
    c.apiUrl = server.gmailUrl();
    return c;
}

// Saves a grant the server has issued, in the Mail layout, so that loadTokens gives the client
// tokens the server accepts.
void writeTokens(const QString &path, const StandIn::Grant &g)
{
    TokenStore store(path, TokenStore::Layout::Mail);
    OAuthTokens t;
    t.accessToken = g.access;
    t.refreshToken = g.refresh;
    store.save(t);
}

} // namespace

void TestGMail::pages()
{
    fillInbox(m_server, 25);
    GMailClient client(&m_network);
    const QString file = m_dir.filePath(QStringLiteral("pages.ini"));
    writeTokens(file, m_server.grant(StandIn::Google));
    client.configure(standInConfig(m_server, file));
    client.loadTokens();

    // 25 messages read 10 at a time: 10, 10, 5, each in the service's order.
    QString token;
    QStringList subjects;
    QList<int> sizes;
    // Follows nextPageToken until it comes back empty. The cap of five rounds stops the loop if
    // the token never ends.
    do {
        const GMailClient::Page page = read(client, 10, token);
        sizes << int(page.messages.size());
        for (const GMailMessage &m : page.messages)
            subjects << m.subject;
        token = page.nextPageToken;
    } while (!token.isEmpty() && sizes.size() < 5);
    QCOMPARE(sizes, QList<int>({ 10, 10, 5 }));
    QCOMPARE(subjects.first(), QStringLiteral("Message 1"));
    QCOMPARE(subjects.at(10), QStringLiteral("Message 11"));
    QCOMPARE(subjects.last(), QStringLiteral("Message 25"));
    // Checks that a message's date appears as listDateText renders its header time.
    QCOMPARE(read(client, 1, QString()).messages.first().date,
        listDateText(
            QDateTime::fromString(QStringLiteral("Tue, 14 Nov 2023 22:13:20 +0000"), Qt::RFC2822Date)));

    // A service that sends more than asked for is read no further than that.
    m_server.gmailIgnoreMaxResults = true;
    // seen grows by one for each request the server handles. Eleven means one list request and one
    // fetch for each of the ten messages, so none of the extra listed ids were fetched.
    const int before = int(m_server.seen.size());
    QCOMPARE(read(client, 10, QString()).messages.size(), 10);
    m_server.gmailIgnoreMaxResults = false;
    QCOMPARE(int(m_server.seen.size()) - before, 11); // the list and ten messages

    // An empty inbox: no messages and no continuation.
    m_server.gmailInbox.clear();
    QString error;
    const GMailClient::Page empty = read(client, 10, QString(), &error);
    QCOMPARE(error, QString());
    QVERIFY(empty.messages.isEmpty());
    QVERIFY(empty.nextPageToken.isEmpty());

    // A failure is reported as one, with the service's own words.
    fillInbox(m_server, 3);
    // Makes the server fail. The error must carry the server's text, and no partial page may be
    // returned.
    m_server.faults[StandIn::Google].serverErrors = 1;
    const GMailClient::Page failed = read(client, 10, QString(), &error);
    QVERIFY(error.contains(QStringLiteral("Something went wrong")));
    QVERIFY(failed.messages.isEmpty());
}

void TestGMail::bodyOnlyThroughAttachmentId()
{
    // The text part has no inline data, only an attachmentId. The client must fetch the body
    // separately and decode it using the part's ISO-8859-1 charset.
    QJsonObject big = textPart("text/plain", "", "ISO-8859-1");
    big.insert("body", QJsonObject { { "size", 12 }, { "attachmentId", "body1" } });
    m_server.gmailInbox = { StandIn::Mail { "big", multipart("multipart/mixed", { big }, topHeaders("Big")),
        { { "body1", QByteArray("gro\xdf und lang") } } } };
    GMailClient client(&m_network);
    const QString file = m_dir.filePath(QStringLiteral("body.ini"));
    writeTokens(file, m_server.grant(StandIn::Google));
    client.configure(standInConfig(m_server, file));
    client.loadTokens();
    const GMailClient::Page page = read(client, 10, QString());
    QCOMPARE(page.messages.size(), 1);
    QCOMPARE(page.messages.first().body, QStringLiteral("groß und lang"));

    bool done = false;
    QByteArray data;
    // The same id can also be fetched directly, giving the raw bytes without charset decoding.
    client.fetchAttachment("big", "body1", this, [&](Result<QByteArray> d) {
        data = d.valueOr({});
        done = true;
    });
    QTRY_VERIFY(done);
    QCOMPARE(data, QByteArray("gro\xdf und lang"));
}

void TestGMail::tooLargeMessageTakesOnlyItsRow()
{
    // 96 kB exceeds the 64 kB cap set below. It is used three ways: an inline body in m2, a body
    // behind an attachmentId in m3, and an attachment of m4 that plays no part in the listing.
    const QByteArray bulk(96 * 1024, 'x');
    QJsonObject bigBody = textPart("text/plain", "");
    bigBody.insert("body", QJsonObject { { "size", int(bulk.size()) }, { "attachmentId", "body1" } });
    m_server.gmailInbox = {
        StandIn::Mail { "m1", plain("First", "one"), {} },
        StandIn::Mail { "m2", plain("Huge", bulk), {} },
        StandIn::Mail {
            "m3", multipart("multipart/mixed", { bigBody }, topHeaders("Huge body")), { { "body1", bulk } } },
        StandIn::Mail { "m4", plain("Last", "four"), { { "a1", bulk } } },
    };
    GMailClient client(&m_network);
    const QString file = m_dir.filePath(QStringLiteral("large.ini"));
    writeTokens(file, m_server.grant(StandIn::Google));
    client.configure(standInConfig(m_server, file));
    client.loadTokens();
    // Set after configure. It limits both message reads and attachment fetches.
    client.maxMessageBytes = 64 * 1024;

    QString error;
    const GMailClient::Page page = read(client, 10, QString(), &error);
    QCOMPARE(error, QString());
    QStringList subjects;
    QList<bool> tooLarge;
    for (const GMailMessage &m : page.messages) {
        subjects << m.subject;
        tooLarge << m.tooLarge;
    }
    const QString skipped = QStringLiteral("(not shown: larger than 64 kB)");
    // Oversized messages keep their row and id but get a fixed subject and a body that points to
    // the service. The page read as a whole still succeeds with no error.
    QCOMPARE(subjects, QStringList({ "First", skipped, skipped, "Last" }));
    QCOMPARE(tooLarge, QList<bool>({ false, true, true, false }));
    QCOMPARE(page.messages.at(1).id, QStringLiteral("m2"));
    QVERIFY(page.messages.at(1).body.contains(QStringLiteral("Open it in GMail")));

    // An attachment over the cap is refused on its own.
    std::optional<Result<QByteArray>> data;
    // std::optional tells "no callback yet" apart from a callback that carried an error.
    client.fetchAttachment("m4", "a1", this, [&](Result<QByteArray> d) { data = std::move(d); });
    QTRY_VERIFY(data.has_value());
    QVERIFY(!data->ok());
    QVERIFY2(data->error().contains(QStringLiteral("larger than")), qPrintable(data->error()));
}

void TestGMail::tokenFile()
{
    // Section "tokens" with the upper-case keys, owner-only, read back whole.
    const QString path = m_dir.filePath(QStringLiteral("google.ini"));
    TokenStore store(path, TokenStore::Layout::Mail);
    OAuthTokens t;
    // These values contain &, =, / and +, so the round trip shows that they are stored and read
    // back unchanged.
    t.accessToken = QStringLiteral("ya29.a&b=c");
    t.refreshToken = QStringLiteral("1//rt+x");
    t.scope = QStringLiteral("openid email");
    // A fixed UTC time checks that the expiry survives the round trip exactly.
    t.expiresAt = QDateTime(QDate(2030, 1, 2), QTime(3, 4, 5), Qt::UTC);
    store.save(t);
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    QVERIFY(text.startsWith("[tokens]\n"));
    // Prefixing a newline makes each key match only at the start of a line.
    for (const char *key : { "ACCESS_TOKEN=", "AUTH_TOKEN=", "ACCESS_TOKEN_SECRET=", "AUTH_TOKEN_SECRET=",
             "REFRESH_TOKEN=", "EXTRA_DATA=" })
        QVERIFY2(text.contains(QByteArray("\n") + key), key);
    // None of the group or other read and write bits may be set. The owner's bits are not checked.
    QCOMPARE(f.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
        QFile::Permissions());
    const OAuthTokens back = store.load();
    QCOMPARE(back.accessToken, t.accessToken);
    QCOMPARE(back.refreshToken, t.refreshToken);
    QCOMPARE(back.scope, t.scope);
    QCOMPARE(back.expiresAt, t.expiresAt);
    // The cloud layout does not read it.
    QVERIFY(TokenStore(path).load().isEmpty());
}

QTEST_GUILESS_MAIN(TestGMail)
#include "test_gmail.moc"
