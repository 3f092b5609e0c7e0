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

void PasswordScrambler::BuildPasswordTables()
{
    for (int i = 1; i <= PasswordTable::Size; ++i) {
        ALPHA_ARR[i] = QChar(PasswordTable::Plain[i - 1]);
        ALPHCNV_ARR[i] = QChar(PasswordTable::Scrambled[i - 1]);
    }
}

QString PasswordScrambler::ConvertPassword(const QString &WrkPass) const
{
    return substitute(WrkPass, ALPHA_ARR, ALPHCNV_ARR);
}

QString PasswordScrambler::UnConvertPassword(const QString &WrkPass) const
{
    return substitute(WrkPass, ALPHCNV_ARR, ALPHA_ARR);
}
