// The OAuth client, the token files and the API client's retry rules, against the stand-in.
#include "StandIn.h"
#include "oauth/ApiClient.h"
#include "oauth/OAuthClient.h"
#include "oauth/OAuthSession.h"
#include "oauth/RedirectRule.h"
#include "oauth/TokenStore.h"
#include "tests/oauth/RecordingListener.h"
#include "tests/oauth/SignInBrowser.h"
#include "tests/support/Waiting.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>

// Runs the OAuth client, the token file, the redirect rule and the API client against m_server.
// m_server is started once in initTestCase and shared by all the tests, so refresh counts are read
// as differences. Tests that change its approve flag, faults or redirects set them back after
// their checks.
class TestOAuth : public QObject
{
    Q_OBJECT
private:
    StandIn m_server;
    QNetworkAccessManager m_network;
    QTemporaryDir m_dir;

    // redirectPort 0 still ends up as a real listening port, which signInEnds checks with
    // redirectUri().port() > 0.
    OAuthConfig googleConfig()
    {
        OAuthConfig c;
        c.authorizeUrl = m_server.authorizeUrl(StandIn::Google);
        c.tokenUrl = m_server.tokenUrl(StandIn::Google);
        c.clientId = m_server.clientId(StandIn::Google);
        c.clientSecret = m_server.clientSecret(StandIn::Google);
        c.redirectPort = 0;
        return c;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_server.start());
        QVERIFY(m_dir.isValid());
    }

    void tokenFileRoundTripOwnerOnly()
    {
        const QString path = m_dir.filePath(QStringLiteral("gdrive.ini"));
        TokenStore store(path);
        // The folder is new, so the file does not exist yet and loading gives empty tokens.
        QVERIFY(store.load().isEmpty());
        OAuthTokens t;
        // The values hold '=', ';', a quote, a space, a newline and a section header. Getting them
        // back equal shows they were written escaped rather than raw.
        t.accessToken = QStringLiteral("ya29.a=b;c\"d");
        t.refreshToken = QStringLiteral("1//0g+x/y z\n[TOKENS]");
        t.expiresAt = QDateTime(QDate(2030, 1, 2), QTime(3, 4, 5), Qt::UTC);
        store.save(t);
        const OAuthTokens back = store.load();
        QCOMPARE(back.accessToken, t.accessToken);
        QCOMPARE(back.refreshToken, t.refreshToken);
        QCOMPARE(back.expiresAt, t.expiresAt);
        struct stat st
        {
        };
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
        // Masking with 0777 keeps only the permission bits, so the file must be readable and
        // writable by its owner alone.
        QCOMPARE(int(st.st_mode & 0777), 0600);
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(f.readAll().startsWith("[TOKENS]\n"));
        // Replaced whole: nothing but the file itself is left in the folder.
        store.save(OAuthTokens());
        QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files), QStringList { QStringLiteral("gdrive.ini") });
        // Saving empty tokens leaves a file that loads as empty again.
        QVERIFY(store.load().isEmpty());
    }

    void signInChecksStateAndUsesPkce()
    {
        OAuthClient client(&m_network);
        client.setConfig(googleConfig());
        QSignalSpy granted(&client, &OAuthClient::granted);
        QSignalSpy failed(&client, &OAuthClient::failed);
        const Result<QUrl> started = client.startAuthorization();
        QVERIFY2(started, qPrintable(started.error()));
        const QUrl address = *started;
        const QUrlQuery q(address);
        // S256 means the client sends a hash of its PKCE verifier, not the verifier itself.
        QCOMPARE(q.queryItemValue(QStringLiteral("code_challenge_method")), QStringLiteral("S256"));
        // The listener is bound to the IPv4 loopback literal, not to a host name.
        QCOMPARE(client.redirectUri().host(), QStringLiteral("127.0.0.1"));

        // An answer with another state is turned away and the sign-in keeps waiting.
        SignInBrowser browser;
        // The browser goes straight to the client's listener, skipping the authorization page,
        // with a code and a state the client never issued.
        QUrl forged = client.redirectUri();
        forged.setQuery(QStringLiteral("code=stolen&state=guess"));
        browser.open(forged);
        // QTRY_ spins the event loop while it polls, which lets the listener answer the browser.
        QTRY_VERIFY(browser.lastPage.contains("does not belong"));
        QVERIFY(client.isWaiting());
        // acceptRedirect, the path a pasted address takes, refuses the same forged address.
        QVERIFY(!client.acceptRedirect(forged));

        // The real authorization address makes m_server redirect the browser back with the issued
        // state and a code.
        browser.open(address);
        QTRY_COMPARE(granted.count(), 1);
        QCOMPARE(failed.count(), 0);
        // The first argument of granted carries the OAuthTokens inside a QVariant.
        const OAuthTokens t = granted.at(0).at(0).value<OAuthTokens>();
        QVERIFY(!t.accessToken.isEmpty());
        QVERIFY(t.refreshToken.startsWith(QStringLiteral("1//"))); // Google's codes and tokens hold slashes
        QVERIFY(t.expiresAt.isValid());
        QVERIFY(!client.isWaiting());
    }

    void refusedSignInFails()
    {
        OAuthClient client(&m_network);
        client.setConfig(googleConfig());
        QSignalSpy failed(&client, &OAuthClient::failed);
        // With approval off, the sign-in has to end in failure, and the failure text must name
        // access_denied.
        m_server.approve = false;
        SignInBrowser browser;
        // If starting failed, valueOr gives an empty address and the spy times out instead of
        // counting a failure.
        browser.open(client.startAuthorization().valueOr(QUrl()));
        QTRY_COMPARE(failed.count(), 1);
        // approve is reset before the next check, so a failing QVERIFY cannot leave it off for
        // later tests.
        m_server.approve = true;
        QVERIFY(failed.at(0).at(0).toString().contains(QStringLiteral("access_denied")));
    }

    // A sign-in given up, or left without an answer, ends: its port is free again and a late answer
    // completes nothing.
    void signInEnds_data()
    {
        QTest::addColumn<bool>("byTimeout");
        QTest::newRow("out of time") << true;
        QTest::newRow("cancelled") << false;
    }
    void signInEnds()
    {
        QFETCH(bool, byTimeout);
        OAuthConfig c = googleConfig();
        // 300 ms makes the timeout fire quickly. Ten minutes keeps it from firing during the
        // cancelled row.
        c.signInTimeoutMs = byTimeout ? 300 : 10 * 60 * 1000;
        OAuthClient client(&m_network);
        client.setConfig(c);
        QSignalSpy granted(&client, &OAuthClient::granted);
        QSignalSpy failed(&client, &OAuthClient::failed);
        const QUrl address = client.startAuthorization().valueOr(QUrl());
        // The port is kept to prove below that the listener has released it.
        const QUrl redirect = client.redirectUri();
        QVERIFY(redirect.port() > 0);
        if (byTimeout) {
            QVERIFY(failed.wait(10000));
            // The text is compared with timedOutText(300), so it has to be built from the
            // configured timeout.
            QCOMPARE(failed.at(0).at(0).toString(), OAuthClient::timedOutText(300));
        } else {
            client.cancel();
        }
        QVERIFY(!client.isWaiting());
        QTcpServer again;
        // Binding the same loopback port succeeds only if the client's listener has closed it.
        QVERIFY2(
            again.listen(QHostAddress::LocalHost, quint16(redirect.port())), qPrintable(again.errorString()));
        again.close();
        // The browser's answer now finds nobody to take it.
        SignInBrowser browser;
        browser.open(address);
        // The timeout row already has one failure. Any grant, or any further failure, within a
        // second would mean the late answer was taken.
        const int failures = byTimeout ? 1 : 0;
        QVERIFY(nothingHappensWithin(1000, [&] { return granted.count() > 0 || failed.count() > failures; }));
    }

    void pastedAddressCompletesSignIn()
    {
        // A browser that cannot reach the listener: the user pastes the final address.
        OAuthConfig c;
        // Microsoft matches http://localhost without its port.
        c.redirectHost = QStringLiteral("localhost");
        c.authorizeUrl = m_server.authorizeUrl(StandIn::Microsoft);
        c.tokenUrl = m_server.tokenUrl(StandIn::Microsoft);
        c.clientId = m_server.clientId(StandIn::Microsoft);
        c.clientSecret = m_server.clientSecret(StandIn::Microsoft);
        c.sendSecret = false;
        OAuthClient client(&m_network);
        client.setConfig(c);
        QSignalSpy granted(&client, &OAuthClient::granted);
        const QUrl address = client.startAuthorization().valueOr(QUrl());
        QCOMPARE(client.redirectUri().host(), QStringLiteral("localhost"));
        QNetworkRequest req(address);
        // With the manual policy the reply stops at the authorization page's redirect, so its
        // Location header gives the final address a user would copy from the browser.
        req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        QNetworkReply *r = m_network.get(req);
        QTRY_VERIFY(r->isFinished());
        const QUrl final = QUrl::fromEncoded(r->rawHeader("Location"));
        r->deleteLater();
        QUrl other = final;
        // Same host, port and path but another code and state: the client must refuse it.
        other.setQuery(QStringLiteral("code=x&state=y"));
        QVERIFY(!client.acceptRedirect(other));
        // The issued address is accepted and starts the token exchange. granted arrives
        // asynchronously.
        QVERIFY(client.acceptRedirect(final));
        QTRY_COMPARE(granted.count(), 1);
    }

    void retryAfterValues_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<int>("seconds");
        // now is 10:00:00 UTC, so "10:00:30 GMT" gives 30 and "09:59:00 GMT" gives 0 rather than a
        // negative wait. -1 marks a value that is neither a number of seconds nor a date.
        QTest::newRow("seconds") << QByteArray("7") << 7;
        QTest::newRow("http date") << QByteArray("Sun, 13 Dec 2026 10:00:30 GMT") << 30;
        QTest::newRow("date passed") << QByteArray("Sun, 13 Dec 2026 09:59:00 GMT") << 0;
        QTest::newRow("garbage") << QByteArray("soon") << -1;
    }
    void retryAfterValues()
    {
        QFETCH(QByteArray, value);
        QFETCH(int, seconds);
        const QDateTime now(QDate(2026, 12, 13), QTime(10, 0, 0), Qt::UTC);
        QCOMPARE(ApiClient::retryAfterSeconds(value, now), seconds);
    }

    // Faults of the service and what a call ends with.
    void apiClientFaults_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("refreshes");
        QTest::addColumn<QString>("message");
        // refreshes is the number of token refreshes m_server counts during the call. message,
        // when not empty, must appear in the error text.
        QTest::newRow("401 once: refreshed and retried") << "401" << true << 1 << QString();
        QTest::newRow("429: waits, then succeeds") << "429" << true << 0 << QString();
        QTest::newRow("503: waits, then succeeds") << "503" << true << 0 << QString();
        QTest::newRow("500: the service's message")
            << "500" << false << 0 << "Something went wrong on our side";
        // The 401 is set up as in the first row, but the refresh token is 1//dead. The expected
        // count is 0 and the call must fail with "Sign-in refused".
        QTest::newRow("401 with a dead refresh token") << "dead" << false << 0 << "Sign-in refused";
        // Both slow rows delay the answer by 1500 ms. transferTimeoutMs is 5000 for "slow" and 500
        // for "too slow", so only the second runs past its limit.
        QTest::newRow("slow answer within the time limit") << "slow" << true << 0 << QString();
        QTest::newRow("answer later than the time limit")
            << "too slow" << false << 0 << "could not be reached";
    }
    void apiClientFaults()
    {
        QFETCH(QString, fault);
        QFETCH(bool, ok);
        QFETCH(int, refreshes);
        QFETCH(QString, message);
        OAuthSession session(&m_network);
        session.client().setConfig(googleConfig());
        session.store().setPath(m_dir.filePath(QStringLiteral("faults.ini")));
        const StandIn::Grant g = m_server.grant(StandIn::Google);
        OAuthTokens t;
        t.accessToken = g.access;
        t.refreshToken = fault == QLatin1String("dead") ? QStringLiteral("1//dead") : g.refresh;
        session.setTokens(t);
        // Reads the text shown for a failed call from a body like {"error":{"message":...}}. A
        // body without that shape gives an empty string.
        ApiClient api(&m_network, &session, QStringLiteral("Google Drive"), [](int, const QByteArray &body) {
            return QJsonDocument::fromJson(body)
                .object()
                .value("error")
                .toObject()
                .value("message")
                .toString();
        });
        // f is a reference into m_server's fault table, so these settings act on the server and
        // the last line resets them through f.
        StandIn::Faults &f = m_server.faults[StandIn::Google];
        f.retryAfter = 1;
        // Each fault counter is set to 1, one faulty answer, so the rows that expect success see a
        // healthy answer when the call is retried.
        if (fault == QLatin1String("401") || fault == QLatin1String("dead"))
            f.unauthorized = 1;
        else if (fault == QLatin1String("429"))
            f.tooMany = 1;
        else if (fault == QLatin1String("503"))
            f.unavailable = 1;
        else if (fault == QLatin1String("slow") || fault == QLatin1String("too slow"))
            f.delayMs = 1500;
        else
            f.serverErrors = 1;
        api.transferTimeoutMs = fault == QLatin1String("too slow") ? 500 : 5000;
        // Read as a difference, because earlier tests have already refreshed tokens on the shared
        // server.
        const int before = m_server.refreshCount[StandIn::Google];
        ApiRequest r;
        r.url = QUrl(m_server.apiUrl(StandIn::Google).toString() + QStringLiteral("/about"));
        // The optional records whether the callback ran at all, separately from whether the call
        // succeeded.
        std::optional<Result<ApiResponse>> answer;
        api.send(r, this, [&answer](Result<ApiResponse> a) { answer = std::move(a); });
        QTRY_VERIFY_WITH_TIMEOUT(answer.has_value(), 10000);
        QCOMPARE(answer->ok(), ok);
        QCOMPARE(m_server.refreshCount[StandIn::Google] - before, refreshes);
        if (!message.isEmpty())
            QVERIFY2(answer->error().contains(message), qPrintable(answer->error()));
        f = StandIn::Faults();
    }

    void redirectSteps_data()
    {
        QTest::addColumn<QUrl>("from");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("location");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("to"); // empty: not followed
        QTest::addColumn<bool>("keepsToken");
        QTest::addColumn<bool>("keepsMethod");
        const QUrl api(QStringLiteral("https://api.example.com/v1/files/1"));
        QTest::newRow("same origin, relative") << api << 302 << QByteArray("/v1/files/2") << QByteArray("GET")
                                               << "https://api.example.com/v1/files/2" << true << true;
        // The host differs only in case and :443 is the https default port, so the origin is the
        // same and the token is kept. The target keeps the form written in Location.
        QTest::newRow("same origin, default port written")
            << api << 301 << QByteArray("https://API.example.com:443/x") << QByteArray("GET")
            << "https://API.example.com:443/x" << true << true;
        QTest::newRow("other host") << api << 302 << QByteArray("https://dl.example.net/blob")
                                    << QByteArray("GET") << "https://dl.example.net/blob" << false << true;
        // A different port is a different origin, so the token is dropped, while a 307 keeps the
        // PUT.
        QTest::newRow("other port") << api << 307 << QByteArray("https://api.example.com:8443/v1")
                                    << QByteArray("PUT") << "https://api.example.com:8443/v1" << false
                                    << true;
        QTest::newRow("loopback by another name")
            << QUrl(QStringLiteral("http://127.0.0.1:8080/a")) << 302 << QByteArray("http://[::1]:8080/a")
            << QByteArray("GET") << "http://[::1]:8080/a" << false << true;
        // A 303 continues with GET rather than the POST. The origin is unchanged, so the token
        // stays.
        QTest::newRow("303 after a POST goes on with GET")
            << api << 303 << QByteArray("/done") << QByteArray("POST") << "https://api.example.com/done"
            << true << false;
        // A step down from https to http is refused, as are a missing Location and a file: address
        // below.
        QTest::newRow("https to http") << api << 302 << QByteArray("http://api.example.com/v1/files/1")
                                       << QByteArray("GET") << QString() << false << false;
        QTest::newRow("no Location") << api << 302 << QByteArray() << QByteArray("GET") << QString() << false
                                     << false;
        QTest::newRow("another scheme") << api << 302 << QByteArray("file:///etc/passwd") << QByteArray("GET")
                                        << QString() << false << false;
    }
    void redirectSteps()
    {
        QFETCH(QUrl, from);
        QFETCH(int, status);
        QFETCH(QByteArray, location);
        QFETCH(QByteArray, method);
        QFETCH(QString, to);
        QFETCH(bool, keepsToken);
        QFETCH(bool, keepsMethod);
        // "Box" is the service name; a refused step's error text must start with it.
        const Result<RedirectStep> step = redirectStep(from, status, location, method, QStringLiteral("Box"));
        QCOMPARE(step.ok(), !to.isEmpty());
        if (!step) {
            QVERIFY(step.error().startsWith(QStringLiteral("Box redirected")));
            return;
        }
        QCOMPARE(step->to, QUrl(to));
        QCOMPARE(step->keepsToken, keepsToken);
        QCOMPARE(step->keepsMethod, keepsMethod);
    }

    // The service sends a call elsewhere: the token goes to its own origin only, wherever the call ends.
    void tokenStaysWithItsOrigin_data()
    {
        QTest::addColumn<QString>("target"); // "same", or the listener's address
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<bool>("downloadFlag");
        QTest::newRow("same origin keeps the token") << "same" << 302 << QByteArray("GET") << false;
        QTest::newRow("another port") << "127.0.0.1" << 302 << QByteArray("GET") << false;
        // ::1 is a different host from m_server's, not just a different port.
        QTest::newRow("another host") << "::1" << 302 << QByteArray("GET") << false;
        QTest::newRow("307 keeps the upload, not the token")
            << "127.0.0.1" << 307 << QByteArray("PUT") << false;
        // followRedirectsWithoutToken drops the token on any redirect; here it is checked on a
        // redirect to another port.
        QTest::newRow("a download drops it everywhere") << "127.0.0.1" << 302 << QByteArray("GET") << true;
    }
    void tokenStaysWithItsOrigin()
    {
        QFETCH(QString, target);
        QFETCH(int, status);
        QFETCH(QByteArray, method);
        QFETCH(bool, downloadFlag);
        OAuthSession session(&m_network);
        session.client().setConfig(googleConfig());
        session.store().setPath(m_dir.filePath(QStringLiteral("redirect.ini")));
        const StandIn::Grant g = m_server.grant(StandIn::Google);
        session.setTokens({ g.access, g.refresh, {}, {}, {} });
        ApiClient api(&m_network, &session, QStringLiteral("Google Drive"), {});

        RecordingListener listener;
        const QUrl about(m_server.apiUrl(StandIn::Google).toString() + QStringLiteral("/about"));
        QUrl to = about;
        if (target != QLatin1String("same")) {
            // Binding ::1 fails where the machine has no IPv6 loopback. The row is skipped rather
            // than failed.
            if (!listener.start(QHostAddress(target)))
                QSKIP("No loopback listener on this address here.");
            to = listener.address(QStringLiteral("/landed"));
        }
        const QString moved = about.path() + QStringLiteral("-moved");
        // m_server answers the "-moved" path with this status and a Location of to, which is
        // either the plain /about path or the listener.
        m_server.redirects.insert(moved, { to, status });
        ApiRequest r;
        r.method = method;
        r.url = about;
        r.url.setPath(moved);
        r.body = method == "PUT" ? QByteArray("file bytes") : QByteArray();
        r.followRedirectsWithoutToken = downloadFlag;
        std::optional<Result<ApiResponse>> answer;
        // seen grows with every request m_server receives, so the entry at seenBefore is this
        // test's first call.
        const int seenBefore = int(m_server.seen.size());
        api.send(r, this, [&answer](Result<ApiResponse> a) { answer = std::move(a); });
        QTRY_VERIFY_WITH_TIMEOUT(answer.has_value(), 10000);
        m_server.redirects.clear();
        QVERIFY2(answer->ok(), qPrintable(answer->error()));
        QVERIFY(m_server.seen.at(seenBefore).hadAuthorization); // the first call carried it
        if (target == QLatin1String("same")) {
            QCOMPARE(m_server.seen.last().path, about.path());
            QVERIFY(m_server.seen.last().hadAuthorization);
            return;
        }
        // Exactly one request reached the other origin. Its method, path and body were kept, but
        // it carried no Authorization header.
        QCOMPARE(listener.requests.size(), 1);
        QCOMPARE(listener.requests.first().method, method);
        QCOMPARE(listener.requests.first().path, QStringLiteral("/landed"));
        QVERIFY(!listener.requests.first().hadAuthorization);
        QCOMPARE(listener.requests.first().body, r.body);
    }

    void oneRefreshServesEveryWaitingCall()
    {
        OAuthSession session(&m_network);
        session.client().setConfig(googleConfig());
        session.store().setPath(m_dir.filePath(QStringLiteral("many.ini")));
        const StandIn::Grant g = m_server.grant(StandIn::Google);
        session.setTokens({ g.access, g.refresh, {}, {}, {} });
        // The token just set is now expired on the server, so each call first gets a 401.
        m_server.expireAccessTokens(StandIn::Google);
        ApiClient api(&m_network, &session, QStringLiteral("Google Drive"), {});
        const int before = m_server.refreshCount[StandIn::Google];
        int good = 0;
        // The three calls are sent without running the event loop in between, so all of them are
        // in flight before any 401 comes back.
        for (int i = 0; i < 3; ++i) {
            ApiRequest r;
            r.url = QUrl(m_server.apiUrl(StandIn::Google).toString() + QStringLiteral("/about"));
            api.send(r, this, [&good](Result<ApiResponse> a) { good += a.ok(); });
        }
        QTRY_COMPARE(good, 3);
        // A single refresh serves all three calls.
        QCOMPARE(m_server.refreshCount[StandIn::Google] - before, 1);
        // The new access token reached the file before it was used.
        QCOMPARE(TokenStore(session.store().path()).load().accessToken, session.accessToken());
    }

    // A caller that goes away before the answer is never called into; one that stays is, and a caller gone
    // during a token refresh drops nothing else that waits for it.
    void callbackIsDroppedWithItsContext()
    {
        OAuthSession session(&m_network);
        session.client().setConfig(googleConfig());
        session.store().setPath(m_dir.filePath(QStringLiteral("context.ini")));
        const StandIn::Grant g = m_server.grant(StandIn::Google);
        session.setTokens({ g.access, g.refresh, {}, {}, {} });
        m_server.expireAccessTokens(StandIn::Google);
        ApiClient api(&m_network, &session, QStringLiteral("Google Drive"), {});
        ApiRequest r;
        r.url = QUrl(m_server.apiUrl(StandIn::Google).toString() + QStringLiteral("/about"));
        // gone is destroyed right after the calls are queued, while the refresh of the expired
        // token is still pending.
        auto gone = std::make_unique<QObject>();
        QObject stays;
        int goneCalls = 0, staysCalls = 0, tokenCalls = 0;
        api.send(r, gone.get(), [&goneCalls](Result<ApiResponse>) { ++goneCalls; });
        api.send(r, &stays, [&staysCalls](Result<ApiResponse> a) { staysCalls += a.ok(); });
        // testTokens ties its callback to gone as well.
        api.testTokens(r, gone.get(), [&tokenCalls](Result<bool>) { ++tokenCalls; });
        gone.reset();
        // stays still gets a successful answer, so destroying gone did not cancel the refresh that
        // stays was also waiting for.
        QTRY_COMPARE_WITH_TIMEOUT(staysCalls, 1, 10000);
        // The dropped calls finished too: nothing is left in flight to call back later.
        QTRY_VERIFY_WITH_TIMEOUT(api.findChildren<QObject *>().isEmpty(), 10000);
        // Neither callback bound to gone ran.
        QCOMPARE(goneCalls, 0);
        QCOMPARE(tokenCalls, 0);
    }
};

// The GUI-less main still creates an application object, whose event loop the network replies and
// the QTRY_ macros need.
QTEST_GUILESS_MAIN(TestOAuth)
#include "test_oauth.moc"
