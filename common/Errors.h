#pragma once

#include <QString>
#include <stdexcept>

// An error whose message is meant for the user. Layers derive their own so a
// handler can tell where a failure came from, but every one of them carries the
// text that the error box shows.
class TovalenError : public std::runtime_error
{
public:
    explicit TovalenError(const QString &message)
        : std::runtime_error(message.toStdString())
        , m_message(message)
    {
    }
    QString message() const { return m_message; }

private:
    QString m_message;
};

class StorageError : public TovalenError
{
public:
    using TovalenError::TovalenError;
};

class FileError : public TovalenError
{
public:
    using TovalenError::TovalenError;
};
