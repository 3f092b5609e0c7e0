#pragma once

#include "common/Result.h"

#include <QString>

// Copies source to target by way of a temporary file beside the target, which
// replaces the target only once the copy is whole: a copy that fails half-way
// (the source gone, the disk full) leaves the target as it was. On failure,
// why (in words that follow "Cannot copy ...: "). Safe on any thread.
Status copyFileWhole(const QString &source, const QString &target);
