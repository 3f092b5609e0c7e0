/*
 * Routes termination signals to the event loop through a self-pipe: the signal handler writes one
 * byte, and a notifier on the read end drains the pipe and calls the handler on the context's
 * thread.
 */
#include "common/TerminationSignals.h"

#include <QObject>
#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

int g_wakePipe[2] = { -1, -1 };

// Only async-signal-safe work here: one byte down the pipe, read on the event loop.
void wake(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_wakePipe[1], &byte, 1);
}

} // namespace

bool onTerminationSignal(QObject *context, std::function<void()> handler)
{
    // An open read end marks an earlier successful call, so a second call returns false.
    if (g_wakePipe[0] >= 0 || ::pipe2(g_wakePipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    auto *notifier = new QSocketNotifier(g_wakePipe[0], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context, [handler = std::move(handler)] {
        char bytes[16];
        while (::read(g_wakePipe[0], bytes, sizeof bytes) > 0) { }
        handler();
    });
    struct sigaction action = {};
    action.sa_handler = wake;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : { SIGTERM, SIGINT, SIGHUP })
        ::sigaction(signal, &action, nullptr);
    return true;
}
