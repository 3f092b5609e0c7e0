/*
 * Implements two read-only, seekable devices used as upload bodies. FileSegment exposes a byte
 * window of a file. JoinedDevice serves an in-memory head, a file window and an in-memory tail as
 * one stream. Each keeps its own cursor relative to what it exposes and turns it into a file
 * position only when reading.
 */
#include "cloud/FileSegment.h"

FileSegment::FileSegment(const QString &path, qint64 offset, qint64 length)
    : m_file(path)
    , m_offset(offset)
    , m_length(length)
{ }

std::unique_ptr<QIODevice> FileSegment::open(const QString &path, qint64 offset, qint64 length)
{
    auto s = std::make_unique<FileSegment>(path, offset, length);
    // The size check ensures the whole window exists on disk. Opening the device itself Unbuffered
    // makes every read reach readData at m_cursor, with no read-ahead copy held by QIODevice.
    if (!s->m_file.open(QIODevice::ReadOnly) || s->m_file.size() < offset + length
        || !s->QIODevice::open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return nullptr;
    return s;
}

bool FileSegment::seek(qint64 pos)
{
    // Positions are relative to the window: seek(0) lands on file byte m_offset, and
    // seek(m_length) is the end.
    if (pos < 0 || pos > m_length)
        return false;
    m_cursor = pos;
    return QIODevice::seek(pos);
}

qint64 FileSegment::readData(char *data, qint64 maxSize)
{
    const qint64 left = m_length - m_cursor;
    if (left <= 0)
        return 0;
    // Seeking drops QFile's read buffer: only when the position moved.
    if (m_file.pos() != m_offset + m_cursor && !m_file.seek(m_offset + m_cursor))
        return -1;
    const qint64 n = m_file.read(data, qMin(maxSize, left));
    if (n > 0)
        m_cursor += n;
    return n;
}

std::unique_ptr<QIODevice> JoinedDevice::open(
    const QByteArray &head, const QString &path, qint64 offset, qint64 length, const QByteArray &tail)
{
    auto d = std::make_unique<JoinedDevice>();
    d->m_head = head;
    d->m_tail = tail;
    d->m_file.setFileName(path);
    d->m_offset = offset;
    d->m_length = length;
    if (!d->m_file.open(QIODevice::ReadOnly) || d->m_file.size() < offset + length
        || !d->QIODevice::open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return nullptr;
    return d;
}

bool JoinedDevice::seek(qint64 pos)
{
    if (pos < 0 || pos > size())
        return false;
    m_cursor = pos;
    return QIODevice::seek(pos);
}

qint64 JoinedDevice::readData(char *data, qint64 maxSize)
{
    qint64 done = 0;
    // Loops so that one read can span regions. Example with a 10-byte head, 100 file bytes and a
    // 5-byte tail: cursor 105 maps to byte 95 of the file window, and cursor 112 maps to tail byte
    // 2.
    while (done < maxSize && m_cursor < size()) {
        const qint64 want = maxSize - done;
        qint64 n = 0;
        if (m_cursor < m_head.size()) {
            n = qMin(want, m_head.size() - m_cursor);
            memcpy(data + done, m_head.constData() + m_cursor, size_t(n));
        } else if (m_cursor < m_head.size() + m_length) {
            const qint64 at = m_cursor - m_head.size();
            if (m_file.pos() != m_offset + at && !m_file.seek(m_offset + at))
                return done ? done : -1;
            n = m_file.read(data + done, qMin(want, m_length - at));
            if (n <= 0)
                return done ? done : -1;
        } else {
            const qint64 at = m_cursor - m_head.size() - m_length;
            n = qMin(want, m_tail.size() - at);
            memcpy(data + done, m_tail.constData() + at, size_t(n));
        }
        done += n;
        m_cursor += n;
    }
    return done;
}
