#pragma once

#include <QString>

// Copies source to target by way of a temporary file beside the target, which
// replaces the target only once the copy is whole: a copy that fails half-way
// (the source gone, the disk full) leaves the target as it was. Returns an
// empty text on success, otherwise why it failed.
QString copyFileWhole(const QString &source, const QString &target);
