#pragma once

#include <QString>
#include <optional>
#include <utility>

// What a fallible operation below a user action hands back: its value, or the
// message that says why it failed (written for the user, so a caller can show it
// as it stands). Asynchronous work reports through a Result too, so every
// callback has one shape: `void(Result<T>)`.
//
//     Result<QByteArray> readAll(const QString &path);
//     if (auto data = readAll(path); !data)
//         return Failure{data.error()};
//
// Exceptions stay on the synchronous path of a user action (see common/Errors.h);
// nothing below that throws for a failure it can report.
struct Failure
{
    QString message;
};

template <typename T> class [[nodiscard]] Result
{
public:
    Result(T value)
        : m_value(std::move(value))
    { }
    Result(Failure failure)
        : m_error(std::move(failure.message))
    { }

    bool ok() const { return m_value.has_value(); }
    explicit operator bool() const { return ok(); }

    // Only on success.
    const T &value() const & { return *m_value; }
    T &value() & { return *m_value; }
    T &&value() && { return std::move(*m_value); }
    const T *operator->() const { return &*m_value; }
    const T &operator*() const & { return *m_value; }

    T valueOr(T fallback) const { return m_value ? *m_value : std::move(fallback); }

    // Empty on success.
    const QString &error() const { return m_error; }

private:
    std::optional<T> m_value;
    QString m_error;
};

// An operation that has nothing to hand back but may fail.
template <> class [[nodiscard]] Result<void>
{
public:
    Result() = default;
    Result(Failure failure)
        : m_failed(true)
        , m_error(std::move(failure.message))
    { }

    bool ok() const { return !m_failed; }
    explicit operator bool() const { return ok(); }
    const QString &error() const { return m_error; }

private:
    bool m_failed = false;
    QString m_error;
};

using Status = Result<void>;
