/*
 * Runs a service's sign-in steps in order: load the stored tokens, test them, try the refresh
 * token, and only then start the browser sign-in. It reports a single outcome through done.
 */
#include "cloud/oauth/OAuthSignIn.h"

#include "common/Errors.h"

#include <QPointer>

namespace {

void startBrowserSignIn(
    const OAuthSignInSteps &steps, const std::function<void(const OAuthSignInOutcome &)> &done)
{
    OAuthSignInOutcome outcome;
    try {
        outcome.address = steps.startSignIn();
    } catch (const TovalenError &e) {
        // A start that throws leaves kind at its default, Failed.
        outcome.error = e.message();
        done(outcome);
        return;
    }
    // An empty or invalid address counts as not started, with the reason taken from signInError.
    if (outcome.address.isEmpty() || !outcome.address.isValid()) {
        outcome.kind = OAuthSignInOutcome::NotStarted;
        outcome.error = steps.signInError();
    } else {
        outcome.kind = OAuthSignInOutcome::Browser;
    }
    done(outcome);
}

} // namespace

void signIn(
    QObject *context, const OAuthSignInSteps &steps, std::function<void(const OAuthSignInOutcome &)> done)
{
    steps.loadTokens();
    // Answers that arrive after context is destroyed are dropped, and done is not called.
    QPointer<QObject> alive(context);
    auto failed = [done](const QString &error) { done({ OAuthSignInOutcome::Failed, {}, error }); };
    steps.testTokens([alive, steps, done, failed](bool ok, const QString &error) {
        if (!alive)
            return;
        // An error means the service could not be asked, and it wins over ok.
        if (!error.isEmpty())
            return failed(error);
        if (ok)
            return done({ OAuthSignInOutcome::Ready, {}, {} });
        steps.refreshAccess([alive, steps, done, failed](bool refreshed, const QString &why) {
            if (!alive)
                return;
            if (!why.isEmpty())
                return failed(why);
            if (refreshed)
                return done({ OAuthSignInOutcome::Ready, {}, {} });
            startBrowserSignIn(steps, done);
        });
    });
}
