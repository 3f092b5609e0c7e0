#pragma once

#include "data/Table.h"

#include <QString>
#include <functional>

class PasswordScrambler;
class Clock;

// The accounts window's own handle on EMailCfg.cds, ordered by AccountName,
// browsed one record at a time. Saving follows the window's rule: typed
// passwords are stored scrambled (a blank box keeps the stored one) and
// LastUpdated is stamped.
class AccountRecords
{
public:
    AccountRecords(const PasswordScrambler &scrambler, const Clock &clock);

    // Opens (creating an empty table when there is none) and puts the cursor
    // on the first record in the order the file holds them, browsing.
    void open(const QString &rootPath, const QString &delimiter);
    void close();
    bool isOpen() const { return m_table.isOpen(); }
    bool isEmpty() const { return m_table.isEmpty(); }
    bool hasCurrent() const;
    bool isEditing() const { return m_table.isEditing(); }

    QString text(const QString &field) const;
    // Puts the record into edit mode (insert mode on an empty table) and sets the field.
    void setField(const QString &field, const QVariant &value);
    void edit();
    void append();
    // The ID of the row deleted.
    qint64 deleteCurrent();
    // The current row's ID; 0 for a new row or none.
    qint64 id() const;
    // Posts a pending edit or insert by the rule; popPassword and smtpPassword are the boxes' plain text.
    void post(const QString &popPassword, const QString &smtpPassword);
    // Moves in AccountName order, posting pending changes first; false at the end.
    bool next(const QString &popPassword, const QString &smtpPassword);
    bool prior(const QString &popPassword, const QString &smtpPassword);

    Table &table() { return m_table; }

private:
    bool move(int step, const QString &popPassword, const QString &smtpPassword);

    const PasswordScrambler &m_scrambler;
    const Clock &m_clock;
    Table m_table;
};
