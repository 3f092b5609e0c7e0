#pragma once

#include <QAbstractTableModel>
#include <QStringList>
#include <QVector>

// The message list: one row per message (message k in row k - 1), three
// columns under the titles "Date", "From EMail" and "Subject"; read-only.
class MessageListModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // The most characters a cell keeps; a server may send a subject of megabytes.
    static constexpr qsizetype kMaxCellChars = 1024;

    // Back to the title row alone.
    void clearRows();
    // Each text longer than kMaxCellChars is cut, ending in "…", into a string of its own.
    void addRow(const QString &date, const QString &from, const QString &subject);
    QStringList row(int row) const { return m_rows.value(row); }

private:
    QVector<QStringList> m_rows;
};
