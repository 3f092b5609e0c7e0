#pragma once

// What the file-type catalogue makes of a file by its extension.
enum class FileKind { Other, Picture, Media, Text };
