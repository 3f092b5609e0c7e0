#pragma once

#include "common/Result.h"
#include "mail/AttachmentNames.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

// A message parsed with GMime from a file (RETR) or header bytes (TOP n 0).
// The file stays open while the message lives, so large parts are never held
// in memory; they are decoded straight to disk when saved.
class MimeMessage
{
public:
    struct Part
    {
        bool isText = false;
        QStringList lines; // a text part's lines
        QString fileName; // an attachment's bare name, numbered when another attachment has it
    };

    MimeMessage();
    ~MimeMessage();
    MimeMessage(MimeMessage &&) noexcept;
    MimeMessage &operator=(MimeMessage &&) noexcept;

    // A failure when the file cannot be read or holds no message.
    static Result<MimeMessage> fromFile(const QString &path);
    static Result<MimeMessage> fromBytes(const QByteArray &bytes);

    QDateTime date; // invalid when the message has none
    QString fromDisplay; // "Name <address>" or the address alone
    QString fromAddress; // the bare address
    QString to; // entries joined by ", "
    QString cc;
    QString subject;
    QStringList bodyLines; // the text of a message that is not multipart
    QList<Part> parts; // the leaves of a multipart message, in order

    // Writes the attachment named name into folder, readable by the owner alone
    // (replacing a file there, never following a link out of it); returns the paths written.
    QStringList saveAttachment(const QString &name, const QString &folder) const;

private:
    struct Data;
    std::unique_ptr<Data> d;
};

// Turns ";" into "," outside quotes, angle brackets and comments, so that an
// address list separated either way parses whole.
QString commaSeparated(const QString &addresses);

// The bare addresses of a list separated by "," or ";"; empty entries are skipped.
QStringList addressesOf(const QString &list);

// The entries of an address list, each as display text ("Name <address>"),
// with commas inside quoted names kept in their entry.
QStringList addressEntries(const QString &list);

// Text in the given charset as Unicode; unknown charsets are read as Latin-1.
QString decodeCharset(const QByteArray &bytes, const QByteArray &charset);

// A header value with RFC 2047 encoded words decoded.
QString decodeHeaderText(const QString &value);

// The message date as the list shows it: "dd mmm yyyy hh:mm:ss", local time.
QString listDateText(const QDateTime &date);

// What goes out: the body becomes the first text part when there are
// attachments, the whole message otherwise. Written with CRLF line ends.
struct OutgoingMessage
{
    QString from;
    QString replyTo;
    QString to;
    QString cc;
    QString subject;
    QStringList bodyLines;
    QStringList attachmentPaths; // attached under their bare names
};

// Builds the message in UTF-8 into path. Throws MailError when an attachment
// cannot be read or the file cannot be written.
void writeOutgoingMessage(const OutgoingMessage &message, const QString &path);
