#pragma once

#include <QString>

// Names that arrive from elsewhere (LAN files, mail attachments) made safe to write in a folder.

// The file-name part of a received name: no folders, no control or format characters (bidirectional
// overrides, zero-width marks), look-alike slashes made "_", never "." or "..", at most 255 bytes of UTF-8;
// empty when nothing usable is left.
QString bareFileName(const QString &name);
// Why a bare received name cannot be used, or empty: a leading "." (hidden files, the layer's staging
// names) or "-" (read as an option by command-line tools).
QString receivedNameProblem(const QString &bareName);
// name + suffix, with name shortened on a character boundary so that the whole fits in 255 bytes of UTF-8,
// the longest name the usual file systems take.
QString fitFileName(const QString &name, const QString &suffix = QString());
