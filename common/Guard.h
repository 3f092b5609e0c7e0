#pragma once

#include "common/Errors.h"
#include "common/Prompter.h"

#include <QString>
#include <exception>
#include <utility>

// Runs one event handler. A failure that escapes it is shown in the error box
// with its own message and the program goes on; no exception crosses the event loop.
template <typename F>
bool guarded(Prompter &prompter, F &&handler)
{
    try {
        std::forward<F>(handler)();
        return true;
    } catch (const TovalenError &e) {
        prompter.showError(e.message());
    } catch (const std::exception &e) {
        prompter.showError(QString::fromLocal8Bit(e.what()));
    }
    return false;
}
