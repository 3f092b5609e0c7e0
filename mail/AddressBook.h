#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <QVector>

class Table;

// The To box after an address was chosen in the address book: its text, a
// ";" when that text is not blank, then the address.
QString appendRecipient(const QString &toText, const QString &address);

// Every record of the address-book table, one row each, in the table's
// order: ID, EMailName, EMailAddr, DateCreated, LastUpdated. Read-only;
// refreshed by the window after each change.
class AddressBookModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit AddressBookModel(Table &table, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Reads the rows again; the table's cursor is left where it was.
    void refresh();
    qint64 idAt(int row) const;
    int rowOf(qint64 id) const;

private:
    Table &m_table;
    QVector<QVariantList> m_rows;
};
