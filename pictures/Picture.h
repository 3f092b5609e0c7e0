#pragma once

#include "common/Result.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

// The one way a picture is decoded in the program: from a file or from bytes,
// by content and extension, turned upright by its EXIF orientation, and never
// decoded when its header claims more than kMaxPicturePixels. Safe on any
// thread: it touches nothing but its arguments.

// The most pixels a picture may have; checked from the header, before decoding.
inline constexpr qint64 kMaxPicturePixels = 50'000'000;
// The most bytes a picture from outside (a peer, a server) may have.
inline constexpr qint64 kMaxPictureBytes = qint64(64) << 20;

// Where a file came from: one a peer or a server sent is held to kMaxPictureBytes too.
enum class PictureOrigin { Local, Outside };

// The picture, or why it cannot be shown, in words that fit after "cannot be
// shown: " (the reader's own message, or the limit it passes). fitInto, when
// valid, has the picture decoded straight to a size that fits it, keeping its
// proportions (for thumbnails).
Result<QImage> readPicture(
    const QString &path, PictureOrigin origin = PictureOrigin::Local, QSize fitInto = QSize());
// Bytes always come from outside.
Result<QImage> readPicture(const QByteArray &bytes, QSize fitInto = QSize());
