#include "mail/PasswordScrambler.h"

namespace {

// Each character is looked up in `from` at positions 1..92; the first match
// gives the character of `to` at the same position. A character the tables do
// not hold is kept as it is: it is never in either row, so the round trip stays
// exact and a password is never shortened.
QString substitute(const QString &text, const std::array<QChar, PasswordTable::Size + 1> &from,
    const std::array<QChar, PasswordTable::Size + 1> &to)
{
    QString out;
    out.reserve(text.size());
    for (const QChar ch : text) {
        for (int i = 1; i <= PasswordTable::Size; ++i) {
            if (from[i] == ch) {
                out += to[i];
                break;
            }
            if (i == PasswordTable::Size)
                out += ch;
        }
    }
    return out;
}

} // namespace

void PasswordScrambler::buildTables()
{
    for (int i = 1; i <= PasswordTable::Size; ++i) {
        plainTable[i] = QChar(PasswordTable::Plain[i - 1]);
        scrambledTable[i] = QChar(PasswordTable::Scrambled[i - 1]);
    }
}

QString PasswordScrambler::scramble(const QString &password) const
{
    return substitute(password, plainTable, scrambledTable);
}

QString PasswordScrambler::unscramble(const QString &password) const
{
    return substitute(password, scrambledTable, plainTable);
}
