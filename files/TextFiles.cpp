/*
 * Reads up to limit bytes of a file and decodes them as text, by byte-order mark or else the
 * system encoding.
 */
#include "files/TextFiles.h"

#include "common/Errors.h"

#include <QFile>
#include <QStringDecoder>

TextHead readTextHead(const QString &path, qint64 limit)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileError(QStringLiteral("Cannot open the file \"%1\": %2").arg(path, file.errorString()));
    // One byte past limit shows truncation: with limit 100, a 101-byte file reads 101, sets
    // truncated and decodes 100.
    const QByteArray bytes = file.read(limit + 1);
    if (file.error() != QFileDevice::NoError)
        throw FileError(QStringLiteral("Cannot read the file \"%1\": %2").arg(path, file.errorString()));
    TextHead out;
    out.truncated = bytes.size() > limit;
    const QByteArrayView head = QByteArrayView(bytes).first(qMin(bytes.size(), limit));
    const auto bom = QStringConverter::encodingForData(head);
    QStringDecoder decode(bom.value_or(QStringConverter::System));
    out.text = decode(head);
    return out;
}
