#include "pictures/Picture.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// A 1 x 1 PNG whose header claims width x height (its CRC made right again).
QByteArray pngClaiming(quint32 width, quint32 height)
{
    QImage one(1, 1, QImage::Format_RGB32);
    one.fill(Qt::black);
    QByteArray png = encoded(one, "PNG");
    auto be32 = [&](int at, quint32 v) {
        for (int i = 0; i < 4; ++i)
            png[at + i] = char(v >> (24 - 8 * i));
    };
    be32(16, width);
    be32(20, height);
    quint32 crc = 0xFFFFFFFF; // over the header chunk's type and data
    for (int i = 12; i < 29; ++i) {
        crc ^= quint8(png[i]);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
    }
    be32(29, ~crc);
    return png;
}

// An 8 x 4 JPEG, red on the left and blue on the right, whose EXIF says "turn 90 degrees clockwise to
// show", as a phone held upright writes it.
QByteArray turnedJpeg()
{
    QImage wide(8, 4, QImage::Format_RGB32);
    wide.fill(Qt::blue);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            wide.setPixelColor(x, y, Qt::red);
    const QByteArray jpeg = encoded(wide, "JPEG");
    // APP1: "Exif", a big-endian TIFF header and one IFD entry, Orientation (0x0112) = 6.
    const QByteArray exif = QByteArray("Exif\0\0", 6) + QByteArray("MM\0\x2A\0\0\0\x08", 8)
        + QByteArray("\0\x01", 2) + QByteArray("\x01\x12\0\x03\0\0\0\x01\0\x06\0\0", 12)
        + QByteArray(4, '\0');
    const int length = int(exif.size()) + 2;
    const QByteArray segment = QByteArray("\xFF\xE1", 2) + char(length >> 8) + char(length & 0xFF) + exif;
    return jpeg.left(2) + segment + jpeg.mid(2);
}

} // namespace

class TestPictures : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void readPictureFromAFileAndFromBytes_data();
    void readPictureFromAFileAndFromBytes();
    void aLargeFileFromOutsideIsRefusedUnread();
};

void TestPictures::readPictureFromAFileAndFromBytes_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QSize>("fitInto");
    QTest::addColumn<QSize>("size"); // invalid: refused
    QTest::addColumn<QString>("why"); // part of the reason when refused
    QTest::addColumn<bool>("redOnTop"); // a turned picture shown upright has its left side on top

    QImage plain(100, 50, QImage::Format_RGB32);
    plain.fill(Qt::green);
    QTest::newRow("a plain PNG") << encoded(plain, "PNG") << QSize() << QSize(100, 50) << QString() << false;
    QTest::newRow("fitted into a thumbnail")
        << encoded(plain, "PNG") << QSize(20, 20) << QSize(20, 10) << QString() << false;
    QTest::newRow("turned upright by EXIF") << turnedJpeg() << QSize() << QSize(4, 8) << QString() << true;
    QTest::newRow("turned and fitted") << turnedJpeg() << QSize(2, 2) << QSize(1, 2) << QString() << false;
    QTest::newRow("too many pixels, refused from the header")
        << pngClaiming(8000, 8000) << QSize() << QSize()
        << QStringLiteral("8000 x 8000 pixels; at most 50 million") << false;
    QTest::newRow("just above the cap")
        << pngClaiming(10000, 5001) << QSize() << QSize() << QStringLiteral("10000 x 5001 pixels") << false;
    QTest::newRow("broken") << QByteArray("\x89PNG\r\n\x1a\n this is no picture", 28) << QSize() << QSize()
                            << QString() << false;
    QTest::newRow("empty") << QByteArray() << QSize() << QSize() << QString() << false;
}

void TestPictures::readPictureFromAFileAndFromBytes()
{
    QFETCH(QByteArray, content);
    QFETCH(QSize, fitInto);
    QFETCH(QSize, size);
    QFETCH(QString, why);
    QFETCH(bool, redOnTop);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("picture"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();

    const Result<QImage> results[] = { readPicture(path, PictureOrigin::Local, fitInto),
        readPicture(path, PictureOrigin::Outside, fitInto), readPicture(content, fitInto) };
    for (const Result<QImage> &picture : results) {
        QCOMPARE(picture.ok(), size.isValid());
        if (!picture) {
            QVERIFY(!picture.error().isEmpty());
            QVERIFY2(picture.error().contains(why), qPrintable(picture.error()));
            continue;
        }
        QCOMPARE(picture->size(), size);
        if (redOnTop) {
            const QColor top = picture->pixelColor(2, 1);
            const QColor bottom = picture->pixelColor(2, 6);
            QVERIFY(top.red() > 200 && top.blue() < 60);
            QVERIFY(bottom.blue() > 200 && bottom.red() < 60);
        }
    }
}

void TestPictures::aLargeFileFromOutsideIsRefusedUnread()
{
    // A file a byte above the cap, sparse so that nothing is written: from outside it is refused by its
    // size; the user's own file of that size is read (and found to be no picture).
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.png"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(pngClaiming(10, 10));
    QVERIFY(file.resize(kMaxPictureBytes + 1));
    file.close();
    const Result<QImage> outside = readPicture(path, PictureOrigin::Outside);
    QVERIFY(!outside);
    QCOMPARE(outside.error(), QStringLiteral("it is larger than 64 MiB"));
    const Result<QImage> local = readPicture(path, PictureOrigin::Local);
    QVERIFY(local.ok() || local.error() != outside.error());
}

QTEST_GUILESS_MAIN(TestPictures)
#include "test_pictures.moc"
