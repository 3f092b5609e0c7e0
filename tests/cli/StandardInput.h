#pragma once

#include "common/Result.h"

#include <QFile>
#include <QTemporaryFile>
#include <cstdio>
#include <functional>
#include <optional>

// What a reader of standard input makes of these bytes: they are written to a file, which the reader gets as
// its stream. Nothing when the file could not be made.
inline std::optional<Result<QString>> readThroughStream(
    const QByteArray &input, const std::function<Result<QString>(std::FILE *)> &reader)
{
    QTemporaryFile file;
    if (!file.open() || file.write(input) != input.size() || !file.flush())
        return std::nullopt;
    std::FILE *in = std::fopen(QFile::encodeName(file.fileName()).constData(), "r");
    if (!in)
        return std::nullopt;
    std::optional<Result<QString>> read(reader(in));
    std::fclose(in);
    return read;
}
