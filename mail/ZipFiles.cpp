/*
 * Packs files into a zip file and unpacks one into a folder with libzip, and runs either on a pool
 * thread with the result handed to a callback. create adds each file under a cleaned, uniquely
 * numbered name with deflate compression. extract walks the entries in order, refuses empty,
 * absolute, backslashed or ".." paths and Unix symbolic links, writes the rest through QSaveFile,
 * and ends the run at the first write failure, damaged entry or total past maxTotal. Errors in
 * create and in opening a zip are thrown as MailError; the Later versions return them as a
 * Failure.
 */
#include "mail/ZipFiles.h"

#include "mail/AttachmentNames.h"
#include "mail/MailError.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>
#include <sys/stat.h>
#include <zip.h>

namespace ZipFiles {

namespace {

QString zipError(zip_t *zip)
{
    return QString::fromLocal8Bit(zip_strerror(zip));
}

// An entry's path with every folder and file name cleaned as an attachment's name is.
QString cleanEntryPath(const QString &name)
{
    // Empty segments are dropped, so "a//b/" becomes "a/b" before each part is cleaned.
    QStringList segments;
    for (const QString &segment : name.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        segments << bareAttachmentName(segment);
    return segments.join(QLatin1Char('/'));
}

// Why an entry may not be written, or empty when it may.
QString refusal(const QString &name, zip_t *zip, zip_uint64_t index)
{
    if (name.isEmpty())
        return QStringLiteral("an empty name");
    if (name.contains(QLatin1Char('\\')))
        return QStringLiteral("a backslash in its name");
    // A drive letter such as "C:x" also counts as absolute.
    if (name.startsWith(QLatin1Char('/')) || (name.size() > 1 && name.at(1) == QLatin1Char(':')))
        return QStringLiteral("an absolute path");
    for (const QString &segment : name.split(QLatin1Char('/')))
        if (segment == QLatin1String(".."))
            return QStringLiteral("\"..\" in its path");
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    // Symbolic links are recognized only in Unix-made entries, whose file type sits in the upper
    // 16 bits of the external attributes.
    if (zip_file_get_external_attributes(zip, index, 0, &opsys, &attributes) == 0 && opsys == ZIP_OPSYS_UNIX
        && S_ISLNK(attributes >> 16))
        return QStringLiteral("a symbolic link");
    return {};
}

} // namespace

void create(const QString &zipPath, const QStringList &files)
{
    int error = 0;
    zip_t *zip = zip_open(QFile::encodeName(zipPath).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!zip) {
        zip_error_t ze;
        zip_error_init_with_code(&ze, error);
        const QString why = QString::fromLocal8Bit(zip_error_strerror(&ze));
        zip_error_fini(&ze);
        throw MailError(QStringLiteral("The zip file %1 cannot be created: %2").arg(zipPath, why));
    }
    QSet<QString> taken;
    for (const QString &file : files) {
        const QFileInfo info(file);
        if (!info.isFile()) {
            zip_discard(zip);
            throw MailError(
                QStringLiteral("The file %1 cannot be put into the zip file: it does not exist.").arg(file));
        }
        // A length of -1 takes the file from offset 0 to its end.
        zip_source_t *source = zip_source_file(zip, QFile::encodeName(file).constData(), 0, -1);
        // taken keeps entry names distinct within this zip, so two files with the same name both
        // go in.
        const QByteArray entry = numberedName(bareAttachmentName(info.fileName()), taken).toUtf8();
        const zip_int64_t index
            = source ? zip_file_add(zip, entry.constData(), source, ZIP_FL_ENC_UTF_8) : -1;
        if (index < 0) {
            const QString why = zipError(zip);
            // When zip_file_add fails, the source still belongs to the caller and is freed here;
            // zip_discard then drops the archive without writing it.
            if (source)
                zip_source_free(source);
            zip_discard(zip);
            throw MailError(QStringLiteral("The file %1 cannot be put into the zip file: %2").arg(file, why));
        }
        zip_set_file_compression(zip, zip_uint64_t(index), ZIP_CM_DEFLATE, 0);
    }
    // The files are read here.
    if (zip_close(zip) != 0) {
        const QString why = zipError(zip);
        // A failed zip_close leaves the archive open, so it is discarded.
        zip_discard(zip);
        throw MailError(QStringLiteral("The zip file %1 cannot be written: %2").arg(zipPath, why));
    }
}

Extracted extract(const QString &zipPath, const QString &folder, qint64 maxTotal)
{
    int error = 0;
    zip_t *zip = zip_open(QFile::encodeName(zipPath).constData(), ZIP_RDONLY, &error);
    if (!zip)
        throw MailError(QStringLiteral("The zip file %1 cannot be opened.").arg(zipPath));
    Extracted result;
    const zip_int64_t count = zip_get_num_entries(zip, 0);
    // The entry count is checked before anything is written, so a refused zip leaves the folder
    // untouched.
    if (count > kMaxEntries) {
        zip_discard(zip);
        throw MailError(QStringLiteral("The zip file %1 holds more than %2 entries; nothing was unpacked.")
                            .arg(zipPath)
                            .arg(kMaxEntries));
    }
    const QDir target(folder);
    // Names are numbered per folder, with the folder key lower-cased, so an entry that repeats a
    // name gets a numbered one rather than replacing a file written earlier in this run.
    QHash<QString, QSet<QString>> takenInFolder; // no entry replaces another written here
    qint64 total = 0;
    for (zip_int64_t i = 0; i < count && result.stopped.isEmpty(); ++i) {
        const QString name = QString::fromUtf8(zip_get_name(zip, zip_uint64_t(i), ZIP_FL_ENC_GUESS));
        const QString why = refusal(name, zip, zip_uint64_t(i));
        if (!why.isEmpty()) {
            result.refused << QStringLiteral("%1 (%2)").arg(name, why);
            continue;
        }
        // A folder entry only creates its cleaned folder.
        if (name.endsWith(QLatin1Char('/'))) {
            target.mkpath(cleanEntryPath(name));
            continue;
        }
        const QString clean = cleanEntryPath(name);
        const QString subfolder = QFileInfo(clean).path();
        const QString fileName
            = numberedName(QFileInfo(clean).fileName(), takenInFolder[subfolder.toLower()]);
        const QString entryPath
            = subfolder == QLatin1String(".") ? fileName : subfolder + QLatin1Char('/') + fileName;
        const QString path = target.filePath(entryPath);
        target.mkpath(subfolder);
        // Never write through a link that sits where the entry goes.
        if (QFileInfo(path).isSymLink())
            QFile::remove(path);
        zip_file_t *file = zip_fopen_index(zip, zip_uint64_t(i), 0);
        if (!file) {
            result.refused << QStringLiteral("%1 (%2)").arg(name, zipError(zip));
            continue;
        }
        // QSaveFile writes to a temporary file and moves it into place only on commit, so a
        // stopped or failed entry leaves nothing at path.
        QSaveFile out(path);
        if (!out.open(QIODevice::WriteOnly)) {
            zip_fclose(file);
            result.stopped = QStringLiteral("%1 cannot be written: %2").arg(path, out.errorString());
            break;
        }
        out.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        char buffer[64 * 1024];
        bool ok = true;
        for (;;) {
            const zip_int64_t n = zip_fread(file, buffer, sizeof buffer);
            if (n < 0) {
                result.stopped
                    = QStringLiteral("%1 is damaged: %2")
                          .arg(name, QString::fromLocal8Bit(zip_error_strerror(zip_file_get_error(file))));
                ok = false;
                break;
            }
            if (n == 0)
                break;
            // total counts decompressed bytes over all entries; the entry that pushes the sum past
            // maxTotal is cancelled, not kept, and the run ends there.
            total += n;
            if (total > maxTotal) {
                result.stopped
                    = QStringLiteral("the zip file unpacks to more than %1 MB").arg(maxTotal >> 20);
                ok = false;
                break;
            }
            out.write(buffer, n);
        }
        zip_fclose(file);
        if (ok && out.commit())
            result.entries << entryPath;
        else
            out.cancelWriting();
    }
    zip_discard(zip);
    return result;
}

void createLater(const QString &zipPath, const QStringList &files, QObject *context,
    std::function<void(const Status &)> done)
{
    // Runs create on a pool thread; done then runs in context's thread with an empty Status on
    // success or the error's message.
    QtConcurrent::run([zipPath, files]() -> Status {
        try {
            create(zipPath, files);
            return {};
        } catch (const MailError &e) {
            return Failure { e.message() };
        }
    }).then(context, std::move(done));
}

void extractLater(const QString &zipPath, const QString &folder, QObject *context,
    std::function<void(const Result<Extracted> &)> done)
{
    QtConcurrent::run([zipPath, folder]() -> Result<Extracted> {
        try {
            // Called with two arguments, so the size limit is extract's default.
            return extract(zipPath, folder);
        } catch (const MailError &e) {
            return Failure { e.message() };
        }
    }).then(context, std::move(done));
}

} // namespace ZipFiles
