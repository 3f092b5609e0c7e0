#pragma once

#include "common/Result.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <utility>

// How every asynchronous operation of the web services reports: once, with
// its value or the message that says why it failed.
template <typename T> using Callback = std::function<void(Result<T>)>;

// The callback, dropped once context is gone, as connect() drops a connection
// with its receiver: a caller that goes away before the answer arrives is
// never called into. Without a context the callback always runs.
template <typename T> Callback<T> whileAlive(const QObject *context, Callback<T> callback)
{
    if (!context || !callback)
        return callback;
    return [guard = QPointer<const QObject>(context), callback = std::move(callback)](Result<T> result) {
        if (guard)
            callback(std::move(result));
    };
}
