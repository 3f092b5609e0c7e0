#pragma once

#include <QFile>
#include <QIODevice>
#include <memory>

// Reads length bytes of a file from offset, so one part of a large upload is
// streamed from disk without being held in memory.
class FileSegment : public QIODevice
{
public:
    FileSegment(const QString &path, qint64 offset, qint64 length);

    // Opened for reading; null when the file cannot be read.
    static std::unique_ptr<QIODevice> open(const QString &path, qint64 offset, qint64 length);

    bool isSequential() const override { return false; }
    qint64 size() const override { return m_length; }
    bool seek(qint64 pos) override;
    bool atEnd() const override { return m_cursor >= m_length; }

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QFile m_file;
    qint64 m_offset;
    qint64 m_length;
    qint64 m_cursor = 0;
};

// Bytes in memory around a part of a file (a multipart body whose file part
// streams from disk).
class JoinedDevice : public QIODevice
{
public:
    static std::unique_ptr<QIODevice> open(
        const QByteArray &head, const QString &path, qint64 offset, qint64 length, const QByteArray &tail);

    bool isSequential() const override { return false; }
    qint64 size() const override { return m_head.size() + m_length + m_tail.size(); }
    bool seek(qint64 pos) override;
    bool atEnd() const override { return m_cursor >= size(); }

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_head;
    QByteArray m_tail;
    QFile m_file;
    qint64 m_offset = 0;
    qint64 m_length = 0;
    qint64 m_cursor = 0;
};
