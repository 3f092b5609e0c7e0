#pragma once

#include "common/Result.h"

#include <QString>
#include <QStringList>
#include <functional>

class QObject;

// Packing attachments into one zip file and unpacking a received one.
namespace ZipFiles {

// Creates zipPath anew (replacing a file there) with every file deflated under
// its name cleaned as an attachment's; a name met twice gets " (2)", " (3)" ... before its suffix.
// Throws MailError naming the file that failed.
void create(const QString &zipPath, const QStringList &files);

struct Extracted
{
    QStringList entries; // the paths written (cleaned and numbered as attachment names), in the zip's order
    QStringList refused; // entries refused, each with the reason
    QString stopped; // set when extraction stopped early (size cap, damaged data)
};

// The most a zip may unpack to, and the most entries it may hold.
inline constexpr qint64 kMaxTotalBytes = qint64(1) << 30;
inline constexpr int kMaxEntries = 10000;

// Unpacks into folder, each file readable by its owner alone and never over another
// entry of the same zip. Entries that are absolute, hold "..", a backslash or a
// drive letter, and symbolic links are refused; extraction stops once the
// bytes written would pass maxTotal. Throws MailError when the zip cannot be opened.
Extracted extract(const QString &zipPath, const QString &folder, qint64 maxTotal = kMaxTotalBytes);

// The same work off the calling thread. done runs on context's thread once it
// is over, with the message create or extract would have thrown; never once
// context is gone.
void createLater(const QString &zipPath, const QStringList &files, QObject *context,
    std::function<void(const Status &)> done);
void extractLater(const QString &zipPath, const QString &folder, QObject *context,
    std::function<void(const Result<Extracted> &)> done);

} // namespace ZipFiles
