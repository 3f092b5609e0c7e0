// The one sign-in path of the cloud services and the web-mail client: stored
// tokens, then a refresh, then the browser; each outcome and what ends it early.
#include "oauth/OAuthSignIn.h"
#include "common/Errors.h"

#include <QtTest>
#include <memory>

namespace {

// A non-empty error wins over yes, so a row can make a step fail whatever its boolean says.
Result<bool> answer(bool yes, const QString &error)
{
    if (!error.isEmpty())
        return Failure { error };
    return yes;
}

// The answers a service gives, in the order they are asked for.
struct Script
{
    bool tested = false;
    QString testError;
    bool refreshed = false;
    QString refreshError;
    QString startAddress; // empty: the listener could not start
    // When set, startSignIn throws a FileError instead of returning. The "start threw" row expects
    // signIn to turn this into a Failed outcome carrying the exception's text.
    bool startThrows = false;
};

// run.asked lists the step names in the order signIn asked for them. run.outcome holds the last
// outcome reported.
struct Run
{
    QStringList asked;
    std::optional<OAuthSignInOutcome> outcome;
};

// Each step adds its name to run.asked and answers before it returns, so signIn reaches its
// outcome inside the call. s is captured by value, and run by reference, so run must outlive the
// steps.
OAuthSignInSteps stepsFor(const Script &s, Run &run)
{
    OAuthSignInSteps steps;
    steps.loadTokens = [&run] { run.asked << QStringLiteral("load"); };
    steps.testTokens = [s, &run](OAuthSignInSteps::Answer done) {
        run.asked << QStringLiteral("test");
        done(answer(s.tested, s.testError));
    };
    steps.refreshAccess = [s, &run](OAuthSignInSteps::Answer done) {
        run.asked << QStringLiteral("refresh");
        done(answer(s.refreshed, s.refreshError));
    };
    steps.startSignIn = [s, &run] {
        run.asked << QStringLiteral("browser");
        if (s.startThrows)
            throw FileError(QStringLiteral("Cannot write the token file."));
        if (s.startAddress.isEmpty())
            return Result<QUrl>(Failure { QStringLiteral("The listener could not start.") });
        return Result<QUrl>(QUrl(s.startAddress));
    };
    return steps;
}

} // namespace

// The declaration lets addColumn and QFETCH carry the outcome kind as a test column.
Q_DECLARE_METATYPE(OAuthSignInOutcome::Kind)

class TestOAuthSignIn : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void outcomes_data()
    {
        QTest::addColumn<bool>("tested");
        QTest::addColumn<QString>("testError");
        QTest::addColumn<bool>("refreshed");
        QTest::addColumn<QString>("refreshError");
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("startThrows");
        QTest::addColumn<QString>("asked");
        QTest::addColumn<OAuthSignInOutcome::Kind>("kind");
        QTest::addColumn<QString>("error");
        const QString page = QStringLiteral("https://auth.example/sign-in");
        // asked is the space-joined order of the steps. For example, a test error stops at "load
        // test" with Failed, while a false test with no error goes on to "refresh".
        QTest::newRow("stored tokens taken")
            << true << "" << false << "" << page << false << "load test" << OAuthSignInOutcome::Ready << "";
        QTest::newRow("service out of reach") << false << "no route" << false << "" << page << false
                                              << "load test" << OAuthSignInOutcome::Failed << "no route";
        QTest::newRow("refreshed") << false << "" << true << "" << page << false << "load test refresh"
                                   << OAuthSignInOutcome::Ready << "";
        QTest::newRow("refresh could not be asked")
            << false << "" << false << "timed out" << page << false << "load test refresh"
            << OAuthSignInOutcome::Failed << "timed out";
        QTest::newRow("both refused: the browser")
            << false << "" << false << "" << page << false << "load test refresh browser"
            << OAuthSignInOutcome::Browser << "";
        // An empty address makes startSignIn return a Failure, reported as NotStarted with its
        // message. A thrown FileError is reported as Failed instead.
        QTest::newRow("listener did not start")
            << false << "" << false << ""
            << "" << false << "load test refresh browser" << OAuthSignInOutcome::NotStarted
            << "The listener could not start.";
        QTest::newRow("start threw") << false << "" << false << "" << page << true
                                     << "load test refresh browser" << OAuthSignInOutcome::Failed
                                     << "Cannot write the token file.";
    }
    void outcomes()
    {
        QFETCH(bool, tested);
        QFETCH(QString, testError);
        QFETCH(bool, refreshed);
        QFETCH(QString, refreshError);
        QFETCH(QString, address);
        QFETCH(bool, startThrows);
        QFETCH(QString, asked);
        QFETCH(OAuthSignInOutcome::Kind, kind);
        QFETCH(QString, error);
        QObject context;
        Run run;
        int calls = 0;
        signIn(&context, stepsFor({ tested, testError, refreshed, refreshError, address, startThrows }, run),
            [&](const OAuthSignInOutcome &o) {
                ++calls;
                run.outcome = o;
            });
        // There is exactly one outcome, and it is delivered before signIn returns, because every
        // step answers at once.
        QCOMPARE(calls, 1);
        QCOMPARE(run.asked.join(QLatin1Char(' ')), asked);
        QCOMPARE(run.outcome->kind, kind);
        QCOMPARE(run.outcome->error, error);
        // Only the Browser outcome carries the authorization address; every other kind leaves it
        // empty.
        QCOMPARE(run.outcome->address, kind == OAuthSignInOutcome::Browser ? QUrl(address) : QUrl());
    }

    // An answer that arrives after its asker is gone goes nowhere.
    void answerAfterTheAskerIsGone()
    {
        auto context = std::make_unique<QObject>();
        Run run;
        OAuthSignInSteps::Answer pending;
        OAuthSignInSteps steps = stepsFor({}, run);
        // testTokens keeps its callback instead of answering, which leaves the sign-in waiting
        // after load.
        steps.testTokens = [&pending](OAuthSignInSteps::Answer done) { pending = std::move(done); };
        bool reported = false;
        signIn(context.get(), steps, [&](const OAuthSignInOutcome &) { reported = true; });
        context.reset();
        // A false answer with a live asker would lead on to refresh. After the context is gone, no
        // further step is asked and no outcome is reported.
        pending(false);
        QVERIFY(!reported);
        QCOMPARE(run.asked, QStringList { QStringLiteral("load") });
    }
};

// No application object is created, and every step here answers synchronously.
QTEST_APPLESS_MAIN(TestOAuthSignIn)
#include "test_oauth_sign_in.moc"
