#include "pictures/Picture.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>

namespace {

const QString kTooLarge = QStringLiteral("it is larger than %1 MiB").arg(kMaxPictureBytes >> 20);

// Qt's readers allocate at most 128 MiB by default (32 Mi pixels of 4 bytes), which would refuse pictures
// below the cap with a message of their own: they may have what a picture at the cap needs.
void allowPicturesAtTheCap()
{
    static const bool allowed = [] {
        const int needed = int((kMaxPicturePixels * 4) >> 20) + 1;
        if (QImageReader::allocationLimit() != 0 && QImageReader::allocationLimit() < needed)
            QImageReader::setAllocationLimit(needed);
        return true;
    }();
    Q_UNUSED(allowed)
}

Result<QImage> read(QImageReader &reader, QSize fitInto)
{
    allowPicturesAtTheCap();
    reader.setAutoTransform(true);
    const QSize stored = reader.size();
    if (stored.isValid() && qint64(stored.width()) * stored.height() > kMaxPicturePixels)
        return Failure { QStringLiteral("it has %1 x %2 pixels; at most %3 million are shown")
                             .arg(stored.width())
                             .arg(stored.height())
                             .arg(kMaxPicturePixels / 1'000'000) };
    if (fitInto.isValid() && stored.isValid()) {
        // The scaled size is the stored picture's, before it is turned upright.
        const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
        const QSize shown = turned ? stored.transposed() : stored;
        const QSize target = shown.scaled(fitInto, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
        reader.setScaledSize(turned ? target.transposed() : target);
    }
    QImage picture = reader.read();
    if (picture.isNull())
        return Failure { reader.errorString() };
    return picture;
}

} // namespace

Result<QImage> readPicture(const QString &path, PictureOrigin origin, QSize fitInto)
{
    if (origin == PictureOrigin::Outside && QFileInfo(path).size() > kMaxPictureBytes)
        return Failure { kTooLarge };
    QImageReader reader(path);
    return read(reader, fitInto);
}

Result<QImage> readPicture(const QByteArray &bytes, QSize fitInto)
{
    if (bytes.size() > kMaxPictureBytes)
        return Failure { kTooLarge };
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    return read(reader, fitInto);
}
