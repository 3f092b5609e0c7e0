/*
 * Gives the accounts window a name-ordered, one-record-at-a-time view of the mail accounts table.
 * open() finds the first record in file order, then switches the index to AccountName and returns
 * the cursor to that record. Edits go through edit(), append() and setField(), and post() saves
 * them with scrambled passwords and a LastUpdated stamp. next() and prior() post any pending edit
 * before stepping to a neighbouring row.
 */
#include "mail/AccountRecords.h"

#include "common/Clock.h"
#include "common/DateTimeText.h"
#include "data/ProgramTables.h"
#include "data/TableLayout.h"
#include "mail/PasswordScrambler.h"

#include <QFileInfo>
#include <algorithm>

AccountRecords::AccountRecords(const PasswordScrambler &scrambler, const Clock &clock)
    : m_scrambler(scrambler)
    , m_clock(clock)
    , m_table(Layouts::mailAccounts())
{
    // Every record the table appends gets its starting values from initMailAccountRow.
    m_table.onNewRecord = initMailAccountRow;
}

void AccountRecords::open(const QString &rootPath, const QString &delimiter)
{
    const QString path = rootPath + delimiter + m_table.layout().fileName;
    // Closing first means a second open() drops unposted changes to the previous file rather than
    // carrying them over.
    close();
    if (QFileInfo::exists(path))
        m_table.open(path);
    else
        m_table.createEmpty(path);
    // The first record in file order; ordering by name then keeps the cursor on it.
    m_table.setIndexField(QStringLiteral("ID"));
    m_table.first();
    // id() is only read on a non-empty table; -1 tells the step below to skip locateId when there
    // is no record.
    const qint64 first = m_table.isEmpty() ? -1 : m_table.id();
    m_table.setIndexField(QStringLiteral("AccountName"));
    if (first >= 0)
        m_table.locateId(first);
}

void AccountRecords::close()
{
    if (!m_table.isOpen())
        return;
    // Unposted changes are dropped on close.
    if (m_table.isEditing())
        m_table.cancel();
    m_table.close();
}

bool AccountRecords::hasCurrent() const
{
    // An insert on an empty table still counts as a current record, so text() and id() work while
    // it is being filled.
    return m_table.isOpen() && (m_table.isEditing() || !m_table.isEmpty());
}

QString AccountRecords::text(const QString &field) const
{
    return hasCurrent() ? m_table.text(field) : QString();
}

void AccountRecords::edit()
{
    if (m_table.isEditing())
        return;
    // On an empty table there is nothing to edit, so setField() on an empty table creates the
    // first record.
    if (m_table.isEmpty())
        m_table.append();
    else
        m_table.edit();
}

void AccountRecords::append()
{
    // Starting a new record throws away an unposted edit of the current one.
    if (m_table.isEditing())
        m_table.cancel();
    m_table.append();
}

void AccountRecords::setField(const QString &field, const QVariant &value)
{
    edit();
    m_table.setField(field, value);
}

qint64 AccountRecords::deleteCurrent()
{
    if (m_table.isEditing())
        m_table.cancel();
    // Read before deleting, so the caller learns which row went; it is 0 when there was no current
    // row.
    const qint64 removed = id();
    m_table.deleteCurrent();
    return removed;
}

qint64 AccountRecords::id() const
{
    return hasCurrent() ? m_table.id() : 0;
}

void AccountRecords::post(const QString &popPassword, const QString &smtpPassword)
{
    if (!m_table.isEditing())
        return;
    // A blank or whitespace-only box leaves the stored password untouched.
    if (!popPassword.trimmed().isEmpty())
        m_table.setField(QStringLiteral("POPPassword"), m_scrambler.scramble(popPassword));
    if (!smtpPassword.trimmed().isEmpty())
        m_table.setField(QStringLiteral("SMTPPassword"), m_scrambler.scramble(smtpPassword));
    m_table.setField(QStringLiteral("LastUpdated"), dateTimeText(m_clock.now()));
    m_table.post();
}

bool AccountRecords::move(int step, const QString &popPassword, const QString &smtpPassword)
{
    post(popPassword, smtpPassword);
    if (m_table.isEmpty())
        return false;
    const qint64 here = m_table.id();
    const QList<TableRow> rows = m_table.rows();
    const auto at
        = std::find_if(rows.cbegin(), rows.cend(), [&](const TableRow &r) { return r.id() == here; });
    // For row IDs [5, 9, 12] with the cursor on 9 (index 1), step +1 gives target 2 and the cursor
    // moves to 12. From 12, the target is 3, which is out of range, so false is returned and the
    // cursor stays. If the current ID is not in rows, the target is -1.
    const qsizetype target = at == rows.cend() ? -1 : (at - rows.cbegin()) + step;
    if (target < 0 || target >= rows.size())
        return false;
    m_table.locateId(rows[target].id());
    return true;
}

bool AccountRecords::next(const QString &popPassword, const QString &smtpPassword)
{
    return move(+1, popPassword, smtpPassword);
}

bool AccountRecords::prior(const QString &popPassword, const QString &smtpPassword)
{
    return move(-1, popPassword, smtpPassword);
}
