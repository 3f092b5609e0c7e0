/*
 * Tests for building and parsing mail messages and for packing and unpacking zip files. Before
 * every test, init gives it a fresh temporary folder, and write places input files there. Outgoing
 * messages go through writeOutgoingMessage and come back through MimeMessage::fromFile, so
 * headers, body lines and attachments are checked as a round trip. Received attachment names and
 * zip entry names are expected to be cleaned, numbered apart and saved for the owner only. The zip
 * checks cover escaping entries, the size cap, and the Later variants, which report their result
 * through a callback with the same outcome as the direct calls.
 */
#include "mail/MailError.h"
#include "mail/MimeMessage.h"
#include "mail/ZipFiles.h"

#include <QCryptographicHash>
#include <QTemporaryDir>
#include <QtTest>
#include <optional>

// Messages built and read back with GMime, and zip files packed and unpacked
// with the refusals and the size cap.
class TestMimeZip : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // QtTest calls init before each test function, so no test sees files left by another.
    void init();
    void addressLists_data();
    void addressLists();
    void buildAndReadBack();
    void plainMessageHasBodyOnly();
    void bodyLinesFitTheLineLimit_data();
    void bodyLinesFitTheLineLimit();
    void hostileAttachmentNameStaysInFolder();
    void receivedAttachmentNamesAreCleaned_data();
    void receivedAttachmentNamesAreCleaned();
    void sameNamedAttachmentsSaveApartForTheOwner();
    void unreadableMessageIsAFailure();
    void missingAttachmentFailsTheBuild();
    void zipPacksBareUniqueNames();
    void zipRefusesEscapingEntries();
    void zipEntriesCleanedNumberedForTheOwner();
    void zipStopsAtTheCap();
    void zipWorkOffTheThreadEndsAsOnIt();

private:
    // Creates missing parent folders and returns the path even when the file cannot be opened.
    QString write(const QString &name, const QByteArray &bytes);
    // Replacing it in init deletes the previous QTemporaryDir, which removes that folder with its
    // files.
    std::unique_ptr<QTemporaryDir> m_dir;
};

namespace {

// Returns empty bytes for a missing or unreadable file, so comparing against expected non-empty
// content also catches a file that was never written.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Nobody but the owner may read or write it.
bool ownerOnly(const QString &path)
{
    // Every group and other bit; any one of them set makes the check fail.
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup
        | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    // A path that does not exist counts as failing, not as owner-only.
    return QFileInfo::exists(path) && !(QFile::permissions(path) & others);
}

// The text part comes first, so the attachment at index i of the list becomes parts[i + 1], with
// the 1-based body "content i+1".
QByteArray withAttachments(const QList<QByteArray> &fileNameParams)
{
    QByteArray raw = "From: a@x.org\r\nSubject: x\r\nMIME-Version: 1.0\r\n"
                     "Content-Type: multipart/mixed; boundary=b\r\n\r\n"
                     "--b\r\nContent-Type: text/plain\r\n\r\nhi\r\n";
    // Each entry is pasted in raw after "attachment; ", so a row can supply either a quoted
    // filename or an RFC 2231 filename* parameter.
    for (qsizetype i = 0; i < fileNameParams.size(); ++i)
        raw += "--b\r\nContent-Type: application/octet-stream\r\nContent-Disposition: attachment; "
            + fileNameParams.at(i) + "\r\n\r\ncontent " + QByteArray::number(i + 1) + "\r\n";
    // The closing delimiter "--b--" ends the multipart body.
    return raw + "--b--\r\n";
}

} // namespace

void TestMimeZip::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
}

QString TestMimeZip::write(const QString &name, const QByteArray &bytes)
{
    const QString path = m_dir->filePath(name);
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
    return path;
}

void TestMimeZip::addressLists_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<QStringList>("addresses");
    // The semicolon inside the quoted display name must not split the list, and commas separate
    // addresses as well as semicolons.
    QTest::newRow("semicolons") << "a@x.org; \"Doe; J\" <j@x.org>, k@x.org"
                                << QStringList { "a@x.org", "j@x.org", "k@x.org" };
    QTest::newRow("trailing and doubled separators")
        << "a@x.org;;b@x.org;" << QStringList { "a@x.org", "b@x.org" };
    // Input of only whitespace must yield no addresses at all.
    QTest::newRow("empty") << "  " << QStringList {};
}

void TestMimeZip::addressLists()
{
    QFETCH(QString, list);
    QFETCH(QStringList, addresses);
    QCOMPARE(addressesOf(list), addresses);
}

void TestMimeZip::buildAndReadBack()
{
    QByteArray binary;
    // Stepping by 7 modulo 256 visits every byte value, including zero, CR and LF, all of which
    // must survive encoding unchanged.
    for (int i = 0; i < 70000; ++i)
        binary += char(i * 7);
    // A non-ASCII name in a subfolder, which write creates, checks that the folder is dropped and
    // the name round-trips intact.
    const QString picture = write(QStringLiteral("in/Bild für Zoë.png"), binary);
    const QString text = write(QStringLiteral("in/notes.txt"), "plain notes\n");
    OutgoingMessage out;
    out.from = QStringLiteral("Zoë <zoe@example.org>");
    out.replyTo = QStringLiteral("zoe@example.org");
    // Semicolons and a trailing separator here should come back comma-separated with nothing
    // trailing, as compared below.
    out.to = QStringLiteral("a@example.org; Bob <b@example.org>;");
    out.cc = QStringLiteral("c@example.org");
    out.subject = QStringLiteral("Grüße – and more");
    // A line starting with a dot and an empty line are the cases a mail transfer most easily
    // alters.
    out.bodyLines
        = { QStringLiteral("Hällo"), QStringLiteral(".a dot line"), QString(), QStringLiteral("end") };
    out.attachmentPaths = { picture, text };
    const QString path = m_dir->filePath(QStringLiteral("out.eml"));
    writeOutgoingMessage(out, path);

    const QByteArray raw = fileBytes(path);
    // With CRLF line ends a blank line reads "\r\n\r\n", so any "\n\n" means a bare LF slipped in.
    QVERIFY(!raw.contains("\n\n")); // CRLF throughout
    QVERIFY(raw.contains("charset=utf-8"));

    Result<MimeMessage> parsed = MimeMessage::fromFile(path);
    QVERIFY2(parsed, qPrintable(parsed.error()));
    const MimeMessage m = std::move(parsed).value();
    QCOMPARE(m.subject, out.subject);
    QCOMPARE(m.fromAddress, QStringLiteral("zoe@example.org"));
    QCOMPARE(m.fromDisplay, QStringLiteral("Zoë <zoe@example.org>"));
    QCOMPARE(m.to, QStringLiteral("a@example.org, Bob <b@example.org>"));
    QCOMPARE(m.cc, QStringLiteral("c@example.org"));
    QVERIFY(m.date.isValid());
    // In a multipart message the text sits in parts[0] and bodyLines stays empty;
    // plainMessageHasBodyOnly checks the opposite case.
    QVERIFY(m.bodyLines.isEmpty());
    QCOMPARE(m.parts.size(), 3);
    QVERIFY(m.parts.at(0).isText);
    QCOMPARE(m.parts.at(0).lines, out.bodyLines);
    QCOMPARE(m.parts.at(1).fileName, QStringLiteral("Bild für Zoë.png"));
    QCOMPARE(m.parts.at(2).fileName, QStringLiteral("notes.txt"));

    QDir().mkpath(m_dir->filePath(QStringLiteral("att")));
    // saveAttachment is looked up by the cleaned name and returns the paths it wrote.
    const QStringList saved
        = m.saveAttachment(QStringLiteral("Bild für Zoë.png"), m_dir->filePath(QStringLiteral("att")));
    QCOMPARE(saved.size(), 1);
    QCOMPARE(fileBytes(saved.at(0)), binary);
}

void TestMimeZip::plainMessageHasBodyOnly()
{
    // Encoded words in From and Subject and an iso-8859-1 body must all come back as Unicode text.
    const QString path = write(QStringLiteral("plain.eml"),
        "From: =?utf-8?q?J=C3=B6rg?= <j@x.org>\r\nTo: a@x.org\r\nSubject: =?utf-8?b?R3LDvMOfZQ==?=\r\n"
        "Date: Tue, 05 Mar 2024 09:10:11 +0100\r\n"
        "Content-Type: text/plain; charset=iso-8859-1\r\n\r\nZeile \xfc\x62\x65r\r\nzwei\r\n");
    Result<MimeMessage> parsed = MimeMessage::fromFile(path);
    QVERIFY2(parsed, qPrintable(parsed.error()));
    const MimeMessage m = std::move(parsed).value();
    QCOMPARE(m.fromDisplay, QStringLiteral("Jörg <j@x.org>"));
    QCOMPARE(m.subject, QStringLiteral("Grüße"));
    QCOMPARE(m.bodyLines, QStringList({ QStringLiteral("Zeile über"), QStringLiteral("zwei") }));
    QVERIFY(m.parts.isEmpty());
    // The +0100 offset is applied, so the UTC hour is one less than the header's.
    QCOMPARE(m.date.toUTC(), QDateTime(QDate(2024, 3, 5), QTime(8, 10, 11), Qt::UTC));
}

void TestMimeZip::bodyLinesFitTheLineLimit_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("sevenBit");
    QTest::newRow("short ASCII lines") << QStringLiteral("Hello\nworld") << true;
    // "word " repeated 1000 times is a single 5000-character line; it is plain ASCII but still
    // must be encoded, because it cannot be sent as it is.
    QTest::newRow("a paragraph typed without Enter") << QStringLiteral("word ").repeated(1000) << false;
    QTest::newRow("a long line with some umlauts")
        << QStringLiteral("Grüße aus Köln, ").repeated(300) + QStringLiteral("\nEnde") << false;
    QTest::newRow("a long line of Cyrillic") << QStringLiteral("Привет мир ").repeated(400) << false;
    // Trailing spaces and a lone dot must survive whatever encoding is chosen.
    QTest::newRow("trailing spaces and a dot line")
        << QStringLiteral("x").repeated(2000) + QStringLiteral("   \n.\n") << false;
}

void TestMimeZip::bodyLinesFitTheLineLimit()
{
    QFETCH(QString, text);
    QFETCH(bool, sevenBit);
    OutgoingMessage out;
    out.from = QStringLiteral("a@x.org");
    out.to = QStringLiteral("b@x.org");
    out.bodyLines = text.split(QLatin1Char('\n'));
    const QString path = m_dir->filePath(QStringLiteral("long.eml"));
    writeOutgoingMessage(out, path);

    // Servers refuse a line over 998 bytes.
    const QByteArray raw = fileBytes(path);
    // Splitting on '\n' keeps each '\r', so a line at the 998-byte limit measures 999 here.
    for (const QByteArray &line : raw.split('\n'))
        QVERIFY2(line.size() <= 999, qPrintable(QStringLiteral("a line of %1 bytes").arg(line.size())));
    // Readable text stays as it is.
    const bool encoded = raw.contains("Content-Transfer-Encoding: quoted-printable")
        || raw.contains("Content-Transfer-Encoding: base64");
    // Only short 7-bit lines may go out unencoded; every other row needs quoted-printable or
    // base64.
    QCOMPARE(encoded, !sevenBit);
    Result<MimeMessage> parsed = MimeMessage::fromFile(path);
    QVERIFY2(parsed, qPrintable(parsed.error()));
    // The split lines must come back exactly, so any soft line breaks added for the limit are
    // undone on reading.
    QCOMPARE(parsed->bodyLines, out.bodyLines);
}

void TestMimeZip::hostileAttachmentNameStaysInFolder()
{
    const QString path = write(QStringLiteral("evil.eml"),
        "From: a@x.org\r\nSubject: x\r\nMIME-Version: 1.0\r\n"
        "Content-Type: multipart/mixed; boundary=b\r\n\r\n"
        "--b\r\nContent-Type: text/plain\r\n\r\nhi\r\n"
        "--b\r\nContent-Type: application/octet-stream\r\n"
        "Content-Disposition: attachment; filename=\"../../evil.txt\"\r\n"
        "Content-Transfer-Encoding: base64\r\n\r\nZXZpbA==\r\n--b--\r\n");
    Result<MimeMessage> parsed = MimeMessage::fromFile(path);
    QVERIFY2(parsed, qPrintable(parsed.error()));
    const MimeMessage m = std::move(parsed).value();
    QCOMPARE(m.parts.size(), 2);
    // The "../../" prefix is dropped, leaving only the last path part.
    QCOMPARE(m.parts.at(1).fileName, QStringLiteral("evil.txt"));
    const QString folder = m_dir->filePath(QStringLiteral("a/b"));
    QDir().mkpath(folder);
    // A link already sitting under the name is replaced, not written through.
    const QString outside = m_dir->filePath(QStringLiteral("outside.txt"));
    write(QStringLiteral("outside.txt"), "keep");
    // A symbolic link planted at the target name points at outside.txt; saving must replace the
    // link, so outside.txt keeps "keep".
    QFile::link(outside, folder + QStringLiteral("/evil.txt"));
    QCOMPARE(m.saveAttachment(QStringLiteral("evil.txt"), folder),
        QStringList { folder + QStringLiteral("/evil.txt") });
    QCOMPARE(fileBytes(folder + QStringLiteral("/evil.txt")), QByteArray("evil"));
    QCOMPARE(fileBytes(outside), QByteArray("keep"));
    // That is where "../../" from a/b would have landed.
    QVERIFY(!QFileInfo::exists(m_dir->filePath(QStringLiteral("evil.txt"))));
}

void TestMimeZip::receivedAttachmentNamesAreCleaned_data()
{
    QTest::addColumn<QByteArray>("param");
    QTest::addColumn<QString>("name");
    QTest::newRow("direction override")
        << QByteArray("filename*=utf-8''invoice%E2%80%AEfdp.exe") << QStringLiteral("invoicefdp.exe");
    QTest::newRow("zero-width space")
        << QByteArray("filename*=utf-8''a%E2%80%8Bb.txt") << QStringLiteral("ab.txt");
    QTest::newRow("hidden file") << QByteArray("filename=\".bashrc\"") << QStringLiteral("bashrc");
    QTest::newRow("read as an option")
        << QByteArray("filename=\"--delete.txt\"") << QStringLiteral("delete.txt");
    // Two hundred two-byte characters make 400 bytes; 127 of them make 254 bytes, the most that
    // fits under 255, since 128 would make 256.
    QTest::newRow("longer than 255 bytes")
        << QByteArray("filename*=utf-8''") + QByteArray("%C3%A9").repeated(200)
        << QStringLiteral("é").repeated(127);
    // When cleaning leaves nothing, the name falls back to "attachment".
    QTest::newRow("nothing usable") << QByteArray("filename*=utf-8''%E2%80%8B")
                                    << QStringLiteral("attachment");
}

void TestMimeZip::receivedAttachmentNamesAreCleaned()
{
    QFETCH(QByteArray, param);
    QFETCH(QString, name);
    const QString path = write(QStringLiteral("named.eml"), withAttachments({ param }));
    Result<MimeMessage> parsed = MimeMessage::fromFile(path);
    QVERIFY2(parsed, qPrintable(parsed.error()));
    QCOMPARE(parsed->parts.size(), 2);
    QCOMPARE(parsed->parts.at(1).fileName, name);
}

void TestMimeZip::sameNamedAttachmentsSaveApartForTheOwner()
{
    const QString path = write(QStringLiteral("same.eml"),
        withAttachments({ "filename=\"a.txt\"", "filename=\"A.txt\"", "filename=\"a.txt\"" }));
    Result<MimeMessage> parsed = MimeMessage::fromFile(path);
    QVERIFY2(parsed, qPrintable(parsed.error()));
    // Names clash without regard to case, so "A.txt" becomes "A (2).txt" and the third becomes "a
    // (3).txt", each keeping its own case.
    const QStringList names { "a.txt", "A (2).txt", "a (3).txt" };
    const QString folder = m_dir->filePath(QStringLiteral("att"));
    QDir().mkpath(folder);
    for (int i = 0; i < names.size(); ++i) {
        QCOMPARE(parsed->parts.at(i + 1).fileName, names.at(i));
        QCOMPARE(parsed->saveAttachment(names.at(i), folder), QStringList { folder + '/' + names.at(i) });
    }
    for (int i = 0; i < names.size(); ++i) {
        QCOMPARE(fileBytes(folder + '/' + names.at(i)), "content " + QByteArray::number(i + 1));
        // Saved attachments must give no permission to group or others.
        QVERIFY(ownerOnly(folder + '/' + names.at(i)));
    }
}

void TestMimeZip::unreadableMessageIsAFailure()
{
    // A missing file gives an error naming the file, not an exception.
    const Result<MimeMessage> missing = MimeMessage::fromFile(m_dir->filePath(QStringLiteral("none.eml")));
    QVERIFY(!missing);
    QVERIFY2(missing.error().startsWith(QStringLiteral("The message file "))
            && missing.error().contains("none.eml"),
        qPrintable(missing.error()));
    const Result<MimeMessage> empty = MimeMessage::fromFile(write(QStringLiteral("empty.eml"), {}));
    QVERIFY(!empty);
    QVERIFY2(empty.error().endsWith(QStringLiteral("holds no message.")), qPrintable(empty.error()));
    // Bytes from fromBytes get a message that speaks of the server rather than of a file.
    const Result<MimeMessage> nothing = MimeMessage::fromBytes({});
    QVERIFY(!nothing);
    QCOMPARE(nothing.error(), QStringLiteral("The server sent a message that cannot be read."));
}

void TestMimeZip::missingAttachmentFailsTheBuild()
{
    OutgoingMessage out;
    out.from = QStringLiteral("a@x.org");
    out.to = QStringLiteral("b@x.org");
    out.attachmentPaths = { m_dir->filePath(QStringLiteral("gone.bin")) };
    // An attachment path that does not exist makes the build throw MailError instead of writing a
    // message without it.
    QVERIFY_THROWS_EXCEPTION(MailError, writeOutgoingMessage(out, m_dir->filePath(QStringLiteral("o.eml"))));
}

void TestMimeZip::zipPacksBareUniqueNames()
{
    const QString a1 = write(QStringLiteral("one/a.txt"), "first");
    const QString a2 = write(QStringLiteral("two/a.txt"), "second");
    const QString b = write(QStringLiteral("two/b.bin"), QByteArray(100000, 'x'));
    // The existing non-zip file at this path must be overwritten, not appended to or read.
    const QString zip = write(QStringLiteral("packed.zip"), "not a zip yet"); // replaced
    ZipFiles::create(zip, { a1, a2, b });
    const QString out = m_dir->filePath(QStringLiteral("out"));
    QDir().mkpath(out);
    const ZipFiles::Extracted e = ZipFiles::extract(zip, out);
    // Folders are dropped from entry names, so the two a.txt files clash and the second becomes "a
    // (2).txt".
    QCOMPARE(e.entries, QStringList({ "a.txt", "a (2).txt", "b.bin" }));
    QVERIFY(e.refused.isEmpty());
    QVERIFY(e.stopped.isEmpty());
    QCOMPARE(fileBytes(out + QStringLiteral("/a (2).txt")), QByteArray("second"));
    QCOMPARE(fileBytes(out + QStringLiteral("/b.bin")), QByteArray(100000, 'x'));
    // 100000 repeated bytes deflate to well under 2000 bytes, which proves compression rather than
    // storing.
    QVERIFY(QFileInfo(zip).size() < 2000); // deflated
    // Packing a missing file throws MailError.
    QVERIFY_THROWS_EXCEPTION(MailError, ZipFiles::create(zip, { m_dir->filePath(QStringLiteral("gone")) }));
}

void TestMimeZip::zipRefusesEscapingEntries()
{
    const QString out = m_dir->filePath(QStringLiteral("x/y"));
    QDir().mkpath(out);
    // MAIL_TEST_DATA is a string literal prefix, so it joins the file name inside QStringLiteral.
    const ZipFiles::Extracted e = ZipFiles::extract(QStringLiteral(MAIL_TEST_DATA "/escaping.zip"), out);
    QCOMPARE(e.entries, QStringList({ "good.txt", "sub/inner.txt" }));
    // Each refusal is reported as the entry name followed by the reason in parentheses.
    QCOMPARE(e.refused.size(), 6);
    QVERIFY(e.refused.contains(QStringLiteral("link (a symbolic link)")));
    QVERIFY(e.refused.contains(QStringLiteral("../up.txt (\"..\" in its path)")));
    // Nothing may be written above the target folder at any level.
    QVERIFY(!QFileInfo::exists(m_dir->filePath(QStringLiteral("x/up.txt"))));
    QVERIFY(!QFileInfo::exists(m_dir->filePath(QStringLiteral("up2.txt"))));
    QVERIFY(!QFileInfo::exists(out + QStringLiteral("/link")));
}

void TestMimeZip::zipEntriesCleanedNumberedForTheOwner()
{
    const QString out = m_dir->filePath(QStringLiteral("out"));
    QDir().mkpath(out);
    const ZipFiles::Extracted e = ZipFiles::extract(QStringLiteral(MAIL_TEST_DATA "/renamed.zip"), out);
    QCOMPARE(e.entries, QStringList({ "same.txt", "SAME (2).txt", "sub/hidden", "rgnp.exe" }));
    QCOMPARE(fileBytes(out + QStringLiteral("/same.txt")), QByteArray("one"));
    QCOMPARE(fileBytes(out + QStringLiteral("/SAME (2).txt")), QByteArray("two"));
    // Unpacked files, including those in a subfolder, must be owner-only too.
    for (const QString &entry : e.entries)
        QVERIFY2(ownerOnly(out + '/' + entry), qPrintable(entry));

    // Packing cleans the names the same way.
    const QString hidden = write(QStringLiteral("in/.notes"), "n");
    const QString zip = m_dir->filePath(QStringLiteral("packed.zip"));
    ZipFiles::create(zip, { hidden });
    // The leading dot of ".notes" is stripped on packing, so the entry comes back as "notes".
    QCOMPARE(ZipFiles::extract(zip, m_dir->path()).entries, QStringList { "notes" });
}

void TestMimeZip::zipStopsAtTheCap()
{
    const QString out = m_dir->path();
    const ZipFiles::Extracted e
        = ZipFiles::extract(QStringLiteral(MAIL_TEST_DATA "/zeros.zip"), out, 1 << 20);
    // Once the cap is passed, no entry is listed and no partly written file is left behind.
    QVERIFY(e.entries.isEmpty());
    QCOMPARE(e.stopped, QStringLiteral("the zip file unpacks to more than 1 MB"));
    QVERIFY(!QFileInfo::exists(out + QStringLiteral("/zeros.bin")));
    // The direct extract throws for a missing zip, while extractLater below reports it as an error
    // result.
    QVERIFY_THROWS_EXCEPTION(MailError, ZipFiles::extract(m_dir->filePath(QStringLiteral("none.zip")), out));
}

void TestMimeZip::zipWorkOffTheThreadEndsAsOnIt()
{
    const QString a = write(QStringLiteral("a.txt"), "alpha");
    const QString zip = m_dir->filePath(QStringLiteral("later.zip"));
    const QString out = m_dir->filePath(QStringLiteral("out"));
    QDir().mkpath(out);
    // The callbacks below are tied to this object, which stays alive through every wait.
    QObject context;
    std::optional<Status> created;
    ZipFiles::createLater(zip, { a }, &context, [&](const Status &s) { created = s; });
    // QTRY_VERIFY_WITH_TIMEOUT keeps processing events while it polls, for up to 30 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(created.has_value(), 30000);
    QVERIFY2(created->ok(), qPrintable(created->error()));
    std::optional<Result<ZipFiles::Extracted>> extracted;
    ZipFiles::extractLater(zip, out, &context, [&](const Result<ZipFiles::Extracted> &r) { extracted = r; });
    QTRY_VERIFY_WITH_TIMEOUT(extracted.has_value(), 30000);
    QVERIFY(extracted->ok());
    QCOMPARE(extracted->value().entries, QStringList { QStringLiteral("a.txt") });

    // A failure comes back with the message the work on the thread throws.
    const QString gone = m_dir->filePath(QStringLiteral("gone"));
    // The message from the direct call is captured so the delayed call can be checked against it
    // word for word.
    QString thrown;
    try {
        ZipFiles::create(zip, { gone });
    } catch (const MailError &e) {
        thrown = e.message();
    }
    // Clearing the optional makes the next wait see only the new result.
    created.reset();
    ZipFiles::createLater(zip, { gone }, &context, [&](const Status &s) { created = s; });
    QTRY_VERIFY_WITH_TIMEOUT(created.has_value(), 30000);
    QVERIFY(!created->ok());
    QCOMPARE(created->error(), thrown);
    extracted.reset();
    ZipFiles::extractLater(m_dir->filePath(QStringLiteral("none.zip")), out, &context,
        [&](const Result<ZipFiles::Extracted> &r) { extracted = r; });
    QTRY_VERIFY_WITH_TIMEOUT(extracted.has_value(), 30000);
    QVERIFY(!extracted->ok());
    // For a missing zip the error names the full path it tried.
    QCOMPARE(extracted->error(),
        QStringLiteral("The zip file %1 cannot be opened.").arg(m_dir->filePath(QStringLiteral("none.zip"))));
}

// Runs the tests under QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestMimeZip)
#include "test_mime_zip.moc"
