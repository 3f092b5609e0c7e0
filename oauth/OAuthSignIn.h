#pragma once

#include "oauth/Callback.h"

#include <QString>
#include <QUrl>
#include <functional>

class QObject;

// How a service's client signs in, step by step: the cloud services and the
// web-mail client each hand theirs to signIn().
struct OAuthSignInSteps
{
    // Whether the service answered yes; a failure only when it could not be asked.
    using Answer = Callback<bool>;

    std::function<void()> loadTokens;
    // Whether the service takes the stored access token.
    std::function<void(Answer)> testTokens;
    // Whether the stored refresh token brings a new access token.
    std::function<void(Answer)> refreshAccess;
    // Starts listening for the browser's answer: the address to open, or why
    // it could not start. May throw.
    std::function<Result<QUrl>()> startSignIn;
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
