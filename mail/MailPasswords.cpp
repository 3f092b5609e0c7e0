/*
 * Decides where each account's POP and SMTP password is read from, and moves passwords still held
 * scrambled in the accounts table into the secret store. plain() takes a non-empty table field
 * (unscrambled) before the store's entry, which is filed under a key built from the account ID and
 * the protocol. moveToKeyring() reads the whole table once and starts one asynchronous store write
 * per non-empty field. Each write's callback reopens the table to clear that field, and a shared
 * counter makes done run exactly once, after the last callback, with the first failure.
 */
#include "mail/MailPasswords.h"

#include "common/Errors.h"
#include "data/Table.h"
#include "data/TableLayout.h"
#include "mail/PasswordScrambler.h"
#include "secrets/SecretStore.h"

#include <QObject>
#include <memory>

namespace {

// The order in which keysToLoad(), moveToKeyring() and forget() visit an account's two passwords.
constexpr MailPasswords::Which kBoth[] = { MailPasswords::Which::Pop, MailPasswords::Which::Smtp };

// Empties the field of one row when it still holds what was moved: a password typed meanwhile stays.
Status clearMoved(const QString &tablePath, qint64 id, const QString &field, const QString &moved)
{
    try {
        // Opened anew for each finished write, because the writes complete separately and at
        // unknown times; the table is closed again before returning.
        Table t(Layouts::mailAccounts());
        t.open(tablePath);
        for (const TableRow &row : t.rows())
            if (row.id() == id && row.text(field) == moved)
                t.update(id, { { field, QString() } });
        t.close();
    } catch (const TovalenError &e) {
        return Failure { e.message() };
    }
    // A default Status means success; the callbacks below test it with if (taken).
    return {};
}

} // namespace

MailPasswords::MailPasswords(const PasswordScrambler &scrambler)
    : m_scrambler(scrambler)
{ }

QString MailPasswords::key(qint64 accountId, Which which)
{
    // For example, account 12 and Which::Pop give the key mail/12/pop.
    return QStringLiteral("mail/%1/%2")
        .arg(accountId)
        .arg(which == Which::Pop ? QStringLiteral("pop") : QStringLiteral("smtp"));
}

QString MailPasswords::field(Which which)
{
    return which == Which::Pop ? QStringLiteral("POPPassword") : QStringLiteral("SMTPPassword");
}

QStringList MailPasswords::keysToLoad(const QList<TableRow> &rows)
{
    QStringList keys;
    for (const TableRow &row : rows)
        for (const Which which : kBoth)
            if (row.text(field(which)).isEmpty())
                keys << key(row.id(), which);
    return keys;
}

QString MailPasswords::plain(qint64 accountId, Which which, const QString &stored) const
{
    // Without a store, the table field is the only source, so it is unscrambled even when it is
    // empty.
    if (!stored.isEmpty() || !m_store)
        return m_scrambler.unscramble(stored);
    // A key the store does not hold yields an empty QString through value_or.
    return m_store->value(key(accountId, which)).value_or(QString());
}

QString MailPasswords::scrambled(qint64 accountId, Which which, const QString &stored) const
{
    // A non-empty stored value is already scrambled and passes through unchanged. An empty one is
    // looked up as plain text and scrambled here.
    return stored.isEmpty() ? m_scrambler.scramble(plain(accountId, which, stored)) : stored;
}

void MailPasswords::moveToKeyring(
    const QString &tablePath, QObject *context, std::function<void(Status)> done) const
{
    struct Move
    {
        qint64 id;
        Which which;
        QString stored;
    };
    QList<Move> moves;
    // With no store, or a store that is not using a keyring, moves stays empty and done is called
    // at once with success.
    if (m_store && m_store->keyringInUse()) {
        try {
            Table t(Layouts::mailAccounts());
            t.open(tablePath);
            for (const TableRow &row : t.rows())
                for (const Which which : kBoth)
                    if (const QString stored = row.text(field(which)); !stored.isEmpty())
                        moves.append({ row.id(), which, stored });
            t.close();
        } catch (const TovalenError &e) {
            if (done)
                done(Failure { e.message() });
            return;
        }
    }
    if (moves.isEmpty()) {
        if (done)
            done({});
        return;
    }
    struct Progress
    {
        qsizetype pending;
        Status first;
    };
    // pending starts at the number of moves and first starts as success. The progress is shared by
    // every callback, so whichever finishes last calls done. Only a failure arriving while first
    // is still success is kept; later ones are dropped.
    auto progress = std::make_shared<Progress>(Progress { moves.size(), {} });
    for (const Move &m : moves) {
        m_store->write(key(m.id, m.which), m_scrambler.unscramble(m.stored), context,
            [progress, tablePath, m, done](Status taken) {
                // The field is cleared only once the store accepted the password, and a failure to
                // clear it counts like a refusal. For example, with three moves where the second
                // is refused, pending goes 3, 2, 1, 0 and done gets the second's failure.
                if (taken)
                    taken = clearMoved(tablePath, m.id, field(m.which), m.stored);
                if (!taken && progress->first)
                    progress->first = taken;
                // done may be empty; the counting still runs so the fields are cleared.
                if (--progress->pending == 0 && done)
                    done(progress->first);
            });
    }
}

void MailPasswords::forget(qint64 accountId, QObject *context) const
{
    if (!m_store)
        return;
    // Both removals are fired without a callback; nothing reports whether they succeeded.
    for (const Which which : kBoth)
        m_store->remove(key(accountId, which), context);
}
