#pragma once

#include <QString>

struct TextHead
{
    QString text;
    bool truncated = false; // the file was longer than the limit
};

// Reads a file as plain text: a byte-order mark picks the encoding, otherwise
// the system's. At most limit bytes are read, so a huge file cannot stall the
// message box or exhaust memory. Throws FileError when it cannot be read.
TextHead readTextHead(const QString &path, qint64 limit);
