// Draws docs/notification.png: how the desktop shows the notice Tovalen sends when a message arrives while
// its window is in the background. The summary and the body are the program's own (ArrivalNotices); the
// bubble is drawn in the manner of a dark desktop theme's notification, since no notification server runs
// where the documentation's pictures are made. The icon is the one the package installs.
//
//   tovalen-notification-picture OUTPUT.png
#include "lan/ArrivalNotices.h"
#include "lan/MessageCatalogue.h"

#include <QFileInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: tovalen-notification-picture OUTPUT.png\n");
        return 2;
    }
    ArrivalNotices notices;
    const auto notice = notices.onArrival(int(Catalogue::Kind::Text), QStringLiteral("Ann"),
        QStringLiteral("Lunch at noon? The files are on their way."), false, true);
    const QImage icon(QStringLiteral(TOVALEN_ICON_PNG));
    if (!notice || icon.isNull()) {
        std::fprintf(stderr, "tovalen-notification-picture: no notice, or no icon at %s\n", TOVALEN_ICON_PNG);
        return 1;
    }

    QImage picture(380, 96, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath bubble;
    bubble.addRoundedRect(QRectF(1.5, 1.5, 377, 93), 12, 12);
    p.fillPath(bubble, QColor(0x2d, 0x2f, 0x33));
    p.setPen(QPen(QColor(0x4a, 0x4d, 0x52), 1));
    p.drawPath(bubble);
    p.drawImage(QRect(16, 24, 48, 48), icon.scaled(48, 48, Qt::KeepAspectRatio, Qt::SmoothTransformation));

    QFont small(QStringLiteral("DejaVu Sans"));
    small.setPixelSize(11);
    p.setFont(small);
    p.setPen(QColor(0x9a, 0x9d, 0xa3));
    p.drawText(
        QRect(80, 8, 288, 16), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("Tovalen \u00b7 now"));

    QFont summary(QStringLiteral("DejaVu Sans"));
    summary.setPixelSize(15);
    summary.setBold(true);
    p.setFont(summary);
    p.setPen(QColor(0xf2, 0xf2, 0xf2));
    p.drawText(QRect(80, 22, 288, 22), Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetrics(summary).elidedText(notice->summary, Qt::ElideRight, 288));

    QFont body(QStringLiteral("DejaVu Sans"));
    body.setPixelSize(13);
    p.setFont(body);
    p.setPen(QColor(0xc8, 0xca, 0xcf));
    p.drawText(QRect(80, 48, 288, 20), Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetrics(body).elidedText(notice->body, Qt::ElideRight, 288));
    p.end();

    const QString out = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    if (!picture.save(out)) {
        std::fprintf(stderr, "tovalen-notification-picture: %s could not be written\n", qPrintable(out));
        return 1;
    }
    std::printf("%s\n", qPrintable(out));
    return 0;
}
