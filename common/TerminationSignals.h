#pragma once

#include <functional>

class QObject;

// Turns SIGTERM, SIGINT and SIGHUP into a call of `handler` on the event loop of `context`'s thread, so a
// run that is asked to end (a logout, kill, Ctrl+C) ends the ordinary way: windows close, temporary
// folders are removed, peers hear goodbye. Returns false when the signals cannot be watched. Once per
// process.
bool onTerminationSignal(QObject *context, std::function<void()> handler);
