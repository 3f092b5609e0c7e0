#include "pictures/Picture.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>

namespace {

const QString kTooLarge = QStringLiteral("it is larger than %1 MiB").arg(kMaxPictureBytes >> 20);

Result<QImage> read(QImageReader &reader, QSize fitInto)
{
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
