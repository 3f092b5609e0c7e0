#pragma once

#include "common/Result.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

// One message of the web-mail service as the EMail tab shows it, read from
// the service's "full" form (a tree of parts with base64url bodies).
struct GMailMessage
{
    struct Attachment
    {
        QString fileName; // bare, safe to write in a folder
        QString attachmentId;
        QByteArray data; // when the service sent the bytes inline
        qint64 size = 0;
    };

    QString id;
    QString date; // as the message list shows it
    QString from;
    QString subject;
    QStringList to;
    QStringList cc;
    QString body;
    QList<Attachment> attachments;
    // A body part whose bytes come only through its attachment id.
    QString bodyAttachmentId;
    QByteArray bodyCharset;
    // Not read: larger than the client takes. The row and the text say so.
    bool tooLarge = false;

    // Caps on what one message may hold.
    static constexpr int kMaxDepth = 32;
    static constexpr int kMaxParts = 1000;

    // A failure when the tree is deeper or wider than the caps.
    static Result<GMailMessage> fromJson(const QJsonObject &message);
    // Fills in a body fetched through bodyAttachmentId.
    void setBodyBytes(const QByteArray &bytes);
    // The row for a message of this id that is larger than limit bytes.
    static GMailMessage tooLargeRow(const QString &id, qint64 limit);
};

// base64url, with or without padding.
QByteArray decodeBase64Url(const QString &data);
