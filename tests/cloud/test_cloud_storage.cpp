// The four back ends against the stand-in: sign-in, stored tokens, refresh,
// the whole-drive listing with paging, and every operation of the Cloud tab.
#include "CloudFixture.h"
#include "cloud/CloudServices.h"
#include "cloud/DropboxStorage.h"
#include "oauth/TokenStore.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace CloudFixture;

class TestCloudStorage : public QObject
{
    Q_OBJECT
private:
    StandIn m_server;
    QTemporaryDir m_dir;
    CloudServices m_services;
    quint16 m_dropboxPort = 0;

    // Valid for tags 1 to 4, which initTestCase configures.
    CloudStorage &storage(int tag) { return *m_services.storage(tag); }

    // Runs an operation and waits for its error text (empty on success).
    template <typename Op> QString run(Op op)
    {
        // The optional tells "no answer yet" apart from an answer with empty error text, which
        // means success.
        std::optional<QString> error;
        op([&error](const auto &result) { error = result.error(); });
        // qWaitFor keeps the event loop running until the callback fires or 15 seconds pass;
        // "timed out" is the text some tests check for.
        if (!QTest::qWaitFor([&] { return error.has_value(); }, 15000))
            return QStringLiteral("timed out");
        return *error;
    }

    // Returns the first drive item with this exact name, or nullptr when none has it.
    const CloudItem *listed(int tag, const QString &name)
    {
        for (const CloudItem &i : storage(tag).driveList()) {
            if (i.name == name)
                return &i;
        }
        return nullptr;
    }

    // Skips the browser: a grant is taken straight from the server and saved to the service's
    // token file. Only then does loadTokens read it, so the order matters.
    void connectWithGrant(int tag)
    {
        const StandIn::Grant g = m_server.grant(serviceOf(tag));
        OAuthTokens t;
        t.accessToken = g.access;
        t.refreshToken = g.refresh;
        TokenStore(storage(tag).config().tokenFile).save(t);
        storage(tag).loadTokens();
    }

    // The byte pattern depends on size, so files of different sizes differ. Writing goes in 64 KiB
    // blocks with a short last one: 1,024,017 bytes make 15 full blocks (983,040) plus 40,977.
    QString writeFile(const QString &name, qint64 size)
    {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        QByteArray block(64 * 1024, Qt::Uninitialized);
        for (int i = 0; i < block.size(); ++i)
            block[i] = char((i * 7 + size) & 0xff);
        for (qint64 left = size; left > 0; left -= block.size())
            f.write(block.constData(), qMin<qint64>(left, block.size()));
        return path;
    }

    // An unopened file reads as empty, so a missing download compares as an empty array.
    static QByteArray readAll(const QString &path)
    {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }

    // Shared data table: one row per service tag.
    void services()
    {
        QTest::addColumn<int>("tag");
        QTest::newRow("Box") << 1;
        QTest::newRow("Dropbox") << 2;
        QTest::newRow("Google Drive") << 3;
        QTest::newRow("OneDrive") << 4;
    }

    static constexpr qint64 kBlobBytes = 100 * 1024;

private Q_SLOTS:
    void initTestCase()
    {
        // The server starts first, because every address copied into the configs comes from it.
        QVERIFY(m_server.start());
        m_server.seed();
        // The Dropbox port is registered before the configs are built, so tag 2's config carries
        // it.
        m_dropboxPort = registerDropboxPort(m_server);
        for (int tag = 1; tag <= 4; ++tag) {
            CloudServiceConfig c
                = config(m_server, tag, m_dir.filePath(CloudServices::tokenFileName(tag)), m_dropboxPort);
            // Small limits, so modest files go up in sessions of several parts.
            c.simpleUploadLimit = 256 * 1024;
            c.chunkSize = 320 * 1024;
            m_services.configure(tag, c);
        }
        m_server.boxPartSize = 300 * 1024;
    }

    void cleanup()
    {
        // Reset every service's faults, so a fault left unused by one test does not strike the
        // next.
        for (StandIn::Faults &f : m_server.faults)
            f = StandIn::Faults();
    }

    void signInThroughTheBrowser_data() { services(); }
    void signInThroughTheBrowser()
    {
        QFETCH(int, tag);
        CloudStorage &s = storage(tag);
        // A count of 1 means the redirect was caught and the code exchanged.
        QSignalSpy received(&s, &CloudStorage::accessTokenReceived);
        Browser browser;
        const Result<QUrl> started = s.startSignIn();
        QVERIFY2(started, qPrintable(started.error()));
        const QUrl address = *started;
        // Signing in starts from empty tokens, on disk too.
        QVERIFY(TokenStore(s.config().tokenFile).load().isEmpty());
        browser.open(address);
        // QTRY_COMPARE keeps polling while the browser follows the redirect.
        QTRY_COMPARE(received.count(), 1);
        const OAuthTokens saved = TokenStore(s.config().tokenFile).load();
        QCOMPARE(saved.accessToken, s.accessToken());
        // Dropbox gives a refresh token only when asked for offline access; we ask.
        QVERIFY(!saved.refreshToken.isEmpty());
        bool ok = false;
        // An empty error from run means the check finished; ok then says whether the tokens were
        // accepted, and an error counts as not accepted through valueOr(false).
        QCOMPARE(run([&](auto done) {
            s.testTokens(this, [&ok, done](Result<bool> good) {
                ok = good.valueOr(false);
                done(good);
            });
        }),
            QString());
        QVERIFY(ok);
    }

    void refusedTokenIsRefreshed_data() { services(); }
    void refusedTokenIsRefreshed()
    {
        QFETCH(int, tag);
        CloudStorage &s = storage(tag);
        connectWithGrant(tag);
        // Read before the refresh, so the Box check below can compare the old and new refresh
        // tokens.
        const QString oldRefresh = TokenStore(s.config().tokenFile).load().refreshToken;
        m_server.expireAccessTokens(serviceOf(tag));
        bool ok = true;
        QCOMPARE(run([&](auto done) {
            s.testTokens(this, [&ok, done](Result<bool> good) {
                ok = good.valueOr(false);
                done(good);
            });
        }),
            QString());
        // An expired access token is reported as a plain false, not as an error.
        QVERIFY(!ok);
        QCOMPARE(run([&](auto done) {
            s.refreshAccess(this, [&ok, done](Result<bool> good) {
                ok = good.valueOr(false);
                done(good);
            });
        }),
            QString());
        QVERIFY(ok);
        const OAuthTokens saved = TokenStore(s.config().tokenFile).load();
        QCOMPARE(saved.accessToken, s.accessToken());
        // The saved refresh token must still be accepted by the server after the refresh.
        QVERIFY(m_server.isRefreshTokenValid(serviceOf(tag), saved.refreshToken));
        // Box hands out a new refresh token each time and the old one dies.
        if (tag == 1)
            QVERIFY(
                saved.refreshToken != oldRefresh && !m_server.isRefreshTokenValid(StandIn::Box, oldRefresh));
        QCOMPARE(run([&](auto done) {
            s.testTokens(this, [&ok, done](Result<bool> good) {
                ok = good.valueOr(false);
                done(good);
            });
        }),
            QString());
        QVERIFY(ok);
    }

    void deadRefreshTokenAsksForSignIn()
    {
        // Box only: both tokens are unknown to the server, so the refresh can only fail.
        CloudStorage &s = storage(1);
        TokenStore(s.config().tokenFile).save({ QStringLiteral("dead"), QStringLiteral("dead"), {}, {}, {} });
        s.loadTokens();
        bool ok = true;
        QCOMPARE(run([&](auto done) {
            s.refreshAccess(this, [&ok, done](Result<bool> good) {
                ok = good.valueOr(false);
                done(good);
            });
        }),
            QString());
        // A refresh token the server refuses gives false without error, which is the signal to
        // sign in again.
        QVERIFY(!ok);
    }

    void wholeDriveIsListed_data() { services(); }
    void wholeDriveIsListed()
    {
        QFETCH(int, tag);
        CloudStorage &s = storage(tag);
        connectWithGrant(tag);
        QCOMPARE(run([&](auto done) { s.loadDriveList(this, done); }), QString());
        // Three items a page: the listing took several.
        QCOMPARE(s.driveList().size(), m_server.nodeCount(serviceOf(tag)));
        const CloudItem *photos = listed(tag, QStringLiteral("Photos"));
        const CloudItem *summer = listed(tag, QStringLiteral("Été 2024"));
        const CloudItem *notes = listed(tag, QStringLiteral("naïve notes.txt"));
        const CloudItem *picture = listed(tag, QStringLiteral("holiday.JPG"));
        QVERIFY(photos && summer && notes && picture);
        QVERIFY(photos->isFolder && photos->parentId.isEmpty());
        QCOMPARE(summer->parentId, photos->id);
        QCOMPARE(notes->parentId, summer->id);
        // Paths are built from the top folder down, with accented names kept as they are.
        QCOMPARE(notes->path, QStringLiteral("/Photos/Été 2024/naïve notes.txt"));
        QVERIFY(!picture->isFolder);
        QCOMPARE(picture->size, qint64(StandIn::samplePicture().size()));
        if (tag == 2) {
            QVERIFY(!picture->created.isValid()); // Dropbox keeps no creation time
            QVERIFY(picture->modified.isValid());
        } else {
            // Compared in UTC, so the machine's time zone does not matter.
            QCOMPARE(picture->created.toUTC(), QDateTime(QDate(2024, 3, 5), QTime(14, 30, 45), Qt::UTC));
        }
    }

    void operations_data()
    {
        QTest::addColumn<int>("tag");
        QTest::addColumn<qint64>("size");
        for (int tag = 1; tag <= 4; ++tag) {
            const QString n = CloudServices::iniName(tag);
            // Two rows per service, one under the 256 KiB simple limit and one above it; the extra
            // 17 bytes leave a last part that is not a whole chunk.
            QTest::addRow("%s simple upload", qPrintable(n)) << tag << qint64(100 * 1024);
            QTest::addRow("%s upload session", qPrintable(n)) << tag << qint64(1000 * 1024 + 17);
        }
    }
    void operations()
    {
        QFETCH(int, tag);
        QFETCH(qint64, size);
        CloudStorage &s = storage(tag);
        connectWithGrant(tag);
        QCOMPARE(run([&](auto done) { s.loadDriveList(this, done); }), QString());
        // The size is part of the name, because both rows of a service run against the same seeded
        // server and must not collide.
        const QString folderName = QStringLiteral("New %1").arg(size);
        QCOMPARE(run([&](auto done) {
            s.createFolder(listed(tag, QStringLiteral("Photos")), folderName, this, done);
        }),
            QString());
        const CloudItem *folder = listed(tag, folderName);
        QVERIFY(folder && folder->isFolder);
        QCOMPARE(folder->parentId, listed(tag, QStringLiteral("Photos"))->id);
        // Checked on the server too, not only in the local list.
        QVERIFY(m_server.findByName(serviceOf(tag), folderName));

        const QString local = writeFile(QStringLiteral("up-%1-%2.bin").arg(tag).arg(size), size);
        QSignalSpy progress(&s, &CloudStorage::uploadProgress);
        std::optional<CloudItem> uploaded;
        // A copy of the folder is passed as the upload target.
        const CloudItem target = *folder;
        QCOMPARE(run([&](auto done) {
            s.upload(&target, local, this, [&uploaded, done](Result<CloudItem> i) {
                if (i)
                    uploaded = *i;
                done(i);
            });
        }),
            QString());
        QVERIFY(uploaded.has_value());
        QCOMPARE(uploaded->parentId, target.id);
        QCOMPARE(uploaded->size, size);
        QVERIFY(listed(tag, uploaded->name));
        const StandIn::Node *stored = m_server.find(serviceOf(tag), uploaded->id);
        QVERIFY(stored);
        QCOMPARE(stored->content, readAll(local));
        QVERIFY(!progress.isEmpty());
        // In the last progress signal, the second and third arguments both equal the file size.
        QCOMPARE(progress.last().at(1).toLongLong(), size);
        QCOMPARE(progress.last().at(2).toLongLong(), size);

        // Down again, into a file of our own; a transfer that breaks leaves nothing behind.
        const QString back = m_dir.filePath(QStringLiteral("down-%1-%2.bin").arg(tag).arg(size));
        QCOMPARE(run([&](auto done) { s.download(*uploaded, back, this, done); }), QString());
        QCOMPARE(readAll(back), readAll(local));
        QFile::remove(back);
        // The next download from this service breaks partway through its body.
        m_server.faults[serviceOf(tag)].dropMidBody = 1;
        QVERIFY(!run([&](auto done) { s.download(*uploaded, back, this, done); }).isEmpty());
        QVERIFY(!QFile::exists(back));
        // No partial or leftover file named down-* remains in the folder.
        QCOMPARE(QDir(m_dir.path()).entryList({ QStringLiteral("down-*") }), QStringList());

        // Deleting the folder takes the file with it, there and here.
        const CloudItem gone = *listed(tag, folderName);
        QCOMPARE(run([&](auto done) { s.deleteItem(gone, this, done); }), QString());
        QVERIFY(!listed(tag, folderName));
        // The local list also drops the file that was inside the deleted folder.
        QVERIFY(!s.item(uploaded->id));
        QVERIFY(!m_server.find(serviceOf(tag), uploaded->id));
    }

    void topLevelFolderAndUploadIntoFile_data() { services(); }
    void topLevelFolderAndUploadIntoFile()
    {
        QFETCH(int, tag);
        CloudStorage &s = storage(tag);
        connectWithGrant(tag);
        QCOMPARE(run([&](auto done) { s.loadDriveList(this, done); }), QString());
        // A null parent creates the folder at the top level, shown by an empty parentId.
        QCOMPARE(
            run([&](auto done) { s.createFolder(nullptr, QStringLiteral("Top"), this, done); }), QString());
        QVERIFY(listed(tag, QStringLiteral("Top"))->parentId.isEmpty());
        // A file as the target: the upload lands beside it.
        const CloudItem notes = *listed(tag, QStringLiteral("notes.txt"));
        const QString local = writeFile(QStringLiteral("beside-%1.txt").arg(tag), 10);
        std::optional<CloudItem> uploaded;
        QCOMPARE(run([&](auto done) {
            s.upload(&notes, local, this, [&uploaded, done](Result<CloudItem> i) {
                if (i)
                    uploaded = *i;
                done(i);
            });
        }),
            QString());
        QCOMPARE(uploaded->parentId, notes.parentId);
    }

    void faultsDuringWork_data() { services(); }
    void faultsDuringWork()
    {
        QFETCH(int, tag);
        CloudStorage &s = storage(tag);
        connectWithGrant(tag);
        const StandIn::Service svc = serviceOf(tag);
        // Refresh count before the test, so exactly one new refresh can be checked.
        const int refreshes = m_server.refreshCount[svc];
        // A single refused request: the listing still succeeds after one refresh.
        m_server.faults[svc].unauthorized = 1;
        QCOMPARE(run([&](auto done) { s.loadDriveList(this, done); }), QString());
        QCOMPARE(m_server.refreshCount[svc], refreshes + 1);
        // A single tooMany fault still lets the create end without error.
        m_server.faults[svc].tooMany = 1;
        QCOMPARE(run([&](auto done) { s.createFolder(nullptr, QStringLiteral("After a wait"), this, done); }),
            QString());
        m_server.faults[svc].serverErrors = 1;
        const QString error
            = run([&](auto done) { s.createFolder(nullptr, QStringLiteral("Never"), this, done); });
        // The failure text begins with the service name and a colon and carries the status 500;
        // nothing is added to the local list.
        QVERIFY2(error.startsWith(s.name() + QLatin1Char(':')) && error.contains(QStringLiteral("500")),
            qPrintable(error));
        QVERIFY(!listed(tag, QStringLiteral("Never")));
    }

    void previewPicture_data() { services(); }
    void previewPicture()
    {
        QFETCH(int, tag);
        CloudStorage &s = storage(tag);
        connectWithGrant(tag);
        QCOMPARE(run([&](auto done) { s.loadDriveList(this, done); }), QString());
        const CloudItem picture = *listed(tag, QStringLiteral("holiday.JPG"));
        CloudStorage::Preview preview;
        // Marks where this test's requests begin, so only those made for the preview are checked.
        const qsizetype seenBefore = m_server.seen.size();
        QCOMPARE(run([&](auto done) {
            s.previewAddress(picture, this, [&preview, done](Result<CloudStorage::Preview> p) {
                preview = p.valueOr({});
                done(p);
            });
        }),
            QString());
        if (tag == 1) {
            // Box gives addresses only as shared links anyone could open: the picture comes through the
            // download.
            QVERIFY(preview.viaDownload && !preview.url.isValid());
            // Box: no PUT at all was sent to get the preview.
            QVERIFY(std::none_of(m_server.seen.cbegin() + seenBefore, m_server.seen.cend(),
                [](const StandIn::Seen &r) { return r.method == "PUT"; }));
            return;
        }
        QVERIFY(preview.url.isValid());
        QImage image;
        QCOMPARE(run([&](auto done) {
            s.fetchPicture(preview, this, [&image, done](Result<QImage> i) {
                image = i.valueOr(QImage());
                done(i);
            });
        }),
            QString());
        // The sample picture is 64 by 48.
        QCOMPARE(image.size(), QSize(64, 48));
        // Only Google's address needs the token; the others must never see it.
        QCOMPARE(m_server.seen.last().hadAuthorization, tag == 3);
    }

    // bareName drops folder parts of either slash, colons, control characters, direction overrides
    // and zero-width marks. A name left with nothing usable, like "..", becomes "download".
    void names_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("bare");
        QTest::newRow("plain") << "photo.jpg"
                               << "photo.jpg";
        QTest::newRow("climbs out") << "../x"
                                    << "x";
        QTest::newRow("windows climb") << "..\\..\\boot.ini"
                                       << "boot.ini";
        QTest::newRow("only dots") << ".."
                                   << "download";
        QTest::newRow("absolute") << "/etc/passwd"
                                  << "passwd";
        QTest::newRow("control characters") << "a\nb\tc.txt"
                                            << "abc.txt";
        QTest::newRow("drive letter") << "C:evil.txt"
                                      << "Cevil.txt";
        QTest::newRow("direction override") << QStringLiteral(u"invoice\u202Efdp.exe") << "invoicefdp.exe";
        QTest::newRow("zero-width marks") << QStringLiteral(u"a\u200Bb\u200D\uFEFF.txt") << "ab.txt";
    }
    void names()
    {
        QFETCH(QString, given);
        QFETCH(QString, bare);
        QCOMPARE(bareName(given), bare);
    }

    // Whether an answer is whole: the network's word, the length it announced, the size promised
    // beforehand, and the sink's cap.
    void transferEndsRight_data()
    {
        using Body = StandIn::Faults::Body;
        QTest::addColumn<int>("body");
        QTest::addColumn<qint64>("sinkLimit");
        QTest::addColumn<qint64>("expected"); // bytes promised beforehand, -1: none
        QTest::addColumn<QString>("error"); // the start of the failure, empty: the transfer succeeds
        const qint64 n = kBlobBytes;
        const QString broke = QStringLiteral("The connection to Stand-in broke off");
        const QString tooMuch = QStringLiteral("Stand-in sent more data than expected");
        // The exact length: within both the cap and the promise.
        QTest::newRow("whole") << int(Body::Whole) << n << n << QString();
        // Neither cap nor promise, so only the cut itself can reveal the failure.
        QTest::newRow("chunked, cut") << int(Body::CutChunked) << qint64(-1) << qint64(-1) << broke;
        QTest::newRow("ended by closing, short of the promise")
            << int(Body::CutWithoutLength) << qint64(-1) << n << broke;
        QTest::newRow("ended by closing, as promised")
            << int(Body::DoubledWithoutLength) << qint64(-1) << 2 * n << QString();
        // The announced length is twice the cap, so the transfer fails as too much.
        QTest::newRow("announced beyond the cap") << int(Body::Doubled) << n << n << tooMuch;
        QTest::newRow("beyond the cap, unannounced")
            << int(Body::DoubledWithoutLength) << n << qint64(-1) << tooMuch;
    }
    void transferEndsRight()
    {
        QFETCH(int, body);
        QFETCH(qint64, sinkLimit);
        QFETCH(qint64, expected);
        QFETCH(QString, error);
        // The body the plain blob address serves, 102,400 bytes of 'b'.
        m_server.blob = QByteArray(kBlobBytes, 'b');
        QNetworkAccessManager network;
        ApiClient api(&network, nullptr, QStringLiteral("Stand-in"), {});
        QBuffer sink;
        sink.open(QIODevice::WriteOnly);
        ApiRequest r;
        // The body parameter picks how the server delivers the blob; no bearer token is sent.
        r.url = QUrl(m_server.base().toString() + QStringLiteral("/plain/blob?body=%1").arg(body));
        r.bearer = false;
        r.sink = &sink;
        r.sinkLimit = sinkLimit;
        r.expectedBytes = expected;
        const QString got = run([&](auto done) { api.send(r, this, done); });
        // startsWith with an empty prefix matches any text, so the second test is what requires
        // success when no error is expected.
        QVERIFY2(got.startsWith(error) && got.isEmpty() == error.isEmpty(), qPrintable(got));
        // The sink never takes more than its cap.
        if (sinkLimit >= 0)
            QVERIFY(sink.size() <= sinkLimit);
    }

    // A download that is not whole leaves no file, whatever way it broke.
    void brokenDownloadLeavesNothing_data()
    {
        using Body = StandIn::Faults::Body;
        QTest::addColumn<int>("tag");
        QTest::addColumn<int>("body");
        // When the size is not listed, the download has no expected size to check against.
        QTest::addColumn<bool>("sizeListed");
        for (int tag = 1; tag <= 4; ++tag) {
            const QByteArray n = CloudServices::iniName(tag).toLatin1();
            QTest::addRow("%s chunked, cut", n.constData()) << tag << int(Body::CutChunked) << true;
            QTest::addRow("%s chunked, cut, no size listed", n.constData())
                << tag << int(Body::CutChunked) << false;
            QTest::addRow("%s ended by closing half-way", n.constData())
                << tag << int(Body::CutWithoutLength) << true;
            QTest::addRow("%s more than listed", n.constData())
                << tag << int(Body::DoubledWithoutLength) << true;
        }
    }
    void brokenDownloadLeavesNothing()
    {
        QFETCH(int, tag);
        QFETCH(int, body);
        QFETCH(bool, sizeListed);
        CloudStorage &s = storage(tag);
        connectWithGrant(tag);
        QCOMPARE(run([&](auto done) { s.loadDriveList(this, done); }), QString());
        CloudItem picture = *listed(tag, QStringLiteral("holiday.JPG"));
        // Size 0 on the copy leaves the download without a listed size.
        if (!sizeListed)
            picture.size = 0;
        StandIn::Faults &f = m_server.faults[serviceOf(tag)];
        f.body = StandIn::Faults::Body(body);
        // One faulted answer; the check that it dropped to 0 shows the error came from that fault.
        f.bodyFaults = 1;
        const QString target = m_dir.filePath(QStringLiteral("broken.jpg"));
        const QString error = run([&](auto done) { s.download(picture, target, this, done); });
        QVERIFY(!error.isEmpty());
        // A wait that ran out would also give non-empty text, so it is ruled out here.
        QVERIFY2(error != QLatin1String("timed out"), qPrintable(error));
        QCOMPARE(f.bodyFaults, 0);
        // Hidden files are included, so no hidden partial file starting with "broken" may remain.
        QCOMPARE(QDir(m_dir.path()).entryList({ QStringLiteral("broken*") }, QDir::Files | QDir::Hidden),
            QStringList());
        // The same file comes whole once the fault is gone.
        QCOMPARE(run([&](auto done) { s.download(picture, target, this, done); }), QString());
        QCOMPARE(readAll(target), StandIn::samplePicture());
        QFile::remove(target);
    }

    // Listings that would go round for ever end: a page token that comes again, a folder that lists itself.
    void listingThatGoesRound_data()
    {
        QTest::addColumn<int>("tag");
        QTest::addColumn<bool>("listsItself");
        QTest::addColumn<QString>("error");
        for (int tag = 1; tag <= 4; ++tag) {
            // %1 is filled with the service's name before comparing.
            QTest::addRow("%s token again", qPrintable(CloudServices::iniName(tag)))
                << tag << false << QStringLiteral("%1 sent a page of its listing twice.");
        }
        // Box only, and the listing must succeed.
        QTest::newRow("Box folder lists itself") << 1 << true << QString();
    }
    void listingThatGoesRound()
    {
        QFETCH(int, tag);
        QFETCH(bool, listsItself);
        QFETCH(QString, error);
        CloudStorage &s = storage(tag);
        connectWithGrant(tag);
        StandIn::Faults &f = m_server.faults[serviceOf(tag)];
        // Each row turns on exactly one of the two faults.
        f.repeatPageToken = !listsItself;
        f.listsItself = listsItself;
        const qsizetype before = m_server.seen.size();
        const QString got = run([&](auto done) { s.loadDriveList(this, done); });
        QCOMPARE(got, error.isEmpty() ? error : error.arg(s.name()));
        // Fewer than 50 requests since the start: the listing stopped instead of going round.
        QVERIFY(m_server.seen.size() - before < 50);
        if (listsItself) {
            // Every item once, each folder under its true parent.
            QCOMPARE(s.driveList().size(), m_server.nodeCount(serviceOf(tag)));
            const CloudItem *photos = listed(tag, QStringLiteral("Photos"));
            QVERIFY(photos && photos->parentId.isEmpty());
            QCOMPARE(listed(tag, QStringLiteral("Été 2024"))->parentId, photos->id);
        }
    }

    // Names that reorder or hide text are shown, saved and logged without those characters.
    void namesFromTheServiceAreCleaned_data() { services(); }
    void namesFromTheServiceAreCleaned()
    {
        QFETCH(int, tag);
        CloudStorage &s = storage(tag);
        connectWithGrant(tag);
        const StandIn::Service svc = serviceOf(tag);
        // The name contains U+202E, a right-to-left override.
        const QString id = m_server.addFile(
            svc, m_server.rootId(svc), QStringLiteral(u"report\u202Efdp.exe"), QByteArrayLiteral("MZ"));
        QCOMPARE(run([&](auto done) { s.loadDriveList(this, done); }), QString());
        QVERIFY(s.item(id));
        // The override character is gone from the name in the list.
        QCOMPARE(s.item(id)->name, QStringLiteral("reportfdp.exe"));
        // A new folder's name, as the service hands it back.
        QCOMPARE(
            run([&](auto done) { s.createFolder(nullptr, QStringLiteral(u"zero\u200Bwidth"), this, done); }),
            QString());
        QVERIFY(listed(tag, QStringLiteral("zerowidth")));
    }

    void dropboxHeaderIsAscii()
    {
        const QByteArray arg
            = DropboxStorage::headerArg({ { QStringLiteral("path"), QStringLiteral("/Été/ü.txt") } });
        QCOMPARE(arg, QByteArray("{\"path\":\"/\\u00c9t\\u00e9/\\u00fc.txt\"}"));
    }
};

// Runs with a core application and no widgets.
QTEST_GUILESS_MAIN(TestCloudStorage)
#include "test_cloud_storage.moc"
