/*
 * Tries the stored access token, then the refresh token, then the browser, and stops at the first
 * step that settles it. Each answer callback is wrapped in whileAlive(), so nothing runs once
 * context is gone.
 */
#include "oauth/OAuthSignIn.h"

#include "common/Errors.h"


namespace {

void startBrowserSignIn(
    const OAuthSignInSteps &steps, const std::function<void(const OAuthSignInOutcome &)> &done)
{
    OAuthSignInOutcome outcome;
    // A thrown TovalenError ends with kind Failed and its message. A failed result, or an invalid
    // or empty address, ends as NotStarted.
    Result<QUrl> started = Failure {};
    try {
        started = steps.startSignIn();
    } catch (const TovalenError &e) {
        outcome.error = e.message();
        done(outcome);
        return;
    }
    if (!started || !started->isValid() || started->isEmpty()) {
        outcome.kind = OAuthSignInOutcome::NotStarted;
        outcome.error = started.error();
    } else {
        outcome.kind = OAuthSignInOutcome::Browser;
        outcome.address = *started;
    }
    done(outcome);
}

} // namespace

void signIn(
    QObject *context, const OAuthSignInSteps &steps, std::function<void(const OAuthSignInOutcome &)> done)
{
    steps.loadTokens();
    auto failed = [done](const QString &error) { done({ OAuthSignInOutcome::Failed, {}, error }); };
    // steps is copied into each callback, so the caller's object need not outlive the answers.
    steps.testTokens(whileAlive<bool>(context, [context, steps, done, failed](Result<bool> taken) {
        if (!taken)
            return failed(taken.error());
        if (taken.value())
            return done({ OAuthSignInOutcome::Ready, {}, {} });
        steps.refreshAccess(whileAlive<bool>(context, [steps, done, failed](Result<bool> refreshed) {
            if (!refreshed)
                return failed(refreshed.error());
            if (refreshed.value())
                return done({ OAuthSignInOutcome::Ready, {}, {} });
            startBrowserSignIn(steps, done);
        }));
    }));
}
