/*
 * Presents the address-book table to views as a read-only snapshot. refresh() copies every row's
 * values into m_rows, and data() and the ID lookups read only that copy, so table changes show
 * after the next refresh().
 */
#include "mail/AddressBook.h"

#include "data/Table.h"

QString appendRecipient(const QString &toText, const QString &address)
{
    // "a@x" plus "b@y" gives "a@x;b@y"; "  " plus "b@y" gives "  b@y", with the blank text kept
    // and no separator.
    return toText + (toText.trimmed().isEmpty() ? QString() : QStringLiteral(";")) + address;
}

AddressBookModel::AddressBookModel(Table &table, QObject *parent)
    : QAbstractTableModel(parent)
    , m_table(table)
{ }

int AddressBookModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int AddressBookModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 5;
}

QVariant AddressBookModel::data(const QModelIndex &index, int role) const
{
    // Only display text is served; a row past the snapshot returns an empty value.
    if (!index.isValid() || role != Qt::DisplayRole || index.row() >= m_rows.size())
        return {};
    return m_rows.at(index.row()).value(index.column());
}

QVariant AddressBookModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Words for the columns, not the table's field names (ID and DateCreated are hidden in the window).
    static const char *names[] = { "ID", "Name", "Address", "Created", "Last Changed" };
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < 5)
        return QString::fromLatin1(names[section]);
    return QAbstractTableModel::headerData(section, orientation, role);
}

void AddressBookModel::refresh()
{
    // Clearing inside a reset stops views reading rows that are gone; a closed table leaves the
    // model empty.
    beginResetModel();
    m_rows.clear();
    if (m_table.isOpen()) {
        for (const TableRow &row : m_table.rows())
            m_rows.append(row.values());
    }
    endResetModel();
}

qint64 AddressBookModel::idAt(int row) const
{
    // Column 0 holds the ID; -1 marks a row outside the snapshot.
    return row >= 0 && row < m_rows.size() ? m_rows.at(row).value(0).toLongLong() : -1;
}

int AddressBookModel::rowOf(qint64 id) const
{
    // Linear search of the snapshot; -1 when no row has that ID.
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_rows.at(i).value(0).toLongLong() == id)
            return i;
    return -1;
}
