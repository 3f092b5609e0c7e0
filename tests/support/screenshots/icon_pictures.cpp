// Renders the program's icon, drawn as SVG, into the PNG sizes of the hicolor theme that the package installs
// beside it, for desktops that do not draw SVG icons.
//
//   tovalen-icon-pictures ICON.svg HICOLOR_FOLDER
//   e.g. tovalen-icon-pictures packaging/icons/org.tovalen.Tovalen.svg packaging/icons/hicolor
//
// Reads the SVG through Qt's SVG image plugin (package libqt6svg6), which draws it at each size rather than
// scaling one bitmap, so small sizes stay sharp.
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <cstdio>

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: tovalen-icon-pictures ICON.svg HICOLOR_FOLDER\n");
        return 2;
    }
    const QString svg = QString::fromLocal8Bit(argv[1]);
    const QDir hicolor(QString::fromLocal8Bit(argv[2]));
    if (!QImageReader::supportedImageFormats().contains("svg")) {
        std::fprintf(stderr, "tovalen-icon-pictures: Qt cannot read SVG here (install libqt6svg6)\n");
        return 1;
    }
    const QString name = QFileInfo(svg).completeBaseName() + QStringLiteral(".png");
    for (const int size : { 16, 24, 32, 48, 64, 128, 256 }) {
        QImageReader reader(svg);
        reader.setScaledSize(QSize(size, size));
        const QImage picture = reader.read().convertToFormat(QImage::Format_ARGB32);
        const QString folder = hicolor.filePath(QStringLiteral("%1x%1/apps").arg(size));
        const QString out = QDir(folder).filePath(name);
        if (picture.isNull() || !QDir().mkpath(folder) || !picture.save(out)) {
            std::fprintf(stderr, "tovalen-icon-pictures: %s at %d pixels: %s\n", qPrintable(svg), size,
                picture.isNull() ? qPrintable(reader.errorString()) : "could not be written");
            return 1;
        }
        std::printf("%s\n", qPrintable(out));
    }
    return 0;
}
