#pragma once

#include <QChar>
#include <QString>

// 1-based position of the last occurrence of ch in text, or -1 when there is none.
int lastPosition(const QString &text, QChar ch);
