#pragma once

#include <QChar>
#include <QString>
#include <array>

// Mail passwords are stored through a fixed one-to-one character substitution.
// It keeps a password from a casual look at the account file; it is no cipher.
//
// Account files and accounts sent to peers carry the scrambled form, so every
// installation must hold exactly these two rows: never change them. They hold
// the 92 printable ASCII characters other than the blank, the backslash and the
// grave accent; the second row is the first one reordered, no character in its
// own place.
namespace PasswordTable {
inline constexpr int Size = 92;
inline constexpr char16_t Plain[] = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"
                                    u"!\"#$%&'()*+,-./:;<=>?@[]^_{|}~";
inline constexpr char16_t Scrambled[] = u"?7[trqhdljyHIw91'gZ~>D6Q&Fk\"^MLK|WRX]+SPG#su(UYcaCOmb.$*0!=-@,5A<"
                                        u"%)zNf;J2/n:evE8_4xpiBVoT{3}";
static_assert(std::size(Plain) == Size + 1 && std::size(Scrambled) == Size + 1);
} // namespace PasswordTable

// The two substitution tables of the main window and the two directions.
// Characters that the tables do not hold (the blank, tabs, the backslash,
// anything beyond ASCII) pass through unchanged in both directions.
class PasswordScrambler
{
public:
    // Fills positions 1 to 92 of both tables; position 0 stays unused.
    void buildTables();

    QString scramble(const QString &password) const;
    QString unscramble(const QString &password) const;

    std::array<QChar, PasswordTable::Size + 1> plainTable {};
    std::array<QChar, PasswordTable::Size + 1> scrambledTable {};
};
