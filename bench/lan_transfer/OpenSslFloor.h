#pragma once

#include <QSslCertificate>
#include <QSslKey>
#include <QString>

#include <functional>

// The floor the layer's transfer is held to, written apart from it on OpenSSL alone: one blocking TCP socket,
// TLS 1.3 with the cipher the layer negotiates, the file read and written 64 KiB at a time, records gathered
// by a buffer BIO and sent 64 KiB at a time, 64 KiB reads on the receiver. No event loop, no framing.
struct FloorHooks
{
    std::function<void(const QString &)> say; // a line to the parent
    std::function<void()> idle; // the point the side's costs are counted from
    std::function<void()> usage; // prints the costs since then
};

// Prints "READY <port>", then "END <ns> <bytes>" once `size` bytes are in the file.
int floorReceiver(const QSslCertificate &certificate, const QSslKey &key, const QString &outFile, qint64 size,
    const FloorHooks &hooks);
// Prints "HANDSHAKE <ns>", "START <ns>", then "DONE" once the receiver has closed.
int floorSender(const QSslCertificate &certificate, const QSslKey &key, const QString &inFile,
    const QString &host, quint16 port, const FloorHooks &hooks);

// The cipher suite both pipes use: OpenSSL's first choice for TLS 1.3, which the layer keeps.
inline constexpr const char *kFloorCipher = "TLS_AES_256_GCM_SHA384";
