/*
 * Table model over a KnownComputers source. reload() copies the source's list into m_rows, sorted
 * newest first by last seen, and records whether the list is unreadable. forget() and forgetAll()
 * act on the source and always reload, so the view shows what is left. Only after that do they
 * throw the first failure as TovalenError. The view reads rows only from the copy, so they stay
 * the same between reloads.
 */
#include "options/KnownComputerList.h"

#include "common/Errors.h"
#include "common/Prompter.h"

#include <QLocale>

#include <algorithm>

KnownComputerList::KnownComputerList(Prompter &prompter, QObject *parent)
    : QAbstractTableModel(parent)
    , m_prompter(prompter)
{ }

void KnownComputerList::setSource(KnownComputers *source)
{
    m_source = source;
    // Reloaded at once, so no rows from the previous source remain; a null source gives an empty
    // list.
    reload();
}

void KnownComputerList::reload()
{
    beginResetModel();
    m_rows = m_source ? m_source->knownComputers() : QList<KnownComputer>();
    m_unreadable = m_source && m_source->knownComputersUnreadable();
    // Stable, so computers with equal lastSeen keep the source's order; ">" puts the newest first.
    std::stable_sort(m_rows.begin(), m_rows.end(),
        [](const KnownComputer &a, const KnownComputer &b) { return a.lastSeen > b.lastSeen; });
    endResetModel();
}

void KnownComputerList::forget(QList<int> rows)
{
    if (!m_source)
        return;
    QStringList ids;
    // Row numbers become ids first; out-of-range rows are skipped, and a repeated row number asks
    // the source twice.
    for (const int row : rows)
        if (row >= 0 && row < m_rows.size())
            ids << m_rows.at(row).id;
    QString failure;
    for (const QString &id : std::as_const(ids))
        if (const Status done = m_source->forgetComputer(id); !done && failure.isEmpty())
            failure = done.error();
    reload();
    if (!failure.isEmpty())
        throw TovalenError(failure);
}

void KnownComputerList::forgetAll()
{
    // Nothing to do on an empty, readable list; an unreadable list still offers to start over,
    // even with no rows.
    if (!m_source || (m_rows.isEmpty() && !m_unreadable))
        return;
    // The question depends on readability: with 4 readable rows it reads "Forget all 4 known
    // computers?".
    const QString question = m_unreadable
        ? QStringLiteral("The list of known computers cannot be read. Set it aside and start a new one? "
                         "Every computer will pair again with the LAN password.")
        : QStringLiteral("Forget all %1 known computers? Each one pairs again with the LAN password.")
              .arg(m_rows.size());
    if (!m_prompter.askYesNo(question))
        return;
    const Status done = m_source->forgetAllComputers();
    // Reloaded before the throw, so the list already shows what is left when the error is
    // reported.
    reload();
    if (!done)
        throw TovalenError(done.error());
}

int KnownComputerList::rowCount(const QModelIndex &parent) const
{
    // A flat table: a valid parent has no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int KnownComputerList::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant KnownComputerList::data(const QModelIndex &index, int role) const
{
    // A row past the copy gives an empty value.
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const KnownComputer &c = m_rows.at(index.row());
    if (role == Qt::ToolTipRole)
        return QStringLiteral("Identity %1").arg(c.identity);
    if (role != Qt::DisplayRole)
        return {};
    switch (index.column()) {
    case NameColumn:
        return c.userName;
    case ComputerColumn:
        return c.computerName;
    case LastSeenColumn:
        // Date only, in the system locale's short form; the time of day is dropped.
        return QLocale::system().toString(c.lastSeen.toLocalTime().date(), QLocale::ShortFormat);
    default:
        return {};
    }
}

QVariant KnownComputerList::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case NameColumn:
        return QStringLiteral("Name");
    case ComputerColumn:
        return QStringLiteral("Computer");
    case LastSeenColumn:
        return QStringLiteral("Last Seen");
    default:
        return {};
    }
}
