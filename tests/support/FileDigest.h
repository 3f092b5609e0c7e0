#pragma once

#include <QCryptographicHash>
#include <QFile>

// SHA-256 of a file's bytes; empty when it cannot be read.
inline QByteArray sha256Of(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(&f);
    return h.result();
}
