#pragma once

#include <QSet>
#include <QString>

// A name an attachment may be written under, cleaned as a received LAN file's name is (no folders, no
// control or format characters, at most 255 bytes of UTF-8), without a leading "." or "-";
// "attachment" when nothing usable is left.
QString bareAttachmentName(const QString &name);

// name itself when taken does not hold it (compared without case), else the first free of
// "base (2).ext", "base (3).ext" ... fitted into 255 bytes; the answer is added to taken.
QString numberedName(const QString &name, QSet<QString> &taken);
