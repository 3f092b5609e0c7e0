/*
 * Wraps GMime to parse received mail into MimeMessage's fields and to build outgoing mail, along
 * with helpers for addresses, charsets and headers. fromFile and fromBytes open a stream, build a
 * GMimeMessage that Data keeps, and hand it to readMessage. readMessage fills the date, addresses
 * and subject, and then either bodyLines or parts; it records each attachment's GMimePart beside
 * its name. saveAttachment later finds a part by that name and decodes it from the kept message.
 * The parsing, address, header and writing functions call initGMime first. writeOutgoingMessage
 * builds a UTF-8 text part plus base64 file parts and writes them with CRLF line ends.
 */
#include "mail/MimeMessage.h"

#include "mail/MailError.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QMimeDatabase>
#include <QSet>
#include <QTemporaryFile>
#include <QTimeZone>
#include <cstdio>
#include <fcntl.h>
#include <gmime/gmime.h>

namespace {

void initGMime()
{
    // A function-local static is initialised once, even when several threads reach it together, so
    // g_mime_init runs once.
    static const bool done = [] {
        g_mime_init();
        return true;
    }();
    (void)done;
}

// GLib strings and objects, released on every path.
struct GFreeStr
{
    // Holds a string that GLib allocated; text() turns a null pointer into an empty QString.
    char *p;
    ~GFreeStr() { g_free(p); }
    QString text() const { return p ? QString::fromUtf8(p) : QString(); }
};

// Owns one GObject reference and drops it on scope exit, including when an exception is thrown;
// copying is deleted so that it cannot be dropped twice.
template <typename T> struct GRef
{
    T *p = nullptr;
    GRef() = default;
    explicit GRef(T *obj)
        : p(obj)
    { }
    ~GRef()
    {
        if (p)
            g_object_unref(p);
    }
    GRef(const GRef &) = delete;
    GRef &operator=(const GRef &) = delete;
};

// Each entry is rendered for display, not header-encoded (FALSE), and the entries are joined with
// ", ".
QString addressListText(InternetAddressList *list)
{
    if (!list)
        return {};
    QStringList entries;
    for (int i = 0; i < internet_address_list_length(list); ++i) {
        GFreeStr s { internet_address_to_string(internet_address_list_get_address(list, i), nullptr, FALSE) };
        entries << s.text();
    }
    return entries.join(QStringLiteral(", "));
}

void collectAddresses(InternetAddressList *list, QStringList &out)
{
    // Group members are flattened into out, so "Team: a@x, b@y;" yields a@x and b@y. Mailboxes
    // with an empty address are skipped.
    for (int i = 0; list && i < internet_address_list_length(list); ++i) {
        InternetAddress *ia = internet_address_list_get_address(list, i);
        if (INTERNET_ADDRESS_IS_MAILBOX(ia)) {
            const QString addr
                = QString::fromUtf8(internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(ia)));
            if (!addr.isEmpty())
                out << addr;
        } else if (INTERNET_ADDRESS_IS_GROUP(ia)) {
            collectAddresses(internet_address_group_get_members(INTERNET_ADDRESS_GROUP(ia)), out);
        }
    }
}

// Turns "a\r\nb\r\n" into ["a", "b"]; the empty entry left after the final newline is dropped, so
// empty text gives an empty list.
QStringList textLines(const QString &text)
{
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QStringList lines = t.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

bool isTextBody(GMimeObject *obj)
{
    if (!GMIME_IS_TEXT_PART(obj))
        return false;
    GMimePart *part = GMIME_PART(obj);
    // A text part that has a filename or is marked as an attachment is treated as an attachment,
    // not as body text.
    return !g_mime_part_is_attachment(part) && !g_mime_part_get_filename(part);
}

InternetAddressList *parseList(const QString &text)
{
    // The caller owns the returned list and must unref it; the result is null when GMime parses
    // nothing.
    const QByteArray utf8 = commaSeparated(text).toUtf8();
    return internet_address_list_parse(nullptr, utf8.constData());
}

void fillList(InternetAddressList *target, const QString &text)
{
    InternetAddressList *parsed = parseList(text);
    if (!parsed)
        return;
    for (int i = 0; i < internet_address_list_length(parsed); ++i)
        internet_address_set_charset(internet_address_list_get_address(parsed, i), "utf-8");
    // target takes its own references to the entries, so the parsed list is released after the
    // append.
    internet_address_list_append(target, parsed);
    g_object_unref(parsed);
}

} // namespace

// Owns the stream and the message. The attachment pointers are borrowed from message and stay
// valid only while it lives.
struct MimeMessage::Data
{
    GMimeStream *stream = nullptr;
    GMimeMessage *message = nullptr;
    QList<GMimePart *> attachments; // parallel to the attachment entries of parts
    // Index i names attachments[i].
    QStringList attachmentNames;
    ~Data()
    {
        if (message)
            g_object_unref(message);
        if (stream)
            g_object_unref(stream);
    }
};

MimeMessage::MimeMessage()
    : d(std::make_unique<Data>())
{ }
MimeMessage::~MimeMessage() = default;
// A move carries the Data pointer across, so the borrowed part pointers stay valid in the new
// object.
MimeMessage::MimeMessage(MimeMessage &&) noexcept = default;
MimeMessage &MimeMessage::operator=(MimeMessage &&) noexcept = default;

namespace {

void readMessage(MimeMessage &m, GMimeMessage *msg, QList<GMimePart *> &attachments, QStringList &names)
{
    if (GDateTime *date = g_mime_message_get_date(msg)) {
        const qint64 secs = g_date_time_to_unix(date);
        // GLib offsets are in microseconds: +02:00 is 7200000000, which gives 7200 seconds.
        const int offset = int(g_date_time_get_utc_offset(date) / G_TIME_SPAN_SECOND);
        m.date = QDateTime::fromSecsSinceEpoch(secs, QTimeZone(offset));
    }
    InternetAddressList *from = g_mime_message_get_from(msg);
    m.fromDisplay = addressListText(from);
    QStringList fromAddresses;
    collectAddresses(from, fromAddresses);
    // The first bare address, or empty when From holds none.
    m.fromAddress = fromAddresses.value(0);
    m.to = addressListText(g_mime_message_get_to(msg));
    m.cc = addressListText(g_mime_message_get_cc(msg));
    m.subject = QString::fromUtf8(g_mime_message_get_subject(msg));

    GMimeObject *top = g_mime_message_get_mime_part(msg);
    if (!top)
        return;
    // Only a single text body goes into bodyLines. A lone non-text part, such as a bare PDF, falls
    // through to the walk and becomes one attachment part.
    if (!GMIME_IS_MULTIPART(top)) {
        if (isTextBody(top)) {
            GFreeStr text { g_mime_text_part_get_text(GMIME_TEXT_PART(top)) };
            m.bodyLines = textLines(text.text());
            return;
        }
    }
    // The leaves in order: text parts with their lines, the rest as attachments, each under a name of its
    // own so that saving one never replaces another.
    QSet<QString> taken;
    // A depth-first walk, so parts keeps the order in which the leaves appear in the message.
    std::function<void(GMimeObject *)> walk = [&](GMimeObject *obj) {
        if (GMIME_IS_MULTIPART(obj)) {
            GMimeMultipart *mp = GMIME_MULTIPART(obj);
            for (int i = 0; i < g_mime_multipart_get_count(mp); ++i)
                walk(g_mime_multipart_get_part(mp, i));
            return;
        }
        if (!GMIME_IS_PART(obj))
            return; // an attached message is not unpacked
        MimeMessage::Part part;
        if (isTextBody(obj)) {
            part.isText = true;
            GFreeStr text { g_mime_text_part_get_text(GMIME_TEXT_PART(obj)) };
            part.lines = textLines(text.text());
        } else {
            const char *name = g_mime_part_get_filename(GMIME_PART(obj));
            part.fileName
                = numberedName(bareAttachmentName(name ? QString::fromUtf8(name) : QString()), taken);
            // The pointer and the name are appended together, which keeps the two lists at the
            // same index.
            attachments << GMIME_PART(obj);
            names << part.fileName;
        }
        m.parts << part;
    };
    walk(top);
}

} // namespace

Result<MimeMessage> MimeMessage::fromFile(const QString &path)
{
    initGMime();
    MimeMessage m;
    GError *error = nullptr;
    // The stream stays in Data after parsing because the parser reads part contents from it later.
    m.d->stream = g_mime_stream_fs_open(QFile::encodeName(path).constData(), O_RDONLY, 0, &error);
    if (!m.d->stream) {
        const QString why = error ? QString::fromUtf8(error->message) : QString();
        g_clear_error(&error);
        return Failure { QStringLiteral("The message file %1 cannot be read: %2").arg(path, why) };
    }
    // The parser is needed only while the message is built; GRef drops it when the function
    // returns.
    GRef<GMimeParser> parser(g_mime_parser_new_with_stream(m.d->stream));
    // Part contents stay in the file until they are saved.
    g_mime_parser_set_persist_stream(parser.p, TRUE);
    m.d->message = g_mime_parser_construct_message(parser.p, nullptr);
    // m is destroyed on this return, which releases the stream.
    if (!m.d->message)
        return Failure { QStringLiteral("The message file %1 holds no message.").arg(path) };
    readMessage(m, m.d->message, m.d->attachments, m.d->attachmentNames);
    return Result<MimeMessage>(std::move(m));
}

Result<MimeMessage> MimeMessage::fromBytes(const QByteArray &bytes)
{
    initGMime();
    MimeMessage m;
    m.d->stream = g_mime_stream_mem_new_with_buffer(bytes.constData(), size_t(bytes.size()));
    GRef<GMimeParser> parser(g_mime_parser_new_with_stream(m.d->stream));
    m.d->message = g_mime_parser_construct_message(parser.p, nullptr);
    if (!m.d->message)
        return Failure { QStringLiteral("The server sent a message that cannot be read.") };
    readMessage(m, m.d->message, m.d->attachments, m.d->attachmentNames);
    return Result<MimeMessage>(std::move(m));
}

QStringList MimeMessage::saveAttachment(const QString &name, const QString &folder) const
{
    QStringList written;
    // Every attachment carrying this name is written; an unknown name writes nothing and returns
    // an empty list.
    for (int i = 0; i < d->attachments.size(); ++i) {
        if (d->attachmentNames.at(i) != name)
            continue;
        const QString target = QDir(folder).filePath(name);
        // The temporary file is created in the target folder, so the rename that follows stays on
        // one filesystem.
        QTemporaryFile temp(QDir(folder).filePath(QStringLiteral(".part-XXXXXX")));
        if (!temp.open())
            throw MailError(QStringLiteral("The attachment %1 cannot be saved in %2: %3")
                                .arg(name, folder, temp.errorString()));
        // Mail is private: the saved file stays readable by its owner alone.
        temp.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        // The GMime stream gets its own duplicated descriptor, so closing that stream leaves the
        // QTemporaryFile's handle open.
        GRef<GMimeStream> out(g_mime_stream_fs_new(dup(temp.handle())));
        GMimeDataWrapper *content = g_mime_part_get_content(d->attachments.at(i));
        if (!content || g_mime_data_wrapper_write_to_stream(content, out.p) < 0
            || g_mime_stream_flush(out.p) < 0)
            throw MailError(QStringLiteral("The attachment %1 cannot be saved in %2.").arg(name, folder));
        // Renaming replaces a file or a link under that name, never what a link points to.
        if (std::rename(QFile::encodeName(temp.fileName()).constData(), QFile::encodeName(target).constData())
            != 0)
            throw MailError(QStringLiteral("The attachment %1 cannot be saved in %2.").arg(name, folder));
        // After the rename the file lives under target, so the temporary must not delete it. On
        // the throw paths above, the temporary file is removed.
        temp.setAutoRemove(false);
        written << target;
    }
    return written;
}

// Example: "Doe; J" <j@x>; k@y becomes "Doe; J" <j@x>, k@y. Backslash escapes count only inside
// quotes or comments. angle and comment are nesting depths, and a stray ')' or '>' never drives
// them below zero.
QString commaSeparated(const QString &addresses)
{
    QString out;
    bool quoted = false, escaped = false;
    int angle = 0, comment = 0;
    for (const QChar c : addresses) {
        if (escaped) {
            escaped = false;
        } else if (c == QLatin1Char('\\') && (quoted || comment)) {
            escaped = true;
        } else if (quoted) {
            quoted = c != QLatin1Char('"');
        } else if (c == QLatin1Char('"')) {
            quoted = true;
        } else if (c == QLatin1Char('(')) {
            ++comment;
        } else if (c == QLatin1Char(')') && comment > 0) {
            --comment;
        } else if (c == QLatin1Char('<')) {
            ++angle;
        } else if (c == QLatin1Char('>') && angle > 0) {
            --angle;
        } else if (c == QLatin1Char(';') && !angle && !comment) {
            out += QLatin1Char(',');
            continue;
        }
        out += c;
    }
    return out;
}

QStringList addressesOf(const QString &list)
{
    initGMime();
    QStringList out;
    // A blank list returns at once, without parsing.
    if (list.trimmed().isEmpty())
        return out;
    InternetAddressList *parsed = parseList(list);
    collectAddresses(parsed, out);
    if (parsed)
        g_object_unref(parsed);
    return out;
}

QStringList addressEntries(const QString &list)
{
    initGMime();
    QStringList entries;
    InternetAddressList *parsed = parseList(list);
    if (!parsed)
        return entries;
    for (int i = 0; i < internet_address_list_length(parsed); ++i) {
        GFreeStr s { internet_address_to_string(
            internet_address_list_get_address(parsed, i), nullptr, FALSE) };
        // Entries that render as empty text are skipped.
        if (!s.text().isEmpty())
            entries << s.text();
    }
    g_object_unref(parsed);
    return entries;
}

QString decodeCharset(const QByteArray &bytes, const QByteArray &charset)
{
    const QByteArray cs = charset.trimmed().toLower();
    // The charset is trimmed and lower-cased first, so "UTF-8 " takes the Qt UTF-8 path.
    if (cs.isEmpty() || cs == "utf-8" || cs == "utf8" || cs == "us-ascii")
        return QString::fromUtf8(bytes);
    gsize written = 0;
    GError *error = nullptr;
    char *out
        = g_convert(bytes.constData(), bytes.size(), "UTF-8", cs.constData(), nullptr, &written, &error);
    if (!out) {
        g_clear_error(&error);
        // When the conversion fails, because the charset is unknown or the bytes are invalid,
        // Latin-1 maps every byte to a character, so no byte is dropped.
        return QString::fromLatin1(bytes);
    }
    const QString text = QString::fromUtf8(out, qsizetype(written));
    g_free(out);
    return text;
}

QString decodeHeaderText(const QString &value)
{
    // Without "=?" there can be no encoded word, so the value is returned unchanged and GMime is
    // not used.
    if (!value.contains(QLatin1String("=?")))
        return value;
    initGMime();
    const QByteArray raw = value.toUtf8();
    GFreeStr s { g_mime_utils_header_decode_text(nullptr, raw.constData()) };
    return s.text();
}

QString listDateText(const QDateTime &date)
{
    if (!date.isValid())
        return {};
    // QLocale() is the default locale, so month names follow it; the time is converted to local
    // time first.
    return QLocale().toString(date.toLocalTime(), QStringLiteral("dd MMM yyyy HH:mm:ss"));
}

namespace {

GMimeObject *textPart(const QStringList &lines)
{
    GMimeTextPart *part = g_mime_text_part_new_with_subtype("plain");
    g_mime_text_part_set_charset(part, "utf-8");
    // Every line, the last included, ends in CRLF; an empty list gives an empty body.
    const QByteArray utf8
        = lines.isEmpty() ? QByteArray() : (lines.join(QStringLiteral("\r\n")) + "\r\n").toUtf8();
    // The wrapper and the part take their own references, so these locals are released on return.
    GRef<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(utf8.constData(), size_t(utf8.size())));
    GRef<GMimeDataWrapper> wrapper(
        g_mime_data_wrapper_new_with_stream(stream.p, GMIME_CONTENT_ENCODING_DEFAULT));
    g_mime_part_set_content(GMIME_PART(part), wrapper.p);
    // 7bit only while every line fits in 998 bytes (a paragraph typed without Enter does not) and the text
    // is ASCII; quoted-printable otherwise, which keeps the lines as they were.
    g_mime_part_set_content_encoding(GMIME_PART(part),
        g_mime_part_get_best_content_encoding(GMIME_PART(part), GMIME_ENCODING_CONSTRAINT_7BIT));
    return GMIME_OBJECT(part);
}

GMimeObject *filePart(const QString &path)
{
    GError *error = nullptr;
    // A folder or a missing path is reported as unreadable, just like an open failure.
    GMimeStream *stream = QFileInfo(path).isFile()
        ? g_mime_stream_fs_open(QFile::encodeName(path).constData(), O_RDONLY, 0, &error)
        : nullptr;
    if (!stream) {
        g_clear_error(&error);
        throw MailError(QStringLiteral("The attachment %1 cannot be read.").arg(path));
    }
    GRef<GMimeStream> owned(stream);
    const QString mime = QMimeDatabase().mimeTypeForFile(path).name();
    // "image/png" splits into "image" and "png"; an empty half falls back to
    // application/octet-stream.
    const QByteArray type = mime.section(QLatin1Char('/'), 0, 0).toUtf8();
    const QByteArray subtype = mime.section(QLatin1Char('/'), 1).toUtf8();
    GMimePart *part = g_mime_part_new_with_type(type.isEmpty() ? "application" : type.constData(),
        subtype.isEmpty() ? "octet-stream" : subtype.constData());
    GRef<GMimeDataWrapper> wrapper(
        g_mime_data_wrapper_new_with_stream(stream, GMIME_CONTENT_ENCODING_DEFAULT));
    g_mime_part_set_content(part, wrapper.p);
    // Attachments are always base64, whatever their content.
    g_mime_part_set_content_encoding(part, GMIME_CONTENT_ENCODING_BASE64);
    // Only the bare file name is sent, never the folder.
    g_mime_part_set_filename(part, QFileInfo(path).fileName().toUtf8().constData());
    return GMIME_OBJECT(part);
}

} // namespace

void writeOutgoingMessage(const OutgoingMessage &message, const QString &path)
{
    initGMime();
    GRef<GMimeMessage> msg(g_mime_message_new(TRUE));
    fillList(g_mime_message_get_from(msg.p), message.from);
    fillList(g_mime_message_get_reply_to(msg.p), message.replyTo);
    fillList(g_mime_message_get_to(msg.p), message.to);
    fillList(g_mime_message_get_cc(msg.p), message.cc);
    g_mime_message_set_subject(msg.p, message.subject.toUtf8().constData(), "utf-8");
    GDateTime *now = g_date_time_new_now_local();
    g_mime_message_set_date(msg.p, now);
    g_date_time_unref(now);

    if (message.attachmentPaths.isEmpty()) {
        GRef<GMimeObject> body(textPart(message.bodyLines));
        g_mime_message_set_mime_part(msg.p, body.p);
    } else {
        GRef<GMimeMultipart> mixed(g_mime_multipart_new_with_subtype("mixed"));
        {
            GRef<GMimeObject> body(textPart(message.bodyLines));
            g_mime_multipart_add(mixed.p, body.p);
        }
        for (const QString &file : message.attachmentPaths) {
            // filePart throws on an unreadable attachment. Because the output file is opened only
            // after all parts are built, path is left untouched in that case.
            GRef<GMimeObject> part(filePart(file));
            g_mime_multipart_add(mixed.p, part.p);
        }
        g_mime_message_set_mime_part(msg.p, GMIME_OBJECT(mixed.p));
    }

    GError *error = nullptr;
    GMimeStream *out = g_mime_stream_fs_open(
        QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600, &error);
    if (!out) {
        g_clear_error(&error);
        throw MailError(QStringLiteral("The message cannot be written to %1.").arg(path));
    }
    GRef<GMimeStream> owned(out);
    GMimeFormatOptions *options = g_mime_format_options_new();
    // DOS format writes every line end as CRLF.
    g_mime_format_options_set_newline_format(options, GMIME_NEWLINE_FORMAT_DOS);
    const gssize written = g_mime_object_write_to_stream(GMIME_OBJECT(msg.p), options, out);
    g_mime_format_options_free(options);
    // The flush is checked too, because buffered bytes may fail to reach the file only when they
    // are flushed.
    if (written < 0 || g_mime_stream_flush(out) < 0)
        throw MailError(QStringLiteral("The message cannot be written to %1.").arg(path));
}
