#pragma once

#include "common/Result.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class PasswordScrambler;
class QObject;
class SecretStore;
class TableRow;

// Where an account's two passwords live: in the keyring under "mail/<account ID>/pop" and ".../smtp"
// when the desktop has one, otherwise scrambled in EMailCfg.cds as before. A password still in the
// table (an older file, an account from a peer, a keyring that refused) wins over the keyring's and
// moves there at the next move.
class MailPasswords
{
public:
    enum class Which { Pop, Smtp };

    explicit MailPasswords(const PasswordScrambler &scrambler);

    // Without a store (tests of the window alone, tovalen-cli) the table is the only place.
    void setStore(SecretStore *store) { m_store = store; }
    SecretStore *store() const { return m_store; }
    const PasswordScrambler &scrambler() const { return m_scrambler; }

    static QString key(qint64 accountId, Which which);
    static QString field(Which which);
    // The keys the keyring may hold for these rows: those whose table field is empty.
    static QStringList keysToLoad(const QList<TableRow> &rows);

    // The plain password: the table's (stored scrambled) when it holds one, else the keyring's.
    QString plain(qint64 accountId, Which which, const QString &stored) const;
    // The scrambled form, as accounts sent to peers carry it.
    QString scrambled(qint64 accountId, Which which, const QString &stored) const;

    // Puts every password the table file holds into the keyring, then empties that field (when it still
    // holds the same text). done gets the first refusal; the field of a refused one keeps its password.
    void moveToKeyring(const QString &tablePath, QObject *context, std::function<void(Status)> done) const;
    // Removes both secrets of a removed account.
    void forget(qint64 accountId, QObject *context) const;

private:
    const PasswordScrambler &m_scrambler;
    SecretStore *m_store = nullptr;
};
