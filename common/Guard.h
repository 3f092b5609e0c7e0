#pragma once

#include "common/Errors.h"
#include "common/Prompter.h"

#include <QString>
#include <exception>
#include <utility>

// Runs one event handler. A failure that escapes it is shown in the error box
// with its own message and the program goes on; no exception crosses the event loop.
template <typename F, typename Report> bool guardedWith(Report &&report, F &&handler)
{
    try {
        std::forward<F>(handler)();
        return true;
    } catch (const TovalenError &e) {
        report(e.message());
    } catch (const std::exception &e) {
        report(QString::fromLocal8Bit(e.what()));
    }
    return false;
}

template <typename F> bool guarded(Prompter &prompter, F &&handler)
{
    return guardedWith([&](const QString &text) { prompter.showError(text); }, std::forward<F>(handler));
}

// For handlers of network events: the error box does not wait (no nested event loop).
template <typename F> bool guardedNetwork(Prompter &prompter, F &&handler)
{
    return guardedWith(
        [&](const QString &text) { prompter.showErrorNonModal(text); }, std::forward<F>(handler));
}
