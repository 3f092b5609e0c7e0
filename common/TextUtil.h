#pragma once

#include <QChar>
#include <QString>

// 1-based position of the last occurrence of ch in text, or -1 when there is none.
int lastPosition(const QString &text, QChar ch);

// text without control and format characters: bidirectional overrides and zero-width marks reorder or hide
// what the user reads ("invoice<RLO>fdp.exe" shows as a PDF).
QString withoutHiddenCharacters(const QString &text);
