#pragma once

#include "common/Result.h"

#include <QByteArray>
#include <QUrl>

// Where a redirect of a request sent to from leads, and whether the access
// token may go along: only to the same origin (scheme, host and port) it was
// meant for. An https request never goes on over plain http.
struct RedirectStep
{
    QUrl to;
    bool keepsToken = false;
    // 307 and 308 repeat the method and body; the others go on with a GET.
    bool keepsMethod = false;
};

bool sameOrigin(const QUrl &a, const QUrl &b);

// The next step for a redirect answer with this status and Location; a failure for the user when it is
// not followed. service names the service in the message.
Result<RedirectStep> redirectStep(const QUrl &from, int status, const QByteArray &location,
    const QByteArray &method, const QString &service);
