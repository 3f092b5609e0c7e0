// The cloud stand-in as a program of its own, so a benchmark can measure the
// client without the server's memory:
//
//   tovalen-standin [PORT]
//
// Prints the port it listens on (127.0.0.1 only), then serves until killed.
#include "StandIn.h"

#include <QGuiApplication>
#include <cstdio>

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    StandIn server;
    server.seed();
    server.pageSize = 1000;
    server.boxPartSize = 32 * 1024 * 1024;
    const quint16 port = server.start(argc > 1 ? quint16(QByteArray(argv[1]).toUInt()) : 0);
    if (!port)
        return 1;
    std::printf("%u\n", unsigned(port));
    std::fflush(stdout);
    return app.exec();
}
