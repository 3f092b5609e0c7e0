#pragma once

#include <QString>
#include <QUrl>
#include <functional>

class QObject;

// How a service's client signs in, step by step: the cloud services and the
// web-mail client each hand theirs to signIn().
struct OAuthSignInSteps
{
    // ok when the service answered yes; error only when it could not be asked.
    using Answer = std::function<void(bool ok, const QString &error)>;

    std::function<void()> loadTokens;
    // Whether the service takes the stored access token.
    std::function<void(Answer)> testTokens;
    // Whether the stored refresh token brings a new access token.
    std::function<void(Answer)> refreshAccess;
    // Starts listening for the browser's answer; the address to open, or an
    // empty one with the reason in signInError(). May throw.
    std::function<QUrl()> startSignIn;
    std::function<QString()> signInError;
};

// Where signIn() got to.
struct OAuthSignInOutcome
{
    enum Kind {
        Ready, // the stored or refreshed tokens are good
        Browser, // the user signs in at address; the client reports the answer itself
        NotStarted, // the browser sign-in could not start: error says why
        Failed, // the service could not be asked, or the start threw: error says why
    } kind
        = Failed;
    QUrl address;
    QString error;
};

// The one way the program signs in to a service: the stored access token when
// the service takes it, else the refresh token; only when both are refused a
// sign-in in the browser starts. done is called once, from the service's
// answer, and not at all once context is gone.
void signIn(
    QObject *context, const OAuthSignInSteps &steps, std::function<void(const OAuthSignInOutcome &)> done);
